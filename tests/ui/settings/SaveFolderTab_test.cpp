// The save-folder tab and its file-name sheet on an open window: choosing a folder (and the
// refusal of one we cannot write to), business-card mode, the rename box under Quick Menu,
// the sample name, and the sheet's checks and copies.
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include "support/WindowShot.h"
#include "ui/settings/QVFileNameSetWndController.h"
#include "ui/settings/SaveFolderSettingView.h"
#include "ui/settings/SettingsWindowFixture.h"

namespace qv::test {
namespace {

using settings::NConfigMethods;
using ui::QVFileNameSetWndController;
using ui::SaveFolderSettingView;

// Stores a configuration, opens the settings window on its save-folder tab and drives the tab and
// its file-name sheet through their widgets and handlers. Choices travel in steps: OK copies the
// sheet's values to the tab's fields and enables Apply, and Apply puts the tab's values in the
// configuration. Some values are held apart from what the controls show, so both the widget and
// the field behind it are checked.
class SaveTab : public SettingsWindowTest {
protected:
    // The configuration is saved and closed before the window opens, so the window starts from
    // stored values. A null head leaves that entry untouched, whereas an empty string would store
    // an empty head. The save folder is always the fixture's home directory.
    SaveFolderSettingView& Open(const std::map<uint32_t, long>& stored = {}, const char* head = nullptr)
    {
        EXPECT_EQ(NConfigMethods::OpenConfig(32, false), 0u);
        for (const auto& [k, v] : stored)
            NConfigMethods::SetConfig(k, v);
        if (head)
            NConfigMethods::SetConfig(settings::kFileNameHead, std::string_view(head));
        NConfigMethods::SetConfig(settings::kSaveFolder, std::string_view(home.path().string()));
        EXPECT_EQ(NConfigMethods::SaveConfig(), 0u);
        NConfigMethods::CloseConfig();
        Opened();
        window->tabSwitch(1);
        return *window->saveFolderView();
    }
};

TEST_F(SaveTab, ChoosingAFolderAndRefusingOneWeCannotWrite)
{
    SaveFolderSettingView& tab = Open();
    EXPECT_EQ(tab.folderField()->text().toStdString(), home.path().string());
    const std::filesystem::path locked = home.path() / "locked", open = home.path() / "open";
    std::filesystem::create_directories(locked);
    std::filesystem::create_directories(open);
    // The check is replaced, so the refusal does not depend on real permissions, which would not
    // stop a test run as root. It compares the exact path: locked is refused, anything else
    // passes.
    tab.isWritable = [&](const std::string& p) { return p != locked.string(); };

    tab.browseButton()->click();
    ASSERT_TRUE(tab.panel());
    EXPECT_TRUE(window->isChildWindowOpenning());
    SaveWindowShot(window->mainWindow(), QStringLiteral("settings-save-folder-panel"));

    // The same folder again: nothing to apply.
    tab.openPanelDidEnd(true, home.path().string());
    // The result is passed in by hand instead of being picked in the panel. Choosing the stored
    // path is no change, but it still ends the child-window state.
    EXPECT_FALSE(window->isApplyEnabled());
    EXPECT_FALSE(window->isChildWindowOpenning());

    // A folder we cannot write to: a notice, the panel again, the old folder kept.
    tab.browseButton()->click();
    QString notice;
    // The answer is registered first because openPanelDidEnd raises the box.
    AnswerNextBox([&](QMessageBox* box) {
        notice = box->informativeText().isEmpty() ? box->text() : box->informativeText();
        box->defaultButton()->click();
    });
    tab.openPanelDidEnd(true, locked.string());
    EXPECT_FALSE(notice.isEmpty());
    // The panel is already open again, so the next result is delivered without another click on
    // the browse button.
    EXPECT_TRUE(tab.panel() && tab.m_bPanelOpen);
    EXPECT_EQ(*tab.m_SaveFolder, home.path().string());
    EXPECT_FALSE(window->isApplyEnabled());

    tab.openPanelDidEnd(true, open.string());
    EXPECT_EQ(*tab.m_SaveFolder, open.string());
    EXPECT_EQ(tab.folderField()->text().toStdString(), open.string());
    EXPECT_TRUE(window->isApplyEnabled());
    EXPECT_FALSE(tab.m_bPanelOpen);
    // The configuration is opened afresh after the window closes, so the path read below comes
    // from what Apply stored, not from the tab's field.
    window->applyAction();
    window->closeWindow();
    std::optional<std::string> stored;
    ASSERT_EQ(NConfigMethods::OpenConfig(32, false), 0u);
    NConfigMethods::GetConfig(settings::kSaveFolder, &stored);
    EXPECT_EQ(stored.value_or(""), open.string());
}

TEST_F(SaveTab, CardModeShowsTheTemporaryFolderAndQuickMenuClearsRename)
{
    SaveFolderSettingView& tab = Open({{45, 1}, {87, 0}});
    EXPECT_TRUE(tab.renameBox()->isChecked());
    tab.updateControlStatusForCardMode(true);
    EXPECT_NE(tab.folderField()->text().toStdString(), home.path().string());
    EXPECT_NE(tab.folderField()->text().toStdString().find("CardModeFiles"), std::string::npos);
    EXPECT_FALSE(tab.browseButton()->isEnabled());
    EXPECT_FALSE(tab.fileNameButton()->isEnabled());
    EXPECT_TRUE(tab.sampleLabel()->isHidden());
    tab.setSaveFolder("/elsewhere"); // ignored in business-card mode
    // Leaving the mode shows the home folder again, which also proves that /elsewhere was not kept
    // for later.
    tab.updateControlStatusForCardMode(false);
    EXPECT_EQ(tab.folderField()->text().toStdString(), home.path().string());

    host->qmOn = true;
    tab.setRenameAfterScanning(1);
    EXPECT_FALSE(tab.renameBox()->isChecked());
    EXPECT_FALSE(tab.renameBox()->isEnabled());
    // The value passed in is kept while the box is forced off, so the box cannot be read back as
    // the setting.
    EXPECT_EQ(tab.m_iRename, 1);
}

TEST_F(SaveTab, SampleFollowsTheNamingValues)
{
    SaveFolderSettingView& tab = Open({{3, 3}, {5, 0}, {18, 1}}, "Scan");
    EXPECT_EQ(tab.sampleLabel()->text().toStdString(), LocalizedString("FileNameSamplePrefix") + "Scan.pdf");
    // Four digits pad the counter to 0001, where zero digits gave the bare head. The label is
    // checked after updateFileName has rebuilt it from the new field value.
    tab.m_nFcntDigit = 4;
    window->updateFileName();
    EXPECT_EQ(tab.sampleLabel()->text().toStdString(), LocalizedString("FileNameSamplePrefix") + "Scan0001.pdf");
}

TEST_F(SaveTab, FileNameSheetChecksEveryHeadItStores)
{
    SaveFolderSettingView& tab = Open({{3, 3}, {5, 2}}, "Doc");
    tab.fileNameButton()->click();
    QVFileNameSetWndController& sheet = *tab.fileNameSheet();
    ASSERT_TRUE(sheet.isWindowOpenning());
    EXPECT_TRUE(window->isChildWindowOpenning());
    // Radio tags differ from stored codes: code 3 is radio 4, and further down radio 3 is stored
    // as code 2.
    EXPECT_TRUE(sheet.radio(4)->isChecked());
    EXPECT_EQ(sheet.nameField()->text().toStdString(), "Doc");
    EXPECT_EQ(sheet.counterButton()->currentIndex(), 2);
    EXPECT_EQ(sheet.sampleLabel()->text().toStdString(), LocalizedString("FileNameSamplePrefix2") + "Doc01.pdf");
    SaveWindowShot(sheet.window(), QStringLiteral("settings-file-name-sheet"));

    struct Case {
        int tag;
        const char* head;
        // With tag 4, an empty head and no digits would leave the name empty. A leading dot, a
        // slash and a colon are refused even when a counter follows.
        int digits;
    } refused[] = {{4, "", 0}, {4, ".x", 1}, {4, "a/b", 1}, {4, "a:b", 1},
                   // under a date format too, when the head would be stored
                   {1, "", 0}, {3, ".x", 0}, {2, "a/b", 0}, {1, "a:b", 2}};
    for (const Case& c : refused) {
        sheet.setSelectTagWithFileFormatType(c.tag);
        sheet.switchRadio();
        // setText works on a disabled field too, which is how a bad head gets in under tag 3,
        // where the field takes no typing.
        sheet.nameField()->setText(QString::fromLatin1(c.head));
        sheet.counterButton()->setCurrentIndex(c.digits);
        bool asked = false;
        AnswerNextBox([&](QMessageBox* box) {
            asked = true;
            box->defaultButton()->click();
        });
        sheet.okAction();
        EXPECT_TRUE(asked) << c.tag << " '" << c.head << "'";
        // A refusal changes nothing: the sheet stays open for the next case, the tab still holds
        // Doc and Apply stays off.
        EXPECT_TRUE(sheet.isWindowOpenning()) << c.head;
        EXPECT_EQ(tab.m_strFnamHed, "Doc") << c.head;
        EXPECT_FALSE(window->isApplyEnabled());
    }

    // A date format: the head field is off; an unchanged head is not checked.
    sheet.nameField()->setText(QStringLiteral("Doc"));
    sheet.radio(3)->click();
    EXPECT_FALSE(sheet.nameField()->isEnabled());
    EXPECT_FALSE(sheet.counterButton()->isEnabled());
    sheet.okAction();
    EXPECT_FALSE(sheet.isWindowOpenning());
    EXPECT_EQ(tab.m_nTypeFname, 2);
    EXPECT_TRUE(window->isApplyEnabled());
    EXPECT_FALSE(window->isChildWindowOpenning());

    // A long head is cut to 50; Cancel copies nothing.
    tab.fileNameButton()->click();
    EXPECT_TRUE(sheet.radio(3)->isChecked());
    sheet.radio(4)->click();
    sheet.nameField()->setText(QString(50, QLatin1Char('n')) + QStringLiteral("0123456789"));
    sheet.cancelAction();
    EXPECT_EQ(tab.m_strFnamHed, "Doc");
    EXPECT_EQ(tab.m_nTypeFname, 2);
    tab.fileNameButton()->click();
    sheet.radio(4)->click();
    sheet.nameField()->clear();
    sheet.nameField()->setText(QString(50, QLatin1Char('n')) + QStringLiteral("0123456789"));
    sheet.okAction();
    // Of the 60 characters set, the first 50 are kept and the ten digits dropped; radio 4 is
    // stored as code 3.
    EXPECT_EQ(tab.m_strFnamHed, std::string(50, 'n'));
    EXPECT_EQ(tab.m_nTypeFname, 3);
}

} // namespace
} // namespace qv::test
