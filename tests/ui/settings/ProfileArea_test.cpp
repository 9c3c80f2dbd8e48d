// The profile area and its save-settings window: the profile pop-up and its commands, Quick
// Menu mode with the four presets, the 21st profile refused, saving a new profile (its fresh
// settings folder, whatever the current profile's folder name holds) and replacing one after
// the question; keyboard, names and pictures.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "app/QtLoop.h"
#include "support/WindowShot.h"
#include "ui/settings/ProfileFixture.h"
#include "ui/settings/ProfileView.h"
#include "ui/settings/QVManagerSettingWndController.h"
#include "ui/settings/QVSaveSettingWndController.h"
#include "ui/settings/SettingsWindowFixture.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;
using settings::NConfigMethods;
using ui::ProfileView;
using ui::QVMainWndController;
using ui::QVSaveSettingWndController;

// Fixture for the profile area. SaveAs drives the widgets the way a user would, while CurrentIndex
// and FolderOf read NConfigMethods directly, so a test can compare what the pop-up shows with what
// the configuration holds. Neither reader opens a configuration itself: they are called while the
// settings window is open and has one loaded.
class ProfileArea : public SettingsWindowTest {
protected:
    // The save-settings window opened from the pop-up's command, with name typed.
    QVSaveSettingWndController& SaveAs(QVMainWndController& w, const QString& name)
    {
        ProfileView& p = *w.profileView();
        // The commands sit at the end of the pop-up, save second to last and manage last, so they
        // are addressed from the end and the number of profiles doesn't matter.
        Choose(p.profileButton(), p.profileButton()->count() - 2);
        QVSaveSettingWndController* s = p.saveSettingWindow();
        EXPECT_TRUE(s->isWindowOpenning());
        s->nameField()->setText(name);
        return *s;
    }
    static long CurrentIndex()
    {
        // Starts at -1, which is no profile's index, so a read that sets nothing fails the
        // comparison instead of passing as the default profile 0.
        long i = -1;
        NConfigMethods::GetConfigSettingIndex(&i);
        return i;
    }
    static std::optional<std::string> FolderOf(long profile)
    {
        // Stays without a value when the read fills in nothing, which lets callers tell a missing
        // folder name from an empty one.
        std::optional<std::string> name;
        NConfigMethods::GetConfigAtIndex(profile, settings::kAppSettingsFolder, &name);
        return name;
    }
};

TEST_F(ProfileArea, PopupSwitchesProfilesAndItsCommandsChangeNoChoice)
{
    StoreProfiles({"Office", "Photos"});
    QVMainWndController& w = Opened();
    ProfileView& p = *w.profileView();
    QComboBox* box = p.profileButton();
    // Default, Office and Photos make three profiles at positions 0 to 2; the other three entries
    // come after them.
    ASSERT_EQ(box->count(), 3 + 3);
    EXPECT_EQ(box->itemText(0).toStdString(), "Default");
    EXPECT_EQ(box->itemText(2), QStringLiteral("Photos"));

    Choose(box, 2);
    EXPECT_EQ(CurrentIndex(), 2);
    EXPECT_EQ(box->currentIndex(), 2);
    EXPECT_TRUE(w.isApplyEnabled());

    // The manage command opens the manager and selects the shown profile again.
    Choose(box, box->count() - 1);
    EXPECT_TRUE(p.managerWindow()->isWindowOpenning());
    EXPECT_EQ(p.scanningSettings(), 2);
    // Picking the manage command moved the pop-up to its last entry, so the view has to put it
    // back on position 2, or a command would look like the chosen profile.
    EXPECT_EQ(box->currentIndex(), 2);
    p.managerWindow()->closeWndAction();
    EXPECT_FALSE(p.managerWindow()->isWindowOpenning());
}

