// The alerts answer Escape: one with a single answer (beside its help button) closes with that
// answer; one with two closes with the second.
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/windows/QVAlert.h"
#include "support/WindowShot.h"

namespace qv::app {
namespace {

struct EscapeCase {
    const char* name;
    bool help;
    std::function<int(const std::string* help)> open;
    int answer;
};

// Escape is pressed once on the alert once it is up; a box still up a while later is ended by
// the test, which then fails.
int PressEscapeOn(const EscapeCase& c, bool* closedByEscape)
{
    *closedByEscape = true;
    QTimer::singleShot(100, [closedByEscape, name = std::string(c.name)] {
        QPointer<QDialog> box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(box);
        test::SaveWindowShot(box, QString::fromStdString("AlertEscape-" + name));
        QTest::keyClick(box, Qt::Key_Escape);
        // Gone with the alert's end (the pointer then is null): the flag is only touched while
        // the alert still waits.
        QTimer::singleShot(500, [box, closedByEscape] {
            if (box && box->isVisible()) {
                *closedByEscape = false;
                box->done(0);
            }
        });
    });
    const std::string help = "PCWifiErrNetworkPortHelpUrl";
    return c.open(c.help ? &help : nullptr);
}

TEST(QVAlertEscape, ClosesEveryAlertWithItsLastAnswer)
{
    const EscapeCase cases[] = {
        {"OkAndHelp", true, [](const std::string* h) { return QVAlert::openAlertWithTitle("Title", "Text", h); },
         kAlertFirstButtonReturn},
        {"OkAlone", false, [](const std::string* h) { return QVAlert::openAlertWithTitle("Title", "Text", h); },
         kAlertFirstButtonReturn},
        {"OkCancelAndHelp", true,
         [](const std::string* h) { return QVAlert::openOKAndCancelAlertWithTitle("Title", "Text", h); }, 0},
        {"YesNoAndHelp", true,
         [](const std::string* h) {
             return QVAlert::openYESAndNOAlertWithTitle("Title", "Text", h, AlertStyle::Warning);
         },
         0},
    };
    for (const EscapeCase& c : cases) {
        bool closed = false;
        const int answer = PressEscapeOn(c, &closed);
        EXPECT_TRUE(closed) << c.name << ": still up after Escape";
        if (closed) {
            EXPECT_EQ(answer, c.answer) << c.name;
        }
    }
}

// The sheet on a window (OK and Help) ends on Escape as on OK.
TEST(QVAlertEscape, ClosesTheSheetWithHelp)
{
    QWidget parent;
    parent.resize(400, 300);
    parent.show();
    int ended = -1;
    const std::string help = "PCWifiWrongPSWHelpUrl";
    QVAlert::beginSheetWithWindow(&parent, "Title", "Text", &help, AlertStyle::Critical,
                                  [&](int code) { ended = code; });
    QMessageBox* box = parent.findChild<QMessageBox*>();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ended != -1; }, 2000)) << "the sheet stayed up";
    EXPECT_EQ(ended, kAlertFirstButtonReturn);
}

} // namespace
} // namespace qv::app
