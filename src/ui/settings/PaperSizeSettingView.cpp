/*
 * Builds the paper-size tab and runs its controls. A choice in a list or box calls the matching
 * setter, which stores the value, redraws the control from the stored state and, when the user's
 * own setting changed, has MarkChange enable Apply. Several settings have a second, external
 * value, which is shown and written in place of the user's own while a flag of the owner or the
 * tab says so. Paper type decides which overhead sizes are listed and which boxes can be ticked,
 * so a type change rebuilds that list before it updates the boxes.
 */
#include "ui/settings/PaperSizeSettingView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QWidget>

#include "app/coordinator/DeviceNames.h"
#include "app/coordinator/DevicePairCodes.h"
#include "app/windows/HelpPages.h"
#include "core/Localization.h"
#include "core/util/LocaleNumbers.h"
#include "settings/ConfigEnvironment.h"
#include "settings/PageSizeCodes.h"
#include "scan/start/CarrierSheetSettings.h"
#include "settings/lists/CustomPages.h"
#include "ui/settings/CustomSizeRules.h"
#include "ui/settings/PreferencesFolderFailure.h"
#include "ui/settings/ProfileView.h"
#include "ui/settings/QVAddCustPaperWndController.h"
#include "ui/settings/QVBookDivideTypeOptionWndController.h"
#include "ui/settings/QVCarrierSheetWndController.h"
#include "ui/settings/QVCustomSizeOptionWndController.h"
#include "ui/settings/QVCustomSizeOptionWndControllerW730.h"
#include "ui/settings/QVMainWndController.h"
#include "ui/settings/ScanModeRules.h"
#include "ui/settings/ScanModeView.h"
#include "ui/settings/SettingsWindowKit.h"

