// The questions of the windows, each opened the window's own way and then answered with Escape
// pressed once where the keys go: the question goes, and its answer is the one that changes
// and deletes nothing (the window behind it stays open as it was); and answered with Return
// after Tab: the button Tab moved to answers.
#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/QtLoop.h"
#include "app/windows/QVSheetWndController.h"
#include "settings/lists/CustomPages.h"
#include "support/WindowShot.h"
#include "ui/prefs/QVManipulateWndController.h"
#include "ui/prefs/TrayWindowsFixture.h"
#include "ui/scan/FakeCropHost.h"
#include "ui/scan/FakeErrorWindowHost.h"
#include "ui/scan/FakeMultiFeedHost.h"
#include "ui/scan/QVErrorMessageWindowForm.h"
#include "ui/scan/QVErrorMessageWndController.h"
#include "ui/scan/QVMultiFeedWindowForm.h"
#include "ui/scan/QVScanCropModeSelectionWndController.h"
#include "ui/settings/QVCustomSizeOptionWndController.h"
#include "ui/settings/PaperSizeSettingView.h"
#include "ui/settings/ScanModeView.h"
#include "ui/settings/SettingsWindowFixture.h"

namespace {

using namespace qv;
using namespace qv::ui;
namespace fs = std::filesystem;

// One window with its question up.
class Scene {
public:
    virtual ~Scene() = default;
    app::QVSheetWndController* sheet = nullptr;
    // The window the question hangs from.
    virtual QWidget* owner() = 0;
    // Empty when the answer given changed and deleted nothing and the window is still open;
    // else what happened.
    virtual std::string changed() = 0;
};

// A fixture's set-up and tear-down around a scene's life.
template <class Fixture>
class On : public Scene, public Fixture {
public:
    On() { Fixture::SetUp(); }
    ~On() override { Fixture::TearDown(); }
    void TestBody() override {}
};

std::string Joined(const std::vector<std::string>& log)
{
    std::string s;
    for (const std::string& l : log)
        s += l + "; ";
    return s;
}

void WritePage(const fs::path& file)
{
    QImage image(120, 170, QImage::Format_RGB32);
    image.fill(QColor(250, 250, 240));
    for (int y = 20; y < 150; y += 12)
        for (int x = 12; x < 108; ++x)
            image.setPixelColor(x, y, Qt::black);
    image.save(QString::fromStdString(file.string()));
}

// Reset of the pad counter, asked from the consumables window.
class ConsumablesReset : public On<test::TrayWindowsTest> {
public:
    ConsumablesReset()
    {
        state.counters[2] = 20;
        Connect({0});
        menu->action(app::DockRole::Consumables)->trigger();
        w = dynamic_cast<QVManipulateWndController*>(coordinator->getWindowController(7));
        if (!w)
            return;
        w->window()->findChild<QPushButton*>("ResetPad")->click();
        sheet = w->sheet();
    }
    QWidget* owner() override { return w->window(); }
    std::string changed() override
    {
        if (state.counters[2] != 20)
            return "the counter was reset";
        return w->isWindowOpenning() ? "" : "the window closed";
    }
    QVManipulateWndController* w = nullptr;
};

// Stop in the error window: delete the pages scanned so far?
class ErrorDelete : public On<test::TempHomeTest> {
public:
    ErrorDelete()
    {
        QVErrorMessageWndController::RegisterForm();
        w = std::make_unique<QVErrorMessageWndController>(host);
        w->setErrorWindowMembers(5, 3, 2, 0, std::string());
        if (w->openErrorWindow() != 0)
            return;
        QApplication::processEvents();
        w->form()->close(); // the close box asks
        sheet = w->sheet();
    }
    QWidget* owner() override { return w->form(); }
    std::string changed() override
    {
        for (const std::string& l : host.log)
            if (l.rfind("finish", 0) == 0)
                return Joined(host.log);
        return w->isWindowOpenning() ? "" : "the window closed";
    }
    test::FakeErrorWindowHost host;
    std::unique_ptr<QVErrorMessageWndController> w;
};

// Delete of a custom size from the settings window's list.
class CustomSizeDelete : public On<test::SettingsWindowTest> {
public:
    CustomSizeDelete()
    {
        EXPECT_EQ(settings::NConfigMethods::OpenConfig(14, false), 0u);
        for (int i = 1; i <= 3; ++i) {
            const std::string name = "Size " + std::to_string(i);
            settings::SetCustomPageConfig(i, &name, 100 + i, 150 + i, 1);
        }
        EXPECT_EQ(settings::NConfigMethods::SaveConfig(), 0u);
        settings::NConfigMethods::CloseConfig();
        QVMainWndController& w = OpenOnPaperSizeTab(14, {});
        w.paperSizeView()->customizeButton()->click();
        list = w.paperSizeView()->customSizeList();
        if (!list)
            return;
        test::TurnLoop();
        list->selectRow(0);
        list->removeButton()->click();
        sheet = list->sheet();
    }
    QWidget* owner() override { return list->window(); }
    std::string changed() override
    {
        if (list->rows().size() != 3)
            return "a size was deleted";
        return list->isWindowOpenning() ? "" : "the list closed";
    }
    CustomSizeListWindow* list = nullptr;
};

// Escape in the crop-mode choice: delete the pages scanned so far?
class CropModeDelete : public On<test::TempHomeTest> {
public:
    CropModeDelete()
    {
        auto s = std::make_shared<QV_SHEET_IMG>();
        for (const char* kind : {"cut-a", "cut-b", "book-left", "book-right"}) {
            auto* page = new QV_CROP_IMAGE;
            page->urlIMFRImage = home.path() / (std::string(kind) + ".png");
            WritePage(page->urlIMFRImage);
            (std::string(kind).rfind("cut", 0) == 0 ? s->arrFacePageImg : s->arrBackPageImg).push_back(page);
        }
        host.sheetList.push_back(s);
        w = std::make_unique<QVScanCropModeSelectionWndController>(host);
        if (w->openWindow() != 0)
            return;
        QTest::keyClick(w->okButton(), Qt::Key_Escape); // the window's Escape asks
        sheet = w->sheet();
    }
    QWidget* owner() override { return w->window(); }
    std::string changed() override
    {
        if (!host.log.empty())
            return Joined(host.log);
        return w->isWindowOpenning() ? "" : "the window closed";
    }
    test::FakeCropHost host;
    std::unique_ptr<QVScanCropModeSelectionWndController> w;
};

// Finish in the multi-feed review with the multi-fed sheet to be deleted.
class MultiFeedFinish : public On<test::TempHomeTest> {
public:
    MultiFeedFinish()
    {
        QVMultiFeedWndController::RegisterForm();
        for (int i = 0; i < 3; ++i) {
            MultiFeedSheet s;
            s.state = i == 2 ? 2 : 1;
            const fs::path face = home.path() / ("face" + std::to_string(i) + ".jpg");
            const fs::path back = home.path() / ("back" + std::to_string(i) + ".jpg");
            WritePage(face);
            WritePage(back);
            s.face = face;
            s.back = back;
            host.records.push_back(s);
        }
        w = std::make_unique<QVMultiFeedWndController>(host);
        host.window = w.get();
        if (w->openWithSheets() != 0)
            return;
        QApplication::processEvents();
        w->setMultiPageDelete(true);
        w->form()->m_btnSave->click();
        sheet = w->sheet();
    }
    QWidget* owner() override { return w->form(); }
    std::string changed() override
    {
        if (!host.log.empty() || host.records.size() != 3)
            return Joined(host.log);
        return w->isWindowOpenning() ? "" : "the review closed";
    }
    test::FakeMultiFeedHost host;
    std::unique_ptr<QVMultiFeedWndController> w;
};

// Close of the scan-settings window after an edit: apply the settings?
class SettingsApply : public On<test::SettingsWindowTest> {
public:
    SettingsApply()
    {
        QVMainWndController& w = Opened();
        before = StoredInt("Skip Blank Page");
        w.scanModeView()->blankSkipBox()->click();
        w.closeAction();
        sheet = w.sheet();
    }
    QWidget* owner() override { return window->mainWindow(); }
    std::string changed() override
    {
        if (!window || !window->isWindowOpenning() || host->closes != 0)
            return "the window closed";
        if (StoredInt("Skip Blank Page") != before)
            return "the edit was stored";
        return window->isApplyEnabled() ? "" : "the edit is no longer pending";
    }
    long before = 0;
};

// Every question of the windows, each opened afresh by its row.
struct Row {
    const char* name;
    std::function<std::unique_ptr<Scene>()> open;
};
const Row kRows[] = {
    {"ConsumablesReset", [] { return std::make_unique<ConsumablesReset>(); }},
    {"ErrorDelete", [] { return std::make_unique<ErrorDelete>(); }},
    {"CustomSizeDelete", [] { return std::make_unique<CustomSizeDelete>(); }},
    {"CropModeDelete", [] { return std::make_unique<CropModeDelete>(); }},
    {"MultiFeedFinish", [] { return std::make_unique<MultiFeedFinish>(); }},
    {"SettingsApply", [] { return std::make_unique<SettingsApply>(); }},
};

TEST(QuestionEscape, EscapeOnceClosesEachQuestionWithTheAnswerThatChangesNothing)
{
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<Scene> scene = row.open();
        ASSERT_TRUE(scene->sheet && scene->sheet->isWindowOpenning());
        QApplication::processEvents();
        // The key goes where the keyboard sends it: the question's focused control.
        QWidget* keys = QApplication::focusWidget();
        ASSERT_TRUE(keys && keys->window() == scene->sheet->window())
            << (keys ? keys->window()->metaObject()->className() : "no focus") << " "
            << (QApplication::activeWindow() ? QApplication::activeWindow()->metaObject()->className() : "none");
        // An owner may let its question go once answered.
        const QPointer<QDialog> question = scene->sheet->window();
        QTest::keyClick(keys, Qt::Key_Escape);
        // A button's key clicks it after the press shows (a tenth of a second).
        EXPECT_TRUE(QTest::qWaitFor([&] { return !question || !question->isVisible(); }, 1000));
        test::TurnLoop();
        EXPECT_EQ(scene->changed(), "");
        if (scene->owner()->isVisible())
            test::SaveWindowShot(scene->owner(), QStringLiteral("QuestionEscape-%1").arg(QLatin1String(row.name)));
    }
}

