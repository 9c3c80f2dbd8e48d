// The carrier-sheet window opened from the paper-size tab: its page-size lists by interface
// language with the custom sizes after a separator, Cancel leaving the page-combining
// settings alone, OK saving them and handing them to the tab; its custom-size list (at
// most five, saved at once, copied into setting 125, deleting the shown size); an
// unwritable Preferences folder; keyboard, names and pictures. The book-division sheet too.
#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

#include "platform/folders/Folders.h"
#include "settings/unit/UnitConfig.h"
#include "support/FolderAsFile.h"
#include "support/WindowShot.h"
#include "ui/settings/CustomSizeAddWindow.h"
#include "ui/settings/MainWndTabTitleView.h"
#include "ui/settings/PaperSizeSettingView.h"
#include "ui/settings/QVA3CustomSizeOptionWndController.h"
#include "ui/settings/QVBookDivideTypeOptionWndController.h"
#include "ui/settings/QVCarrierSheetWndController.h"
#include "ui/settings/SettingsWindowFixture.h"

namespace qv::test {
namespace {

using settings::UnitConfig;
using ui::PaperSizeSettingView;
using ui::QVCarrierSheetWndController;
using ui::QVMainWndController;

// Names the preferences file in which the page-combining settings are kept; UniteStored and
// UniteInt below read it.
const char* const kUniteDomain = "com.kyr.QuorvaneManager.Unite";

// Reads the file from disk on each call, so a test compares what has really been written, not what
// a window holds in memory.
platform::PlistValue UniteStored()
{
    platform::PlistValue v;
    platform::ReadPlistFile(platform::PreferencesFile(kUniteDomain), v);
    return v;
}

// A missing entry or one that is not a number gives -999, which no test expects, so a setting that
// was never written shows up as a failed comparison.
long UniteInt(const char* name)
{
    const platform::PlistValue d = UniteStored();
    const platform::PlistValue* v = d.find(name);
    return v && v->isNumber() ? long(*v->integer()) : -999;
}

class CarrierSheetWindow : public SettingsWindowTest {
protected:
    // n carrier-sheet sizes "Card 1".. in millimetres, saved before the window opens.
    static void StoreSizes(int n)
    {
        // ASSERT needs a void function and ends only this helper: the calling test carries on
        // after a failure here.
        ASSERT_EQ(UnitConfig::OpenConfig(), 0u);
        for (int i = 1; i <= n; ++i) {
            const std::string name = "Card " + std::to_string(i);
            // Sizes count from 1 and each has its own measures, so StoreSizes(2) gives "Card 1" of
            // 51 x 81 and "Card 2" of 52 x 82.
            UnitConfig::SetCustomPageConfig(i, &name, 50 + i, 80 + i, 0);
        }
        ASSERT_EQ(UnitConfig::SaveConfig(), 0u);
        UnitConfig::CloseConfig();
    }
    // Gives the id of the n-th stored size, counted from 1. Setting 42 and "Custom Pagesize Code"
    // hold this id, not the position in the list. EXPECT is used because a function that returns a
    // value cannot use ASSERT.
    static int32_t IdOf(int n)
    {
        EXPECT_EQ(UnitConfig::OpenConfig(), 0u);
        const int32_t id = UnitConfig::GetCustomPageSizeIDByIndex(n);
        UnitConfig::CloseConfig();
        return id;
    }
    // With the carrier-sheet plug-in.
    QVMainWndController& OpenOn(int type, const std::map<uint32_t, long>& stored = {})
    {
        // The tab is already open when the plug-in flag is set, so it has to be told of a device
        // change before its carrier-sheet button follows the flag.
        QVMainWndController& w = OpenOnPaperSizeTab(type, stored);
        host->a3PlugIn = true;
        w.paperSizeView()->updateControlStatusForDeviceChange();
        return w;
    }
    // Goes through the tab's own button, so it also checks that both windows count as open. Use it
    // only where the window is expected to open; the last case of the unwritable-folder test
    // clicks the button itself.
    QVCarrierSheetWndController& OpenCarrier(QVMainWndController& w)
    {
        PaperSizeSettingView& p = *w.paperSizeView();
        EXPECT_TRUE(p.carrierSheetButton()->isEnabled());
        p.carrierSheetButton()->click();
        QVCarrierSheetWndController& c = *p.carrierSheetWindow();
        EXPECT_TRUE(c.isWindowOpenning());
        EXPECT_TRUE(w.isChildWindowOpenning());
        return c;
    }
    void CloseAll()
    {
        // A test may have closed the window already, so it is closed only if still open, then
        // released before the next one is opened.
        if (window && window->isWindowOpenning())
            window->closeWindow();
        window.reset();
        TurnLoop();
    }
    // Call this before the click that brings up the message, since it only sets up the answer. The
    // text is written through the pointer when the box appears, so the caller's string must still
    // exist then. The informative text is preferred, and the first button closes the box.
    static void ExpectMessage(QString* text)
    {
        AnswerNextBox([text](QMessageBox* box) {
            *text = box->informativeText().isEmpty() ? box->text() : box->informativeText();
            box->buttons().first()->click();
        });
    }
};

TEST_F(CarrierSheetWindow, PageSizeListsByLanguage)
{
    struct Case {
        int lang;
        int fixed;          // fixed separate sizes
        // Counted from 1. With 11 fixed sizes the indexes 0 to 10 are fixed, 11 is the separator
        // and 12 is "Card 1", the 13th entry; so the same number used as an index means "Card 2".
        int firstCustom;    // position of the first custom size
        const char* third;  // the third separate size
        const char* second; // the second spread size
    };
    StoreSizes(2);
    const int32_t second = IdOf(2);
    for (const Case& c : {Case{0, 11, 13, "Letter", "Double letter"}, Case{10, 11, 13, "A4", "Double letter"},
                          Case{11, 17, 19, "A4", "A3"}}) {
        // Set before the window is opened, so that its lists are built for this language.
        lang = c.lang;
        // Setting 39 is the process mode, 41 the separate page size code and 42 the id of the
        // custom size. Code 21 stands for a custom size, so 42 decides which one is shown.
        QVMainWndController& w = OpenOn(14, {{39, 2}, {41, 21}, {42, second}});
        QVCarrierSheetWndController& cs = OpenCarrier(w);
        QComboBox* sizes = cs.imageSizeButton();
        // The list position is one less than the stored mode: 2 is shown at index 1.
        EXPECT_EQ(cs.modeButton()->currentIndex(), 1) << c.lang;
        ASSERT_EQ(sizes->count(), c.fixed + 3) << c.lang; // the separator and two custom sizes
        EXPECT_TRUE(sizes->itemText(2).startsWith(QString::fromLatin1(c.third))) << c.lang;
        EXPECT_TRUE(sizes->itemText(c.firstCustom - 1).startsWith(QStringLiteral("Card 1"))) << c.lang;
        EXPECT_EQ(sizes->currentIndex(), c.firstCustom) << c.lang; // "Card 2"
        EXPECT_TRUE(cs.customButton()->isEnabled());
        if (c.lang == 11)
            SaveWindowShot(cs.window(), QStringLiteral("settings-carrier-sheet-separate"));

        // Spread: four sizes, no custom ones.
        Choose(cs.modeButton(), 0);
        // Changing the mode refills the same list, so the separator and both custom sizes must be
        // gone.
        EXPECT_EQ(sizes->count(), 4);
        EXPECT_TRUE(sizes->itemText(1).startsWith(QString::fromLatin1(c.second))) << c.lang;
        EXPECT_FALSE(cs.customButton()->isEnabled());
        if (c.lang == 0)
            SaveWindowShot(cs.window(), QStringLiteral("settings-carrier-sheet-spread"));
        cs.cancelButton()->click();
        CloseAll();
    }
    // A photo size is Japanese only: stored under another language it shows automatic.
    lang = 10;
    QVMainWndController& w = OpenOn(14, {{39, 2}, {41, 12}});
    EXPECT_EQ(OpenCarrier(w).imageSizeButton()->currentIndex(), 0);
}

TEST_F(CarrierSheetWindow, CancelLeavesTheSettingsAndOkSavesThem)
{
    StoreSizes(2);
    const int32_t first = IdOf(1);
    QVMainWndController& w = OpenOn(14, {{39, 1}, {40, 18}, {41, 3}});
    PaperSizeSettingView& p = *w.paperSizeView();
    QVCarrierSheetWndController& cs = OpenCarrier(w);
    // Opening the window has already written to the file, so the copy for comparison is taken
    // after that; otherwise Cancel would seem to have changed it.
    EXPECT_EQ(UniteInt("Page Size Code"), 18); // the tab handed the profile's values over
    const platform::PlistValue before = UniteStored();
    Choose(cs.modeButton(), 1);
    // Index 12 follows the 11 fixed sizes (0 to 10) and the separator (11).
    Choose(cs.imageSizeButton(), 12); // the first custom size
    QTest::keyClick(cs.window(), Qt::Key_Escape);
    EXPECT_FALSE(cs.isWindowOpenning());
    // Compares the whole file, so a change to any entry would be noticed, not just to the three
    // codes.
    EXPECT_TRUE(UniteStored() == before);
    EXPECT_FALSE(w.isApplyEnabled());
    EXPECT_EQ(p.m_nUintProcessMode, 1);

    // The earlier reference is used again without being fetched anew, so this relies on the tab
    // keeping the same controller between openings.
    OpenCarrier(w);
    Choose(cs.modeButton(), 1);
    Choose(cs.imageSizeButton(), 12);
    cs.okButton()->click();
    EXPECT_FALSE(cs.isWindowOpenning());
    EXPECT_EQ(UniteInt("Process Mode"), 2);
    // A custom size is saved in two parts: code 21 here and its id in the next entry.
    EXPECT_EQ(UniteInt("Sepa Page Size Code"), 21);
    EXPECT_EQ(UniteInt("Custom Pagesize Code"), first);
    EXPECT_TRUE(w.isApplyEnabled());
    EXPECT_EQ(p.m_nUintProcessMode, 2);
    EXPECT_EQ(p.m_nUintSepaPageSizeCode, 21);
    EXPECT_EQ(p.m_nUintCostomPagesCode, first);
    // OK has reached the page-combining file and the tab's fields; Apply carries the tab's value
    // on into the application's settings, under a name with "CS" in front.
    w.applyAction();
    EXPECT_EQ(StoredInt("CS Sepa Page Size Code"), 21);

    // OK without a change changes nothing.
    w.enableApplyButton(false);
    // The Apply button was switched off by hand just before, so if it is on afterwards, this OK
    // did it.
    OpenCarrier(w).okButton()->click();
    EXPECT_FALSE(w.isApplyEnabled());
}

TEST_F(CarrierSheetWindow, FixedValuesAreShownButNeverSaved)
{
    QVMainWndController& w = OpenOn(14, {{39, 1}, {40, 19}, {41, 3}});
    QVCarrierSheetWndController& cs = OpenCarrier(w);
    // As an extension application that fixes the separate mode and A5 (code 4, position 5 in English).
    cs.m_bIsExtAppCSMode = cs.m_bIsExtAppCSSepaPageSize = true;
    cs.m_siExtAppCSMode = 2;
    cs.m_siExtAppCSSepaPageSizeIndex = 5;
    // The fields were set by hand after opening, so the controls take them up only through this
    // call.
    cs.updateForA3ModeChange();
    // Makes the window's own mode differ from the fixed one: below, getUseCSMode gives the fixed 2
    // while m_procMode keeps 1.
    cs.setProcMode(1);
    EXPECT_FALSE(cs.modeButton()->isEnabled());
    EXPECT_FALSE(cs.imageSizeButton()->isEnabled());
    EXPECT_FALSE(cs.customButton()->isEnabled());
    EXPECT_TRUE(cs.imageSizeButton()->currentText().startsWith(QStringLiteral("A5")));
    EXPECT_EQ(cs.getUseCSMode(), 2);
    EXPECT_EQ(cs.m_procMode, 1);
    cs.okButton()->click();
    // OK must write back the three values the window was opened with (1, 19 and 3), not the fixed
    // ones on show.
    EXPECT_EQ(UniteInt("Process Mode"), 1);
    EXPECT_EQ(UniteInt("Page Size Code"), 19);
    EXPECT_EQ(UniteInt("Sepa Page Size Code"), 3);
    EXPECT_FALSE(w.isApplyEnabled());
}

TEST_F(CarrierSheetWindow, CustomSizesAreSavedAtOnceAndCopiedIntoTheApplicationSettings)
{
    StoreSizes(4);
    QVMainWndController& w = OpenOn(14, {{39, 2}, {41, 21}, {42, IdOf(3)}});
    QVCarrierSheetWndController& cs = OpenCarrier(w);
    ASSERT_EQ(cs.imageSizeButton()->currentIndex(), 14); // "Card 3"
    cs.customButton()->click();
    ui::QVA3CustomSizeOptionWndController& list = *cs.customSizeList();
    ASSERT_TRUE(list.isWindowOpenning());
    EXPECT_TRUE(cs.isChildWindowOpenning());
    // The custom-size list counts the shown choice from 1, so index 14 in the carrier-sheet window
    // is 15 here and automatic is 1.
    EXPECT_EQ(list.index(), 15);
    // Both files must hold the entry and agree on it entirely; if it is missing from either, the
    // result is false.
    auto copied = [] {
        const platform::PlistValue app = Stored();
        const platform::PlistValue unite = UniteStored();
        const platform::PlistValue* a = app.find("CS Custom Pagesizes");
        const platform::PlistValue* u = unite.find("Custom Pagesizes");
        return a && u && *a == *u;
    };

    // A fifth size: in English it starts in inches (tag 1 here).
    list.addButton()->click();
    ui::CustomSizeAddWindow& add = *list.addWindow();
    EXPECT_TRUE(add.unitRadio(1)->isChecked());
    EXPECT_EQ(add.widthField()->text(), QStringLiteral("8.5"));
    // Just over the limit, so OK must refuse it and leave the window open; 11.69 itself is
    // accepted below.
    add.lengthField()->setText(QStringLiteral("11.7")); // longer than 11.69 in
    QString message;
    ExpectMessage(&message);
    add.okButton()->click();
    EXPECT_TRUE(message.contains(QStringLiteral("11.69"))) << message.toStdString();
    EXPECT_TRUE(add.isWindowOpenning());
    add.lengthField()->setText(QStringLiteral("11.69"));
    add.nameField()->clear();
    // 70 characters are typed and the saved name keeps 62, as the row checked below shows.
    add.nameField()->setText(QString(70, QLatin1Char('n')));
    SaveWindowShot(add.window(), QStringLiteral("settings-carrier-sheet-custom-size-add"));
    add.okButton()->click();
    // ASSERT here and on the row count, because the next lines read row 4, which exists only if
    // the size was added.
    ASSERT_FALSE(add.isWindowOpenning());
    ASSERT_EQ(list.rows().size(), 5u);
    EXPECT_EQ(list.rows()[4].name, QString(62, QLatin1Char('n')));
    EXPECT_EQ(list.rows()[4].denommination, QStringLiteral("in"));
    EXPECT_FALSE(list.addButton()->isEnabled());
    EXPECT_TRUE(copied());
    SaveWindowShot(list.window(), QStringLiteral("settings-carrier-sheet-custom-sizes"));

    // Deleting a size above the shown one moves the choice up; deleting the shown one
    // makes it automatic.
    for (int row : {0, 1}) {
        // "Card 3" is shown, at row 2. Deleting row 0 moves it up to row 1, so the second pass
        // deletes the shown size itself and the choice falls back to automatic. "Card 2", "Card 4"
        // and the new size remain.
        list.selectRow(row);
        list.removeButton()->click();
        ASSERT_TRUE(list.sheet()->isWindowOpenning());
        // Deleting asks first; button 0 confirms it.
        list.sheet()->button(0)->click();
        EXPECT_TRUE(copied()) << row;
    }
    EXPECT_EQ(list.index(), 1);
    EXPECT_TRUE(list.addButton()->isEnabled());
    list.closeButton()->click();
    EXPECT_FALSE(cs.isChildWindowOpenning());
    EXPECT_EQ(cs.imageSizeButton()->currentIndex(), 0);
    // 11 fixed sizes, the separator and the three custom sizes left.
    EXPECT_EQ(cs.imageSizeButton()->count(), 11 + 1 + 3);
    // The sizes stay though the carrier-sheet window is cancelled.
    cs.cancelButton()->click();
    ASSERT_EQ(UnitConfig::OpenConfig(), 0u);
    EXPECT_EQ(UnitConfig::GetCustomPagesCount(), 3);
    UnitConfig::CloseConfig();
}

TEST_F(CarrierSheetWindow, UnwritablePreferencesEndTheApplication)
{
    StoreSizes(1);
    QVMainWndController& w = OpenOn(14);
    // The folder is unwritable for as long as this object exists: breakFolder creates it and
    // mendFolder destroys it.
    std::optional<FolderAsFile> unwritable;
    auto breakFolder = [&] { unwritable.emplace(platform::PreferencesFolder()); };
    auto mendFolder = [&] { unwritable.reset(); };

    // A custom size that cannot be saved.
    QVCarrierSheetWndController& cs = OpenCarrier(w);
    Choose(cs.modeButton(), 1);
    cs.customButton()->click();
    ui::QVA3CustomSizeOptionWndController& list = *cs.customSizeList();
    list.addButton()->click();
    // Broken only once the add window is open, so that the saving is what fails and not the
    // opening.
    breakFolder();
    QString message;
    ExpectMessage(&message);
    list.addWindow()->okButton()->click();
    mendFolder();
    EXPECT_TRUE(message.startsWith(QStringLiteral("The settings file cannot be read or written"))) << message.toStdString();
    EXPECT_TRUE(host->appExitError);
    // The host only counts the requests to end, so the test can go on; the count runs on through
    // the three cases as 1, 2 and 3.
    EXPECT_EQ(host->terminations, 1);
    list.closeAction();

    // The carrier-sheet settings that cannot be saved: the tab ends the application once
    // the window has closed.
    breakFolder();
    ExpectMessage(&message);
    cs.okButton()->click();
    mendFolder();
    EXPECT_FALSE(cs.isWindowOpenning());
    EXPECT_EQ(host->terminations, 2);

    // Settings that cannot even be opened: the tab tells and ends the application.
    breakFolder();
    ExpectMessage(&message);
    w.paperSizeView()->carrierSheetButton()->click();
    mendFolder();
    EXPECT_FALSE(cs.isWindowOpenning());
    EXPECT_TRUE(message.startsWith(QStringLiteral("The settings file cannot be read or written"))) << message.toStdString();
    EXPECT_EQ(host->terminations, 3);
}

TEST_F(CarrierSheetWindow, KeyboardAndNames)
{
    QVMainWndController& w = OpenOn(14);
    QVCarrierSheetWndController& cs = OpenCarrier(w);
    // Looks through all child widgets, so a button or list added later is checked too.
    for (QWidget* c : cs.window()->findChildren<QWidget*>())
        if (qobject_cast<QAbstractButton*>(c) || qobject_cast<QComboBox*>(c)) {
            EXPECT_FALSE(c->accessibleName().isEmpty()) << c->objectName().toStdString();
            EXPECT_NE(c->focusPolicy() & Qt::TabFocus, 0) << c->objectName().toStdString();
        }
    EXPECT_TRUE(cs.okButton()->isDefault());
    // Return reaches the default button, so it closes the window as OK does.
    QTest::keyClick(cs.window(), Qt::Key_Return);
    EXPECT_FALSE(cs.isWindowOpenning());
    EXPECT_FALSE(w.isChildWindowOpenning());
}

TEST_F(CarrierSheetWindow, BookDivisionSheetChangesOnlyWhatChanged)
{
    QVMainWndController& w = OpenOn(40, {{30, 2}, {31, 1}});
    PaperSizeSettingView& p = *w.paperSizeView();
    ASSERT_TRUE(p.optionButton()->isEnabled()); // book
    p.optionButton()->click();
    ui::QVBookDivideTypeOptionWndController& sheet = *p.bookDivideSheet();
    ASSERT_TRUE(sheet.isWindowOpenning());
    // Setting 31 holds the tag of the choice, so the stored 1 checks choice 1.
    EXPECT_TRUE(sheet.choice(1)->isChecked());
    for (int tag = 0; tag < 3; ++tag) {
        EXPECT_FALSE(sheet.choice(tag)->accessibleName().isEmpty());
        // Each choice shows its picture, not a blank band.
        EXPECT_TRUE(ImageHasContent(sheet.picture(tag)->pixmap().toImage())) << "Book" << tag + 1;
    }
    SaveWindowShot(sheet.window(), QStringLiteral("settings-book-division-sheet"));
    sheet.okButton()->click(); // no change
    EXPECT_FALSE(w.isApplyEnabled());
    p.optionButton()->click();
    sheet.choice(2)->click();
    QTest::keyClick(sheet.window(), Qt::Key_Escape);
    // Escape drops the choice: the tab keeps 1, so choosing 2 again below still counts as a
    // change.
    EXPECT_EQ(p.m_iBookDivideType, 1);
    EXPECT_FALSE(w.isApplyEnabled());
    p.optionButton()->click();
    sheet.choice(2)->click();
    QTest::keyClick(sheet.window(), Qt::Key_Return);
    EXPECT_EQ(p.m_iBookDivideType, 2);
    EXPECT_TRUE(w.isApplyEnabled());
    // Cut sheet has no book division.
    Choose(p.paperTypeButton(), 1);
    EXPECT_FALSE(p.optionButton()->isEnabled());
}

} // namespace
} // namespace qv::test