namespace qv::ui {
namespace {

// All custom sizes of a family share one code, 11 here and 15 below; which one is meant is kept in
// a separate id. The same number is the base of the list position, so custom size 2 sits at
// position 13 sheet-fed and 17 overhead.
constexpr int kCustomCode = 11;     // sheet-fed
constexpr int kCustomCodeW730 = 15; // overhead
// Positions count from 1, list indexes from 0. Sheet-fed has one automatic and nine fixed entries
// at indexes 0 to 9, overhead two and twelve at 0 to 13, so the separator lands at 10 or 14 and
// custom size n at 10 + n or 14 + n.
constexpr int kSheetFedSeparatorIndex = 10;
constexpr int kOverheadSeparatorIndex = 14;
constexpr int kCodeBusinessCard = 8;

QString L(const char* key) { return LocalizedText(key); }

// Codes differ per family: A4 is 2 here but 4 in the overhead table, and 11 is the custom code
// here but the business card there. A code without a title gives null, which SizeTitle turns into
// nothing, so the list leaves the entry out.
const char* SheetFedTitleKey(long code)
{
    switch (code) {
    case 2: return "PageSzTitleA4";
    case 3: return "PageSzTitleA5";
    case 4: return "PageSzTitleA6";
    case 5: return "PageSzTitleB5";
    case 6: return "PageSzTitleB6";
    case 7: return "PageSzTitlePostCard";
    case 8: return "PageSzTitleBusinessCard";
    case 9: return "PageSzTitleLetter";
    case 10: return "PageSzTitleLegal";
    default: return nullptr;
    }
}

const char* OverheadTitleKey(long code)
{
    switch (code) {
    case 3: return "PageSzTitleA3W730";
    case 4: return "PageSzTitleA4W730";
    case 5: return "PageSzTitleA5W730";
    case 6: return "PageSzTitleA6W730";
    case 7: return "PageSzTitleB4W730";
    case 8: return "PageSzTitleB5W730";
    case 9: return "PageSzTitleB6W730";
    case 10: return "PageSzTitlePostCardW730";
    case 11: return "PageSzTitleBusinessCardW730";
    case 12: return "PageSzTitleLetterW730";
    case 13: return "PageSzTitleDoubleLetterW730";
    case 14: return "PageSzTitleLegalW730";
    default: return nullptr;
    }
}

// A fixed size's title; nothing when the text is missing.
std::optional<QString> SizeTitle(const char* key)
{
    if (!key)
        return std::nullopt;
    return SeparatorFilledText(key);
}

// An index outside the list falls back to the first entry, for instance -1 from an external code
// of 0. Signals are blocked because this shows stored state and is not a choice.
void SelectIndex(QComboBox* box, int index)
{
    const QSignalBlocker block(box);
    box->setCurrentIndex(index >= 0 && index < box->count() ? index : 0);
}

// The text of a group's title: the model's name as the other windows give it.
QString GroupTitle(int type) { return QString::fromStdString(app::CreateProductName(type).value_or(std::string())); }

} // namespace

// Types from 170 up are in this family and are pair types as well, so the two tests do not exclude
// each other; 35 is in the family alone, 155 is a pair alone.
bool IsJ2180FamilyType(int t) { return (t >= 30 && t <= 39) || t >= 170; }
bool IsPairType(int t) { return t >= 150; }

// The list puts the length-unchecked entry first while its stored value is 1, so 0 and 1 trade
// places and 2 stays. A value of 3, possible in a two-bit field, shows as the first entry.
int ConvertMixPaperScan2Position(int value)
{
    switch (value) {
    case 1: return 0;
    case 0: return 1;
    case 2: return 2;
    default: return 0;
    }
}

// Reverses ConvertMixPaperScan2Position for 0 to 2. An unknown position such as -1 gives value 0,
// length checked, which then shows at position 1.
int ConvertMixPaperScanPosition2Value(int position)
{
    switch (position) {
    case 0: return 1;
    case 1: return 0;
    case 2: return 2;
    default: return 0;
    }
}

// One integer holds two settings: bits 2-3 for J2740 types, bits 0-1 for the other types that
// store one. A whole of 9, binary 1001, reads as 2 for J2740 and as 1 from the low bits. The J2180
// family and overhead types ignore the stored bits and read as 1.
int GetSeparateMixedTypeFromWhole(int whole, int t)
{
    if (IsJ2740Type(t))
        return (whole >> 2) & 3;
    if (IsJ2180FamilyType(t) || IsOverheadType(t))
        return 1;
    return whole & 3;
}

// Replaces one two-bit field and keeps the other bits, so a change made on one type leaves the
// other field alone. For J2740, whole 1 with part 2 gives 1 | 8 = 9; for another type, whole 9
// with part 0 gives 8. The mask on part stops a larger value from spilling into neighbouring bits.
int GetWholeMixedTypeFromSeparate(int whole, int part, int t)
{
    if (IsJ2740Type(t))
        return (whole & ~0xC) | ((part & 3) << 2);
    return (whole & ~3) | (part & 3);
}

// The automatic entries' texts must be read before Build, which puts them into the lists. The four
// window controllers must live as long as the tab, since isChildWindowOpenning calls them without
// a null check.
PaperSizeSettingView::PaperSizeSettingView(QVMainWndController* owner)
    : SettingsTabView(owner), m_carrierSheetWndController(std::make_unique<QVCarrierSheetWndController>()),
      m_customSizeOptionWndController(std::make_unique<QVCustomSizeOptionWndController>()),
      m_customSizeOptionWndControllerW730(std::make_unique<QVCustomSizeOptionWndControllerW730>()),
      m_bookDivideTypeOptionWndController(std::make_unique<QVBookDivideTypeOptionWndController>())
{
    m_pageSizeAuto = L("PageSzAutoDetect");
    m_pageSizeAutoW730 = L("PageSzCodeAutoMaxArea");
    Build();
    m_bEnableForMultiFeed = false;
}

// Ends a notice that is still up, because ShowNotice passed this tab along with it and the tab is
// about to go.
PaperSizeSettingView::~PaperSizeSettingView()
{
    if (m_SheetWindow)
        m_SheetWindow->endSheet();
}

void PaperSizeSettingView::Build()
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("m_viewPaperSizeSetting"));
    auto* outer = new QVBoxLayout(view);
    AddTabTitle(outer, "PaperSize");
    // Returns the row so that a button can be appended beside the list; label and box are
    // reference parameters and fill the members directly.
    auto addRow = [](QBoxLayout* into, QLabel*& label, const char* key, QComboBox*& box, const char* name) -> QHBoxLayout* {
        auto* row = new QHBoxLayout;
        label = new QLabel(L(key));
        box = new QComboBox;
        box->setObjectName(QString::fromLatin1(name));
        box->setAccessibleName(label->text());
        label->setBuddy(box);
        row->addWidget(label);
        row->addWidget(box, 1);
        into->addLayout(row);
        return row;
    };
    auto button = [](QHBoxLayout* row, const char* key, const char* name) {
        auto* b = new QPushButton(L(key));
        b->setObjectName(QString::fromLatin1(name));
        b->setAccessibleName(b->text());
        row->addWidget(b);
        return b;
    };

    // The sheet-fed group: page size and mixed sizes.
    m_boxCustomSizeJ2X00 = new QGroupBox;
    m_boxCustomSizeJ2X00->setObjectName(QStringLiteral("m_boxCustomSizeJ2X00"));
    auto* sheetFed = new QVBoxLayout(m_boxCustomSizeJ2X00);
    m_btnCustomize = button(addRow(sheetFed, m_txtPaperSize, "PaperSizeLabel", m_popbtnCustomSize, "m_popbtnCustomSize"),
                            "CustomizeButton", "m_btnCustomize");
    m_txtCustSupport = new QLabel(CustomSizeSupportNote());
    m_txtCustSupport->setObjectName(QStringLiteral("m_txtCustSupport"));
    m_txtCustSupport->setWordWrap(true);
    sheetFed->addWidget(m_txtCustSupport);
    addRow(sheetFed, m_txtScanMix, "MixedPaperSizeLabel", m_btnScanMixList, "m_btnScanMixList");
    m_txtMixSizeSupport = new QLabel(L("MixedSizeSupportNote"));
    m_txtMixSizeSupport->setWordWrap(true);
    sheetFed->addWidget(m_txtMixSizeSupport);
    m_txtAction = new QLabel(L("MultiFeedActionNote"));
    m_txtAction->setWordWrap(true);
    sheetFed->addWidget(m_txtAction);
    outer->addWidget(m_boxCustomSizeJ2X00);

    // The overhead group: page size, paper type, pre-correction and multi-crop.
    m_boxCustomSizeW730 = new QGroupBox;
    m_boxCustomSizeW730->setObjectName(QStringLiteral("m_boxCustomSizeW730"));
    auto* overhead = new QVBoxLayout(m_boxCustomSizeW730);
    m_btnOption = button(addRow(overhead, m_txtPaperType, "PaperTypeLabel", m_popbtnPaperType, "m_popbtnPaperType"),
                         "BookDivideOptionButton", "m_btnOption");
    m_btnCustomizeW730 = button(addRow(overhead, m_txtPaperSizeW730, "PaperSizeLabel", m_popbtnCustomSizeW730,
                                       "m_popbtnCustomSizeW730"),
                                "CustomizeButton", "m_btnCustomizeW730");
    m_txtPaperPlace = new QLabel(L("PaperPlaceHorizontalNote"));
    m_txtPaperPlace->setWordWrap(true);
    overhead->addWidget(m_txtPaperPlace);
    auto* checks = new QHBoxLayout;
    m_chkPreCorrection = new QCheckBox(L("PreCorrectionCheck"));
    m_chkPreCorrection->setObjectName(QStringLiteral("m_chkPreCorrection"));
    m_chkMultiCrop = new QCheckBox(L("MultiCropCheck"));
    m_chkMultiCrop->setObjectName(QStringLiteral("m_chkMultiCrop"));
    for (QCheckBox* b : {m_chkPreCorrection, m_chkMultiCrop}) {
        b->setAccessibleName(b->text());
        checks->addWidget(b);
    }
    checks->addStretch(1);
    overhead->addLayout(checks);
    outer->addWidget(m_boxCustomSizeW730);

    auto* helpRow = new QHBoxLayout;
    m_btnCarrierSheet = button(helpRow, "CarrierSheetButton", "m_btnCarrierSheet");
    m_btnHelp = new QPushButton(QStringLiteral("?"));
    m_btnHelp->setAccessibleName(L("HelpButtonAccessName"));
    helpRow->addStretch(1);
    helpRow->addWidget(m_btnHelp);
    outer->addLayout(helpRow);
    outer->addStretch(1);
    m_contentView = view;

    // The fixed entries the lists are rebuilt from.
    m_strNotCheckLengthName = L("MixedSizeNotCheckLengthItem");
    m_strCheckLengthName = L("MixedSizeCheckLengthItem");
    m_strMultiFeedName = L("MixedSizeMultiFeedItem");
    m_strSpecifiedLaterName = L("PaperTypeSpecifiedLaterItem");
    m_strCutSheetName = L("PaperTypeCutSheetItem");
    m_strBookName = L("PaperTypeBookItem");
    // These first entries, one sheet-fed and two overhead, survive a rebuild:
    // updatePaperSizeMenuForCardModeForDevice removes what follows them.
    m_popbtnCustomSize->addItem(m_pageSizeAuto);
    m_popbtnCustomSizeW730->addItems({L("PageSzTitleAutoW730"), m_pageSizeAutoW730});
    m_popbtnPaperType->addItems({m_strSpecifiedLaterName, m_strCutSheetName, m_strBookName});
    m_btnScanMixList->addItems({m_strNotCheckLengthName, m_strCheckLengthName});

    // activated comes from a choice by the user and not from setCurrentIndex, so the setters can
    // reselect entries without calling themselves. The check boxes rely on clicked in the same
    // way, which setChecked does not emit. With view as the context object the connections end
    // when it is destroyed.
    QObject::connect(m_popbtnCustomSize, qOverload<int>(&QComboBox::activated), view, [this](int i) { setPageSizeCode(i); });
    QObject::connect(m_popbtnCustomSizeW730, qOverload<int>(&QComboBox::activated), view,
                     [this](int i) { setPageSizeCodeW730(i); });
    QObject::connect(m_popbtnPaperType, qOverload<int>(&QComboBox::activated), view, [this](int i) { setPaperType(i); });
    QObject::connect(m_btnScanMixList, qOverload<int>(&QComboBox::activated), view,
                     [this](int i) { setMixedPaperSizeScan(i); });
    QObject::connect(m_chkPreCorrection, &QCheckBox::clicked, view, [this](bool on) { setPreCorrection(on ? 1 : 0); });
    QObject::connect(m_chkMultiCrop, &QCheckBox::clicked, view, [this](bool on) { setMulticrop(on ? 1 : 0); });
    QObject::connect(m_btnCustomize, &QPushButton::clicked, view, [this] { openCustomOptionAction(); });
    QObject::connect(m_btnCustomizeW730, &QPushButton::clicked, view, [this] { openCustomOptionActionW730(); });
    QObject::connect(m_btnOption, &QPushButton::clicked, view, [this] { openBookDivideTypeOptionAction(); });
    QObject::connect(m_btnCarrierSheet, &QPushButton::clicked, view, [this] { a3Action(); });
    QObject::connect(m_btnHelp, &QPushButton::clicked, view, [] {
        const std::string page = LocalizedString("TabCustSizeURL");
        app::LocateHelpPage(&page, nullptr);
    });
    ShowFlags();
}

