// The file-option tab on an open window: which recognition controls may be used under
// format, colour, device, what an extension application fixes and the installed OCR
// languages (with their tips); the package checks at opening and after a profile switch;
// the JPEG item under black and white; the file-format sheet's page number; keyboard and
// accessible names, and pictures of the tab and the sheet.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/lang/LanguageIds.h"
#include "support/WindowShot.h"
#include "ui/settings/FileOptionView.h"
#include "ui/settings/MainWndTabTitleView.h"
#include "ui/settings/ProfileView.h"
#include "ui/settings/QVFileFormatOptionWndController.h"
#include "ui/settings/QVMainWndController.h"
#include "ui/settings/ScanModeView.h"
#include "ui/settings/SettingsWindowFixture.h"

namespace qv::test {
namespace {

using settings::NConfigMethods;
using ui::FileOptionView;
using ui::QVMainWndController;

QString Text(const char* key) { return QString::fromStdString(LocalizedString(key)); }

class FileOptionTab : public SettingsWindowTest {
protected:
    // The store is written before the window is made, and the device type is reported through
    // every host field the window may ask. The tab is then brought to the front, because keyboard
    // and picture checks need it shown.
    QVMainWndController& OpenOn(int type, const std::map<uint32_t, long>& stored)
    {
        StoreProfile(type, stored);
        QVMainWndController& w = Make();
        host->mainConfig[102] = type;
        host->mainConfig[103] = type;
        host->activeType = host->slot1Type = type;
        EXPECT_EQ(w.openWindow(), 0);
        Expand(w);
        w.tabStrip()->selectTabItemIndex(ui::kTabFileOption);
        w.tabSwitch(ui::kTabFileOption);
        return w;
    }
};

// A row gives the setting, then what the controls show, then what the view keeps for the profile.
// Shown and kept differ when the application fixes a value: FixedPdf shows searchable PDF off (0)
// while the profile's field stays 1. Languages are the numbers of key 25: 10 English, 11 German,
// 17 Turkish.
struct RecognitionCase {
    const char* name;
    long format;     // 1 PDF, 2 JPEG
    long colour;     // 2 colour, 3 black and white, 4 grey
    int device;
    bool fixed;      // every recognition value fixed by the extension application
    bool installed;  // English and the base package installed; else nothing
    long language;   // key 25
    // enabled: searchable PDF, language, target pages, marker mode, marker OCR
    bool searchEn, langEn, pagesEn, modeEn, markerEn;
    int searchShown, markerShown;
    int searchKept, markerKept; // the profile's own fields
    const char* searchTip;      // nullptr: none
    const char* markerTip;
};

const char* const kPkgTip = "Language_Package_Not_Install_Tips";
// Shown on the marker OCR box when the chosen language cannot serve it: nothing is installed, or
// the language is Turkish, whose own package is present in that row.
const char* const kLangTip = "MarkOCR_Tips_ChangeOcrLanguage";

// The extension application fixes searchable PDF off, marker OCR on, English, all pages
// and the first marked section.
const RecognitionCase kRecognition[] = {
    {"PdfColour", 1, 2, 32, false, true, 10, true, true, true, true, true, 1, 1, 1, 1, nullptr, nullptr},
    {"Jpeg", 2, 2, 32, false, true, 10, false, false, false, false, false, 0, 0, 0, 0, nullptr, nullptr},
    {"PdfBlackAndWhite", 1, 3, 32, false, true, 10, true, true, true, false, false, 1, 0, 1, 0, nullptr, nullptr},
    {"PdfGrey", 1, 4, 32, false, true, 10, true, true, true, false, false, 1, 0, 1, 0, nullptr, nullptr},
    {"J620Type20", 1, 2, 20, false, true, 10, true, true, true, false, false, 1, 0, 1, 0, nullptr, nullptr},
    {"J620Type21", 1, 2, 21, false, true, 10, true, true, true, false, false, 1, 0, 1, 0, nullptr, nullptr},
    {"NothingInstalled", 1, 2, 32, false, false, 10, false, false, false, false, false, 1, 0, 1, 0, nullptr, kLangTip},
    {"LanguageWithoutMarker", 1, 2, 32, false, true, 17, true, true, true, false, false, 1, 0, 1, 0, nullptr, kLangTip},
    {"FixedPdf", 1, 2, 32, true, true, 10, false, false, false, false, false, 0, 1, 1, 1, nullptr, nullptr},
    {"FixedJpeg", 2, 2, 32, true, true, 10, false, false, false, false, false, 0, 0, 0, 0, nullptr, nullptr},
    {"FixedNothingInstalled", 1, 2, 32, true, false, 10, false, false, false, false, false, 0, 1, 1, 0, nullptr, nullptr},
};

class RecognitionRules : public FileOptionTab, public ::testing::WithParamInterface<RecognitionCase> {};

// Opens the window on the row's profile, lays the fixed values over it where the row asks for
// them, runs the rules once and compares controls, kept fields and tips.
TEST_P(RecognitionRules, EnabledStateValuesAndTips)
{
    const RecognitionCase& c = GetParam();
    // Turkish is installed along with English so that the LanguageWithoutMarker row fails on
    // marker OCR alone and not on a missing package. "osd" is the base package.
    if (c.installed)
        InstallOcr({"eng", "tur", "osd"});
    else
        InstallOcr({});
    // The recognition keys are all stored as 1, so a 0 in a kept column is the work of the rules
    // and not of the profile.
    QVMainWndController& w =
        OpenOn(c.device, {{18, c.format}, {8, c.colour}, {23, 1}, {21, 1}, {25, c.language}, {24, 1}, {22, 1}});
    // The opening check may have spoken; its notice is not what this table looks at.
    FileOptionView& o = *w.fileOptionView();
    // The fixed state is written straight into the window and the view, with no application
    // stored. Searchable PDF is fixed at 0 against the stored 1, so the box shows which of the two
    // was used.
    if (c.fixed) {
        w.m_bIsExtAppSearchablePDF = w.m_bIsExtAppMarkOCR = w.m_bIsExtAppMarkOCRMode = w.m_bIsExtAppTargetPages =
            w.m_bIsExtAppTargetLang = true;
        o.m_iExtIsDoSearchablePDF = 0;
        o.m_iExtIsDoMarkerOCR = 1;
        o.m_iExtLanguageValue = 10;
        o.m_iExtSearchablePDFMode = 0;
        o.m_iExtMarkerOCRMode = 1;
    }
    // The flags above were set after opening, so the controls follow them only through this call.
    w.updateRecognitionControls();

    EXPECT_EQ(o.searchablePDFBox()->isEnabled(), c.searchEn);
    EXPECT_EQ(o.languageButton()->isEnabled(), c.langEn);
    EXPECT_EQ(o.targetPageRow(0)->isEnabled(), c.pagesEn);
    EXPECT_EQ(o.markerModeRow(0)->isEnabled(), c.modeEn);
    EXPECT_EQ(o.markerOCRBox()->isEnabled(), c.markerEn);
    // The boxes show the value in force, the two fields after them hold the profile's own. In the
    // FixedNothingInstalled row the marker box is ticked by the application while its field has
    // gone to 0.
    EXPECT_EQ(o.searchablePDFBox()->isChecked(), c.searchShown == 1);
    EXPECT_EQ(o.markerOCRBox()->isChecked(), c.markerShown == 1);
    EXPECT_EQ(o.m_iIsDoSearchablePDF, c.searchKept);
    EXPECT_EQ(o.m_iIsDoMarkerOCR, c.markerKept);
    // A row without a tip expects an empty string, so a tip left over from the opening fails too.
    EXPECT_EQ(o.searchablePDFBox()->toolTip(), c.searchTip ? Text(c.searchTip) : QString());
    EXPECT_EQ(o.markerOCRBox()->toolTip(), c.markerTip ? Text(c.markerTip) : QString());
    // Values and rows run in opposite order: page value 0 ticks row 1, marker mode 1 ticks row 0.
    // The fixed JPEG row is left out because both boxes are cleared there.
    if (c.fixed && c.format == 1) {
        // The fixed values show: all pages (row 1), the first marked section (row 0).
        EXPECT_TRUE(o.targetPageRow(1)->isChecked());
        EXPECT_TRUE(o.markerModeRow(0)->isChecked());
    }
    // Nothing the rules do is an edit of the user's.
    EXPECT_FALSE(w.isApplyEnabled());
}

// The row names become part of the test names, so they must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(FileOptionTab, RecognitionRules, ::testing::ValuesIn(kRecognition),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileOptionTab, ChoosingJpegClearsAndPdfBringsBackWithBoxesOff)
{
    // Both boxes start ticked, so the change to JPEG has something to clear.
    QVMainWndController& w = OpenOn(32, {{18, 1}, {8, 2}, {23, 1}, {21, 1}, {25, 10}});
    FileOptionView& o = *w.fileOptionView();
    Choose(o.fileFormatButton(), 1);
    // Menu index 1 is format value 2.
    EXPECT_EQ(o.m_fileFormat, 2);
    EXPECT_EQ(o.m_iIsDoSearchablePDF, 0);
    EXPECT_EQ(o.m_iIsDoMarkerOCR, 0);
    EXPECT_FALSE(o.optionButton()->isEnabled());
    EXPECT_FALSE(o.languageButton()->isEnabled());
    // The change of format is the user's edit, even though the rules cleared the other values
    // after it.
    EXPECT_TRUE(w.isApplyEnabled());

    Choose(o.fileFormatButton(), 0);
    EXPECT_TRUE(o.searchablePDFBox()->isEnabled());
    EXPECT_TRUE(o.markerOCRBox()->isEnabled());
    EXPECT_TRUE(o.languageButton()->isEnabled());
    // JPEG set the fields to 0 and the stored 1 is not read again, so PDF gives back the controls
    // but not the ticks.
    EXPECT_FALSE(o.searchablePDFBox()->isChecked());
    // Each group of rows waits for the tick of its own box, not only for PDF.
    EXPECT_FALSE(o.targetPageRow(0)->isEnabled());
    EXPECT_FALSE(o.markerModeRow(0)->isEnabled());

    // The first tick tells once what it costs; marker OCR then enables both groups.
    o.searchablePDFBox()->click();
    EXPECT_EQ(SheetText(o.sheet()), LocalizedString("PDFSearchableClickMessage"));
    EXPECT_TRUE(o.targetPageRow(0)->isEnabled());
    EXPECT_FALSE(o.markerModeRow(0)->isEnabled());
    // The notice is ended through the view's callback before the second box puts up its own, so
    // the next text read is that of the new notice.
    o.sheetWindowAction(nullptr, 0, 5);
    o.markerOCRBox()->click();
    EXPECT_EQ(SheetText(o.sheet()), LocalizedString("MarkerOCRClickMessage"));
    EXPECT_TRUE(o.markerModeRow(0)->isEnabled());
    o.sheetWindowAction(nullptr, 0, 5);

    w.applyAction();
    // Both ticks were made after the return to PDF, so the two keys show that Apply saves the new
    // state and not the cleared one.
    long v = 0;
    NConfigMethods::GetConfig(23, &v);
    EXPECT_EQ(v, 1);
    NConfigMethods::GetConfig(21, &v);
    EXPECT_EQ(v, 1);
}

TEST_F(FileOptionTab, BlackAndWhiteTakesTheJpegItemAway)
{
    QVMainWndController& w = OpenOn(32, {{18, 1}, {8, 2}});
    FileOptionView& o = *w.fileOptionView();
    ASSERT_EQ(o.fileFormatButton()->count(), 2);
    // The text is remembered so that the item coming back can be checked to be the same one in the
    // same place.
    const QString jpeg = o.fileFormatButton()->itemText(1);
    // Black and white leaves PDF as the only format, so the pop-up goes from two items to one and
    // a note appears beside it.
    Choose(w.scanModeView()->colorModeButton(), 3);
    EXPECT_EQ(o.fileFormatButton()->count(), 1);
    // isHidden() looks at the label's own state, so the check does not depend on which tab is in
    // front.
    EXPECT_FALSE(o.noteLabel()->isHidden());
    Choose(w.scanModeView()->colorModeButton(), 1);
    ASSERT_EQ(o.fileFormatButton()->count(), 2);
    EXPECT_EQ(o.fileFormatButton()->itemText(1), jpeg);
    EXPECT_TRUE(o.noteLabel()->isHidden());
}

TEST_F(FileOptionTab, LanguagePopupListsTheInstalledLanguagesAndAsksForMore)
{
    // Three packages give two languages, because "osd" is the base package and is not listed.
    InstallOcr({"eng", "deu", "osd"});
    QVMainWndController& w = OpenOn(32, {{18, 1}, {25, 11}});
    FileOptionView& o = *w.fileOptionView();
    QComboBox* pop = o.languageButton();
    ASSERT_EQ(o.getCurrentOCRLanguageCount(), 2);
    ASSERT_EQ(pop->count(), 4); // two languages, the separator, "Add_other_language"
    EXPECT_EQ(pop->itemText(3), Text("Add_other_language"));
    // A position in the pop-up is not a language number. The position is turned back into a number
    // before it is compared with the stored 11.
    EXPECT_EQ(o.getLangIDAtIndex(pop->currentIndex()), 11);

    Choose(pop, 3); // without the updater: the notice, the popup keeps German
    EXPECT_EQ(SheetText(o.sheet()), LocalizedString("SheetWindowOnlineUpdateNotInstallText"));
    EXPECT_EQ(o.getLangIDAtIndex(pop->currentIndex()), 11);
    o.sheetWindowAction(nullptr, 0, 8);
    EXPECT_EQ(host->updaterLaunches, 0);
    host->updaterInstalled = true;
    Choose(pop, 3);
    // The last item is a command and not a language: it starts the updater once, the pop-up goes
    // back to German, and nothing counts as edited.
    EXPECT_EQ(host->updaterLaunches, 1);
    EXPECT_EQ(o.getLangIDAtIndex(pop->currentIndex()), 11);
    EXPECT_FALSE(w.isApplyEnabled());

    // The position of English is asked for and not assumed, since the list depends on what is
    // installed.
    const int english = o.getLangPopUpButtonValueFromConfig(10);
    Choose(pop, english);
    EXPECT_EQ(o.m_iLanguageValue, 10);
    EXPECT_TRUE(w.isApplyEnabled());
}

TEST_F(FileOptionTab, NoLanguageListsAnEmptyItem)
{
    InstallOcr({});
    QVMainWndController& w = OpenOn(32, {{18, 1}});
    QComboBox* pop = w.fileOptionView()->languageButton();
    // The empty item stands in for the languages, followed by the separator and
    // "Add_other_language". It keeps the current index at 0 and off the command at the end.
    ASSERT_EQ(pop->count(), 3);
    EXPECT_TRUE(pop->itemText(0).isEmpty());
    EXPECT_EQ(pop->currentIndex(), 0);
}

// ---- the package checks

struct OpeningCase {
    const char* name;
    bool moduleLoaded;
    std::vector<const char*> packages;
    bool fixed;
    long language;
    const char* notice;  // the notice's text key, or nullptr
    const char* package; // the package sheet's text key, or nullptr
    long storedAfter;    // key 25 after the check
};

// The language is reset only when it is missing, not fixed, and English is there to take its
// place: rows 4 and 5 go from 11 to 10. Row 1 has no English to turn to and keeps 11, row 6 lacks
// only the base package, and in rows 2 and 3 the application decides the language.
const OpeningCase kOpening[] = {
    {"Row1NoModule", false, {}, false, 11, "EnglishPakageNotExist", nullptr, 11},
    {"Row1NoLanguage", true, {"osd"}, false, 11, "EnglishPakageNotExist", nullptr, 11},
    {"Row2FixedBasePresent", true, {"eng", "osd"}, true, 11, nullptr, nullptr, 11},
    {"Row3FixedBaseMissing", true, {"eng"}, true, 11, nullptr, "BasePakageCheckFailed", 11},
    {"Row4BothMissing", true, {"eng"}, false, 11, nullptr, "BaseAndLanguagePakageCheckFailed", 10},
    {"Row5LanguageMissing", true, {"eng", "osd"}, false, 11, "LanguagePakageCheckFailed", nullptr, 10},
    {"Row6BaseMissing", true, {"eng", "deu"}, false, 11, nullptr, "BasePakageCheckFailed", 11},
    {"Row7BothPresent", true, {"eng", "deu", "osd"}, false, 11, nullptr, nullptr, 11},
};

class OpeningCheck : public FileOptionTab, public ::testing::WithParamInterface<OpeningCase> {};

TEST_P(OpeningCheck, RowDecidesWhatTheUserSeesAndTheReset)
{
    const OpeningCase& c = GetParam();
    if (c.moduleLoaded) {
        // The folder is emptied and filled with exactly the row's packages, so nothing installed
        // by the fixture or an earlier test counts. A row without the module has no folder at all,
        // which is not the same as a folder holding only "osd".
        std::filesystem::remove_all(tessdata);
        std::filesystem::create_directories(tessdata);
        for (const char* p : c.packages)
            WriteTraineddata(tessdata / (std::string(p) + ".traineddata"));
    } else {
        std::filesystem::remove_all(tessdata);
    }
    // The handle is released after the folder has changed and before the window opens; one opened
    // earlier could still reflect the old packages.
    platform::releaseOCRHandle();
    // Here the fixed language comes from a real application entry, read while the window opens,
    // because the check runs during opening and flags set afterwards would be too late.
    if (c.fixed) {
        // The chosen extension application fixes the OCR language.
        StoreWithApps(32, {{18, 1}, {25, c.language}, {0, 0}, {1, 200}},
                      {ExtApp("com.example.lang", 200,
                              platform::PlistDictionary{
                                  {"Scanning", platform::PlistValue(platform::PlistDictionary{{"SearchableLang", 0}})}})});
    } else {
        StoreProfile(32, {{18, 1}, {25, c.language}});
    }
    QVMainWndController& w = Make();
    ASSERT_EQ(w.openWindow(), 0);
    EXPECT_EQ(w.m_bIsExtAppTargetLang, c.fixed);
    // The check marks itself done in every row, also where it has nothing to say.
    EXPECT_TRUE(w.m_bIsBasePackageChecked);
    // No sheet reads as an empty text, so each row also proves that the other sheet stayed away.
    EXPECT_EQ(SheetText(w.sheet()), c.notice ? LocalizedString(c.notice) : std::string());
    EXPECT_EQ(SheetText(w.packageSheet()), c.package ? LocalizedString(c.package) : std::string());
    // Guards the table itself against a row that asks for both sheets.
    if (c.notice && c.package)
        ADD_FAILURE() << "one row shows one sheet";
    // The host has no online updater: the package sheet says what is missing and sends the
    // user to no program that is missing too.
    if (c.package) {
        EXPECT_THAT(SheetText(w.packageSheet()), testing::HasSubstr("not installed"));
        EXPECT_THAT(SheetText(w.packageSheet()), testing::Not(testing::HasSubstr("updater")));
    }
    // The reset is saved at once: the store read afresh has it, without Apply.
    EXPECT_FALSE(w.isApplyEnabled());
    FileOptionView& o = *w.fileOptionView();
    EXPECT_EQ(o.m_iLanguageValue, c.storedAfter);
    // The window is closed first, so that the configuration opened next is read from the store and
    // not from what the window still held.
    w.closeWindow();
    ASSERT_EQ(NConfigMethods::OpenConfig(32, false), 0u);
    long v = 0;
    NConfigMethods::GetConfig(25, &v);
    EXPECT_EQ(v, c.storedAfter);
    NConfigMethods::CloseConfig();
}

INSTANTIATE_TEST_SUITE_P(FileOptionTab, OpeningCheck, ::testing::ValuesIn(kOpening),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileOptionTab, PackageSheetReturnGoesToTheUpdaterOnlyWhenInstalled)
{
    // English without "osd" is the missing base package with the chosen language present, which
    // brings up the package sheet and resets nothing.
    InstallOcr({"eng"});
    for (bool installed : {true, false}) {
        StoreProfile(32, {{18, 1}, {25, 10}});
        QVMainWndController& w = Make();
        // Set before opening, because the sheet appears during openWindow() and its buttons are
        // laid out from this answer.
        host->updaterInstalled = installed;
        ASSERT_EQ(w.openWindow(), 0);
        app::QVSheetWndController* sheet = w.packageSheet();
        ASSERT_TRUE(sheet && sheet->isWindowOpenning());
        EXPECT_EQ(sheet->button(1)->text(), Text("SheetWindowOnlineUpdateText"));
        EXPECT_EQ(sheet->button(0)->text(), Text("SheetWindowLaterText"));
        EXPECT_EQ(sheet->button(1)->isEnabled(), installed);
        // Return presses the default button. Without an updater the default has to move to button
        // 0, or Return would land on a disabled button and the sheet would stay.
        EXPECT_EQ(sheet->button(1)->isDefault(), installed);
        EXPECT_EQ(sheet->button(0)->isDefault(), !installed);
        QTest::keyClick(sheet->window(), Qt::Key_Return);
        TurnLoop();
        // The pass with the updater comes first and counts one launch. The second expects 0, so
        // the count has to begin again with the new window.
        EXPECT_EQ(host->updaterLaunches, installed ? 1 : 0) << installed;
        EXPECT_FALSE(w.packageSheet());
        w.closeWindow();
        window.reset();
        TurnLoop();
    }
}

TEST_F(FileOptionTab, ProfileSwitchToAnUninstalledLanguageResetsAndShowsIt)
{
    InstallOcr({"eng", "deu", "osd"});
    // Two profiles are prepared, German in the first and Turkish in the second. SetConfig writes
    // to the profile whose index is set, so the index moves to 1 for the second value and back to
    // 0 so that the window opens on German.
    ASSERT_EQ(NConfigMethods::OpenConfig(32, false), 0u);
    NConfigMethods::SetConfig(25, 11L);
    ASSERT_EQ(NConfigMethods::AddConfigSettingAtIndex(32, 1, "Second"), 0u);
    ASSERT_EQ(NConfigMethods::GetConfigSettingCount(), 2);
    NConfigMethods::SetConfigSettingIndex(1);
    NConfigMethods::SetConfig(25, 17L); // Turkish, not installed
    NConfigMethods::SetConfigSettingIndex(0);
    ASSERT_EQ(NConfigMethods::SaveConfig(), 0u);
    NConfigMethods::CloseConfig();

    QVMainWndController& w = Make();
    ASSERT_EQ(w.openWindow(), 0);
    FileOptionView& o = *w.fileOptionView();
    ASSERT_EQ(o.m_iLanguageValue, 11);
    // German is installed, so the opening has nothing to report and the notice further down can
    // only come from the switch.
    EXPECT_EQ(SheetText(w.sheet()), "");
    // The profile pop-up counts from 1: 2 is the profile at index 1.
    w.profileView()->m_ScanningSettings = 2;
    w.updateWindowConfig();
    EXPECT_EQ(SheetText(w.sheet()), LocalizedString("LanguagePakageCheckFailed"));
    long v = 0;
    // The reset from 17 to 10 is already in the configuration before Apply.
    NConfigMethods::GetConfig(25, &v);
    EXPECT_EQ(v, 10);
    // The popup shows the reset in the same step, so Apply writes it and not Turkish.
    EXPECT_EQ(o.m_iLanguageValue, 10);
    EXPECT_EQ(o.getLangIDAtIndex(o.languageButton()->currentIndex()), 10);
    // Apply writes what the view holds. Had the view kept 17, this step would undo the reset.
    w.applyAction();
    NConfigMethods::GetConfig(25, &v);
    EXPECT_EQ(v, 10);
}

// ---- the file-format sheet

TEST(PageNumber, OnlyOneTo999InDigits)
{
    // The limits are tried on both sides: 0 and 1000 are refused, 1 and 999 taken. Leading zeros
    // are allowed, so "007" is 7, but a leading space is refused although Qt's own number
    // conversion would skip it.
    const std::pair<const char*, std::optional<uint32_t>> cases[] = {
        {"0", std::nullopt}, {"1000", std::nullopt}, {"1a", std::nullopt}, {"", std::nullopt},
        {"-1", std::nullopt}, {" 5", std::nullopt}, {"1", 1u}, {"999", 999u}, {"007", 7u}};
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(ui::PageNumberFromText(QString::fromLatin1(text)), expected) << text;
}

TEST_F(FileOptionTab, FileFormatSheetBeepsRevertsAndSavesTheSplit)
{
    // Key 19 is the choice of splitting, 0 for none, and key 20 the page count. The sheet shows
    // the 5 even while the field is disabled.
    QVMainWndController& w = OpenOn(32, {{18, 1}, {19, 0}, {20, 5}});
    FileOptionView& o = *w.fileOptionView();
    o.optionButton()->click();
    ui::QVFileFormatOptionWndController* sheet = o.fileFormatSheet();
    ASSERT_TRUE(sheet->isWindowOpenning());
    EXPECT_TRUE(w.isChildWindowOpenning());
    EXPECT_TRUE(sheet->radio(0)->isChecked());
    EXPECT_FALSE(sheet->pageNumberField()->isEnabled());
    EXPECT_EQ(sheet->pageNumberField()->text(), QStringLiteral("5"));
    sheet->radio(1)->click();
    ASSERT_TRUE(sheet->pageNumberField()->isEnabled());

    QLineEdit* field = sheet->pageNumberField();
    for (const char* bad : {"0", "1000", "1a"}) {
        // The counter runs on through the sheet's life, so each text is measured from its own
        // start. More than one beep is allowed, as both the edit and the commit may refuse it.
        const int beeps = sheet->beeps();
        // As one edit (a paste): the text is refused whole.
        field->setText(QString::fromLatin1(bad));
        sheet->changePageNum();
        EXPECT_EQ(field->text(), QStringLiteral("5")) << bad;
        EXPECT_GT(sheet->beeps(), beeps) << bad;
    }
    // The old 5 is selected so that typing replaces it. The digits arrive one at a time, and 9, 99
    // and 999 are each valid on the way.
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("999"));
    EXPECT_EQ(field->text(), QStringLiteral("999"));
    EXPECT_EQ(sheet->stepper()->value(), 999);
    SaveWindowShot(sheet->window(), QStringLiteral("settings-file-format-sheet"));

