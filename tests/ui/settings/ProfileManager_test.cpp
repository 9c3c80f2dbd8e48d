// The profile manager, standalone (its own store, the apply question) and embedded in the
// profile area: renaming with the replace question, deleting, dragging with the saved index,
// the settings folders given up, the family selector; keyboard, names and pictures.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "app/QtLoop.h"
#include "support/SheetShot.h"
#include "support/WindowShot.h"
#include "ui/settings/ProfileFixture.h"
#include "ui/settings/ProfileListWidget.h"
#include "ui/settings/ProfileView.h"
#include "ui/settings/QVManagerSettingWndController.h"
#include "ui/settings/SettingsWindowFixture.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;
using settings::NConfigMethods;
using ui::QVManagerSettingWndController;

// Each test starts from a stored list of five profiles: Default at row 0, which is already in the
// store, then A to D at rows 1 to 4 with settings folders 10001 to 10004. Row numbers and folder
// names in the tests rest on that layout, so changing the stored names shifts almost every
// expectation below.
class ProfileManager : public SettingsWindowTest {
protected:
    void SetUp() override
    {
        SettingsWindowTest::SetUp();
        StoreProfiles({"A", "B", "C", "D"});
        // This host is separate from the inherited one, so a standalone manager's window type,
        // status count and given-up folders are recorded apart from those of the settings window.
        managerHost = std::make_shared<FakeSettingsHost>();
    }
    // Writes the selected index to the file and closes the store before the manager is built, so
    // the manager has to open the store and read the index itself. A test that calls this
    // repeatedly resets the manager first; otherwise the old controller would still exist while
    // the new one is constructed.
    QVManagerSettingWndController& Standalone(long selected = 0)
    {
        EXPECT_EQ(NConfigMethods::OpenConfig(32, false), 0u);
        NConfigMethods::SetConfigSettingIndex(selected);
        EXPECT_EQ(NConfigMethods::SaveConfig(), 0u);
        NConfigMethods::CloseConfig();
        manager = std::make_unique<QVManagerSettingWndController>(managerHost);
        EXPECT_EQ(manager->openWindow(), 0);
        return *manager;
    }
    // Drags row d between rows (target t) as the list's data source sees it.
    static bool Drag(QVManagerSettingWndController& m, int d, int t)
    {
        // The three calls follow the order of a real drag, and each runs only if the one before
        // agreed. A refused row therefore never reaches the drop, and the result is true only when
        // the drop was accepted.
        return m.writeRows(d) && m.validateDrop(t) && m.acceptDrop(t);
    }
    static fs::path Folder(const char* name) { return *settings::getAppSettingsFolderPrefix() / name; }
    void TearDown() override
    {
        // Without this the controller would outlive the base fixture's teardown, because members
        // are destroyed only after TearDown has returned.
        manager.reset();
        SettingsWindowTest::TearDown();
    }

    std::shared_ptr<FakeSettingsHost> managerHost;
    std::unique_ptr<QVManagerSettingWndController> manager;
};

// Covers the opening state, the limits on row 0 and a close without edits. The store must be open
// while the window is up and closed again afterwards, since nobody else closes it for a standalone
// manager.
TEST_F(ProfileManager, StandaloneOpensOnItsOwnStoreAndProtectsTheDefaultRow)
{
    QVManagerSettingWndController& m = Standalone(2);
    EXPECT_EQ(managerHost->windowType, 5);
    EXPECT_TRUE(NConfigMethods::IsOpen());
    EXPECT_EQ(m.profileNames(), QStringList({"Default", "A", "B", "C", "D"}));
    EXPECT_EQ(m.profileIcons().size(), 5u);
    EXPECT_EQ(m.list()->currentRow(), 2);
    EXPECT_TRUE(m.removeButton()->isEnabled());
    EXPECT_TRUE(m.disabledOperationsButton()->isHidden());
    SaveWindowShot(m.window(), QStringLiteral("profile-manager-standalone"));

    m.list()->setCurrentRow(0);
    EXPECT_FALSE(m.removeButton()->isEnabled());
    EXPECT_TRUE(m.operationsButton()->isHidden());
    EXPECT_FALSE(m.disabledOperationsButton()->isHidden());
    EXPECT_FALSE(m.list()->item(0)->flags() & Qt::ItemIsEditable);
    // Called directly, past the disabled button, to show that the methods themselves protect row
    // 0: the list still has five rows and a drag of Default does not start.
    m.removeProfile();
    m.setObjectValue(0, QStringLiteral("X"));
    EXPECT_FALSE(m.writeRows(0));
    EXPECT_EQ(m.profileNames().size(), 5);

    // Nothing changed: closing asks nothing and leaves the store unsaved.
    m.closeButton()->click();
    EXPECT_FALSE(m.isWindowOpenning());
    EXPECT_FALSE(NConfigMethods::IsOpen());
    EXPECT_EQ(managerHost->windowType, 0);
    EXPECT_EQ(managerHost->statusEnds, 1);
}