int PaperSizeSettingView::DeviceType() const { return m_mainController->selectedTypeByte(); }
// True until the owner has finished loading its configuration. Setters also run during that time,
// and several test this so that a loaded value does not count as an edit.
bool PaperSizeSettingView::Reading() const { return !m_mainController->m_bReadConfigEnd; }

// A notice counts as a child window for as long as m_SheetWindow is set.
bool PaperSizeSettingView::isChildWindowOpenning() const
{
    return m_customSizeOptionWndController->isWindowOpenning() || m_customSizeOptionWndControllerW730->isWindowOpenning() ||
           m_bookDivideTypeOptionWndController->isWindowOpenning() || m_carrierSheetWndController->isWindowOpenning() ||
           m_SheetWindow != nullptr;
}

void PaperSizeSettingView::makeChildWindowFront()
{
    if (m_customSizeOptionWndController->isWindowOpenning())
        m_customSizeOptionWndController->makeChildWindowFront();
    else if (m_bookDivideTypeOptionWndController->isWindowOpenning())
        m_bookDivideTypeOptionWndController->makeWindowFront();
    else if (m_customSizeOptionWndControllerW730->isWindowOpenning())
        m_customSizeOptionWndControllerW730->makeChildWindowFront();
    else if (m_carrierSheetWndController->isWindowOpenning())
        m_carrierSheetWndController->makeChildWindowFront();
}

// Passes the position, which tells custom sizes apart, and not the code, which does not: custom
// size 2 goes in as 13 although its code is 11. The cast keeps the low eight bits, so a position
// above 255 would wrap.
void PaperSizeSettingView::openCustomOptionAction()
{
    if (m_mainController->isChildWindowOpenning())
        return;
    m_customSizeOptionWndController->openWindow(m_mainController, uint8_t(SheetFedPosition() & 0xFF));
}

void PaperSizeSettingView::openCustomOptionActionW730()
{
    if (m_mainController->isChildWindowOpenning())
        return;
    m_customSizeOptionWndControllerW730->openWindow(m_mainController, uint8_t(OverheadPosition() & 0xFF));
}

void PaperSizeSettingView::openBookDivideTypeOptionAction()
{
    if (m_mainController->isChildWindowOpenning())
        return;
    m_bookDivideTypeOptionWndController->openWindow(m_mainController);
}

// The carrier-sheet values travel through the stored settings: they are written here before the
// window opens and read back in carrierSheetWndCallback, so the write has to stay ahead of the
// open call.
void PaperSizeSettingView::a3Action()
{
    QVMainWndController& w = *m_mainController;
    if (w.isChildWindowOpenning())
        return;
    // Filled by position: process mode, spread size, separate size, custom code, the same pairing
    // the callback uses when it copies the fields back by name.
    const scan::QVCarrierSheetSettings values{m_nUintProcessMode, m_nUintPageSizeCode, m_nUintSepaPageSizeCode,
                                              m_nUintCostomPagesCode};
    scan::WriteCurrentCarrierSheetSettings(values, nullptr, false);
    const uint32_t r =
        m_carrierSheetWndController->openCarrierSheetWindow(uint8_t(w.host().getScanIntValueWithType(1)), this);
    // The result is unsigned, so -50 arrives as 4294967246 and is compared after the same cast. On
    // this failure the carrier-sheet flag below is not set.
    if (r == uint32_t(-50)) {
        EndForUnwritablePreferences(w.host(), true, -50);
        return;
    }
    w.m_bCarrierSheetLoaded = true;
}

// terminal is handled first and returns, so nothing is read back or marked in that case. A change
// counts once the configuration is loaded; the main window is brought forward whether or not
// anything changed.
void PaperSizeSettingView::carrierSheetWndCallback(bool changed, bool terminal)
{
    QVMainWndController& w = *m_mainController;
    if (terminal) {
        // The window told the user already.
        EndForUnwritablePreferences(w.host(), false, -50);
        return;
    }
    if (changed && w.m_bReadConfigEnd) {
        w.quickMenuPresetRule(true);
        w.enableApplyButton(true);
        // Starts from the current values, so a field the read does not fill keeps what the tab
        // already has.
        scan::QVCarrierSheetSettings v{m_nUintProcessMode, m_nUintPageSizeCode, m_nUintSepaPageSizeCode,
                                       m_nUintCostomPagesCode};
        scan::ReadCurrentCarrierSheetSettings(&v);
        m_nUintProcessMode = int(v.processMode);
        m_nUintPageSizeCode = int(v.spreadSize);
        m_nUintSepaPageSizeCode = int(v.separateSize);
        m_nUintCostomPagesCode = int(v.customCode);
    }
    if (QWidget* main = w.mainWindow()) {
        main->raise();
        main->activateWindow();
    }
}

// Acts on an open window that shows another type. The window is given its type as a byte, so the
// comparison masks too: an active type of 300 counts as 44. The type is set first so that both
// updates run with the new one in place.
void PaperSizeSettingView::updateA3ForDeviceChange()
{
    QVCarrierSheetWndController& c = *m_carrierSheetWndController;
    const int active = m_mainController->host().getScanIntValueWithType(1);
    if (!c.isWindowOpenning() || c.deviceType() == (active & 0xFF))
        return;
    c.setDeviceType(uint8_t(active));
    c.updateForA3ModeChange();
    c.updateA3Pics();
}

