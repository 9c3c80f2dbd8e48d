// The error and caution window offscreen over a recording host: its three layouts, the
// enlarged page, the keyboard (first focus, Esc out of the enlarged page, then Stop), the
// delete question and how each answer ends the scan, and an accessible name on every control.
#include "ui/scan/QVErrorMessageWndController.h"

#include <QFontMetrics>
#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QTest>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "app/windows/QVSheetWndController.h"
#include "platform/folders/Folders.h"
#include "support/OtherUser.h"
#include "support/TempHome.h"
#include "support/WindowShot.h"
#include "ui/scan/FakeErrorWindowHost.h"
#include "ui/scan/QVErrorMessageHelpTextField.h"
#include "ui/scan/QVErrorMessageWindowForm.h"
#include "ui/scan/QVErrorMessageWndTitleView.h"
#include "ui/scan/QVErrorMessageWndView.h"
#include "ui/scan/QVLastPageView.h"
#include "ui/scan/QVMultiFeedMouseEventView.h"

namespace {

using namespace qv;
using namespace qv::ui;
namespace fs = std::filesystem;

class ErrorWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QVErrorMessageWndController::RegisterForm();
        // A tall page, as a scanned A4 sheet's thumbnail is.
        page = home.path() / "last.jpg";
        QImage image(210, 297, QImage::Format_RGB32);
        image.fill(QColor(250, 250, 245));
        for (int y = 30; y < 270; y += 12)
            for (int x = 20; x < 190; ++x)
                image.setPixelColor(x, y, Qt::black);
        ASSERT_TRUE(image.save(QString::fromStdString(page.string()), "JPG"));
    }
    std::unique_ptr<QVErrorMessageWndController> Open(int code, long pages, bool caution, bool withPage = true)
    {
        auto w = std::make_unique<QVErrorMessageWndController>(host);
        w->setErrorWindowMembers(code, pages, 2, 0, withPage ? page.string() : std::string());
        EXPECT_EQ(caution ? w->openCautionWindow() : w->openErrorWindow(), 0);
        QApplication::processEvents();
        return w;
    }
    static void ExpectNamedControls(QWidget* window)
    {
        for (QWidget* c : window->findChildren<QWidget*>()) {
            const bool control = qobject_cast<QAbstractButton*>(c) || qobject_cast<QLabel*>(c) ||
                                 dynamic_cast<QVErrorMessageWndView*>(c) || dynamic_cast<QVLastPageView*>(c) ||
                                 dynamic_cast<QVMultiFeedMouseEventView*>(c);
            if (control && c->isVisibleTo(window)) {
                EXPECT_FALSE(c->accessibleName().isEmpty()) << c->metaObject()->className();
            }
        }
    }

    test::TempHome home;
    fs::path page;
    test::FakeErrorWindowHost host;
};

TEST_F(ErrorWindowTest, ErrorLayoutOffersContinueBesideTheLastPage)
{
    auto w = Open(1, 3, false);
    QVErrorMessageWindowForm* f = w->form();
    EXPECT_EQ(host.windowType, 1);
    EXPECT_TRUE(w->isWindowOpenning());
    EXPECT_TRUE(w->canContinueScan());
    EXPECT_TRUE(f->m_btnContinue->isVisible());
    EXPECT_TRUE(f->m_btnContinue->hasFocus());
    EXPECT_TRUE(f->m_btnContinue->isDefault());
    EXPECT_EQ(f->m_viewHeadMsg->string(), "A paper jam occurred.");
    EXPECT_EQ(f->m_txtSheetCount->text(), "2");
    EXPECT_EQ(f->m_txtSheetNumMsg->text(), "(3 pages)");
    EXPECT_EQ(f->m_txtTrouble->helpLink(), std::optional<std::string>("00000501_ErrorHelpURL"));
    EXPECT_TRUE(host.Has("lastError 1"));
    // The page is drawn at the left of the message, the buttons below everything else.
    EXPECT_FALSE(f->m_viewLastScan->image().isNull());
    EXPECT_FALSE(f->m_txtNoImg->isVisible());
    EXPECT_LT(f->m_viewLastScan->geometry().right(), f->m_txtMainMessage->geometry().left());
    EXPECT_GT(f->m_btnContinue->geometry().top(), f->m_boxDown->geometry().bottom());
    EXPECT_GT(f->m_btnFinishOrQuit->geometry().top(), f->m_boxDown->geometry().bottom());
    const QImage shot = test::SaveWindowShot(f, "ErrorWindow_error");
    EXPECT_TRUE(test::ImageHasContent(shot));
    ExpectNamedControls(f);

    // Return presses Continue: the scan goes on and the window reports itself closed.
    QTest::keyClick(f, Qt::Key_Return);
    EXPECT_TRUE(host.Has("continue"));
    EXPECT_FALSE(w->isWindowOpenning());
    EXPECT_EQ(host.windowType, 0);
}