TEST_F(ProfileManager, ARenameIsStoredByApply)
{
    QVManagerSettingWndController& m = Standalone();
    // The surrounding blanks are dropped, so the list shows "Letters".
    m.setObjectValue(2, QStringLiteral("  Letters "));
    m.setObjectValue(3, QStringLiteral("C")); // its own name: nothing
    // A name of 33 characters is refused without a question, and row 3 still reads C.
    m.setObjectValue(3, QString(33, QLatin1Char('y')));
    EXPECT_EQ(m.profileNames(), QStringList({"Default", "A", "Letters", "C", "D"}));
    m.closeWndAction();
    ASSERT_TRUE(m.sheet());
    SaveWindowShot(m.sheet()->window(), QStringLiteral("profile-manager-apply-question"));
    m.sheet()->button(1)->click(); // Cancel: stays
    EXPECT_TRUE(m.isWindowOpenning());
    m.closeWndAction();
    ASSERT_TRUE(m.sheet());
    m.sheet()->button(0)->click(); // Apply
    EXPECT_FALSE(m.isWindowOpenning());
    // The names are read back through a fresh opening of the store, so this proves what reached
    // the file and not just what the manager held.
    EXPECT_EQ(StoredProfileNames(), (std::vector<std::string>{"Default", "A", "Letters", "C", "D"}));
}

// The apply question hangs within the narrow manager window: its text wraps instead.
TEST_F(ProfileManager, TheQuestionSheetLiesWithinTheWindow)
{
    QVManagerSettingWndController& m = Standalone();
    m.setObjectValue(2, QStringLiteral("Letters"));
    m.closeWndAction();
    ASSERT_TRUE(m.sheet());
    QWidget* sheet = m.sheet()->window();
    SaveSheetShot(m.window(), sheet, QStringLiteral("profile-manager-apply-question-over-window"));
    const QStringList outside = SheetOutside(m.window(), sheet);
    EXPECT_TRUE(outside.isEmpty()) << outside.join(QStringLiteral(", ")).toStdString();
    m.sheet()->button(2)->click();
}

// Removing a profile only records its folder with the host; the files stay on disk until the
// answer is known. Not apply must empty that record without deleting anything, or the profile
// still in the store would lose its settings.
TEST_F(ProfileManager, NotApplyDropsEverythingAndKeepsTheFolders)
{
    QVManagerSettingWndController& m = Standalone();
    m.list()->setCurrentRow(1);
    m.removeProfile();
    EXPECT_EQ(managerHost->superseded, std::vector<std::string>{Folder("10001").string()});
    m.closeWndAction();
    ASSERT_TRUE(m.sheet());
    m.sheet()->button(2)->click();
    EXPECT_FALSE(m.isWindowOpenning());
    EXPECT_TRUE(managerHost->superseded.empty());
    EXPECT_TRUE(fs::exists(Folder("10001") / "f.plist"));
    EXPECT_EQ(StoredProfileNames().size(), 5u);
}