// needReadEnd separates two kinds of caller. The page-size and mixed-size setters pass true, so
// values filled in during loading leave Apply alone; paper type, pre-correction and multi-crop
// pass false and mark a changed value even while loading.
void PaperSizeSettingView::MarkChange(bool needReadEnd)
{
    if (needReadEnd && Reading())
        return;
    m_mainController->quickMenuPresetRule(false);
    m_mainController->enableApplyButton(true);
}

void PaperSizeSettingView::ShowNotice(const char* textKey)
{
    ShowOkNotice(m_SheetWindow, this, textKey, m_mainController->mainWindow());
}

void PaperSizeSettingView::sheetWindowAction(QObject*, int, uint32_t) { ReleaseSheet(m_SheetWindow); }

// Copies the state flags to the controls in one go, so a method that changes a flag has to call
// this, or set the control itself, for it to show. Each popup follows its flag alone here, without
// regard to which group is on screen. The controls are used unchecked, which is why Build calls
// this at its end.
void PaperSizeSettingView::ShowFlags()
{
    m_popbtnCustomSize->setEnabled(m_bEnableChange);
    m_popbtnCustomSizeW730->setEnabled(m_bEnableChangeW730);
    m_popbtnPaperType->setEnabled(m_bEnablePaperType);
    m_btnScanMixList->setEnabled(m_bEnableMultiControl);
    m_chkPreCorrection->setEnabled(m_bEnablePreCorrection);
    m_chkMultiCrop->setEnabled(m_bEnableMultiCrop);
    m_txtCustSupport->setHidden(m_bHideTxtCustSupport);
    m_txtMixSizeSupport->setHidden(m_bHideTxtMixSizeSupport);
    m_txtScanMix->setHidden(m_bHideForRTW);
    m_btnScanMixList->setHidden(m_bHideForRTW);
    m_txtAction->setHidden(m_bHideForRTW || m_bHideForNOMultiFeed);
    SetLabelEnabled(m_txtAction, m_bEnableForMultiFeed);
    m_txtPaperPlace->setHidden(m_bHideForW730);
    m_btnCustomize->setEnabled(!m_bCardMode);
    m_btnCustomizeW730->setEnabled(!m_bCardMode);
    // Disabled without the plug-in or in card mode, while hiding depends on the device type; both
    // values are set in updateControlStatusForDeviceChange.
    m_btnCarrierSheet->setEnabled(bEnableA3 != 0 && !m_bCardMode);
    m_btnCarrierSheet->setHidden(bHiddenA3 != 0);
}

// The layout has to follow ShowFlags: that enables the popup from the flag alone, and the layout
// then switches it off again when its group belongs to the family not shown.
void PaperSizeSettingView::setBEnableChange(bool on)
{
    m_bEnableChange = on;
    ShowFlags();
    updateLayoutForDevices();
}

void PaperSizeSettingView::setBEnableChangeW730(bool on)
{
    m_bEnableChangeW730 = on;
    ShowFlags();
    updateLayoutForDevices();
}

void PaperSizeSettingView::setBEnablePaperType(bool on)
{
    m_bEnablePaperType = on;
    ShowFlags();
}

void PaperSizeSettingView::setBEnableMultiControl(bool on)
{
    m_bEnableMultiControl = on;
    ShowFlags();
}

// ---- the sheet-fed page size

int PaperSizeSettingView::SheetFedPosition() const
{
    // A custom size is looked up by its id on each call, so the position follows the current
    // custom list and not a remembered place. An id found at index 3 gives 3 + 11 = 14, which is
    // list index 13.
    if (m_PageSizeCode == kCustomCode)
        return settings::GetCustomPageSizeIndexByID(m_CustomSizeCode) + kCustomCode;
    return int(settings::convertPaperSizeFromPlistValueToPopupButtonIndex(m_PageSizeCode, settings::CurrentLangId()));
}

// Gives the list index for the current mode. Card mode has two entries, automatic and business
// card. The external code, shown while the popup is locked, and the normal position both count
// from 1, hence the minus one.
int PaperSizeSettingView::PageSizeCode() const
{
    if (m_bCardMode)
        return m_PageSizeCode == kCodeBusinessCard ? 1 : 0;
    if (!m_bEnableChange)
        return m_extPageSizeCode - 1;
    return SheetFedPosition() - 1;
}

void PaperSizeSettingView::ShowPageSize() { SelectIndex(m_popbtnCustomSize, PageSizeCode()); }

// Turns a list index into a stored code. Index 12 becomes position 13, custom size n = 2: its id
// is stored and the position drops to 11, the shared custom code. An n beyond the current count
// clears the id and falls back to position 1. With the popup locked the external code is written
// instead, so the comparison below finds no change and Apply is left alone.
void PaperSizeSettingView::setPageSizeCode(int index)
{
    const int oldCode = m_PageSizeCode, oldId = m_CustomSizeCode;
    if (m_bCardMode) {
        m_PageSizeCode = index == 1 ? kCodeBusinessCard : 1;
    } else if (m_bEnableChange) {
        // The separator's index 10 would turn into position 11, the custom code with no size
        // chosen behind it, so it counts as the first entry.
        int position = index == kSheetFedSeparatorIndex ? 1 : index + 1;
        if (position > kCustomCode) {
            const int n = position - kCustomCode;
            if (n <= settings::GetCustomPagesCount()) {
                m_CustomSizeCode = settings::GetCustomPageSizeIDByIndex(n);
                position = kCustomCode;
            } else {
                m_CustomSizeCode = 0;
                position = 1;
            }
        }
        m_PageSizeCode =
            int(settings::convertPaperSizeFromPopupButtonIndexToPlistValue(position, settings::CurrentLangId()));
    } else {
        m_extPageSizeCode = index + 1;
    }
    ShowPageSize();
    // Two custom sizes share code 11, so switching between them shows in the id alone. For a fixed
    // size a leftover id does not matter and is not compared.
    const bool same = m_PageSizeCode == oldCode && (m_PageSizeCode != kCustomCode || m_CustomSizeCode == oldId);
    if (same || Reading())
        return;
    // The list's hand-back at its closing is not the user's choice: no notice then.
    if (IsJ2180FamilyType(DeviceType()) && m_PageSizeCode != 1 && !m_customSizeOptionWndController->bChangeCustSize())
        ShowNotice("PaperSizeMessge");
    MarkChange(true);
}

// ---- the overhead page size

int PaperSizeSettingView::OverheadPosition() const
{
    if (m_PageSizeCodeW730 == kCustomCodeW730)
        return settings::GetCustomPageSizeIndexByIDW730(m_CustomSizeCodeW730) + kCustomCodeW730;
    return int(settings::convertPaperSizeFromPlistValueToPopupButtonIndexForW730(m_PageSizeCodeW730,
                                                                                 settings::CurrentLangId()));
}