// The count line reads in the right number: "1 sheet (1 page)", "1 sheet (2 pages)",
// "2 sheets (3 pages)". A sheet whose back failed after its front was kept is counted, also
// when the sheets flushed from the job outnumber those counted by hand.
TEST_F(ErrorWindowTest, TheSheetAndPageCountsNameWhatTheyCountInTheRightNumber)
{
    struct Case {
        uint32_t sheets;
        long pages;
        const char* shown;
        uint32_t flushed = 0;
        bool backFailed = false;
    };
    for (const Case& c : {Case{1, 1, "1 sheet (1 page)"}, Case{1, 2, "1 sheet (2 pages)"},
                          Case{2, 3, "2 sheets (3 pages)"}, Case{0, 3, "2 sheets (3 pages)", 1, true},
                          Case{1, 3, "2 sheets (3 pages)", 1, true}}) {
        host.sheets = c.sheets;
        host.flushedSheets = c.flushed;
        host.backFailed = c.backFailed;
        auto w = Open(5, c.pages, false);
        QVErrorMessageWindowForm* f = w->form();
        EXPECT_EQ((f->m_txtSheetCount->text() + " " + f->m_txtSheetCountUnit->text() + " " +
                   f->m_txtLeftParenthesis->text() + f->m_txtSheetNumMsg->text())
                      .toStdString(),
                  c.shown);
        // It reads as one line: the page count one space after the unit, its parenthesis
        // against the number.
        const QFontMetrics metrics(f->m_txtSheetCountUnit->font());
        const int unitEnd = f->m_txtSheetCountUnit->x() + metrics.horizontalAdvance(f->m_txtSheetCountUnit->text());
        EXPECT_LE(f->m_txtSheetNumMsg->x() - unitEnd, metrics.horizontalAdvance(QLatin1Char(' ')) + 1);
        EXPECT_TRUE(f->m_txtSheetNumMsg->text().startsWith(QLatin1Char('(')));
        EXPECT_TRUE(test::ImageHasContent(
            test::SaveWindowShot(f, QString("ErrorWindow_counts_%1_%2").arg(c.sheets).arg(c.pages))));
        w->closeWindow();
    }
}

TEST_F(ErrorWindowTest, CautionAndCloseLayoutsStartOnStop)
{
    {
        auto w = Open(1, 3, true); // Continue never shows in a caution window
        QVErrorMessageWindowForm* f = w->form();
        EXPECT_EQ(host.windowType, 2);
        EXPECT_FALSE(f->m_btnContinue->isVisible());
        EXPECT_FALSE(w->canContinueScan());
        EXPECT_TRUE(f->m_btnFinishOrQuit->hasFocus());
        EXPECT_TRUE(test::ImageHasContent(test::SaveWindowShot(f, "ErrorWindow_caution")));
        ExpectNamedControls(f);
        w->closeWindow();
    }
    {
        // Code 3 offers no Continue; without pages the window is only closed.
        auto w = Open(3, 0, false, false);
        QVErrorMessageWindowForm* f = w->form();
        EXPECT_FALSE(f->m_btnContinue->isVisible());
        EXPECT_TRUE(f->m_btnFinishOrQuit->hasFocus());
        EXPECT_EQ(f->m_btnFinishOrQuit->text(), "Close");
        EXPECT_TRUE(f->m_btnHelpForClose->isVisible());
        EXPECT_FALSE(f->m_btnHelp->isVisible());
        EXPECT_FALSE(f->m_boxUp->isVisible());
        EXPECT_TRUE(f->m_txtNoImg->isVisible());
        EXPECT_TRUE(test::ImageHasContent(test::SaveWindowShot(f, "ErrorWindow_close")));
        ExpectNamedControls(f);
        // Stop with no pages asks nothing and ends the scan through the crop handling.
        QTest::keyClick(f, Qt::Key_Escape);
        EXPECT_TRUE(host.Has("crop 001"));
        EXPECT_FALSE(w->isWindowOpenning());
    }
    {
        // With pages the stop button keeps its title and its text says the scan is cancelled.
        auto w = Open(3, 2, false);
        EXPECT_EQ(w->form()->m_btnFinishOrQuit->text(), "Stop");
        EXPECT_EQ(w->form()->m_txtFinishOrQuit->text(), "Cancel scanning");
        w->closeWindow();
    }
}

