// The formatter and the Esc field as the user types into them (offscreen).
#include "ui/QVTextFormatter.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "app/windows/QVMonitorWndController.h"
#include "ui/QVEscTextField.h"

namespace {

using namespace qv::ui;

// Types keys into line edits and checks both the resulting text and how often the formatter beeps.
// The fixture routes the formatter's shared beeper into a counter for the length of one test, so
// that a refused key shows up as a count. The Esc field is tested without that fixture, with a
// controller that records each request to close and agrees to it.
class Beeps : public ::testing::Test {
protected:
    void SetUp() override
    {
        QVTextFormatter::SetBeeper([this] { ++beeps; });
    }
    // The beeper captures this, so it has to be dropped before the fixture object goes; a later
    // beep would otherwise write to a destroyed counter.
    void TearDown() override { QVTextFormatter::SetBeeper(nullptr); }
    int beeps = 0;
};

TEST_F(Beeps, TypingIntoAWidthField)
{
    QLineEdit field;
    auto* formatter = new QVTextFormatter(QVTextFormatRules(5, 3, 1, true), &field);
    formatter->attach(&field);
    field.show();
    field.setFocus();
    QTest::keyClicks(&field, "1234"); // the fourth digit before the separator is refused
    EXPECT_EQ(field.text(), "123");
    EXPECT_EQ(beeps, 1);
    QTest::keyClick(&field, Qt::Key_Comma, Qt::KeypadModifier); // the keypad's key: the locale's "."
    // After "123." the "4" takes the single decimal place, and the "5" is refused with the second
    // beep.
    QTest::keyClicks(&field, "45");
    EXPECT_EQ(field.text(), "123.4");
    EXPECT_TRUE(field.hasAcceptableInput());
    QTest::keyClick(&field, Qt::Key_Backspace);
    EXPECT_EQ(field.text(), "123.");
    EXPECT_EQ(beeps, 2);
}

TEST_F(Beeps, TypingIntoAPasswordField)
{
    QLineEdit field;
    auto* formatter = new QVTextFormatter(
        QVTextFormatRules(16, 0, 0, std::vector<std::string>{std::string(kOnlyRomaAttribute),
                                                             std::string(kNotAllowedSpaceAttribute)}),
        &field);
    formatter->attach(&field);
    QTest::keyClicks(&field, "ab cd");
    EXPECT_EQ(field.text(), "abcd");
    EXPECT_EQ(beeps, 1);
    // Four characters are in and the limit is 16, so 12 of these 16 are taken and the last four
    // beep: 1 + 4 = 5.
    QTest::keyClicks(&field, "0123456789abcdef");
    EXPECT_EQ(field.text(), "abcd0123456789ab");
    EXPECT_EQ(beeps, 5);
}

class ClosingController : public qv::app::QVMonitorWndController {
public:
    bool windowShouldClose(QVMonitorWndController* sender) override
    {
        asked.push_back(sender);
        return true;
    }
    std::vector<QVMonitorWndController*> asked;
};

TEST(EscTextField, EscAsksTheWindowControllerToClose)
{
    // Declared before the field, so that the controller outlives the field pointing to it.
    ClosingController controller;
    QVEscTextField field;
    field.setWindowController(&controller);
    field.show();
    field.setFocus();
    QTest::keyClicks(&field, "name");
    EXPECT_TRUE(controller.asked.empty());
    QTest::keyClick(&field, Qt::Key_Escape);
    ASSERT_EQ(controller.asked.size(), 1u);
    EXPECT_EQ(controller.asked[0], &controller);
    EXPECT_EQ(field.text(), "name");

    QVEscTextField alone; // without a controller Esc is only a key
    QTest::keyClick(&alone, Qt::Key_Escape);
    EXPECT_EQ(controller.asked.size(), 1u);
}

} // namespace