    // Escape drops it; OK (Return) takes it.
    QTest::keyClick(sheet->window(), Qt::Key_Escape);
    EXPECT_FALSE(sheet->isWindowOpenning());
    // The choice made in the sheet lives in the sheet until OK: after Escape the view still has no
    // split, and Apply stays off.
    EXPECT_EQ(o.m_nPageCntSplit, 0);
    EXPECT_FALSE(w.isApplyEnabled());
    // The same sheet and field are used again, so closing the sheet must not destroy them. The
    // split is chosen afresh because Escape dropped the first choice.
    o.optionButton()->click();
    sheet->radio(1)->click();
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("12"));
    QTest::keyClick(sheet->window(), Qt::Key_Return);
    EXPECT_FALSE(sheet->isWindowOpenning());
    // Return brings both values over together, the split from 0 to 1 and the count from 5 to 12.
    EXPECT_EQ(o.m_nPageCntSplit, 1);
    EXPECT_EQ(o.m_nSplitPageCnt, 12);
    EXPECT_TRUE(w.isApplyEnabled());
}

// ---- keyboard, names, pictures

TEST_F(FileOptionTab, EveryControlHasANameAndTabReachesIt)
{
    QVMainWndController& w = OpenOn(32, {{18, 1}, {8, 2}, {23, 1}, {21, 1}, {25, 10}});
    EXPECT_TRUE(w.tabStrip()->tabItemEnabled(ui::kTabFileOption));
    QWidget* tab = w.fileOptionView()->contentView();
    // The controls are found by type and not from a list, so a button or pop-up added to the tab
    // later is checked too. The object name in the message tells which one failed.
    for (QWidget* c : tab->findChildren<QWidget*>()) {
        if (qobject_cast<QAbstractButton*>(c) || qobject_cast<QComboBox*>(c)) {
            EXPECT_FALSE(c->accessibleName().isEmpty()) << c->objectName().toStdString();
            EXPECT_NE(c->focusPolicy() & Qt::TabFocus, 0) << c->objectName().toStdString();
        }
    }
    const QImage pdf = SaveWindowShot(w.mainWindow(), QStringLiteral("settings-file-option-pdf"));
    EXPECT_TRUE(ImageHasContent(pdf));
    Choose(w.fileOptionView()->fileFormatButton(), 1);
    SaveWindowShot(w.mainWindow(), QStringLiteral("settings-file-option-jpeg"));

    ui::FileOptionView& o = *w.fileOptionView();
    // Back to PDF first, so that what disappears next is due to the device and not to JPEG.
    Choose(o.fileFormatButton(), 0);
    w.setSelectDeviceType(20);
    w.updateForDeviceChange();
    // On type 20 the marker box is taken off the tab and not merely disabled. isVisibleTo() asks
    // whether it would show within the tab's content, whatever the state of the window around it.
    EXPECT_FALSE(o.markerOCRBox()->isVisibleTo(o.contentView()));
    EXPECT_TRUE(o.searchablePDFBox()->isVisibleTo(o.contentView()));
    SaveWindowShot(w.mainWindow(), QStringLiteral("settings-file-option-j620"));
}

} // namespace
} // namespace qv::test