TEST_F(ProfileManager, ApplyDeletesTheFoldersOfDeletedProfilesUnlessTheSaveFails)
{
    for (bool saveFails : {false, true}) {
        SCOPED_TRACE(saveFails);
        MakeSettingsFolder("10001");
        QVManagerSettingWndController& m = Standalone();
        m.list()->setCurrentRow(1);
        m.removeProfile();
        if (saveFails) {
            // The domain file's place taken by a folder: the save cannot replace it.
            fs::remove(DomainFile());
            fs::create_directories(DomainFile() / "x");
            // The answer is prepared before the click on Apply, because the message box for the
            // failed save is expected while that click is being handled.
            AnswerNextBox([](QMessageBox* box) { box->buttons().front()->click(); });
        }
        m.closeWndAction();
        ASSERT_TRUE(m.sheet());
        m.sheet()->button(0)->click();
        // On both passes the window closes and the record of given-up folders ends up empty, so a
        // failed save does not hold the manager open.
        EXPECT_FALSE(m.isWindowOpenning());
        EXPECT_TRUE(managerHost->superseded.empty());
        EXPECT_EQ(fs::exists(Folder("10001") / "f.plist"), saveFails);
        manager.reset();
    }
}

// The saved index has to keep pointing at the same profile. With 3 selected, deleting row 1 moves
// it to 2; deleting row 3 itself sends it back to Default at 0; with 2 selected, deleting row 4
// leaves it alone.
TEST_F(ProfileManager, DeletingShiftsTheSavedIndex)
{
    struct Case {
        long selected;
        int deleted;
        int saved;
    } cases[] = {{3, 1, 2}, {3, 3, 0}, {2, 4, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deleted);
        QVManagerSettingWndController& m = Standalone(c.selected);
        m.list()->setCurrentRow(c.deleted);
        m.removeProfile();
        EXPECT_EQ(m.savedIndex(), c.saved);
        EXPECT_EQ(m.profileNames().size(), 4);
        // Hands over the answer without opening the sheet. Dropping the deletion leaves the file
        // with all five profiles for the next case.
        m.sheetWindowAction(nullptr, 2, 0); // as Not apply
        manager.reset();
    }
}

// A target is the gap before that row, counted while the dragged row is still in place. Dragging
// row 1 to 4 therefore puts A at row 3, just before D, and a selected C slips from 3 to 2. Row 2
// dropped at 2 or 3 would stay where it is, so neither counts as a move. Default can't be dragged,
// nothing can be dropped above it, and target 5 means the end of the list.
TEST_F(ProfileManager, DragCasesAndTheSavedIndex)
{
    struct Case {
        long selected;
        int from, to;
        bool moved;
        int saved;
        QStringList names;
    } cases[] = {
        {4, 4, 2, true, 2, {"Default", "A", "D", "B", "C"}},
        {3, 1, 4, true, 2, {"Default", "B", "C", "A", "D"}},
        {0, 2, 2, false, 0, {"Default", "A", "B", "C", "D"}},
        {0, 2, 3, false, 0, {"Default", "A", "B", "C", "D"}},
        {0, 2, 0, false, 0, {"Default", "A", "B", "C", "D"}},
        {0, 0, 3, false, 0, {"Default", "A", "B", "C", "D"}},
        {2, 1, 5, true, 1, {"Default", "B", "C", "D", "A"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + "->" + std::to_string(c.to));
        QVManagerSettingWndController& m = Standalone(c.selected);
        EXPECT_EQ(Drag(m, c.from, c.to), c.moved);
        EXPECT_EQ(m.savedIndex(), c.saved);
        EXPECT_EQ(m.profileNames(), c.names);
        EXPECT_EQ(OpenProfileNames().size(), 5u);
        // The open store must follow the list at once, before any apply; the last name is compared
        // because it differs after a move to the end.
        EXPECT_EQ(QString::fromStdString(OpenProfileNames()[size_t(c.names.size() - 1)]), c.names.back());
        m.sheetWindowAction(nullptr, 2, 0);
        manager.reset();
    }
}

// Renaming to a taken name asks; Yes keeps one profile of that name, with the renamed
// profile's settings and icon, moves the saved index as a deletion would and gives up the
// replaced profile's folder.
TEST_F(ProfileManager, RenamingToATakenNameReplacesAfterTheQuestion)
{
    struct Case {
        long selected;
        int row;
        const char* name;
        QStringList names;
        int saved;
        const char* givenUp;
    } cases[] = {
        {4, 3, "A", {"Default", "A", "B", "D"}, 3, "10001"},
        {1, 3, "A", {"Default", "A", "B", "D"}, 0, "10001"},
        {3, 3, "Default", {"Default", "A", "B", "D"}, 0, nullptr},
        {1, 1, "C", {"Default", "B", "C", "D"}, 2, "10003"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.row) + " " + c.name);
        QVManagerSettingWndController& m = Standalone(c.selected);
        long appId = 0;
        NConfigMethods::GetConfigAtIndex(c.row, settings::kResolutions, &appId);
        m.setObjectValue(c.row, QString::fromUtf8(c.name));
        ASSERT_TRUE(m.sheet());
        m.sheet()->button(1)->click(); // No: the old name stays
        EXPECT_EQ(m.profileNames().size(), 5);
        // The same rename is tried again after No, which shows that the refusal left nothing
        // behind that would stop a second question.
        m.setObjectValue(c.row, QString::fromUtf8(c.name));
        ASSERT_TRUE(m.sheet());
        m.sheet()->button(0)->click();
        EXPECT_EQ(m.profileNames(), c.names);
        EXPECT_EQ(OpenProfileNames().size(), 4u);
        EXPECT_EQ(m.savedIndex(), c.saved);
        // Replacing Default names no folder in the table, so the record is not checked for that
        // case.
        if (c.givenUp) {
            EXPECT_EQ(managerHost->superseded, std::vector<std::string>{Folder(c.givenUp).string()});
        }
        m.sheetWindowAction(nullptr, 2, 0);
        manager.reset();
        // The host outlives each manager and the next case compares the whole record, so it has to
        // start empty.
        managerHost->superseded.clear();
    }
}