// With a paper type other than cut sheet the list holds just the two automatic entries, so a
// stored fixed size such as code 4 shows as the first entry while the stored code stays as it is.
int PaperSizeSettingView::PageSizeCodeW730() const
{
    if (m_bCardMode)
        return m_PageSizeCodeW730 == 11 ? 2 : m_PageSizeCodeW730 == 2 ? 1 : 0;
    if (m_mainController->m_bIsExtAppPageSizeHW400)
        return m_extPageSizeCodeW730 - 1;
    if (getPaperTypeFromListPopupButtonIndex() != 1 && m_PageSizeCodeW730 > 2)
        return 0;
    return OverheadPosition() - 1;
}

void PaperSizeSettingView::ShowPageSizeW730() { SelectIndex(m_popbtnCustomSizeW730, PageSizeCodeW730()); }

// Besides storing the size this adjusts the boxes that depend on it, since for cut sheets
// pre-correction and multi-crop go with the automatic sizes at indexes 0 and 1. An external size
// goes to its own member and leaves the user's code, and with it Apply, untouched.
void PaperSizeSettingView::setPageSizeCodeW730(int index)
{
    const QVMainWndController& w = *m_mainController;
    const int e = getPaperTypeFromListPopupButtonIndex();
    if (e == 1) {
        if (index >= 2) {
            // A fixed or custom size: neither applies; shown off without touching the values.
            m_chkPreCorrection->setEnabled(false);
            m_chkPreCorrection->setChecked(false);
            m_chkMultiCrop->setEnabled(false);
            m_chkMultiCrop->setChecked(false);
        } else {
            SetEnablePreCorrection(!w.m_bIsExtAppMultiPreCorrection);
            // Writes the current value back to itself: the tick is refreshed, and because nothing
            // differs no change is marked.
            setPreCorrection(w.m_bIsExtAppMultiPreCorrection ? m_iExtAppMultiPreCorrection : m_iPreCorrection);
            SetEnableMultiCrop(!w.m_bIsExtAppMultiCrop);
            setMulticrop(w.m_bIsExtAppMultiCrop ? m_iExtAppMultiCrop : m_iMulticrop);
        }
    }
    const int oldCode = m_PageSizeCodeW730, oldId = m_CustomSizeCodeW730;
    int position = index + 1;
    if (m_bCardMode) {
        // Card entries 0, 1 and 2 stand for codes 1, 2 and 11, the reverse of the card branch in
        // PageSizeCodeW730.
        m_PageSizeCodeW730 = index == 1 ? 2 : index == 2 ? 11 : 1;
    } else if (w.m_bIsExtAppPageSizeHW400) {
        m_extPageSizeCodeW730 = index + 1;
    } else {
        if (index == kOverheadSeparatorIndex)
            position = 1;
        if (position > kCustomCodeW730) {
            const int n = position - kCustomCodeW730;
            if (n <= settings::GetCustomPagesCountW730()) {
                m_CustomSizeCodeW730 = settings::GetCustomPageSizeIDByIndexW730(n);
                position = kCustomCodeW730;
            } else {
                m_CustomSizeCodeW730 = 0;
                position = 1;
            }
        }
        m_PageSizeCodeW730 = int(
            settings::convertPaperSizeFromPopupButtonIndexToPlistValueForW730(position, settings::CurrentLangId()));
    }
    ShowPageSizeW730();
    // Codes 1 and 2 are the automatic sizes; the placement note is shown for the others.
    m_bHideForW730 = m_PageSizeCodeW730 == 1 || m_PageSizeCodeW730 == 2;
    ShowFlags();
    const bool same =
        m_PageSizeCodeW730 == oldCode && (m_PageSizeCodeW730 != kCustomCodeW730 || m_CustomSizeCodeW730 == oldId);
    if (same || Reading())
        return;
    // Remembers the cut-sheet size for setPaperType to select again. For a custom size position
    // was folded to 15, so its real place is looked up: index 16 gave n = 2, and 2 + 15 = 17 is
    // kept.
    if (e == 1)
        m_iPaperSizeForCutSheet = m_PageSizeCodeW730 == kCustomCodeW730 ? OverheadPosition() : position;
    m_mainController->checkSelectedPaperSize(index);
    MarkChange(true);
}

// ---- the popups' entries

void PaperSizeSettingView::updatePaperSizeMenuForCardModeForDevice(int deviceType)
{
    // Rebuilds one family's list behind its automatic entries in one of three shapes: the business
    // card for card mode, nothing more for overhead paper that is not a cut sheet, or the full set
    // of fixed and custom sizes. Each path ends by selecting through the owner, because trimming
    // the list can move the current entry.
    QVMainWndController& w = *m_mainController;
    const bool overhead = IsOverheadType(deviceType);
    QComboBox* box = overhead ? m_popbtnCustomSizeW730 : m_popbtnCustomSize;
    const int keep = overhead ? 2 : 1;
    const int p = overhead ? OverheadPosition() : SheetFedPosition();
    {
        const QSignalBlocker block(box);
        while (box->count() > keep)
            box->removeItem(keep);
    }
    auto select = [&](long position) {
        if (overhead)
            w.updateCustPageListPopupButtonForW730(position, false);
        else
            w.updateCustPageListPopupButton(position, false);
    };
    if (m_bCardMode) {
        if (const std::optional<QString> t = SizeTitle("PageSzTitleBusinessCard")) {
            const QSignalBlocker block(box);
            box->addItem(*t);
        }
        w.addCustPageListToPopButton(14);
        w.addCustPageListToPopButton(40);
        select(p);
        return;
    }
    if (overhead) {
        const int paperType = w.m_bIsExtAppPaperType ? m_iExtPaperType : m_iPaperType;
        // An external paper type decides alone while there is one. Otherwise the user's type
        // counts, unless an external page size is set, in which case the full list is built
        // whatever the type. In the short list a position past the two automatic entries, such as
        // 4, is selected as 1.
        const bool notCutSheet = (w.m_bIsExtAppPaperType && m_iExtPaperType != 1) ||
                                 (!w.m_bIsExtAppPaperType && !w.m_bIsExtAppPageSizeHW400 && paperType != 1);
        if (notCutSheet) {
            select(p > 2 ? 1 : p);
            return;
        }
    }
    const int lang = settings::CurrentLangId();
    {
        const QSignalBlocker block(box);
        // Runs over positions 2 to 10 or 3 to 14, the fixed sizes. Each position is turned into a
        // code for the current language, so the order on screen can vary by language while the
        // stored codes keep their meaning.
        for (int position = keep + 1; position <= (overhead ? 14 : 10); ++position) {
            const long code = overhead ? settings::convertPaperSizeFromPopupButtonIndexToPlistValueForW730(position, lang)
                                       : settings::convertPaperSizeFromPopupButtonIndexToPlistValue(position, lang);
            if (const std::optional<QString> t = SizeTitle(overhead ? OverheadTitleKey(code) : SheetFedTitleKey(code)))
                box->addItem(*t);
        }
    }
    w.addCustPageListToPopButton(14);
    w.addCustPageListToPopButton(40);
    select(p);
}

