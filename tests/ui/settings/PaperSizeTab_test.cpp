// The paper-size tab on an open window: popup positions against page-size codes in the
// English and the other order for both families, the separator, custom entries and a
// vanished custom size, the overhead popup per paper type with pre-correction and
// multi-crop, mixed sizes per device class, business-card mode, the J2180 notice, the
// groups' layout by device, keyboard and names, and pictures.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QPushButton>

#include <gtest/gtest.h>

#include "settings/lists/CustomPages.h"
#include "support/WindowShot.h"
#include "ui/settings/MainWndTabTitleView.h"
#include "ui/settings/PaperSizeSettingView.h"
#include "ui/settings/SettingsWindowFixture.h"

namespace qv::test {
namespace {

using settings::NConfigMethods;
using ui::PaperSizeSettingView;
using ui::QVMainWndController;

class PaperSizeTab : public SettingsWindowTest {
protected:
    QVMainWndController& OpenOn(int type, const std::map<uint32_t, long>& stored = {})
    {
        return OpenOnPaperSizeTab(type, stored);
    }
};

// Positions (1-based) and codes of the fixed sizes in both orders.
struct SizeCase {
    int lang;
    bool overhead;
    int position;
    int code;
};

const SizeCase kSizes[] = {
    {0, false, 1, 1}, {0, false, 2, 9}, {0, false, 3, 10}, {0, false, 4, 2}, {0, false, 5, 3}, {0, false, 10, 8},
    {11, false, 1, 1}, {11, false, 2, 2}, {11, false, 3, 3}, {11, false, 9, 9}, {11, false, 10, 10},
    {0, true, 1, 1}, {0, true, 2, 2}, {0, true, 3, 12}, {0, true, 4, 13}, {0, true, 5, 14}, {0, true, 6, 3},
    {0, true, 7, 4}, {0, true, 14, 11}, {11, true, 3, 3}, {11, true, 12, 12}, {11, true, 14, 14},
};

TEST_F(PaperSizeTab, PopupPositionsAndCodesInBothOrders)
{
    for (const SizeCase& c : kSizes) {
        lang = c.lang;
        const int type = c.overhead ? 40 : 32;
        QVMainWndController& w = OpenOn(type, {{30, 1}}); // cut sheet: every overhead size offered
        PaperSizeSettingView& p = *w.paperSizeView();
        QComboBox* pop = c.overhead ? p.pageSizeButtonW730() : p.pageSizeButton();
        ASSERT_EQ(pop->count(), c.overhead ? 14 : 10) << c.lang;
        Choose(pop, c.position - 1);
        EXPECT_EQ(c.overhead ? p.m_PageSizeCodeW730 : p.m_PageSizeCode, c.code)
            << "lang " << c.lang << " position " << c.position;
        EXPECT_EQ(pop->currentIndex(), c.position - 1);
        w.applyAction();
        w.closeWindow();
        if (!c.overhead) { // the sheet-fed code is kept at the domain's top level
            EXPECT_EQ(StoredInt("Page Size Code"), c.code) << "lang " << c.lang << " position " << c.position;
        }
        window.reset();
        TurnLoop();
        // Opened again, the same position shows.
        QVMainWndController& again = OpenOn(type);
        PaperSizeSettingView& q = *again.paperSizeView();
        EXPECT_EQ(c.overhead ? q.m_PageSizeCodeW730 : q.m_PageSizeCode, c.code);
        EXPECT_EQ((c.overhead ? q.pageSizeButtonW730() : q.pageSizeButton())->currentIndex(), c.position - 1);
        again.closeWindow();
        window.reset();
        TurnLoop();
    }
}

TEST_F(PaperSizeTab, CustomSizesFollowTheSeparatorAndAVanishedOneIsAutomatic)
{
    ASSERT_EQ(NConfigMethods::OpenConfig(32, false), 0u);
    const std::string a = "Receipt", b = "Ticket";
    settings::SetCustomPageConfig(1, &a, 3.0, 8.0, 0);
    settings::SetCustomPageConfig(2, &b, 100.0, 60.0, 1);
    ASSERT_EQ(NConfigMethods::SaveConfig(), 0u);
    NConfigMethods::CloseConfig();
    QVMainWndController& w = OpenOn(32);
    PaperSizeSettingView& p = *w.paperSizeView();
    QComboBox* pop = p.pageSizeButton();
    ASSERT_EQ(pop->count(), 13); // ten fixed, the separator, two custom
    EXPECT_TRUE(pop->itemText(11).startsWith(QStringLiteral("Receipt")));
    EXPECT_TRUE(pop->itemText(12).startsWith(QStringLiteral("Ticket")));
    Choose(pop, 12);
    EXPECT_EQ(p.m_PageSizeCode, 11);
    EXPECT_EQ(p.m_CustomSizeCode, settings::GetCustomPageSizeIDByIndex(2));
    EXPECT_TRUE(w.isApplyEnabled());
    Choose(pop, 10); // the separator
    EXPECT_EQ(p.m_PageSizeCode, 1);
    EXPECT_EQ(pop->currentIndex(), 0);

    // A stored custom id the list no longer holds opens as automatic.
    w.closeWindow();
    window.reset();
    TurnLoop();
    QVMainWndController& again = OpenOn(32, {{26, 11}, {28, 4242}});
    EXPECT_EQ(again.paperSizeView()->m_PageSizeCode, 1);
    EXPECT_EQ(again.paperSizeView()->pageSizeButton()->currentIndex(), 0);
}

TEST_F(PaperSizeTab, OverheadPopupFollowsThePaperType)
{
    QVMainWndController& w = OpenOn(40, {{30, 1}, {27, 6}, {32, 1}, {33, 1}}); // cut sheet, A3 (English order)
    PaperSizeSettingView& p = *w.paperSizeView();
    ASSERT_EQ(p.pageSizeButtonW730()->count(), 14);
    EXPECT_EQ(p.m_PageSizeCodeW730, 3);
    // A fixed size under cut sheet: neither check box applies.
    EXPECT_FALSE(p.preCorrectionBox()->isEnabled());
    EXPECT_FALSE(p.preCorrectionBox()->isChecked());
    EXPECT_FALSE(p.multiCropBox()->isChecked());
    SaveWindowShot(w.mainWindow(), QStringLiteral("settings-paper-size-overhead-cut-sheet"));

    // Specified later: only automatic and maximum area; the stored A3 shows as automatic.
    Choose(p.paperTypeButton(), 0);
    EXPECT_EQ(p.pageSizeButtonW730()->count(), 2);
    EXPECT_EQ(p.pageSizeButtonW730()->currentIndex(), 0);
    EXPECT_TRUE(p.multiCropBox()->isEnabled());
    EXPECT_TRUE(p.multiCropBox()->isChecked());
    EXPECT_FALSE(p.preCorrectionBox()->isEnabled());
    SaveWindowShot(w.mainWindow(), QStringLiteral("settings-paper-size-overhead-specified-later"));
    // Book: pre-correction only.
    Choose(p.paperTypeButton(), 2);
    EXPECT_EQ(p.pageSizeButtonW730()->count(), 2);
    EXPECT_TRUE(p.preCorrectionBox()->isEnabled());
    EXPECT_TRUE(p.preCorrectionBox()->isChecked());
    EXPECT_FALSE(p.multiCropBox()->isEnabled());
    SaveWindowShot(w.mainWindow(), QStringLiteral("settings-paper-size-overhead-book"));
    // Back to cut sheet: the last cut-sheet choice (A3) comes back.
    Choose(p.paperTypeButton(), 1);
    EXPECT_EQ(p.pageSizeButtonW730()->count(), 14);
    EXPECT_EQ(p.pageSizeButtonW730()->currentIndex(), 5);
    // Automatic: the stored values show again.
    Choose(p.pageSizeButtonW730(), 0);
    EXPECT_TRUE(p.preCorrectionBox()->isEnabled());
    EXPECT_TRUE(p.preCorrectionBox()->isChecked());
    EXPECT_TRUE(p.multiCropBox()->isChecked());
    EXPECT_EQ(p.m_iPreCorrection, 1);
    EXPECT_EQ(p.m_iMulticrop, 1);
}

// Without the image-confirmation program a pre-corrected book can only end in an error:
// choosing Book leaves the box clear and disabled, saying why, and Apply stores it off.
TEST_F(PaperSizeTab, WithoutTheImageConfirmationProgramBookLeavesPreCorrectionOff)
{
    QVMainWndController& w = OpenOn(40, {{30, 0}, {32, 1}});
    host->imageConfirm = false;
    PaperSizeSettingView& p = *w.paperSizeView();
    Choose(p.paperTypeButton(), 2);
    EXPECT_FALSE(p.preCorrectionBox()->isEnabled());
    EXPECT_FALSE(p.preCorrectionBox()->isChecked());
    EXPECT_EQ(p.preCorrectionBox()->text().toStdString(), LocalizedString("PreCorrectionCheckNoProgram"));
    SaveWindowShot(w.mainWindow(), QStringLiteral("settings-paper-size-overhead-book-without-image-confirmation"));
    w.applyAction();
    w.closeWindow();
    ASSERT_EQ(settings::NConfigMethods::OpenConfig(40, false), 0u);
    long stored = -1;
    settings::NConfigMethods::GetConfig(32, &stored);
    settings::NConfigMethods::CloseConfig();
    EXPECT_EQ(stored, 0);
}

TEST(MixedPaperSize, ValuesPositionsAndClasses)
{
    for (const auto& [value, position] : std::vector<std::pair<int, int>>{{1, 0}, {0, 1}, {2, 2}, {3, 0}, {-1, 0}})
        EXPECT_EQ(ui::ConvertMixPaperScan2Position(value), position) << value;
    for (const auto& [position, value] : std::vector<std::pair<int, int>>{{0, 1}, {1, 0}, {2, 2}, {3, 0}})
        EXPECT_EQ(ui::ConvertMixPaperScanPosition2Value(position), value) << position;
    // whole 0b1001: bits 0-1 = 1 (other models), bits 2-3 = 2 (J2740 class).
    const int whole = 0b1001;
    const std::pair<int, int> reads[] = {{12, 1}, {16, 2}, {155, 2}, {32, 1}, {35, 1}, {171, 1}, {40, 1}, {0, 1}};
    for (const auto& [t, v] : reads)
        EXPECT_EQ(ui::GetSeparateMixedTypeFromWhole(whole, t), v) << t;
    EXPECT_EQ(ui::GetSeparateMixedTypeFromWhole(0, 32), 1); // the J2180 family always mixes
    EXPECT_EQ(ui::GetSeparateMixedTypeFromWhole(0, 0), 0);
    EXPECT_EQ(ui::GetWholeMixedTypeFromSeparate(whole, 0, 16), 0b0001);
    EXPECT_EQ(ui::GetWholeMixedTypeFromSeparate(whole, 0, 0), 0b1000);
    EXPECT_EQ(ui::GetWholeMixedTypeFromSeparate(whole, 2, 32), 0b1010);
}

TEST_F(PaperSizeTab, MixedListPerDeviceClass)
{
    struct Case {
        int type;
        int entries;
        bool hidden;
    };
    for (const Case c : {Case{16, 3, false}, Case{0, 2, false}, Case{32, 1, true}, Case{40, 1, true}}) {
        // Multi-feed (2) stored for both groups.
        QVMainWndController& w = OpenOn(c.type, {{34, 1}, {35, 2}});
        PaperSizeSettingView& p = *w.paperSizeView();
        EXPECT_EQ(p.mixListButton()->count(), c.entries) << c.type << " whole " << p.m_MixedPaperSizeScan;
        EXPECT_EQ(p.mixListButton()->isVisibleTo(p.contentView()), !c.hidden) << c.type;
        const int before = p.m_MixedPaperSizeScan;
        if (c.type == 16) {
            EXPECT_EQ(p.mixListButton()->currentIndex(), 2) << p.m_MixedPaperSizeScan;
            Choose(p.mixListButton(), 1);
            EXPECT_EQ(p.m_MixedPaperSizeScan, 0b0001);
            EXPECT_TRUE(w.isApplyEnabled());
        } else if (c.type == 0) {
            EXPECT_EQ(p.mixListButton()->currentIndex(), 0); // bits 0-1 hold 1: not checked
            Choose(p.mixListButton(), 1);
            EXPECT_EQ(p.m_MixedPaperSizeScan & 3, 0);
        } else {
            // The J2180 family and the overhead scanner alone never change it.
            Choose(p.mixListButton(), 0);
            EXPECT_EQ(p.m_MixedPaperSizeScan, before);
            EXPECT_FALSE(w.isApplyEnabled());
        }
        w.closeWindow();
        window.reset();
        TurnLoop();
    }
}

TEST_F(PaperSizeTab, BusinessCardModeReducesThePopups)
{
    QVMainWndController& w = OpenOn(32);
    PaperSizeSettingView& p = *w.paperSizeView();
    host->a3PlugIn = true;
    p.updateControlStatusForDeviceChange();
    EXPECT_TRUE(p.customizeButton()->isEnabled());
    EXPECT_TRUE(p.carrierSheetButton()->isEnabled());
    p.updateControlStatusForCardMode(true);
    EXPECT_EQ(p.pageSizeButton()->count(), 2);
    EXPECT_EQ(p.paperTypeButton()->count(), 1);
    for (QPushButton* b : {p.customizeButton(), p.customizeButtonW730(), p.carrierSheetButton()})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    Choose(p.pageSizeButton(), 1);
    EXPECT_EQ(p.m_PageSizeCode, 8);
    SaveWindowShot(w.mainWindow(), QStringLiteral("settings-paper-size-card-mode"));
    p.updateControlStatusForCardMode(false);
    EXPECT_TRUE(p.customizeButton()->isEnabled());
    EXPECT_EQ(p.pageSizeButton()->count(), 10);
    EXPECT_EQ(p.paperTypeButton()->count(), 3);
}

TEST_F(PaperSizeTab, J2180FamilyTellsToScanOtherSizesOneByOne)
{
    QVMainWndController& w = OpenOn(32);
    PaperSizeSettingView& p = *w.paperSizeView();
    Choose(p.pageSizeButton(), 4); // A5 in the English order
    ASSERT_TRUE(p.sheet() && p.sheet()->isWindowOpenning());
    EXPECT_EQ(p.sheet()->textAbove()->text().toStdString(), LocalizedString("PaperSizeMessge"));
    EXPECT_TRUE(w.isChildWindowOpenning());
    p.sheet()->button(0)->click();
    TurnLoop();
    EXPECT_FALSE(p.sheet());
    Choose(p.pageSizeButton(), 0);
    EXPECT_FALSE(p.sheet());
    w.applyAction();
    EXPECT_EQ(StoredInt("Page Size Code"), 1);
}

TEST_F(PaperSizeTab, A5AppliedIsStoredAsCode3)
{
    QVMainWndController& w = OpenOn(0);
    PaperSizeSettingView& p = *w.paperSizeView();
    Choose(p.pageSizeButton(), 4); // English order: A5 at position 5
    EXPECT_EQ(p.m_PageSizeCode, 3);
    w.applyAction();
    w.closeWindow();
    EXPECT_EQ(StoredInt("Page Size Code"), 3);
}

TEST_F(PaperSizeTab, GroupsByDeviceAndNames)
{
    QVMainWndController& w = OpenOn(140 + 14); // a J2740M with the overhead scanner: both groups, titled
    PaperSizeSettingView& p = *w.paperSizeView();
    EXPECT_TRUE(p.sheetFedBox()->isVisibleTo(p.contentView()));
    EXPECT_TRUE(p.overheadBox()->isVisibleTo(p.contentView()));
    EXPECT_EQ(p.sheetFedBox()->title(), QStringLiteral("Quorvane J2740M"));
    EXPECT_EQ(p.overheadBox()->title(), QStringLiteral("Quorvane HW400"));
    // The pair's tips say which scanner the carrier sheet and the length check are for.
    EXPECT_FALSE(p.carrierSheetButton()->toolTip().isEmpty());
    EXPECT_FALSE(p.mixListButton()->toolTip().isEmpty());
    w.mainWindow()->adjustSize();
    const int sheetFedTop = p.sheetFedBox()->geometry().top();
    SaveWindowShot(w.mainWindow(), QStringLiteral("settings-paper-size-two-families"));

    w.setSelectDeviceType(40);
    w.updateForDeviceChange();
    w.mainWindow()->layout()->activate();
    p.contentView()->layout()->activate();
    EXPECT_FALSE(p.sheetFedBox()->isVisibleTo(p.contentView()));
    EXPECT_TRUE(p.overheadBox()->isVisibleTo(p.contentView()));
    EXPECT_EQ(p.overheadBox()->geometry().top(), sheetFedTop);
    EXPECT_EQ(p.overheadBox()->title(), QStringLiteral("Quorvane HW400"));
    EXPECT_TRUE(p.carrierSheetButton()->toolTip().isEmpty());

    w.setSelectDeviceType(32);
    w.updateForDeviceChange();
    p.contentView()->layout()->activate();
    EXPECT_TRUE(p.sheetFedBox()->isVisibleTo(p.contentView()));
    EXPECT_FALSE(p.overheadBox()->isVisibleTo(p.contentView()));
    EXPECT_EQ(p.sheetFedBox()->title(), QStringLiteral("Quorvane kT300"));
    SaveWindowShot(w.mainWindow(), QStringLiteral("settings-paper-size-sheet-fed"));

    EXPECT_TRUE(w.tabStrip()->tabItemEnabled(ui::kTabPaperSize));
    for (QWidget* c : p.contentView()->findChildren<QWidget*>())
        if (qobject_cast<QAbstractButton*>(c) || qobject_cast<QComboBox*>(c)) {
            EXPECT_FALSE(c->accessibleName().isEmpty()) << c->objectName().toStdString();
            EXPECT_NE(c->focusPolicy() & Qt::TabFocus, 0) << c->objectName().toStdString();
        }
}

TEST_F(PaperSizeTab, IMFRModeStoresOneMore)
{
    QVMainWndController& w = OpenOn(32);
    PaperSizeSettingView& p = *w.paperSizeView();
    p.setIMFRMode(0);
    EXPECT_EQ(p.IMFRMode(), 0);
    EXPECT_FALSE(w.isApplyEnabled()); // stored 1 already
    p.setIMFRMode(1);
    EXPECT_EQ(p.IMFRMode(), 1);
    EXPECT_TRUE(w.isApplyEnabled());
}

} // namespace
} // namespace qv::test