// Camera is stored under type 40 before the manager opens, so it can show up only once the
// selector has switched stores. Entry 2 leads to the overhead store and entry 1 back to the first,
// whose list must return without Camera.
TEST_F(ProfileManager, TheFamilySelectorShowsOnlyStandaloneWithBothFamilies)
{
    ASSERT_EQ(NConfigMethods::OpenConfig(40, false), 0u);
    ASSERT_EQ(NConfigMethods::AddConfigSettingAtIndex(40, NConfigMethods::GetConfigSettingCount(), "Camera"), 0u);
    ASSERT_EQ(NConfigMethods::SaveConfig(), 0u);
    NConfigMethods::CloseConfig();
    managerHost->mainConfig[104] = 40;
    QVManagerSettingWndController& m = Standalone();
    EXPECT_FALSE(m.selectDeviceButton()->isHidden());
    EXPECT_EQ(m.selectDeviceButton()->currentIndex(), 1);
    Choose(m.selectDeviceButton(), 2);
    EXPECT_TRUE(NConfigMethods::IsOverheadCurrent());
    EXPECT_TRUE(m.profileNames().contains(QStringLiteral("Camera")));
    Choose(m.selectDeviceButton(), 1);
    EXPECT_FALSE(NConfigMethods::IsOverheadCurrent());
    EXPECT_EQ(m.profileNames(), QStringList({"Default", "A", "B", "C", "D"}));
    m.closeWndAction();
    manager.reset();

    // The host's value is changed while no manager exists, so the next opening is what has to take
    // it into account and hide the selector.
    managerHost->mainConfig[104] = 0;
    EXPECT_TRUE(Standalone().selectDeviceButton()->isHidden());
}