TEST_F(ProfileArea, QuickMenuShowsThePresetsAndAPresetIsChosenOnce)
{
    // Key 87 holds the Quick Menu state: stored as 0 here so the check box opens clear, and read
    // back as 1 after the click.
    StoreProfile(32, {{87, 0}});
    QVMainWndController& w = Opened();
    ProfileView& p = *w.profileView();
    EXPECT_FALSE(p.quickMenuBox()->isChecked());
    EXPECT_TRUE(p.presetButton(ui::kPresetCustom)->isHidden());
    Expand(w);
    p.quickMenuBox()->click();
    EXPECT_TRUE(host->qmOn);
    EXPECT_EQ(Int(87), 1);
    EXPECT_TRUE(p.profileButton()->isHidden());
    for (int k = 1; k <= 4; ++k)
        EXPECT_FALSE(p.presetButton(k)->isHidden()) << k;
    SaveWindowShot(w.mainWindow(), QStringLiteral("profile-area-quick-menu"));

    p.presetButton(ui::kPresetSmallFile)->click();
    // The choice has to reach both places: the host, and key 88 in the configuration. The default
    // button marks the chosen preset.
    EXPECT_EQ(host->qmPreset, 3);
    EXPECT_EQ(Int(88), 3);
    EXPECT_TRUE(p.presetButton(ui::kPresetSmallFile)->isDefault());
    EXPECT_FALSE(p.presetButton(ui::kPresetCustom)->isDefault());
    // Clicked again: saved, nothing else.
    w.enableApplyButton(false);
    // Apply was switched off just before, so if this second click counted as a change the button
    // would be enabled again.
    p.presetButton(ui::kPresetSmallFile)->click();
    EXPECT_FALSE(w.isApplyEnabled());

    // A change on a tab while a predefined preset is chosen moves to custom.
    w.quickMenuPresetRule(false);
    EXPECT_TRUE(p.presetButton(ui::kPresetCustom)->isDefault());

    p.quickMenuBox()->click();
    EXPECT_FALSE(host->qmOn);
    EXPECT_FALSE(p.profileButton()->isHidden());
    EXPECT_TRUE(p.presetButton(ui::kPresetCustom)->isHidden());
    SaveWindowShot(w.mainWindow(), QStringLiteral("profile-area-profiles"));
}

TEST_F(ProfileArea, ATwentyFirstProfileIsRefused)
{
    std::vector<std::string> names;
    // Runs from 1 to 19: nineteen stored profiles plus Default give exactly the 20 allowed, so the
    // next one would be the 21st.
    for (int i = 1; i < 20; ++i)
        names.push_back("P" + std::to_string(i));
    StoreProfiles(names, false);
    QVMainWndController& w = Opened();
    ProfileView& p = *w.profileView();
    std::string text;
    // The answer has to be set up before the command is chosen, because the box appears during
    // that choice. Its text is copied out here since the box is gone by the time of the checks.
    AnswerNextBox([&](QMessageBox* box) {
        text = (box->text() + box->informativeText()).toStdString();
        box->buttons().front()->click();
    });
    Choose(p.profileButton(), p.profileButton()->count() - 2);
    EXPECT_NE(text.find("Up to 20 profiles"), std::string::npos) << text;
    EXPECT_FALSE(p.saveSettingWindow()->isWindowOpenning());
    EXPECT_EQ(NConfigMethods::GetConfigSettingCount(), 20);
}

TEST_F(ProfileArea, NamesOfBlanksOrOver32CharactersAreRefused)
{
    QVMainWndController& w = Opened();
    // Three blanks leave nothing once trimmed, and 33 characters is one above the limit.
    for (const QString& name : {QStringLiteral("   "), QString(33, QLatin1Char('x'))}) {
        QVSaveSettingWndController& s = SaveAs(w, QString());
        // The field's own rule stops typing at 32: a longer text comes in as a whole.
        s.nameField()->setValidator(nullptr);
        s.nameField()->setText(name);
        AnswerNextBox([](QMessageBox* box) { box->buttons().front()->click(); });
        // Called directly instead of through the OK button so that the result code can be checked.
        // A refusal also leaves the window open, hence the cancel before the next name.
        EXPECT_EQ(s.saveConfig(), 4353);
        EXPECT_TRUE(s.isWindowOpenning());
        s.cancelAction();
    }
    EXPECT_EQ(NConfigMethods::GetConfigSettingCount(), 1);
}