// Each question again, with the keys: Tab moves from the default button to each other button
// in turn, and Return there answers with that button, whatever the default.
TEST(QuestionReturn, ReturnAnswersWithTheButtonThatHasTheFocus)
{
    for (const Row& row : kRows) {
        for (int tabs = 1;; ++tabs) {
            SCOPED_TRACE(std::string(row.name) + ", Tab pressed " + std::to_string(tabs) + " times");
            std::vector<int> clicked; // outlives the scene's buttons
            std::unique_ptr<Scene> scene = row.open();
            ASSERT_TRUE(scene->sheet && scene->sheet->isWindowOpenning());
            QApplication::processEvents();
            int shown = 0;
            for (int i = 0; i < 3; ++i) {
                QPushButton* b = scene->sheet->button(i);
                shown += b->isVisible();
                QObject::connect(b, &QPushButton::clicked, b, [&clicked, i] { clicked.push_back(i); });
            }
            if (tabs >= shown)
                break;
            for (int t = 0; t < tabs; ++t)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
            ASSERT_TRUE(focused && focused->window() == scene->sheet->window());
            ASSERT_FALSE(focused->isDefault()) << "Tab did not leave the default button";
            int index = -1;
            for (int i = 0; i < 3; ++i)
                if (scene->sheet->button(i) == focused)
                    index = i;
            const std::string title = focused->text().toStdString();
            QTest::keyClick(focused, Qt::Key_Return);
            // A button's shortcut clicks it after the press shows (a tenth of a second).
            QTest::qWait(300);
            test::TurnLoop();
            EXPECT_EQ(clicked, std::vector<int>{index}) << title;
        }
    }
}

} // namespace