// Embedded, the manager edits the store the settings window already holds open. Closing it must
// therefore neither ask, save nor close the store; it only passes the edits on, and the window's
// own Apply writes them and deletes the folder of the removed profile.
TEST_F(ProfileManager, EmbeddedWorksOnTheWindowsStoreAndLeavesApplyingToIt)
{
    ui::QVMainWndController& w = Opened();
    ui::ProfileView& p = *w.profileView();
    // The last entry of the profile pop-up opens the manager instead of choosing a profile.
    Choose(p.profileButton(), p.profileButton()->count() - 1);
    QVManagerSettingWndController& m = *p.managerWindow();
    ASSERT_TRUE(m.isWindowOpenning());
    EXPECT_TRUE(m.embedded());
    EXPECT_EQ(host->windowType, 5);
    EXPECT_TRUE(m.selectDeviceButton()->isHidden());
    SaveWindowShot(m.window(), QStringLiteral("profile-manager-embedded"));
    m.setObjectValue(1, QStringLiteral("Renamed"));
    m.list()->setCurrentRow(4);
    m.removeProfile();
    QTest::keyClick(m.list(), Qt::Key_Escape);
    EXPECT_FALSE(m.isWindowOpenning());
    EXPECT_FALSE(m.sheet());
    // The window is still up: its type again, the monitor status kept, the store open.
    EXPECT_EQ(host->windowType, 19);
    EXPECT_EQ(host->statusEnds, 0);
    EXPECT_TRUE(NConfigMethods::IsOpen());
    EXPECT_TRUE(w.isApplyEnabled());
    EXPECT_EQ(p.profileButton()->itemText(1), QStringLiteral("Renamed"));
    // Four profiles are left after the deletion; the pop-up holds three further entries besides
    // them.
    EXPECT_EQ(p.profileButton()->count(), 4 + 3);
    w.applyButton()->click();
    EXPECT_EQ(StoredProfileNames(), (std::vector<std::string>{"Default", "Renamed", "B", "C"}));
    EXPECT_FALSE(fs::exists(Folder("10004")));
}

// Escape pressed once on either question of the manager gives the answer that changes
// nothing: the apply question leaves the window open and the store unsaved (Cancel), the
// replace question keeps the old name (No).
TEST_F(ProfileManager, EscapeAnswersEachQuestionWithTheAnswerThatChangesNothing)
{
    QVManagerSettingWndController& m = Standalone();
    m.setObjectValue(2, QStringLiteral("A"));
    ASSERT_TRUE(m.sheet());
    // Guarded pointer, because the sheet may be destroyed once it is answered; the waits below
    // accept either a deleted or a hidden dialog.
    QPointer<QDialog> question = m.sheet()->window();
    QApplication::processEvents();
    // The key must land in the question. Sent to the manager instead, Escape would act on the
    // manager window and the test would prove nothing about the sheet.
    ASSERT_TRUE(QApplication::focusWidget() && QApplication::focusWidget()->window() == question.data());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !question || !question->isVisible(); }, 1000));
    EXPECT_EQ(m.profileNames(), QStringList({"Default", "A", "B", "C", "D"}));

    m.setObjectValue(2, QStringLiteral("Letters"));
    m.closeWndAction();
    ASSERT_TRUE(m.sheet());
    question = m.sheet()->window();
    QApplication::processEvents();
    ASSERT_TRUE(QApplication::focusWidget() && QApplication::focusWidget()->window() == question.data());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !question || !question->isVisible(); }, 1000));
    EXPECT_TRUE(m.isWindowOpenning());
    // Reading the stored names closes the store under the manager, so this comes after the check
    // that the window is open. The file still says B, while the manager's own list below keeps the
    // pending "Letters".
    EXPECT_EQ(StoredProfileNames(), (std::vector<std::string>{"Default", "A", "B", "C", "D"}));
    EXPECT_EQ(m.profileNames(), QStringList({"Default", "A", "Letters", "C", "D"}));
}

TEST_F(ProfileManager, KeyboardAndNames)
{
    QVManagerSettingWndController& m = Standalone();
    ExpectNamedAndReachedWithTab(m.window(), m.list(), 3);
    // F2 renames the selected row in place.
    m.list()->setCurrentRow(2);
    m.renameProfile();
    EXPECT_TRUE(m.list()->editing());
    // The first Escape goes to the row's editor and ends only the editing; the second, sent to the
    // list, closes the window. No name was changed, so no question comes up in between.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTest::keyClick(m.list(), Qt::Key_Escape);
    EXPECT_FALSE(m.isWindowOpenning());
}

} // namespace
} // namespace qv::test