// A new profile is last and current, with a fresh folder holding a copy of the current
// profile's files; a folder name that is empty or not one plain name is never joined.
TEST_F(ProfileArea, ANewProfileGetsAFreshFolderWithACopyOfTheCurrentOnes)
{
    // Only the first case names a plain folder that exists, so only there is something copied. The
    // others must still end with a new, empty folder.
    struct Case {
        const char* currentFolder; // nullptr: no key 46
        bool copied;
    } cases[] = {{"20001", true}, {"", false}, {nullptr, false}, {"../x", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.currentFolder ? c.currentFolder : "(none)");
        // Each round starts from an empty root and the default profile alone, otherwise folders
        // and profiles of the round before would blur the checks.
        fs::remove_all(*settings::getAppSettingsFolderPrefix());
        ASSERT_EQ(NConfigMethods::OpenConfig(32, false), 0u);
        // Deleting at 1 repeatedly works because the later profiles move down; index 0, the
        // default, is never touched.
        while (NConfigMethods::GetConfigSettingCount() > 1)
            NConfigMethods::DeleteConfigSettingAtIndex(1);
        NConfigMethods::SetConfigSettingIndex(0);
        ASSERT_EQ(NConfigMethods::SaveConfig(), 0u);
        NConfigMethods::CloseConfig();
        if (c.currentFolder) {
            if (*c.currentFolder && std::string(c.currentFolder) != "../x")
                MakeSettingsFolder(c.currentFolder);
            ASSERT_EQ(NConfigMethods::OpenConfig(32, false), 0u);
            NConfigMethods::SetConfig(settings::kAppSettingsFolder, std::string_view(c.currentFolder));
            ASSERT_EQ(NConfigMethods::SaveConfig(), 0u);
            NConfigMethods::CloseConfig();
        }
        QVMainWndController& w = Opened();
        QVSaveSettingWndController& s = SaveAs(w, QStringLiteral("  Office  "));
        if (c.copied)
            SaveWindowShot(s.window(), QStringLiteral("save-settings-window"));
        s.okButton()->click();
        EXPECT_FALSE(s.isWindowOpenning());
        // The name was typed with two blanks on either side and is stored without them.
        EXPECT_EQ(OpenProfileNames(), (std::vector<std::string>{"Default", "Office"}));
        EXPECT_EQ(CurrentIndex(), 1);
        EXPECT_EQ(w.profileView()->profileButton()->currentIndex(), 1);
        EXPECT_TRUE(w.isApplyEnabled());
        const std::optional<std::string> fresh = FolderOf(1);
        ASSERT_TRUE(fresh);
        const fs::path folder = *settings::getAppSettingsFolderPrefix() / *fresh;
        EXPECT_EQ(host->created, std::vector<std::string>{folder.string()});
        EXPECT_TRUE(host->superseded.empty());
        EXPECT_EQ(fs::exists(folder / "f.plist"), c.copied);
        // Without a valid folder name nothing is copied (not the root into itself).
        EXPECT_EQ(fs::is_empty(folder), !c.copied);
        w.closeWindow();
        window.reset();
        // The host outlives the window. Without this the next round would find two paths where
        // exactly one is expected.
        host->created.clear();
    }
}