void PaperSizeSettingView::updatePaperSizeMenuForCardMode()
{
    // Type 14 picks the sheet-fed list and 40 the overhead one, so both are rebuilt whatever
    // device is selected.
    updatePaperSizeMenuForCardModeForDevice(14);
    updatePaperSizeMenuForCardModeForDevice(40);
}

// Replaces the custom part of a list: everything from the separator on is removed, then a
// separator and the new titles are added if there are any. Null counts as no titles. The titles
// are remembered even in card mode, where the list itself is left as it is.
void PaperSizeSettingView::setCustomSizeButtonMenuForDevice(const QStringList* titles, int deviceType)
{
    const bool overhead = IsOverheadType(deviceType);
    (overhead ? m_customTitlesW730 : m_customTitles) = titles ? *titles : QStringList();
    if (m_bCardMode)
        return;
    QComboBox* box = overhead ? m_popbtnCustomSizeW730 : m_popbtnCustomSize;
    // An overhead list cut down to its two automatic entries is shorter than 14, so custom sizes
    // stay out until the fixed ones are back.
    const int from = overhead ? kOverheadSeparatorIndex : kSheetFedSeparatorIndex;
    const QSignalBlocker block(box);
    // Only a popup that holds its fixed entries takes custom ones.
    if (box->count() < from)
        return;
    while (box->count() > from)
        box->removeItem(from);
    if (titles && !titles->isEmpty()) {
        box->insertSeparator(from);
        box->addItems(*titles);
    }
}

// ---- paper type, pre-correction, multi-crop

int PaperSizeSettingView::getPaperTypeFromListPopupButtonIndex() const
{
    // Tells the paper type in force, whereas PaperType tells the list index. A one-entry list
    // holds cut sheet alone, so the type is 1 while the index is 0. A list of neither one nor
    // three entries reads as type 0.
    const int n = m_popbtnPaperType->count();
    return n == 3 ? PaperType() : n == 1 ? 1 : 0;
}

int PaperSizeSettingView::PaperType() const
{
    if (m_bCardMode)
        return 0;
    if (m_popbtnPaperType->count() == 1)
        return 0;
    return m_mainController->m_bIsExtAppPaperType ? m_iExtPaperType : m_iPaperType;
}

void PaperSizeSettingView::ShowPaperType() { SelectIndex(m_popbtnPaperType, PaperType()); }

// The steps build on each other. The type is stored first, since the size list is filled according
// to it; the remembered cut-sheet size is selected once the list can hold it; the boxes follow, as
// for cut sheets they depend on the selected size.
void PaperSizeSettingView::setPaperType(int index)
{
    QVMainWndController& w = *m_mainController;
    const int old = m_iPaperType;
    if (m_bCardMode)
        m_iPaperType = 1;
    else if (w.m_bIsExtAppPaperType)
        m_iExtPaperType = index;
    else
        m_iPaperType = index;
    ShowPaperType();
    updatePaperSizeMenuForCardModeForDevice(40);
    // Positions 1 and 2 are automatic entries that stay in the list for other paper types, so a
    // size needs bringing back from position 3 up.
    if (index == 1 && m_iPaperSizeForCutSheet >= 3)
        w.updateCustPageListPopupButtonForW730(m_iPaperSizeForCutSheet, false);
    updateControlStatusForPaperType(index);
    ScanModeView& scan = *w.scanModeView();
    if (IsOverheadType(DeviceType()) && index == 2)
        scan.setMukihoseiUnable();
    else
        scan.setMukihosei(scan.m_nMukihosei);
    // An external paper type is stored in its own member and leaves this one alone, so it does not
    // enable Apply.
    if (m_iPaperType != old)
        MarkChange(false);
}

// The lock outranks the caller: while it is set the box is disabled and cleared whatever on says.
void PaperSizeSettingView::SetEnablePreCorrection(bool on)
{
    m_bEnablePreCorrection = on && !m_bPreCorrectionLocked;
    m_chkPreCorrection->setEnabled(m_bEnablePreCorrection);
    if (m_bPreCorrectionLocked)
        m_chkPreCorrection->setChecked(false);
}

// The flag goes first because SetEnablePreCorrection reads it to clear the tick. While it is set
// PreCorrection reports 0, even over an external value.
void PaperSizeSettingView::lockPreCorrection()
{
    m_bPreCorrectionLocked = true;
    m_iPreCorrection = 0;
    SetEnablePreCorrection(false);
}

void PaperSizeSettingView::SetEnableMultiCrop(bool on)
{
    m_bEnableMultiCrop = on;
    m_chkMultiCrop->setEnabled(on);
}

// Type 0 allows multi-crop alone, type 2 pre-correction alone, and type 1 both, provided the size
// is automatic, at index 0 or 1. A box that does not apply to the type is cleared on screen
// without its setter, so the stored value survives for the next type that uses it.
void PaperSizeSettingView::updateControlStatusForPaperType(int paperType)
{
    QVMainWndController& w = *m_mainController;
    const bool cropFixed = w.m_bIsExtAppMultiCrop;
    // Without the image-confirmation program a pre-corrected scan can only end in an error:
    // the box stays clear and says why instead of ticking itself for a book.
    const bool canCorrect = w.host().imageConfirmInstalled();
    m_chkPreCorrection->setText(L(canCorrect ? "PreCorrectionCheck" : "PreCorrectionCheckNoProgram"));
    auto offerPreCorrection = [&](bool fixedByApp, int value) {
        if (canCorrect || fixedByApp) {
            SetEnablePreCorrection(!fixedByApp);
            // setPreCorrection chooses the member to write by the type in force, not by this
            // method's argument, so the paper type has to be stored before this runs.
            setPreCorrection(fixedByApp ? value : m_iPreCorrection);
        } else {
            // Written with the paper type the user chose; opening the window alone changes nothing.
            SetEnablePreCorrection(false);
            // Assigned directly, because setPreCorrection would mark a change and enable Apply.
            m_iPreCorrection = 0;
            m_chkPreCorrection->setChecked(false);
        }
    };
    m_btnOption->setEnabled(paperType != 1);
    if (paperType == 0) {
        SetEnableMultiCrop(!cropFixed);
        setMulticrop(cropFixed ? m_iExtAppMultiCrop : m_iMulticrop);
        SetEnablePreCorrection(false);
        m_chkPreCorrection->setChecked(false);
    } else if (paperType == 1) {
        if (PageSizeCodeW730() <= 1) {
            offerPreCorrection(w.m_bIsExtAppMultiPreCorrection, m_iExtAppMultiPreCorrection);
            SetEnableMultiCrop(!cropFixed);
            setMulticrop(cropFixed ? m_iExtAppMultiCrop : m_iMulticrop);
        } else {
            SetEnablePreCorrection(false);
            m_chkPreCorrection->setChecked(false);
            SetEnableMultiCrop(false);
            m_chkMultiCrop->setChecked(false);
        }
    } else {
        offerPreCorrection(w.m_bIsExtAppBookPreCorrection, m_iExtAppBookPreCorrection);
        SetEnableMultiCrop(false);
        m_chkMultiCrop->setChecked(false);
    }
}

