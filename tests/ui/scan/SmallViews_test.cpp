// The small views other windows reuse, as the user meets them offscreen: the help link opens
// its key's page by mouse and by keyboard, the picture view scales its image into its
// rectangle and centres its text, the heading wraps its text.
#include <QTest>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/windows/HelpPages.h"
#include "support/WindowShot.h"
#include "ui/scan/QVErrorMessageHelpTextField.h"
#include "ui/scan/QVErrorMessageWndTitleView.h"
#include "ui/scan/QVErrorMessageWndView.h"

namespace {

using namespace qv::ui;

class HelpLink : public ::testing::Test {
protected:
    void SetUp() override
    {
        qv::app::SetHelpUrlOpener([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
    }
    void TearDown() override { qv::app::SetHelpUrlOpener(nullptr); }
    std::vector<std::string> opened;
};

TEST_F(HelpLink, ClickReturnAndSpaceOpenTheKeysPageAndNothingWithoutAKey)
{
    QWidget window;
    auto* field = new QVErrorMessageHelpTextField(&window);
    field->setLinkText("Troubleshooting");
    window.show();
    // No key yet: nothing opens.
    QTest::mouseClick(field, Qt::LeftButton);
    EXPECT_TRUE(opened.empty());

    // "AlertFailToGetDataFileURL" names a page the resources ship.
    field->setHelpLink(std::string("AlertFailToGetDataFileURL"));
    QTest::mouseClick(field, Qt::LeftButton);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);
    QTest::keyClick(field, Qt::Key_Space);
    ASSERT_EQ(opened.size(), 3u);
    for (const std::string& url : opened)
        EXPECT_NE(url.find("help/settings-file.html"), std::string::npos) << url;

    // A key without a text opens nothing.
    field->setHelpLink(std::string("NoSuchHelpKeyURL"));
    QTest::mouseClick(field, Qt::LeftButton);
    EXPECT_EQ(opened.size(), 3u);

    EXPECT_EQ(field->focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(field->accessibleName(), "Troubleshooting");
    EXPECT_TRUE(field->font().underline());
}

TEST(PictureView, ImageFillsItsRectangleAndTheTextSitsInTheMiddle)
{
    QVErrorMessageWndView view;
    view.resize(200, 100);
    QImage red(10, 10, QImage::Format_RGB32);
    red.fill(Qt::red);
    view.setImage(red);
    view.setRect(120, 60);
    const QImage shot = view.grab().toImage();
    EXPECT_EQ(shot.pixelColor(5, 5), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(115, 55), QColor(Qt::red));
    EXPECT_NE(shot.pixelColor(150, 80), QColor(Qt::red));

    // The text's box: its width less one character's share centred, its height centred.
    const QPointF at = QVErrorMessageWndView::TextOrigin(QRectF(0, 0, 120, 60), QSizeF(40, 10), 4);
    EXPECT_DOUBLE_EQ(at.x(), (120 - 30) / 2.0);
    EXPECT_DOUBLE_EQ(at.y(), 25);
    // No characters: the whole width is centred.
    EXPECT_DOUBLE_EQ(QVErrorMessageWndView::TextOrigin(QRectF(10, 0, 100, 20), QSizeF(40, 10), 0).x(), 40);

    view.setImage(QImage());
    view.setString(std::string("No image"));
    const QImage text = view.grab().toImage();
    EXPECT_TRUE(qv::test::ImageHasContent(text.copy(0, 0, 120, 60)));
    EXPECT_FALSE(qv::test::ImageHasContent(text.copy(0, 0, 120, 15)));
}

TEST(Heading, LongTitleWrapsWithinTheViewAndIsDrawn)
{
    QVErrorMessageWndTitleView view;
    view.resize(160, 80);
    view.setString("A paper jam occurred in the scanner while it fed the second sheet");
    const QImage shot = qv::test::SaveWindowShot(&view, "ErrorTitleView");
    EXPECT_TRUE(qv::test::ImageHasContent(shot));
    EXPECT_EQ(view.accessibleName().toStdString(), view.string());
    // Wrapped onto several lines: ink both above and below the middle line.
    EXPECT_TRUE(qv::test::ImageHasContent(shot.copy(0, 0, 160, 38)));
    EXPECT_TRUE(qv::test::ImageHasContent(shot.copy(0, 42, 160, 38)));
}

} // namespace