TEST_F(ProfileArea, ReplacingAsksAndNoKeepsTheWindow)
{
    StoreProfiles({"A", "B", "C"});
    QVMainWndController& w = Opened();
    QVSaveSettingWndController& s = SaveAs(w, QStringLiteral("C"));
    // C already exists, so OK opens the question and saves nothing yet.
    s.okButton()->click();
    ASSERT_TRUE(s.sheet() && s.sheet()->isWindowOpenning());
    s.sheet()->button(1)->click(); // No
    TurnLoop();
    EXPECT_TRUE(s.isWindowOpenning());
    EXPECT_EQ(s.nameField()->text(), QStringLiteral("C"));

    s.okButton()->click();
    ASSERT_TRUE(s.sheet());
    s.sheet()->button(0)->click(); // Yes
    TurnLoop();
    EXPECT_FALSE(s.isWindowOpenning());
    // Still four names, with C at index 3: the profile was replaced, not added a second time.
    EXPECT_EQ(OpenProfileNames(), (std::vector<std::string>{"Default", "A", "B", "C"}));
    EXPECT_EQ(CurrentIndex(), 3);
    const fs::path root = *settings::getAppSettingsFolderPrefix();
    // The old folder is handed to the host as superseded, and the replacement gets a folder under
    // another name, so Apply can delete the old one without touching the new files.
    EXPECT_EQ(host->superseded, std::vector<std::string>{(root / "10003").string()});
    ASSERT_TRUE(FolderOf(3));
    EXPECT_NE(*FolderOf(3), "10003");
    EXPECT_TRUE(w.isApplyEnabled());

    // Apply deletes the replaced profile's folder, with its files.
    w.applyButton()->click();
    EXPECT_FALSE(fs::exists(root / "10003"));
    EXPECT_TRUE(fs::exists(root / *FolderOf(3)));
}

TEST_F(ProfileArea, SavingUnderTheDefaultNameReplacesTheTopLevel)
{
    StoreProfiles({"A"});
    QVMainWndController& w = Opened();
    // Makes A current first, because the files copied on saving come from the current profile.
    Choose(w.profileView()->profileButton(), 1);
    QVSaveSettingWndController& s = SaveAs(w, QStringLiteral("Default"));
    s.okButton()->click();
    ASSERT_TRUE(s.sheet());
    s.sheet()->button(0)->click();
    TurnLoop();
    // Default and A only: saving under the default name writes to index 0 and adds no profile.
    EXPECT_EQ(NConfigMethods::GetConfigSettingCount(), 2);
    EXPECT_EQ(CurrentIndex(), 0);
    // The top level takes profile A's settings folder contents in a folder of its own.
    ASSERT_TRUE(FolderOf(0));
    // A keeps 10001 for itself. With a shared folder, replacing one profile and applying would
    // take the other's files too.
    EXPECT_NE(*FolderOf(0), "10001");
    EXPECT_TRUE(fs::exists(*settings::getAppSettingsFolderPrefix() / *FolderOf(0) / "f.plist"));
}

TEST_F(ProfileArea, KeyboardAndNamesOfTheSaveWindow)
{
    QVMainWndController& w = Opened();
    QVSaveSettingWndController& s = SaveAs(w, QStringLiteral("Mine"));
    for (QWidget* c : s.window()->findChildren<QWidget*>()) {
        // The & binds tighter than &&, so this reads as (policy & TabFocus) && visible. Labels and
        // hidden widgets are skipped, as the keyboard can't reach them.
        if (c->focusPolicy() & Qt::TabFocus && c->isVisible()) {
            EXPECT_FALSE(c->accessibleName().isEmpty()) << c->objectName().toStdString();
        }
    }
    // Return in the name field acts as OK, giving Default and Mine. Escape below cancels, so the
    // count stays at 2 and Other is not saved.
    QTest::keyClick(s.nameField(), Qt::Key_Return);
    EXPECT_FALSE(s.isWindowOpenning());
    EXPECT_EQ(NConfigMethods::GetConfigSettingCount(), 2);
    QVSaveSettingWndController& again = SaveAs(w, QStringLiteral("Other"));
    QTest::keyClick(again.nameField(), Qt::Key_Escape);
    EXPECT_FALSE(again.isWindowOpenning());
    EXPECT_EQ(NConfigMethods::GetConfigSettingCount(), 2);
}

} // namespace
} // namespace qv::test