// Both branches end in setPaperType, which brings the size list and the boxes in line with the new
// menu. With on, a single entry is left, so type 1 is set while index 0 is selected; otherwise the
// stored type picks its entry again.
void PaperSizeSettingView::updatePaperTypeMenuOnlyCutSheet(bool on)
{
    {
        const QSignalBlocker block(m_popbtnPaperType);
        m_popbtnPaperType->clear();
        if (on) {
            m_popbtnPaperType->addItem(m_strCutSheetName);
        } else {
            for (const QString* t : {&m_strSpecifiedLaterName, &m_strCutSheetName, &m_strBookName})
                if (!t->isEmpty())
                    m_popbtnPaperType->addItem(*t);
        }
    }
    if (on)
        setPaperType(1);
    else
        setPaperType(m_iPaperType);
}

// The lock comes first, then an external value that matches the type in force, then the user's
// own. The external values cover types 1 and 2, so type 0 gives the user's value.
int PaperSizeSettingView::PreCorrection() const
{
    if (m_bPreCorrectionLocked)
        return 0;
    const QVMainWndController& w = *m_mainController;
    const int e = getPaperTypeFromListPopupButtonIndex();
    if (w.m_bIsExtAppMultiPreCorrection && e == 1)
        return m_iExtAppMultiPreCorrection;
    if (w.m_bIsExtAppBookPreCorrection && e == 2)
        return m_iExtAppBookPreCorrection;
    return m_iPreCorrection;
}

// Chooses the member by the same type test as PreCorrection and redraws the tick through that
// getter, so a locked box stays clear. Writing an external member leaves m_iPreCorrection equal to
// old, and no change is marked.
void PaperSizeSettingView::setPreCorrection(int v)
{
    const QVMainWndController& w = *m_mainController;
    const int old = m_iPreCorrection;
    const int e = getPaperTypeFromListPopupButtonIndex();
    if (w.m_bIsExtAppMultiPreCorrection && e == 1)
        m_iExtAppMultiPreCorrection = v;
    else if (w.m_bIsExtAppBookPreCorrection && e == 2)
        m_iExtAppBookPreCorrection = v;
    else
        m_iPreCorrection = v;
    m_chkPreCorrection->setChecked(PreCorrection() != 0);
    if (m_iPreCorrection != old)
        MarkChange(false);
}

int PaperSizeSettingView::Multicrop() const
{
    return m_mainController->m_bIsExtAppMultiCrop ? m_iExtAppMultiCrop : m_iMulticrop;
}

// Here one external value serves all paper types, so the type in force plays no part; as above,
// writing it does not enable Apply.
void PaperSizeSettingView::setMulticrop(int v)
{
    const int old = m_iMulticrop;
    if (m_mainController->m_bIsExtAppMultiCrop)
        m_iExtAppMultiCrop = v;
    else
        m_iMulticrop = v;
    m_chkMultiCrop->setChecked(Multicrop() != 0);
    if (m_iMulticrop != old)
        MarkChange(false);
}

// Stores the mode one higher than the argument, so 0 becomes 1. It marks the change without
// MarkChange, by selecting button 1 in the profile view itself.
void PaperSizeSettingView::setIMFRMode(int v)
{
    const int old = m_iIMFRMode;
    m_iIMFRMode = v + 1;
    if (m_iIMFRMode != old && !Reading()) {
        m_mainController->profileView()->setQMSelectedButton(1);
        m_mainController->enableApplyButton(true);
    }
}

// ---- mixed paper sizes

int PaperSizeSettingView::MixedPaperSizeScan() const
{
    // Picks the user's or the external integer, cuts out the field this device uses and turns it
    // into a list index. With 9 stored, a J2740 type gets value 2 and index 2, a type using the
    // low bits value 1 and index 0.
    const int whole = m_bEnableMultiControl ? m_MixedPaperSizeScan : m_extMixedPaperSizeScan;
    return ConvertMixPaperScan2Position(GetSeparateMixedTypeFromWhole(whole, DeviceType()));
}

// Stores the choice in the field the device type uses and derives the state of two notes from it.
// Position 2 on a J2740 type with 1 stored gives 1 | 8 = 9. The final comparison looks at the
// user's integer, so an external change does not enable Apply.
void PaperSizeSettingView::setMixedPaperSizeScan(int position)
{
    const int t = DeviceType();
    const int old = m_MixedPaperSizeScan;
    const int v = ConvertMixPaperScanPosition2Value(position);
    int& whole = m_bEnableMultiControl ? m_MixedPaperSizeScan : m_extMixedPaperSizeScan;
    const bool alwaysMixed = IsJ2180FamilyType(t) || IsOverheadType(t);
    if (!alwaysMixed)
        whole = GetWholeMixedTypeFromSeparate(whole, v, t);
    // Value 0, length checked, is the one that shows the mixed-size note; value 2 enables the
    // multi-feed note.
    m_bHideTxtMixSizeSupport = v != 0;
    m_bEnableForMultiFeed = v == 2;
    // These types read as value 1 whatever is stored, so the user's integer is kept as it was for
    // devices that do use it. Once loading is over, the external integer does take the value when
    // it is the one in use.
    if (alwaysMixed) {
        m_bHideTxtMixSizeSupport = true;
        m_bEnableForMultiFeed = false;
        if (!m_mainController->m_bIsReadingConfig) {
            if (m_bEnableMultiControl)
                m_MixedPaperSizeScan = old;
            else
                m_extMixedPaperSizeScan = GetWholeMixedTypeFromSeparate(m_extMixedPaperSizeScan, v, t);
        }
    }
    SelectIndex(m_btnScanMixList, MixedPaperSizeScan());
    ShowFlags();
    if (m_MixedPaperSizeScan != old)
        MarkChange(true);
}

// Rebuilds the list for the device: one entry for types fixed to value 1, two for the others,
// three with multi-feed. A list already at three just needs its selection renewed. On two entries
// a stored value 2 is not merely displayed as length checked but rewritten: a whole of 2 becomes
// 0.
void PaperSizeSettingView::updateScanMixListMenu(bool multiFeed)
{
    if (multiFeed && m_btnScanMixList->count() == 3) {
        SelectIndex(m_btnScanMixList, MixedPaperSizeScan());
        return;
    }
    const int t = DeviceType();
    const int s =
        GetSeparateMixedTypeFromWhole(m_bEnableMultiControl ? m_MixedPaperSizeScan : m_extMixedPaperSizeScan, t);
    {
        const QSignalBlocker block(m_btnScanMixList);
        m_btnScanMixList->clear();
        m_btnScanMixList->addItem(m_strNotCheckLengthName);
    }
    if (IsJ2180FamilyType(t) || IsOverheadType(t)) {
        // s is 1 for these types, which is position 0, the single entry. Going through the setter
        // also renews the flags of the notes.
        setMixedPaperSizeScan(ConvertMixPaperScan2Position(s));
    } else {
        {
            const QSignalBlocker block(m_btnScanMixList);
            m_btnScanMixList->addItem(m_strCheckLengthName);
            if (multiFeed)
                m_btnScanMixList->addItem(m_strMultiFeedName);
        }
        // The multi-feed value has no entry on a two-entry list: it shows as length checked.
        if (!multiFeed && s == 2)
            setMixedPaperSizeScan(1);
        else
            SelectIndex(m_btnScanMixList, MixedPaperSizeScan());
    }
    m_bHideForNOMultiFeed = true;
    ShowFlags();
}

