// The custom-size lists and add/edit windows of the sheet-fed and overhead families, opened
// from the paper-size tab: a new size's defaults by language, the unit switch (cut to
// inches, the typed value back exactly, the snap-back of an invalid switch), names, sizes
// written at once, Add off at ten, deleting the tab's choice (key 26 or 27 = 1 at once,
// Apply on) or a size above it, the overhead's swapped fields and cut-sheet position, an
// unwritable Preferences folder, the first generation's note on custom sizes, keyboard,
// names and pictures.
#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/folders/Folders.h"
#include "settings/lists/CustomPages.h"
#include "support/FolderAsFile.h"
#include "support/WindowShot.h"
#include "ui/settings/CustomSizeAddWindow.h"
#include "ui/settings/MainWndTabTitleView.h"
#include "ui/settings/PaperSizeSettingView.h"
#include "ui/settings/QVCustomSizeOptionWndController.h"
#include "ui/settings/QVCustomSizeOptionWndControllerW730.h"
#include "ui/settings/SettingsWindowFixture.h"

namespace qv::test {
namespace {

using settings::NConfigMethods;
using ui::CustomSizeAddWindow;
using ui::CustomSizeListWindow;
using ui::PaperSizeSettingView;
using ui::QVMainWndController;

// Every control of a window has a name and is reached with Tab.
void ExpectNamedControls(QWidget* window)
{
    // findChildren searches the whole tree below the window, so controls nested inside group boxes
    // or containers are checked too, not just direct children.
    for (QWidget* c : window->findChildren<QWidget*>()) {
        // The table's own parts (its corner button) are the table's.
        if (qobject_cast<QTableWidget*>(c->parentWidget()))
            continue;
        // Labels, frames and other plain widgets are passed over, since they need neither a name
        // nor a place in the Tab order.
        if (qobject_cast<QAbstractButton*>(c) || qobject_cast<QComboBox*>(c) || qobject_cast<QLineEdit*>(c) ||
            qobject_cast<QTableWidget*>(c)) {
            EXPECT_FALSE(c->accessibleName().isEmpty()) << c->metaObject()->className() << " " << c->objectName().toStdString();
            // TabFocus is one bit of the policy. StrongFocus and WheelFocus contain it and pass,
            // while ClickFocus and NoFocus give 0 here and fail.
            EXPECT_NE(c->focusPolicy() & Qt::TabFocus, 0) << c->objectName().toStdString();
        }
    }
}

// Returns the file's whole text. A file that cannot be opened gives an empty string, so a search
// for a tag in it fails the test instead of passing unnoticed.
std::string FileText(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Fixture for both families; the overhead flag picks the W730 functions and windows. StoreSizes
// and IdOf open and close the configuration themselves, so tests call them before OpenOn builds
// the window. OpenList then goes through the tab's own button, as a user would. ExpectMessage has
// to be armed before the click that raises the box.
class CustomSizeWindows : public SettingsWindowTest {
protected:
    // n sizes "Size 1".. of the family, in millimetres, saved before the window opens.
    void StoreSizes(int type, bool overhead, int n)
    {
        // A failed ASSERT leaves this helper only, not the calling test, which then runs on
        // without the stored sizes.
        ASSERT_EQ(NConfigMethods::OpenConfig(uint8_t(type), false), 0u);
        // Positions count from 1, and the numbers differ per size so that rows can be told apart:
        // size 1 is 101 by 151 mm, size 3 is 103 by 153 mm. Writing to an existing position
        // replaces that size.
        for (int i = 1; i <= n; ++i) {
            const std::string name = "Size " + std::to_string(i);
            if (overhead)
                settings::SetCustomPageConfigW730(i, &name, 100 + i, 150 + i, 1);
            else
                settings::SetCustomPageConfig(i, &name, 100 + i, 150 + i, 1);
        }
        ASSERT_EQ(NConfigMethods::SaveConfig(), 0u);
        NConfigMethods::CloseConfig();
    }
    int IdOf(int type, bool overhead, int n)
    {
        // EXPECT is used because ASSERT returns void and does not compile in a function that
        // returns a value.
        EXPECT_EQ(NConfigMethods::OpenConfig(uint8_t(type), false), 0u);
        // The tab stores its choice as this id, not as the position. A position shifts when a size
        // above it is deleted; the id does not.
        const int id = overhead ? settings::GetCustomPageSizeIDByIndexW730(n) : settings::GetCustomPageSizeIDByIndex(n);
        NConfigMethods::CloseConfig();
        return id;
    }
    QVMainWndController& OpenOn(int type, const std::map<uint32_t, long>& stored = {})
    {
        return OpenOnPaperSizeTab(type, stored);
    }
    CustomSizeListWindow& OpenList(QVMainWndController& w, bool overhead)
    {
        PaperSizeSettingView& p = *w.paperSizeView();
        (overhead ? p.customizeButtonW730() : p.customizeButton())->click();
        // The two getters return different window classes, and the conditional operator needs one
        // common type, hence the casts to the shared base.
        CustomSizeListWindow* list = overhead ? static_cast<CustomSizeListWindow*>(p.customSizeListW730())
                                              : static_cast<CustomSizeListWindow*>(p.customSizeList());
        EXPECT_TRUE(list->isWindowOpenning());
        // The main window has to know that a child window is open; the tests check that the flag
        // falls again when the list closes.
        EXPECT_TRUE(w.isChildWindowOpenning());
        return *list;
    }
    // Types text into field as the user does.
    static void Type(QLineEdit* field, const QString& text)
    {
        // Selecting first makes the typed text replace the old one; otherwise it would be inserted
        // into it. Key events pass through the field's validator and raise textEdited, which
        // setText does not do.
        field->selectAll();
        QTest::keyClicks(field, text);
    }
    // Answers the next message box with its default button and keeps its text.
    void ExpectMessage(QString* text)
    {
        // Text is captured as a pointer and filled in when the box appears, so the caller's string
        // must outlive the action that raises it. The informative text is preferred, with the main
        // text as fallback when it is empty.
        AnswerNextBox([text](QMessageBox* box) {
            *text = box->informativeText().isEmpty() ? box->text() : box->informativeText();
            // A box without a default button is answered with its first button, so that the test
            // cannot hang on a modal box.
            box->defaultButton() ? box->defaultButton()->click() : box->buttons().first()->click();
        });
    }
};

TEST_F(CustomSizeWindows, ANewSizeStartsInTheLanguagesUnit)
{
    struct Case {
        int lang;
        int tag;
        const char *width, *length;
    };
    // Tag 0 is the inch button and tag 1 the millimetre button. Language 0 therefore starts with
    // 8.5 by 11 inches, and language 11 with 210.0 by 297.0 mm.
    for (const Case& c : {Case{0, 0, "8.5", "11"}, Case{11, 1, "210.0", "297.0"}}) {
        // The language belongs to the fixture and must be set before OpenOn, because the window is
        // built with it.
        lang = c.lang;
        QVMainWndController& w = OpenOn(14);
        CustomSizeListWindow& list = OpenList(w, false);
        list.addButton()->click();
        CustomSizeAddWindow& add = *list.addWindow();
        ASSERT_TRUE(add.isWindowOpenning());
        EXPECT_TRUE(add.unitRadio(c.tag)->isChecked()) << c.lang;
        EXPECT_EQ(add.nameField()->text(), QStringLiteral("New paper size"));
        EXPECT_EQ(add.widthField()->text(), QString::fromLatin1(c.width)) << c.lang;
        EXPECT_EQ(add.lengthField()->text(), QString::fromLatin1(c.length)) << c.lang;
        // The windows are closed from the inside out: add window, list, main window. The main
        // window is then destroyed so that the next language starts with a new one.
        add.cancelButton()->click();
        EXPECT_FALSE(add.isWindowOpenning());
        list.closeButton()->click();
        EXPECT_FALSE(w.isChildWindowOpenning());
        w.closeWindow();
        window.reset();
        TurnLoop();
    }
}

TEST_F(CustomSizeWindows, UnitSwitchCutsToInchesAndGivesTheTypedValueBack)
{
    lang = 11;
    QVMainWndController& w = OpenOn(14);
    CustomSizeListWindow& list = OpenList(w, false);
    list.addButton()->click();
    CustomSizeAddWindow& add = *list.addWindow();
    // 210 / 25.4 is 8.2677 and 297 / 25.4 is 11.6929, so only the width shows the difference
    // between cutting and rounding.
    add.unitRadio(0)->click();
    EXPECT_EQ(add.widthField()->text(), QStringLiteral("8.26")); // cut, not 8.27
    EXPECT_EQ(add.lengthField()->text(), QStringLiteral("11.69"));
    // Converting the shown 8.26 back would give 209.804, that is 209.8. The expected 210.0 proves
    // that the original value is kept beside the shown text and is not worked out again from it.
    add.unitRadio(1)->click();
    EXPECT_EQ(add.widthField()->text(), QStringLiteral("210.0")); // not 209.8
    EXPECT_EQ(add.lengthField()->text(), QStringLiteral("297.0"));

    // Typed in inches, the inches come back after a trip through millimetres.
    add.unitRadio(0)->click();
    Type(add.widthField(), QStringLiteral("7.77"));
    add.unitRadio(1)->click();
    // 7.77 × 25.4 is 197.358. Millimetres are rounded to one decimal, unlike inches, which are
    // cut; a cut would show 197.3.
    EXPECT_EQ(add.widthField()->text(), QStringLiteral("197.4"));
    add.unitRadio(0)->click();
    EXPECT_EQ(add.widthField()->text(), QStringLiteral("7.77"));
    // The length was not typed in inches, yet it must not drift either. Read again from a rounded
    // 296.9 mm it would be cut to 11.68.
    EXPECT_EQ(add.lengthField()->text(), QStringLiteral("11.69"));

    // Out of range in the unit in force: the message, and the unit snaps back.
    Type(add.widthField(), QStringLiteral("1.5")); // under 2 inches for this scanner
    QString message;
    // Armed before the click, since the box comes up while the click is still being handled.
    ExpectMessage(&message);
    add.unitRadio(1)->click();
    EXPECT_TRUE(message.contains(QStringLiteral("2 to 8.5 inches"))) << message.toStdString();
    // The click has already moved the radio button, but the unit in force stays at inches. Between
    // the refusal and the snap-back the two differ, so code that needs the unit has to read the
    // one in force, not the button.
    EXPECT_EQ(add.unitInForce(), 0);
    EXPECT_TRUE(add.recoveryPending());
    // The button is put back a moment later from the event loop, so the test lets the loop run
    // before it looks.
    QTest::qWait(120);
    EXPECT_TRUE(add.unitRadio(0)->isChecked());
    // The refused text stays in the field for the user to correct; only the unit is restored.
    EXPECT_EQ(add.widthField()->text(), QStringLiteral("1.5"));
}

TEST_F(CustomSizeWindows, NamesAndSizesAreCheckedAndWrittenAtOnce)
{
    lang = 11;
    QVMainWndController& w = OpenOn(14);
    CustomSizeListWindow& list = OpenList(w, false);
    list.addButton()->click();
    CustomSizeAddWindow& add = *list.addWindow();
    QString message;

    // A name of blanks counts as empty, because the name is trimmed before it is checked.
    add.nameField()->setText(QStringLiteral("   "));
    ExpectMessage(&message);
    add.okButton()->click();
    EXPECT_EQ(message.toStdString(), "Enter a name for the paper size.");
    EXPECT_TRUE(add.isWindowOpenning());

    add.nameField()->setText(QStringLiteral("  Receipt  "));
    Type(add.widthField(), QStringLiteral("50.7")); // 2 inches is the least here
    ExpectMessage(&message);
    add.okButton()->click();
    EXPECT_TRUE(message.contains(QStringLiteral("50.8"))) << message.toStdString();
    EXPECT_TRUE(add.isWindowOpenning());
    // A refused size leaves no trace: the window stays open and the stored count is still 0.
    EXPECT_EQ(settings::GetCustomPagesCount(), 0);

    // 50.8 mm is exactly 2 inches. The lower limit itself is accepted, one tenth less was refused
    // above.
    Type(add.widthField(), QStringLiteral("50.8"));
    add.okButton()->click();
    ASSERT_FALSE(add.isWindowOpenning());
    ASSERT_EQ(list.rows().size(), 1u);
    EXPECT_EQ(list.rows()[0].name, QStringLiteral("Receipt"));
    EXPECT_EQ(list.rows()[0].width, QStringLiteral("50.8"));
    EXPECT_EQ(list.unitText()->text(), QStringLiteral("mm")); // the new row is selected
    EXPECT_TRUE(list.editButton()->isEnabled());
    // On disk without Apply, trimmed.
    EXPECT_NE(FileText(DomainFile()).find("<string>Receipt</string>"), std::string::npos);
    // Sizes are saved by the list itself, not by the tab, so adding one gives the main window
    // nothing to apply.
    EXPECT_FALSE(w.isApplyEnabled());

    // Edit keeps the unit of the row.
    list.editButton()->click();
    // Editing reuses the add window from before, so the reference taken earlier is still good; its
    // fields are now filled from the selected row.
    EXPECT_TRUE(add.unitRadio(1)->isChecked());
    EXPECT_EQ(add.nameField()->text(), QStringLiteral("Receipt"));
    add.nameField()->setText(QStringLiteral("Ticket"));
    add.okButton()->click();
    EXPECT_EQ(list.rows()[0].name, QStringLiteral("Ticket"));
    // An edit replaces the row in place. A count of 2 would mean that it had been stored as a new
    // size.
    EXPECT_EQ(settings::GetCustomPagesCount(), 1);

    // Closing the list offers the size in the tab's popup.
    list.closeButton()->click();
    // Popup entries count from 0 and the standard entries take 0 to 10, so the first custom size
    // is entry 11. Its title continues with the measurements, hence the check of the beginning
    // only.
    EXPECT_TRUE(w.paperSizeView()->pageSizeButton()->itemText(11).startsWith(QStringLiteral("Ticket")));
}

TEST_F(CustomSizeWindows, TheJ2180FamilyTakesOneInch)
{
    lang = 11;
    QVMainWndController& w = OpenOn(32);
    CustomSizeListWindow& list = OpenList(w, false);
    list.addButton()->click();
    CustomSizeAddWindow& add = *list.addWindow();
    EXPECT_TRUE(add.validWidthText()->text().startsWith(QStringLiteral("(1 to 8.5 in")));
    // Language 11 starts in millimetres, so 25.4 means exactly 1 inch. Type 14 would refuse it, as
    // its least is 50.8 mm.
    Type(add.widthField(), QStringLiteral("25.4"));
    Type(add.lengthField(), QStringLiteral("25.4"));
    add.okButton()->click();
    EXPECT_FALSE(add.isWindowOpenning());
    EXPECT_EQ(settings::GetCustomPagesCount(), 1);
}

TEST_F(CustomSizeWindows, AddIsOffAtTen)
{
    // One below the limit and the limit itself. The second pass writes over the nine sizes of the
    // first and adds the tenth.
    for (int n : {9, 10}) {
        StoreSizes(14, false, n);
        QVMainWndController& w = OpenOn(14);
        CustomSizeListWindow& list = OpenList(w, false);
        EXPECT_EQ(list.addButton()->isEnabled(), n < 10) << n;
        // Called directly because a disabled button ignores clicks. The action has to refuse by
        // itself as well, so that no other path to it gets past ten.
        list.addAction();
        EXPECT_EQ(list.addWindow()->isWindowOpenning(), n < 10) << n;
        // With ten sizes the add window was not opened, so this also covers a cancel on a closed
        // window.
        list.addWindow()->cancelAction();
        EXPECT_FALSE(list.editButton()->isEnabled()); // nothing selected
        list.closeAction();
        w.closeWindow();
        window.reset();
        TurnLoop();
    }
}

TEST_F(CustomSizeWindows, DeletingTheChosenSizeStoresAutomaticAtOnce)
{
    struct Case {
        int chosen; // the tab's custom size (1-based)
        int deleted;
        int indexAfter;
        bool automatic;
    };
    // Deleting the chosen size 2 falls back to automatic, index 1. Deleting size 1 moves the
    // chosen size 3 up from 14 to 13. Deleting size 3 below the chosen size 1 leaves it at 12.
    for (const Case& c : {Case{2, 2, 1, true}, Case{3, 1, 13, false}, Case{1, 3, 12, false}}) {
        StoreSizes(14, false, 3);
        const int chosenId = IdOf(14, false, c.chosen);
        // Key 26 with value 11 says that a custom size is chosen, and key 28 says which one by its
        // id.
        QVMainWndController& w = OpenOn(14, {{26, 11}, {28, chosenId}});
        PaperSizeSettingView& p = *w.paperSizeView();
        ASSERT_EQ(p.pageSizeButton()->currentIndex(), 10 + c.chosen);
        auto& list = static_cast<ui::QVCustomSizeOptionWndController&>(OpenList(w, false));
        // The list's index counts from 1 and the popup's from 0, so chosen size 2 is 13 here and
        // 12 in the popup.
        EXPECT_EQ(list.index(), 11 + c.chosen);
        list.selectRow(c.deleted - 1);
        list.removeButton()->click();
        ASSERT_TRUE(list.sheet()->isWindowOpenning());
        EXPECT_TRUE(list.sheet()->button(1)->isDefault()); // No
        list.sheet()->button(0)->click();                  // Yes
        EXPECT_FALSE(list.sheet()->isWindowOpenning());
        EXPECT_EQ(list.rows().size(), 2u);
        EXPECT_EQ(list.index(), c.indexAfter);
        // A choice that only moved up or stayed is still the same size, so there is nothing to
        // apply.
        EXPECT_EQ(w.isApplyEnabled(), c.automatic);
        if (c.automatic) { // stored at once, before any Apply
            EXPECT_EQ(StoredInt("Page Size Code"), 1);
        }
        list.closeButton()->click();
        EXPECT_EQ(p.m_PageSizeCode, c.automatic ? 1 : 11);
        if (!c.automatic) {
            // The id is unchanged even where the position moved, which is why the stored choice
            // needs no rewriting.
            EXPECT_EQ(p.m_CustomSizeCode, chosenId);
        }
        EXPECT_EQ(p.pageSizeButton()->currentIndex(), c.indexAfter - 1);
        // Eleven standard entries and the two sizes left; 14 would mean that the popup was not
        // refilled after the deletion.
        EXPECT_EQ(p.pageSizeButton()->count(), 13);
        EXPECT_FALSE(p.sheet()); // no notice for the hand-back
        w.closeWindow();
        window.reset();
        TurnLoop();
        // Sizes stay on disk after the window is gone, so they are removed before the next case.
        // Deleting position 1 repeatedly works because the rest move up.
        ASSERT_EQ(NConfigMethods::OpenConfig(14, false), 0u);
        for (int i = 1; i <= 3; ++i)
            settings::DeleteCustomPage(1);
        ASSERT_EQ(NConfigMethods::SaveConfig(), 0u);
        NConfigMethods::CloseConfig();
    }
}

// The first-generation models (types 0 to 2) scan a custom size only within the sheet-fed
// range: the paper-size tab and the custom-size list say so in one text, with the range
// the add window offers; other scanners and the overhead list show no such note.
TEST_F(CustomSizeWindows, TheFirstGenerationsCustomSizeRuleIsOneTextInTheTabAndTheList)
{
    struct Case {
        int type;
        bool overhead;
        bool noted;
    };
    for (const Case c : {Case{0, false, true}, Case{2, false, true}, Case{14, false, false}, Case{40, true, false}}) {
        SCOPED_TRACE(c.type);
        QVMainWndController& w = OpenOn(c.type, {{30, 1}});
        PaperSizeSettingView& p = *w.paperSizeView();
        const QLabel* note = p.contentView()->findChild<QLabel*>(QStringLiteral("m_txtCustSupport"));
        ASSERT_TRUE(note);
        // isVisibleTo asks whether the note would show if its parent did, so the answer does not
        // depend on the window being on screen.
        EXPECT_EQ(note->isVisibleTo(p.contentView()), c.noted);
        CustomSizeListWindow& list = OpenList(w, c.overhead);
        EXPECT_EQ(list.invalidNotice()->isVisibleTo(list.window()), c.noted);
        if (c.noted) {
            // Comparing the two texts with each other keeps them from drifting apart when one is
            // reworded.
            EXPECT_EQ(list.invalidNotice()->text(), note->text());
            for (const char* limit : {"216 mm", "360 mm", "8.5 in", "14.17 in"})
                EXPECT_TRUE(list.invalidNotice()->text().contains(QLatin1String(limit))) << limit;
            list.window()->adjustSize();
            SaveWindowShot(list.window(), QStringLiteral("settings-custom-size-list-first-generation"));
            SaveWindowShot(w.mainWindow(), QStringLiteral("settings-paper-size-first-generation"));
        }
        list.closeAction();
        w.closeWindow();
        window.reset();
        TurnLoop();
    }
}

TEST_F(CustomSizeWindows, OverheadListSwapsTheFieldsAndFollowsTheCutSheetPosition)
{
    StoreSizes(40, true, 2);
    const int first = IdOf(40, true, 1);
    QVMainWndController& w = OpenOn(40, {{30, 1}, {27, 15}, {29, first}});
    PaperSizeSettingView& p = *w.paperSizeView();
    // The cut-sheet position is held apart from the popup's own choice and starts on the stored
    // size. The deletion below has to reset both.
    ASSERT_EQ(p.m_iPaperSizeForCutSheet, 16);
    CustomSizeListWindow& list = OpenList(w, true);
    list.selectRow(0);
    list.window()->adjustSize();
    TurnLoop();
    // Positions are mapped to the window because the two labels may have different parents, whose
    // own coordinates cannot be compared. The loop has to turn first so that the layout has placed
    // them.
    EXPECT_LT(list.lengthText()->mapTo(list.window(), QPoint()).x(), list.widthText()->mapTo(list.window(), QPoint()).x());
    SaveWindowShot(list.window(), QStringLiteral("settings-custom-size-list-overhead"));
    list.editButton()->click();
    CustomSizeAddWindow& add = *list.addWindow();
    TurnLoop();
    // The add window stacks its fields, so the order shows in y here, while the list sets them
    // side by side and shows it in x.
    EXPECT_LT(add.lengthField()->mapTo(add.window(), QPoint()).y(), add.widthField()->mapTo(add.window(), QPoint()).y());
    EXPECT_TRUE(add.validWidthText()->text().contains(QStringLiteral("300 mm")));
    // 300 × 432 mm is the largest.
    Type(add.widthField(), QStringLiteral("300.0"));
    Type(add.lengthField(), QStringLiteral("432.0"));
    SaveWindowShot(add.window(), QStringLiteral("settings-custom-size-add-overhead"));
    add.okButton()->click();
    EXPECT_FALSE(add.isWindowOpenning());
    EXPECT_EQ(list.rows()[0].length, QStringLiteral("432.0"));

    // The row is the tab's chosen size, so its deletion has to fall back to automatic as in the
    // sheet-fed family.
    list.selectRow(0);
    list.removeButton()->click();
    list.sheet()->button(0)->click();
    EXPECT_EQ(list.index(), 1);
    EXPECT_EQ(p.m_iPaperSizeForCutSheet, 1);
    EXPECT_TRUE(w.isApplyEnabled());
    list.closeButton()->click();
    EXPECT_EQ(p.m_PageSizeCodeW730, 1);
    // Key 27 is automatic on disk already.
    w.closeWindow();
    window.reset();
    TurnLoop();
    ASSERT_EQ(NConfigMethods::OpenConfig(40, false), 0u);
    // Starts at 0 so that a failed read cannot pass for the expected 1. Apply was not clicked, so
    // the value can only come from the deletion.
    long code = 0;
    NConfigMethods::GetConfig(27, &code);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(settings::GetCustomPagesCountW730(), 1);
}

TEST_F(CustomSizeWindows, UnwritablePreferencesEndTheApplication)
{
    StoreSizes(14, false, 1);
    QVMainWndController& w = OpenOn(14);
    CustomSizeListWindow& list = OpenList(w, false);
    list.selectRow(0);
    list.removeButton()->click();
    {
        // The guard covers the confirming click alone. Storing the size and opening the window
        // above need a folder that can be written.
        const FolderAsFile unwritable(platform::PreferencesFolder());
        list.sheet()->button(0)->click();
    }
    // The fake host records the termination instead of ending the process, so the test can check
    // that it was asked for exactly once and with the error flag set.
    EXPECT_TRUE(host->appExitError);
    EXPECT_EQ(host->terminations, 1);
    EXPECT_FALSE(list.sheet()->isWindowOpenning());
}

TEST_F(CustomSizeWindows, KeyboardNamesAndPictures)
{
    StoreSizes(14, false, 2);
    QVMainWndController& w = OpenOn(14);
    CustomSizeListWindow& list = OpenList(w, false);
    list.selectRow(1);
    ExpectNamedControls(list.window());
    EXPECT_TRUE(ImageHasContent(SaveWindowShot(list.window(), QStringLiteral("settings-custom-size-list"))));

    list.addButton()->click();
    CustomSizeAddWindow& add = *list.addWindow();
    ExpectNamedControls(add.window());
    EXPECT_TRUE(add.okButton()->isDefault());
    SaveWindowShot(add.window(), QStringLiteral("settings-custom-size-add"));
    // The list cannot close under its add window.
    list.closeAction();
    EXPECT_TRUE(list.isWindowOpenning());
    // Escape cancels: the window closes and the list keeps its two rows.
    QTest::keyClick(add.window(), Qt::Key_Escape);
    EXPECT_FALSE(add.isWindowOpenning());
    EXPECT_EQ(list.rows().size(), 2u);
    // Return takes the new size.
    list.addButton()->click();
    add.nameField()->setText(QStringLiteral("Card"));
    // The size fields keep their defaults, which are valid, so a name is enough for Return to
    // store the third row.
    QTest::keyClick(add.window(), Qt::Key_Return);
    EXPECT_FALSE(add.isWindowOpenning());
    EXPECT_EQ(list.rows().size(), 3u);
    QTest::keyClick(list.window(), Qt::Key_Escape);
    EXPECT_FALSE(list.isWindowOpenning());
    EXPECT_FALSE(w.isChildWindowOpenning());
}

} // namespace
} // namespace qv::test
