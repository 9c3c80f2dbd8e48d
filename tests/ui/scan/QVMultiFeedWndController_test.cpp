// The multi-feed review offscreen over a recording host: the thumbnail page and the large
// view, the keep/delete choice by mouse and keyboard, and how Continue, Finish and the
// question's answers end the job with the multi-fed sheet kept or dropped.
#include "ui/scan/QVMultiFeedWndController.h"

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include "app/windows/QVSheetWndController.h"
#include "support/TempHome.h"
#include "ui/scan/FakeMultiFeedHost.h"
#include "support/WindowShot.h"
#include "ui/scan/QVErrorWndScrollView.h"
#include "ui/scan/QVMultiFeedImageListView.h"
#include "ui/scan/QVMultiFeedImageView.h"
#include "ui/scan/QVMultiFeedLargeImageView.h"
#include "ui/scan/QVMultiFeedMouseEventView.h"
#include "ui/scan/QVMultiFeedWindowForm.h"

namespace {

using namespace qv;
using namespace qv::ui;
namespace fs = std::filesystem;

using test::FakeMultiFeedHost;

class MultiFeedTest : public ::testing::Test {
protected:
    void SetUp() override { QVMultiFeedWndController::RegisterForm(); }
    // Sheets with rendered previews; the last one multi-fed when multi.
    void Sheets(int count, bool multi)
    {
        host.records.clear();
        for (int i = 0; i < count; ++i) {
            MultiFeedSheet s;
            s.state = multi && i == count - 1 ? 2 : 1;
            s.face = Page("face" + std::to_string(i), QColor(250, 250, 240), i);
            s.back = Page("back" + std::to_string(i), QColor(230, 240, 250), i);
            host.records.push_back(s);
        }
    }
    fs::path Page(const std::string& name, QColor ground, int lines)
    {
        const fs::path file = home.path() / (name + ".jpg");
        QImage image(120, 170, QImage::Format_RGB32);
        image.fill(ground);
        for (int y = 20; y < 20 + 12 * (lines + 1) && y < 160; y += 12)
            for (int x = 12; x < 108; ++x)
                image.setPixelColor(x, y, Qt::black);
        image.save(QString::fromStdString(file.string()), "JPG");
        return file;
    }
    std::unique_ptr<QVMultiFeedWndController> Open()
    {
        auto w = std::make_unique<QVMultiFeedWndController>(host);
        host.window = w.get();
        EXPECT_EQ(w->openWithSheets(), 0);
        QApplication::processEvents();
        return w;
    }
    static QPoint PanelPoint(QVMultiFeedImageListView* strip, bool drop)
    {
        const QRect panel = strip->panelRect();
        return panel.topLeft() + QPoint(drop ? panel.width() * 3 / 4 : panel.width() / 4, panel.height() / 2);
    }