TEST_F(ErrorWindowTest, EscLeavesTheEnlargedPageThenAsksBeforeDeleting)
{
    auto w = Open(5, 3, false);
    QVErrorMessageWindowForm* f = w->form();
    // A click on the thumbnail enlarges the page.
    QTest::mouseClick(f->m_viewMouseEventView, Qt::LeftButton);
    EXPECT_TRUE(w->isEnlarged());
    EXPECT_FALSE(f->m_viewImage->frontImage().isNull());
    EXPECT_TRUE(test::ImageHasContent(test::SaveWindowShot(f, "ErrorWindow_enlarged")));
    QTest::keyClick(f, Qt::Key_Escape);
    EXPECT_FALSE(w->isEnlarged());
    EXPECT_TRUE(w->isWindowOpenning());

    // Esc again is Stop: the question, with Cancel as its default.
    QTest::keyClick(f, Qt::Key_Escape);
    app::QVSheetWndController* sheet = w->sheet();
    ASSERT_TRUE(sheet && sheet->isWindowOpenning());
    EXPECT_TRUE(sheet->button(1)->isDefault());
    EXPECT_EQ(sheet->textAbove()->text(), "Delete the pages scanned so far?");
    sheet->button(1)->click(); // Cancel: back to the window
    EXPECT_TRUE(w->isWindowOpenning());
    EXPECT_FALSE(host.Has("finish 101"));

    // The close box asks the same question; Yes deletes the pages and ends the scan.
    f->close();
    ASSERT_TRUE(sheet->isWindowOpenning());
    sheet->button(0)->click();
    EXPECT_TRUE(host.Has("finish 101"));
    EXPECT_FALSE(w->isWindowOpenning());
}

TEST_F(ErrorWindowTest, NoKeepsThePagesAndContinueOpensTheErrorThatStopsIt)
{
    {
        auto w = Open(5, 3, false);
        w->stopAction();
        w->sheet()->button(2)->click(); // No: keep, through the crop handling
        EXPECT_TRUE(host.Has("crop 001"));
    }
    {
        // The scanner went away meanwhile: Continue opens error 54 in its place.
        host.facts.connecting = false;
        auto w = Open(1, 3, false);
        w->resumeAction();
        EXPECT_TRUE(host.Has("openError 54 0"));
        EXPECT_FALSE(host.Has("continue"));
        EXPECT_FALSE(w->isWindowOpenning());
    }
    {
        // Code 36 (disk full) finishes keeping the pages without asking.
        host.log.clear();
        auto w = Open(36, 3, false);
        EXPECT_EQ(w->form()->m_btnFinishOrQuit->text(), "Finish");
        w->stopAction();
        EXPECT_TRUE(host.Has("crop 001"));
        EXPECT_EQ(w->sheet()->isWindowOpenning(), false);
    }
}