// Types with a fixed mixed-size value have nothing to choose, so their row is hidden; the list is
// rebuilt all the same, which keeps its selection valid.
void PaperSizeSettingView::updateMixScanButton()
{
    const int t = DeviceType();
    updateScanMixListMenu(IsJ2740Type(t));
    m_bHideForRTW = IsJ2180FamilyType(t) || IsOverheadType(t);
    ShowFlags();
}

// ---- device change and layout

void PaperSizeSettingView::updateControlStatusForDeviceChange()
{
    QVMainWndController& w = *m_mainController;
    // A value from 0 to 2 shows the custom-size note and resets the mixed-size choice to position
    // 0, which is value 1 on types that store it. Outside that range, negative values included,
    // the note is hidden and the choice kept.
    const int first = w.host().getScanIntValueWithType(2);
    if (first >= 0 && first <= 2) {
        m_bHideTxtCustSupport = false;
        setMixedPaperSizeScan(0);
    } else {
        m_bHideTxtCustSupport = true;
    }
    bEnableA3 = w.host().hasA3PlugIn() ? 1 : 0;
    bHiddenA3 = IsCarrierHiddenType(DeviceType()) ? 1 : 0;
    updateMixScanButton();
    // Writes the shown choice back so that the note flags are worked out for the new type. Values
    // 0 to 2 come back unchanged; on a type that stores the field, a 3 shows as position 0 and is
    // thereby rewritten as 1.
    setMixedPaperSizeScan(MixedPaperSizeScan());
    // For this language the text of the automatic entries depends on the device. They are renamed
    // in place, so indexes and selection hold. Below type 40 the overhead text is empty and the
    // entry keeps its previous one.
    if (settings::CurrentLangId() == 11) {
        m_pageSizeAuto = L(w.host().getScanIntValueWithType(1) < 2 ? "PageSzAutoSelect" : "PageSzAutoDetect");
        m_pageSizeAutoW730 = DeviceType() < 40 ? QString() : L("PageSzCodeAutoMaxArea");
        m_popbtnCustomSize->setItemText(0, m_pageSizeAuto);
        if (!m_pageSizeAutoW730.isEmpty())
            m_popbtnCustomSizeW730->setItemText(1, m_pageSizeAutoW730);
    }
    // If the add window is absent or of another class the cast gives null and nothing is passed
    // on.
    if (m_customSizeOptionWndController->isChildWindowOpenning())
        if (auto* add = dynamic_cast<QVAddCustPaperWndController*>(m_customSizeOptionWndController->addWindow()))
            add->updateControlStatusForDeviceChange(DeviceType());
    updateLayoutForDevices();
    m_bHideForW730 = m_PageSizeCodeW730 == 1 || m_PageSizeCodeW730 == 2;
    ShowFlags();
    updateA3ForDeviceChange();
}

void PaperSizeSettingView::updateLayoutForDevices()
{
    // Both groups are shown first to undo a hide from an earlier single device; without that,
    // changing to a pair would leave one group missing. Pairs are tested before the single types
    // because 150 and up also satisfy t >= 40.
    const int t = DeviceType();
    for (QGroupBox* box : {m_boxCustomSizeJ2X00, m_boxCustomSizeW730}) {
        box->show();
        box->setFlat(false);
    }
    if (IsPairType(t)) {
        m_boxCustomSizeJ2X00->setTitle(GroupTitle(app::GetDevice1TypeForDeviceType(t)));
        m_boxCustomSizeW730->setTitle(GroupTitle(app::GetDevice2TypeForDeviceType(t)));
        m_popbtnCustomSize->setEnabled(m_bEnableChange);
        m_popbtnCustomSizeW730->setEnabled(m_bEnableChangeW730);
        return;
    }
    // One family: one borderless group titled with the model; the overhead group, alone,
    // moves up to the sheet-fed group's top edge (the hidden group takes no room).
    const bool overhead = t >= 40;
    QGroupBox* shown = overhead ? m_boxCustomSizeW730 : m_boxCustomSizeJ2X00;
    QGroupBox* hidden = overhead ? m_boxCustomSizeJ2X00 : m_boxCustomSizeW730;
    for (QGroupBox* box : {m_boxCustomSizeJ2X00, m_boxCustomSizeW730}) {
        box->setFlat(true);
        box->setTitle(QString());
    }
    shown->setTitle(GroupTitle(t));
    hidden->hide();
    // The hidden group's popup is disabled whatever its flag says: type 45 leaves the sheet-fed
    // popup off and the overhead one to its flag.
    m_popbtnCustomSize->setEnabled(!overhead && m_bEnableChange);
    m_popbtnCustomSizeW730->setEnabled(overhead && m_bEnableChangeW730);
}

// Types 150 to 161 get both tips, 162 to 169 the multi-feed tip alone, and 170 and up the
// carrier-sheet tip alone. An empty string removes a tip left by the previous device.
void PaperSizeSettingView::setTipsForDeviceChanged()
{
    const int t = DeviceType();
    m_btnScanMixList->setToolTip(IsPairType(t) && t < 170 ? L("MultiFeedTips") : QString());
    m_btnCarrierSheet->setToolTip(IsPairType(t) && !(t >= 162 && t <= 169) ? L("CarrierSheetTips") : QString());
}

// Redraws the controls from the stored values. Page sizes and paper type are reselected without
// their setters, so this does not mark them as changed; the mixed size goes through its setter to
// renew the note flags.
void PaperSizeSettingView::refreshControls()
{
    ShowPageSize();
    ShowPageSizeW730();
    ShowPaperType();
    updateControlStatusForPaperType(getPaperTypeFromListPopupButtonIndex());
    updateMixScanButton();
    setMixedPaperSizeScan(MixedPaperSizeScan());
    m_bHideForW730 = m_PageSizeCodeW730 == 1 || m_PageSizeCodeW730 == 2;
    ShowFlags();
}

// The early return keeps a repeated call from setting the paper type and rebuilding the lists
// again. The flag is set first because the steps below read it, and the paper type comes before
// the size lists because the overhead list depends on it.
void PaperSizeSettingView::updateControlStatusForCardMode(bool on)
{
    if (m_bCardMode == on)
        return;
    m_bCardMode = on;
    updatePaperTypeMenuOnlyCutSheet(on);
    updatePaperSizeMenuForCardMode();
    ShowFlags();
}

} // namespace qv::ui