    test::TempHome home;
    FakeMultiFeedHost host;
};

TEST_F(MultiFeedTest, ThumbnailPageKeepAndDeleteThenTheLargeView)
{
    Sheets(3, true);
    auto w = Open();
    QVMultiFeedWindowForm* f = w->form();
    QVMultiFeedImageListView* strip = f->m_viewImageList;
    EXPECT_EQ(host.windowType, 18);
    EXPECT_EQ(f->m_txtMessage->text().toStdString(), "Several sheets were fed at once.");
    EXPECT_TRUE(f->m_btnContinueScanning->isVisible());
    EXPECT_TRUE(f->m_btnContinueScanning->isDefault());
    EXPECT_EQ(strip->getArrImgList().size(), 3u);
    // Three sheets, the last multi-fed: five cells, its three cells end the strip.
    EXPECT_EQ(strip->width(), 5 * 150);
    EXPECT_EQ(strip->numbers(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(strip->total(), 3);
    EXPECT_GT(f->m_btnSave->geometry().top(), f->m_viewBasicView->geometry().bottom());
    EXPECT_TRUE(test::ImageHasContent(test::SaveWindowShot(f, "MultiFeed_keep")));

    // Delete chosen by a click in the panel: no number on the sheet, the total drops, the
    // boxes are disabled and unchecked (the window opens again next time).
    host.needOpen = false;
    QTest::mouseClick(strip, Qt::LeftButton, {}, PanelPoint(strip, true));
    EXPECT_TRUE(strip->multiDelete());
    EXPECT_EQ(w->fileNeedDelete(), 1);
    EXPECT_TRUE(host.deleteFile);
    EXPECT_TRUE(host.needOpen);
    EXPECT_EQ(strip->numbers(), (std::vector<int>{1, 2, 0}));
    EXPECT_EQ(strip->total(), 2);
    EXPECT_FALSE(f->m_chkNeedOpenWindow->isEnabled());
    EXPECT_FALSE(f->m_chkNeedOpenWindow->isChecked());
    EXPECT_TRUE(f->m_viewImage2->deleteIcon());
    EXPECT_TRUE(test::ImageHasContent(test::SaveWindowShot(f, "MultiFeed_delete")));
    // The keyboard: left keeps again.
    strip->setFocus();
    QTest::keyClick(strip, Qt::Key_Left);
    EXPECT_FALSE(strip->multiDelete());
    EXPECT_TRUE(f->m_chkNeedOpenWindow->isEnabled());

    // A click beside the multi-fed thumbnail swaps to the large view; Esc swaps back.
    std::vector<QVMultiFeedMouseEventView*> areas;
    for (QWidget* c : strip->findChildren<QWidget*>())
        if (auto* a = dynamic_cast<QVMultiFeedMouseEventView*>(c))
            areas.push_back(a);
    ASSERT_EQ(areas.size(), 4u);
    QTest::mouseClick(areas[0], Qt::LeftButton);
    EXPECT_TRUE(w->isLargeViewShown());
    EXPECT_FALSE(f->m_viewImage2->frontImage().isNull());
    EXPECT_TRUE(test::ImageHasContent(test::SaveWindowShot(f, "MultiFeed_large")));
    // The back of the sheet on the large view; the strip follows.
    f->m_btnFaceOrBack2.back->click();
    EXPECT_EQ(f->m_viewImage2->faceOrBack(), 1);
    EXPECT_EQ(f->m_btnFaceOrBack.selected(), 1);
    // Delete from the large view's panel: twice is the same choice.
    QVMultiFeedImageView* panel = f->m_viewDeleteBackground2;
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(panel->width() * 3 / 4, panel->height() / 2));
    EXPECT_TRUE(strip->multiDelete());
    QTest::keyClick(f, Qt::Key_Escape);
    EXPECT_FALSE(w->isLargeViewShown());
    EXPECT_TRUE(w->isWindowOpenning());

    // Every control has a name.
    for (QWidget* c : f->findChildren<QWidget*>())
        if (c->isVisibleTo(f) && c->focusPolicy() != Qt::NoFocus) {
            EXPECT_FALSE(c->accessibleName().isEmpty()) << typeid(*c).name();
        }
}

TEST_F(MultiFeedTest, ContinueKeepsOrDropsTheMultiFedSheet)
{
    Sheets(3, true);
    {
        auto w = Open();
        QTest::keyClick(w->form(), Qt::Key_Return); // Continue is the default
        EXPECT_EQ(host.log, (std::vector<std::string>{"state 1", "keep", "startIndex", "dispose", "dispose",
                                                      "closeReview", "resume"}));
        EXPECT_EQ(host.windowType, 0);
        EXPECT_EQ(host.setting57, 0);
    }
    host.log.clear();
    Sheets(3, true);
    {
        auto w = Open();
        w->setMultiPageDelete(true);
        w->continueScanAction();
        EXPECT_EQ(host.log, (std::vector<std::string>{"discard", "dispose", "startIndex", "scanCount+1", "dispose",
                                                      "dispose", "closeReview", "resume"}));
        EXPECT_EQ(host.records.size(), 2u);
        // The choice is remembered for the next review.
        EXPECT_EQ(host.setting57, 1);
    }
    host.log.clear();
    Sheets(3, true);
    {
        auto w = Open();
        EXPECT_TRUE(w->form()->m_viewImageList->multiDelete()); // starts from setting 57
        // A failed save stops: the window closes, the job does not go on.
        w->setMultiPageDelete(false);
        host.saveError = 36;
        w->continueScanAction();
        EXPECT_EQ(host.log.back(), "closeReview");
        EXPECT_EQ(std::count(host.log.begin(), host.log.end(), "startIndex"), 0);
    }
}

TEST_F(MultiFeedTest, FinishAsksAndEachAnswerEndsTheJob)
{
    Sheets(3, true);
    {
        auto w = Open();
        w->setMultiPageDelete(true);
        w->form()->m_btnSave->click();
        app::QVSheetWndController* sheet = w->sheet();
        ASSERT_TRUE(sheet && sheet->isWindowOpenning());
        EXPECT_TRUE(sheet->button(1)->isDefault());
        sheet->button(1)->click(); // Cancel: back to the review
        EXPECT_TRUE(w->isWindowOpenning());
        EXPECT_TRUE(host.log.empty());
        w->form()->close(); // the close box asks the same
        ASSERT_TRUE(w->sheet()->isWindowOpenning());
        w->sheet()->button(2)->click(); // No: finish with the sheet and its files left out
        EXPECT_EQ(host.log, (std::vector<std::string>{"discard", "dispose", "dispose", "closeReview", "finish 011",
                                                      "closeReview"}));
        EXPECT_EQ(host.records.size(), 2u);
    }
    host.log.clear();
    Sheets(3, true);
    {
        auto w = Open();
        w->saveAction();
        w->sheet()->button(0)->click(); // Yes: the whole scan is discarded
        EXPECT_EQ(host.log, (std::vector<std::string>{"dispose", "closeReview", "finish 111"}));
    }
    host.log.clear();
    Sheets(1, true);
    {
        // The multi-fed sheet alone and delete chosen: Finish ends at once, without asking.
        auto w = Open();
        w->setMultiPageDelete(true);
        w->saveAction();
        EXPECT_FALSE(w->sheet() && w->sheet()->isWindowOpenning());
        EXPECT_EQ(host.log.front(), "discard");
        EXPECT_NE(std::find(host.log.begin(), host.log.end(), "finish 011"), host.log.end());
        EXPECT_TRUE(host.records.empty());
    }
}

TEST_F(MultiFeedTest, NoMultiFedSheetAndNoScanner)
{
    Sheets(3, false);
    {
        auto w = Open();
        QVMultiFeedWindowForm* f = w->form();
        EXPECT_EQ(f->m_txtMessage->text().toStdString(), "The sheets were scanned again.");
        EXPECT_FALSE(f->m_btnContinueScanning->isVisible());
        EXPECT_TRUE(f->m_btnSave->isDefault());
        EXPECT_EQ(f->m_viewImageList->width(), 5 * 150); // the last two cells white
        w->continueScanAction(); // a scanner button press does nothing
        EXPECT_TRUE(host.log.empty());
        w->closeWindow();
    }
    host.log.clear();
    Sheets(2, true);
    host.connected = false;
    {
        auto w = Open();
        QVMultiFeedWindowForm* f = w->form();
        EXPECT_TRUE(f->m_btnContinueScanning->isVisible());
        EXPECT_FALSE(f->m_btnContinueScanning->isEnabled());
        QTest::keyClick(f, Qt::Key_Return);
        EXPECT_TRUE(host.log.empty()) << testing::PrintToString(host.log);
        EXPECT_TRUE(w->isWindowOpenning());
        // A simplex scan: the side controls are off.
        w->closeWindow();
    }
    host.connected = true;
    host.simplex = true;
    {
        auto w = Open();
        EXPECT_FALSE(w->form()->m_btnFaceOrBack.front->isEnabled());
        EXPECT_FALSE(w->form()->m_btnFaceOrBack2.back->isEnabled());
        w->closeWindow();
    }
}

} // namespace