// Every way out closes the window with any question on it and ends the job exactly once; an
// answer that comes after that (a late click on the question) ends nothing more.
TEST_F(ErrorWindowTest, EveryWayOutClosesTheWindowAndEndsTheJobOnce)
{
    using Act = std::function<void(QVErrorMessageWndController&)>;
    const auto answer = [](int button) {
        return [button](QVErrorMessageWndController& w) {
            ASSERT_TRUE(w.sheet()->isWindowOpenning());
            w.sheet()->button(button)->click();
        };
    };
    const Act stop = [](QVErrorMessageWndController& w) { w.form()->m_btnFinishOrQuit->click(); };
    const Act escape = [](QVErrorMessageWndController& w) { QTest::keyClick(w.form(), Qt::Key_Escape); };
    const Act closeBox = [](QVErrorMessageWndController& w) { w.form()->close(); };
    struct Case {
        const char* name;
        int code;
        long pages;
        std::vector<Act> acts;
        const char* end;
    };
    const Case cases[] = {
        {"Continue", 1, 3, {[](QVErrorMessageWndController& w) { w.form()->m_btnContinue->click(); }}, "continue"},
        {"Stop, Yes", 5, 3, {stop, answer(0)}, "finish 101"},
        {"Stop, No", 5, 3, {stop, answer(2)}, "crop 001"},
        {"Escape, No", 5, 3, {escape, answer(2)}, "crop 001"},
        {"close box, Yes", 5, 3, {closeBox, answer(0)}, "finish 101"},
        {"Close (disk full, nothing saved)", 38, 0, {stop}, "crop 001"},
        {"Escape (disk full, nothing saved)", 38, 0, {escape}, "crop 001"},
        {"close box (disk full, nothing saved)", 38, 0, {closeBox}, "crop 001"},
        {"Finish", 36, 3, {stop}, "crop 001"},
        // Pages that could not be corrected or combined are not thrown away unasked; No keeps
        // them as scanned, without the crop handling that failed.
        {"65, Stop, No", 65, 3, {stop, answer(2)}, "finish 001"},
        {"65, Stop, Yes", 65, 3, {stop, answer(0)}, "finish 101"},
    };
    const auto ends = [&] {
        std::vector<std::string> out;
        for (const std::string& l : host.log)
            if (l.rfind("continue", 0) == 0 || l.rfind("finish", 0) == 0 || l.rfind("crop", 0) == 0)
                out.push_back(l);
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.log.clear();
        auto w = Open(c.code, c.pages, false);
        for (const Act& act : c.acts)
            act(*w);
        QApplication::processEvents();
        EXPECT_FALSE(w->isWindowOpenning());
        EXPECT_FALSE(w->form()->isVisible());
        EXPECT_FALSE(w->sheet()->isWindowOpenning());
        EXPECT_EQ(host.windowType, 0);
        EXPECT_EQ(ends(), std::vector<std::string>{c.end});
        // The job has ended: a late answer of its question changes nothing.
        w->sheetWindowAction(nullptr, 2, 0);
        w->sheetWindowAction(nullptr, 0, 0);
        EXPECT_EQ(ends(), std::vector<std::string>{c.end});
    }
}

// A page file refused (152) because the temporary folder is not ours: the window says so and
// names the folder, not the combining of the files; a refusal elsewhere keeps its message.
TEST_F(ErrorWindowTest, ARefusedTemporaryFolderIsNamedWithItsReason)
{
    const fs::path temp = platform::TempFolder(), elsewhere = home.path() / "elsewhere";
    fs::create_directories(elsewhere);
    fs::create_directories(temp.parent_path());
    struct Case {
        const char* what;
        std::function<void()> plant;
        std::string shown;
    };
    std::vector<Case> cases = {
        {"ours", [&] { fs::create_directory(temp); }, "The scanned files could not be combined into one file."},
        {"a link", [&] { fs::create_directory_symlink(elsewhere, temp); },
         "The scanned pages cannot be stored: the temporary folder " + temp.string() +
             " is a link. Remove it or make it a folder of your own, then scan again."},
    };
    if (test::CanChangeUser())
        cases.push_back({"another user's", [&] {
                             fs::create_directory(temp);
                             ASSERT_EQ(chown(temp.c_str(), test::kNeighbourUid, test::kNeighbourUid), 0);
                         },
                         "The scanned pages cannot be stored: the temporary folder " + temp.string() +
                             " belongs to another user. Remove it or make it a folder of your own, then scan again."});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.plant();
        auto w = Open(152, 1, false);
        EXPECT_EQ(w->form()->m_txtMainMessage->text().toStdString(), c.shown);
        if (std::string(c.what) == "a link")
            test::SaveWindowShot(w->form(), "ErrorWindow_tempFolderRefused");
        w.reset();
        fs::remove(temp);
    }
}

} // namespace
