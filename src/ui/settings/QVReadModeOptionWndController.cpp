/*
 * Runs the reading-options sheet over the main settings window, showing the scan tab's values and
 * writing them back only on OK. openWindow first finds out whether an extension application is
 * current, then readConfig fills the widgets from ScanModeView, letting any value that Fixed
 * returns override and lock the stored one. The click actions change only widgets and two
 * remembered status fields, so leaving by Cancel has nothing to undo. saveConfig compares the
 * widgets with ScanModeView again, copies the differences that are not locked and enables Apply if
 * there were any.
 */
#include "ui/settings/QVReadModeOptionWndController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/windows/HelpPages.h"
#include "app/windows/MessageBoxes.h"
#include "core/services/UIControllerServices.h"
#include "core/Localization.h"
#include "settings/ConfigEnvironment.h"
#include "settings/PageSizeCodes.h"
#include "settings/extapp/NExtAppConfigMethods.h"
#include "settings/lists/AppLists.h"
#include "settings/lists/CustomPages.h"
#include "ui/settings/FileOptionView.h"
#include "ui/settings/PaperSizeSettingView.h"
#include "ui/settings/QVMainWndController.h"
#include "ui/settings/ScanModeRules.h"
#include "ui/settings/ScanModeView.h"
#include "ui/settings/SettingsWindowKit.h"

namespace qv::ui {
namespace {

// Keys passed to GetConfig as plain numbers through Fixed, so renumbering one would ask for a
// different setting.
enum ExtKey {
    kExtTextOnly = 4,
    kExtDeskew = 6,
    kExtHighQuality = 8,
    kExtPaperSize = 9,
    kExtBrightness = 30,
    kExtBleedThrough = 33,
    // 0 switches the timed start off; another value is the time itself.
    kExtStartScanTime = 41,
    // Counts from one: 0 is no continuation, 1 the interval entry, 2 the page-turn entry of the
    // combo box.
    kExtContinueScanMode = 42,
    kExtTimerScanTime = 43,
    kExtDarkMode = 44,
    // Below 1 is off; 1 to 3 pick the correction type, one more than the combo box index.
    kExtContentCorrection = 45,
    kExtAutoComposite = 47,
};
QString L(const char* key) { return LocalizedText(key); }

// Evaluated for the base class constructor, so it runs before Build and must not depend on this
// class's fields.
const char* FormName()
{
    return RegisteredForm("ReadModeOptionWindow", [] {
        auto* w = new OptionWindow;
        w->setObjectName(QStringLiteral("ReadModeOptionWindow"));
        return w;
    });
}

QCheckBox* Box(const char* key, const char* name)
{
    auto* b = new QCheckBox(L(key));
    b->setObjectName(QString::fromLatin1(name));
    b->setAccessibleName(b->text());
    return b;
}

} // namespace

QVReadModeOptionWndController::QVReadModeOptionWndController() : app::QVMonitorWndController(FormName()) { Build(); }

QVReadModeOptionWndController::~QVReadModeOptionWndController()
{
    ReleaseOptionWindow(*this);
    if (m_tabTimerScan && !m_tabTimerScan->parent())
        delete m_tabTimerScan;
}

void QVReadModeOptionWndController::Build()
{
    OptionWindow* w = PrepareOptionWindow(*this, "ReadModeWindowTitle", [this] { cancelAction(); });
    // Without a window no widget is made, and the members set below stay as they were.
    if (!w)
        return;
    auto* outer = new QVBoxLayout(w);
    m_tabReadOptionTableView = new QTabWidget;
    m_tabReadOptionTableView->setObjectName(QStringLiteral("m_tabReadOptionTableView"));
    m_tabReadOptionTableView->setAccessibleName(w->windowTitle());
    outer->addWidget(m_tabReadOptionTableView);

    // The timer-scan page.
    m_tabTimerScan = new QWidget;
    // The page has no parent yet. It joins the tab widget only when updateLayout meets a type of
    // 40 or more, and until then the destructor is what frees it.
    auto* timer = new QGridLayout(m_tabTimerScan);
    m_chkTimeScanStartScanSetting = Box("TimeScanStartScanCheck", "m_chkTimeScanStartScanSetting");
    m_txtTimeScanStartScanTime = new QSpinBox;
    m_txtTimeScanStartScanTime->setObjectName(QStringLiteral("m_txtTimeScanStartScanTime"));
    m_txtTimeScanStartScanTime->setRange(1, 10);
    m_txtTimeScanStartScanTime->setAccessibleName(L("TimeScanStartScanTimeLabel"));
    m_txtTimeScanStartScanInfo = new QLabel(L("TimeScanStartScanInfo"));
    m_chkTimeScanContinueScanSetting = Box("TimeScanContinueScanCheck", "m_chkTimeScanContinueScanSetting");
    m_popTimeScanContinueScanMode = new QComboBox;
    m_popTimeScanContinueScanMode->setObjectName(QStringLiteral("m_popTimeScanContinueScanMode"));
    // The order is part of the stored data: the index is saved as m_iTimeScanContinueScanMode, and
    // the code tests 0 for interval and 1 for page turn.
    m_popTimeScanContinueScanMode->addItems({L("TimeScanContinueByInterval"), L("TimeScanContinueByPageTurn")});
    m_popTimeScanContinueScanMode->setAccessibleName(L("TimeScanContinueModeLabel"));
    m_txtTimeScanContinueScanTime = new QSpinBox;
    m_txtTimeScanContinueScanTime->setObjectName(QStringLiteral("m_txtTimeScanContinueScanTime"));
    m_txtTimeScanContinueScanTime->setRange(0, 10);
    m_txtTimeScanContinueScanTime->setAccessibleName(L("TimeScanContinueScanTimeLabel"));
    m_txtTimeScanContinueScanInfo = new QLabel(L("TimeScanContinueScanInfo"));
    for (QLabel* l : {m_txtTimeScanStartScanInfo, m_txtTimeScanContinueScanInfo})
        l->setWordWrap(true);
    timer->addWidget(m_chkTimeScanStartScanSetting, 0, 0);
    timer->addWidget(m_txtTimeScanStartScanTime, 0, 1);
    timer->addWidget(m_txtTimeScanStartScanInfo, 1, 0, 1, 3);
    timer->addWidget(m_chkTimeScanContinueScanSetting, 2, 0);
    timer->addWidget(m_popTimeScanContinueScanMode, 2, 1);
    timer->addWidget(m_txtTimeScanContinueScanTime, 2, 2);
    timer->addWidget(m_txtTimeScanContinueScanInfo, 3, 0, 1, 3);
    timer->setRowStretch(4, 1);

    // The reading-options page.
    auto* options = new QWidget;
    auto* grid = new QGridLayout(options);
    m_chkBrightnessSetting = Box("BWBrightnessCheck", "m_chkBrightnessSetting");
    m_sliderBrightness = new QSlider(Qt::Horizontal);
    m_sliderBrightness->setObjectName(QStringLiteral("m_sliderBrightness"));
    // QSlider clamps to this range, so a stored or fixed value beyond it shows as -5 or 5.
    m_sliderBrightness->setRange(-5, 5);
    m_sliderBrightness->setTickPosition(QSlider::TicksBelow);
    m_sliderBrightness->setAccessibleName(L("BWBrightnessSliderName"));
    m_txtBrightnessLight = new QLabel(L("BrightnessLight"));
    m_txtBrightnessNormal = new QLabel(L("BrightnessNormal"));
    m_txtBrightnessDark = new QLabel(L("BrightnessDark"));
    auto* sliderLabels = new QHBoxLayout;
    sliderLabels->addWidget(m_txtBrightnessLight);
    sliderLabels->addStretch(1);
    sliderLabels->addWidget(m_txtBrightnessNormal);
    sliderLabels->addStretch(1);
    sliderLabels->addWidget(m_txtBrightnessDark);
    m_chkTextOnly = Box("TextOnlyCheck", "m_chkTextOnly");
    m_chkKatamuki = Box("KatamukiCheck", "m_chkKatamuki");
    m_chkSenmeihosei = Box("SenmeihoseiCheck", "m_chkSenmeihosei");
    m_chkBleedThrough = Box("BleedThroughCheck", "m_chkBleedThrough");
    m_chkDarkMode = Box("DarkModeCheck", "m_chkDarkMode");
    m_chkContentsCorrection = Box("ContentsCorrectionCheck", "m_chkContentsCorrection");
    m_txtContentsCorrection = new QLabel(L("ContentsCorrectionTypeLabel"));
    m_popContentsCorrection = new QComboBox;
    m_popContentsCorrection->setObjectName(QStringLiteral("m_popContentsCorrection"));
    // The index is stored as m_iContentsCorrectionType, so entries can't be reordered without
    // changing what saved settings mean.
    m_popContentsCorrection->addItems(
        {L("ContentsCorrectionType1"), L("ContentsCorrectionType2"), L("ContentsCorrectionType3")});
    m_popContentsCorrection->setAccessibleName(m_txtContentsCorrection->text());
    m_txtContentsCorrection->setBuddy(m_popContentsCorrection);
    m_chkDocUnite = Box("DocUniteCheck", "m_chkDocUnite");
    // row walks down the grid: brightness takes rows 0 to 2, the six boxes 3 to 8, the correction
    // type 9 and document unite 10, which leaves the stretch on row 11.
    int row = 0;
    grid->addWidget(m_chkBrightnessSetting, row++, 0, 1, 2);
    grid->addWidget(m_sliderBrightness, row++, 0, 1, 2);
    grid->addLayout(sliderLabels, row++, 0, 1, 2);
    for (QCheckBox* b : {m_chkTextOnly, m_chkKatamuki, m_chkSenmeihosei, m_chkBleedThrough, m_chkDarkMode,
                         m_chkContentsCorrection})
        grid->addWidget(b, row++, 0, 1, 2);
    // No increment here, because the combo box shares this row and moves the counter on.
    grid->addWidget(m_txtContentsCorrection, row, 0);
    grid->addWidget(m_popContentsCorrection, row++, 1);
    grid->addWidget(m_chkDocUnite, row++, 0, 1, 2);
    grid->setRowStretch(row, 1);
    // Only this page is added now, which makes it index 0 until the timer page is inserted in
    // front of it.
    m_tabReadOptionTableView->addTab(options, L("ReadModeQualityTab"));

    const OptionButtons buttons = AddOptionButtons(outer);
    m_btnHelp = buttons.help;
    m_btnCancel = buttons.cancel;
    m_btnOK = buttons.ok;

    QObject::connect(m_btnOK, &QPushButton::clicked, w, [this] { okAction(); });
    QObject::connect(m_btnCancel, &QPushButton::clicked, w, [this] { cancelAction(); });
    QObject::connect(m_btnHelp, &QPushButton::clicked, w, [this] {
        // Below type 40 there is one page and one help topic. From 40 on, updateLayout has put the
        // timer page at index 0, so the index tells which topic to open.
        const char* key = SelectedType() < 40                            ? "ReadModeURL"
                          : m_tabReadOptionTableView->currentIndex() == 0 ? "ReadModeScanTabHelpUrl"
                                                                          : "ReadModeQulityTabHelpUrl";
        const std::string page = LocalizedString(key);
        app::LocateHelpPage(&page, nullptr);
    });
    // clicked and activated fire for the user's actions and not for setChecked or setCurrentIndex,
    // so readConfig can fill the widgets without raising notices or running these handlers. Deskew
    // and document unite need no handler; saveConfig reads their boxes directly.
    QObject::connect(m_chkBrightnessSetting, &QCheckBox::clicked, w, [this] { BWBrightnessSettingAction(); });
    QObject::connect(m_chkTextOnly, &QCheckBox::clicked, w, [this] { textOnlySettingAction(); });
    QObject::connect(m_chkBleedThrough, &QCheckBox::clicked, w, [this] { reduceBleedThroughSettingAction(); });
    QObject::connect(m_chkDarkMode, &QCheckBox::clicked, w, [this] { darkModeSettingAction(); });
    QObject::connect(m_chkContentsCorrection, &QCheckBox::clicked, w, [this] { contentsCorrectionSettingAction(); });
    QObject::connect(m_chkSenmeihosei, &QCheckBox::clicked, w, [this] { checkSenmeihoseiAction(); });
    QObject::connect(m_chkTimeScanStartScanSetting, &QCheckBox::clicked, w, [this] { timeScanSettingChanged(); });
    QObject::connect(m_chkTimeScanContinueScanSetting, &QCheckBox::clicked, w, [this] { ContinueControls(); });
    QObject::connect(m_popTimeScanContinueScanMode, qOverload<int>(&QComboBox::activated), w,
                     [this](int) { ContinueControls(); });
}

// 0 when no main window is known, which the type tests in this class treat as a model below 31.
int QVReadModeOptionWndController::SelectedType() const
{
    return m_inMainWindow ? m_inMainWindow->selectedTypeByte() : 0;
}

// The value an extension application forces for a setting, or nothing when the user may choose. A
// failed GetConfig also counts as nothing. Callers use the presence of a value, even 0, as the
// sign to lock the control and skip saving.
std::optional<long> QVReadModeOptionWndController::Fixed(int extKey) const
{
    if (!m_bExtApp)
        return std::nullopt;
    long v = 0;
    if (settings::NExtAppConfigMethods::GetConfig(extKey, &v) != 0)
        return std::nullopt;
    return v;
}

uint32_t QVReadModeOptionWndController::openWindow(QVMainWndController* mainWindow, uint32_t colorMode)
{
    m_iColorMode = colorMode;
    // A null argument keeps the window from an earlier opening; with neither, the call fails with
    // 0xF0000001 before anything is dereferenced.
    if (mainWindow)
        m_inMainWindow = mainWindow;
    uint32_t r = m_inMainWindow ? uint32_t(open()) : 0xF0000001;
    if (r == 0) {
        // Has to be set before readConfig, since Fixed returns nothing while m_bExtApp is false
        // and the forced values would be missed.
        m_bExtApp = settings::IsExtensionApp(m_inMainWindow->m_iCurrentAppID + 1);
        r = uint32_t(readConfig());
    }
    if (r != 0) {
        // Only the low 16 bits reach the message, so 0xF0000001 is reported as 1, while the caller
        // gets the full code.
        app::MsgAlert("Config Window Failed to Open!", "System Error Occured!", int16_t(r & 0xFFFF));
        return r;
    }
    // Layout and tips come after readConfig, because the tips depend on the box states and the
    // paper size it has just set.
    updateLayout();
    setTipsForDeviceChanged();
    // The brightness pictures are decoration: the sheet opens without them.
    ShowOptionWindowOver(*this, m_inMainWindow->mainWindow());
    setWindowOpened(true);
    // The window below stays disabled until closeWindow enables it again.
    m_inMainWindow->setEnable(false);
    return 0;
}

// Tells whether the brightness setting can apply. Colour modes 2 and 4 rule it out at once;
// otherwise the file format and what the application supports decide.
bool QVReadModeOptionWndController::BlackAndWhitePossible() const
{
    if (m_iColorMode == 2 || m_iColorMode == 4)
        return false;
    const FileOptionView& fo = *m_inMainWindow->fileOptionView();
    const int f = m_inMainWindow->m_bIsExtAppFileFormat ? fo.m_nExtFileFormat : fo.m_fileFormat;
    const int s = fo.m_nCustAppSupportFileFormat;
    // Support value 2 always refuses and 1 always allows; for other values format 2 refuses. So f
    // = 2 with s = 0 gives false, f = 2 with s = 1 gives true, and f = 1 with s = 0 gives true.
    return (f != 2 || s == 1) && s != 2;
}

void QVReadModeOptionWndController::SliderLabels()
{
    const bool on = m_sliderBrightness->isEnabled();
    for (QLabel* l : {m_txtBrightnessLight, m_txtBrightnessNormal, m_txtBrightnessDark})
        SetLabelEnabled(l, on);
}

// Fills each control from the scan tab, then lets a forced value replace it and disable the
// control. The widgets survive between openings, so enabled states are set afresh here and not
// assumed.
int QVReadModeOptionWndController::readConfig()
{
    const ScanModeView& scan = *m_inMainWindow->scanModeView();
    const int t = SelectedType();

    // R1 dark mode: only for the overhead scanner in colour.
    m_chkDarkMode->setEnabled(true);
    m_chkDarkMode->setChecked(false);
    const std::optional<long> dark = Fixed(kExtDarkMode);
    // Kept in a variable because text only and bleed-through below depend on the final value,
    // after the colour mode and type have been considered.
    long darkValue = dark.value_or(scan.m_iReadOptionDarkMode);
    if (dark)
        m_chkDarkMode->setEnabled(false);
    // This overrides a forced value as well: forced dark mode 1 with colour mode 1 ends as 0, so
    // the two dependent boxes are not cleared by it.
    if (m_iColorMode != 2 || t <= 39) {
        darkValue = 0;
        m_chkDarkMode->setEnabled(false);
    }
    m_chkDarkMode->setChecked(darkValue != 0);

    // R2 contents correction.
    m_chkContentsCorrection->setEnabled(true);
    m_popContentsCorrection->setEnabled(true);
    SetLabelEnabled(m_txtContentsCorrection, true);
    if (const std::optional<long> f = Fixed(kExtContentCorrection)) {
        // A forced 3 checks the box and selects index 2. A forced 0 unchecks it but still shows
        // the saved type.
        m_popContentsCorrection->setCurrentIndex(*f < 1 ? scan.m_iContentsCorrectionType : int(*f) - 1);
        m_chkContentsCorrection->setChecked(*f >= 1);
        m_chkContentsCorrection->setEnabled(false);
        m_popContentsCorrection->setEnabled(false);
        SetLabelEnabled(m_txtContentsCorrection, false);
    } else {
        m_chkContentsCorrection->setChecked(scan.m_iIsDoContentsCorrection != 0);
        m_popContentsCorrection->setCurrentIndex(scan.m_iContentsCorrectionType);
        // The type can be chosen only while the correction is on; contentsCorrectionSettingAction
        // keeps to the same rule after a click.
        if (!scan.m_iIsDoContentsCorrection) {
            m_popContentsCorrection->setEnabled(false);
            SetLabelEnabled(m_txtContentsCorrection, false);
        }
    }

    // R3 document unite: the portable one-sided models, automatic paper size only.
    m_chkDocUnite->setEnabled(true);
    // The size is held as a popup index in m_siPaperSize, since both the test below and the tip
    // for document unite need it.
    if (const std::optional<long> size = Fixed(kExtPaperSize)) {
        m_siPaperSize = int(*size);
    } else {
        const PaperSizeSettingView& paper = *m_inMainWindow->paperSizeView();
        // Page size code 11 is resolved through the custom size's ID: custom index 2 becomes 13.
        // Other codes are converted with the current language taken into account.
        m_siPaperSize = paper.m_PageSizeCode == 11
                            ? 11 + settings::GetCustomPageSizeIndexByID(paper.m_CustomSizeCode)
                            : int(settings::convertPaperSizeFromPlistValueToPopupButtonIndex(
                                  paper.m_PageSizeCode, settings::CurrentLangId()));
    }
    // The type and size test comes before the forced value, so a forced unite is dropped when the
    // size is not 1. Type 35 with size 1 goes on to the next branches; type 35 with size 3 ends
    // here, cleared and disabled.
    if (!((t >= 31 && t <= 39) || t == 171 || t == 172) || m_siPaperSize != 1) {
        m_chkDocUnite->setChecked(false);
        m_chkDocUnite->setEnabled(false);
    } else if (const std::optional<long> f = Fixed(kExtAutoComposite)) {
        m_chkDocUnite->setChecked(*f != 0);
        m_chkDocUnite->setEnabled(false);
    } else {
        m_chkDocUnite->setChecked(scan.m_iDocUnite != 0);
    }

    // R4 brightness.
    const bool bw = BlackAndWhitePossible();
    // With a forced brightness both controls are locked, and the check mark only shows whether
    // black and white is possible.
    if (const std::optional<long> f = Fixed(kExtBrightness)) {
        m_sliderBrightness->setValue(int(*f));
        m_sliderBrightness->setEnabled(false);
        m_chkBrightnessSetting->setEnabled(false);
        m_chkBrightnessSetting->setChecked(bw);
    } else {
        // The stored level is shown even when the slider is disabled, so saveConfig finds the same
        // number and does not take it for a change.
        m_sliderBrightness->setValue(scan.m_nMMR2);
        if (!bw) {
            m_chkBrightnessSetting->setChecked(false);
            m_chkBrightnessSetting->setEnabled(false);
            m_sliderBrightness->setEnabled(false);
        } else {
            m_chkBrightnessSetting->setEnabled(true);
            m_chkBrightnessSetting->setChecked(scan.m_iBrightnessSetting != 0);
            m_sliderBrightness->setEnabled(m_chkBrightnessSetting->isChecked());
        }
    }
    SliderLabels();

    // R5, R6 text only and bleed-through: dark mode clears and disables both.
    auto twoState = [&](QCheckBox* box, int extKey, int value, int* status) {
        if (const std::optional<long> f = Fixed(extKey)) {
            box->setChecked(*f != 0);
            box->setEnabled(false);
        } else {
            box->setChecked(value != 0);
            box->setEnabled(true);
            *status = value ? 1 : 0;
        }
        // Runs last so that dark mode wins over a stored and a forced value alike.
        if (darkValue == 1) {
            box->setChecked(false);
            box->setEnabled(false);
        }
    };
    twoState(m_chkTextOnly, kExtTextOnly, scan.m_nDocMode, &m_iTextOnlyStatus);
    twoState(m_chkBleedThrough, kExtBleedThrough, scan.m_iBleedThrough, &m_iBleedThroughStatus);

    // R7, R8 deskew and high quality.
    for (auto [box, key, value] : {std::tuple{m_chkKatamuki, int(kExtDeskew), scan.m_nKataMuki},
                                   std::tuple{m_chkSenmeihosei, int(kExtHighQuality), scan.m_nSenmeihosei}}) {
        const std::optional<long> f = Fixed(key);
        box->setChecked((f ? *f : value) != 0);
        box->setEnabled(!f);
    }
    updateTimeScanTabInfoAndLayout();
    return 0;
}

// Sets the timer page in layers: stored values first, then a forced start, then a forced
// continuation and interval. Later layers override earlier ones, so their order matters. It runs
// for every type, even when updateLayout leaves the page out.
void QVReadModeOptionWndController::updateTimeScanTabInfoAndLayout()
{
    const ScanModeView& scan = *m_inMainWindow->scanModeView();
    // T1..T3 from the tab's values.
    for (QWidget* c : std::initializer_list<QWidget*>{m_chkTimeScanStartScanSetting, m_txtTimeScanStartScanTime,
                                                       m_chkTimeScanContinueScanSetting, m_popTimeScanContinueScanMode,
                                                       m_txtTimeScanContinueScanTime})
        c->setEnabled(true);
    m_txtTimeScanStartScanTime->setValue(scan.m_iTimeScanStartScanTime);
    const bool start = scan.m_iTimeScanStartScanSetting == 1;
    m_chkTimeScanStartScanSetting->setChecked(start);
    m_txtTimeScanStartScanTime->setEnabled(start);
    m_txtTimeScanContinueScanTime->setValue(scan.m_iTimeScanContinueScanTime);
    m_popTimeScanContinueScanMode->setCurrentIndex(scan.m_iTimeScanContinueScanMode);
    // The interval can be edited only when continuation is on and the mode is 0. Mode 1 waits for
    // a page turn, so the time is shown but disabled.
    if (scan.m_iTimeScanContinueScanSetting == 1) {
        m_chkTimeScanContinueScanSetting->setChecked(true);
        if (scan.m_iTimeScanContinueScanMode == 1)
            m_txtTimeScanContinueScanTime->setEnabled(false);
    } else {
        m_chkTimeScanContinueScanSetting->setChecked(false);
        m_txtTimeScanContinueScanTime->setEnabled(false);
        m_popTimeScanContinueScanMode->setEnabled(false);
    }
    // T4 a fixed start.
    if (const std::optional<long> v = Fixed(kExtStartScanTime)) {
        // One number carries both switch and time: 4 checks the box and shows 4, while 0 unchecks
        // it and keeps the stored time on display.
        m_chkTimeScanStartScanSetting->setChecked(*v != 0);
        m_txtTimeScanStartScanTime->setValue(*v != 0 ? int(*v) : scan.m_iTimeScanStartScanTime);
        m_chkTimeScanStartScanSetting->setEnabled(false);
        m_txtTimeScanStartScanTime->setEnabled(false);
    }
    // T5 a fixed continuation and interval.
    const std::optional<long> mode = Fixed(kExtContinueScanMode);
    const std::optional<long> interval = Fixed(kExtTimerScanTime);
    // A forced 0 means no continuation, so the mode and time are shown for information and all
    // three controls are locked.
    if (mode && *mode == 0) {
        m_chkTimeScanContinueScanSetting->setChecked(false);
        m_popTimeScanContinueScanMode->setCurrentIndex(scan.m_iTimeScanContinueScanMode);
        m_txtTimeScanContinueScanTime->setValue(int(interval.value_or(scan.m_iTimeScanContinueScanTime)));
        for (QWidget* c : std::initializer_list<QWidget*>{m_chkTimeScanContinueScanSetting, m_popTimeScanContinueScanMode,
                                                           m_txtTimeScanContinueScanTime})
            c->setEnabled(false);
    } else {
        if (mode) {
            m_chkTimeScanContinueScanSetting->setChecked(true);
            // A forced 1 selects index 0, the interval, and leaves its time editable; a forced 2
            // selects index 1 and disables the time.
            m_popTimeScanContinueScanMode->setCurrentIndex(int(*mode) - 1);
            m_chkTimeScanContinueScanSetting->setEnabled(false);
            m_popTimeScanContinueScanMode->setEnabled(false);
            m_txtTimeScanContinueScanTime->setEnabled(*mode == 1);
        }
        // Comes after the mode so that a forced time stays locked even when mode 1 has just
        // enabled the field. With no forced mode, the user still controls the check box and the
        // mode.
        if (interval) {
            m_txtTimeScanContinueScanTime->setValue(int(*interval));
            m_txtTimeScanContinueScanTime->setEnabled(false);
        }
    }
    // T6.
    SetLabelEnabled(m_txtTimeScanStartScanInfo, m_txtTimeScanStartScanTime->isEnabled());
    SetLabelEnabled(m_txtTimeScanContinueScanInfo, m_txtTimeScanContinueScanTime->isEnabled());
}

// Shows the controls that suit the selected type. Hidden controls keep their values, and
// saveConfig still reads them.
void QVReadModeOptionWndController::updateLayout()
{
    const int t = SelectedType();
    // The timer page is taken out first, so opening twice on such a type does not insert it a
    // second time. removeTab does not delete the page, which is why it can be inserted again.
    const int timerAt = m_tabReadOptionTableView->indexOf(m_tabTimerScan);
    if (timerAt >= 0)
        m_tabReadOptionTableView->removeTab(timerAt);
    const bool overhead = t >= 40;
    for (QWidget* c : std::initializer_list<QWidget*>{m_chkSenmeihosei, m_chkDarkMode, m_chkContentsCorrection,
                                                       m_txtContentsCorrection, m_popContentsCorrection})
        c->setVisible(overhead);
    m_chkDocUnite->setVisible(!overhead && t >= 31 && t <= 39);
    if (overhead)
        m_tabReadOptionTableView->insertTab(0, m_tabTimerScan, L("ReadModeTimerTab"));
    // With a single page the tab bar has no use, so the sheet looks like a plain one below type
    // 40.
    m_tabReadOptionTableView->tabBar()->setVisible(overhead);
    m_tabReadOptionTableView->setDocumentMode(!overhead);
    m_tabReadOptionTableView->setCurrentIndex(0);
}

// Clears each tip before setting it, since the reasons for a disabled control change with the
// colour mode, the type and the user's clicks.
void QVReadModeOptionWndController::setTipsForDeviceChanged()
{
    const int t = SelectedType();
    m_chkSenmeihosei->setToolTip(QString());
    // The tip names the model, so without a controller or a model name there is no tip.
    if (t >= 150 && g_pUIController) {
        const std::string model = g_pUIController->deviceNameOfType(m_inMainWindow->host().getScanIntValueWithType(2));
        if (!model.empty())
            m_chkSenmeihosei->setToolTip(QString::fromStdString(FillFormat(LocalizedString("HighQualityTips"), {model})));
    }
    for (QCheckBox* b : {m_chkDarkMode, m_chkTextOnly, m_chkBleedThrough})
        b->setToolTip(QString());
    if (m_iColorMode != 2)
        m_chkDarkMode->setToolTip(L("DarkModeUnableTip"));
    if (m_chkDarkMode->isChecked()) {
        m_chkTextOnly->setToolTip(L("TextOnlyUnableTip"));
        m_chkBleedThrough->setToolTip(L("TextOnlyUnableTip"));
    }
    m_popContentsCorrection->setToolTip(m_chkContentsCorrection->isChecked() ? QString()
                                                                              : L("ContentsCorrectionUnableTip"));
    // The tip is about paper size. If the box is disabled with size 1, the cause is the type or a
    // forced value, and no tip is shown.
    m_chkDocUnite->setToolTip(!m_chkDocUnite->isEnabled() && m_siPaperSize != 1 ? L("DocUniteUnableTip") : QString());
}

// ---- actions

void QVReadModeOptionWndController::BWBrightnessSettingAction()
{
    m_sliderBrightness->setEnabled(!Fixed(kExtBrightness) && m_chkBrightnessSetting->isChecked());
    SliderLabels();
}

void QVReadModeOptionWndController::textOnlySettingAction()
{
    // Remembered so that switching dark mode on and off again brings this choice back.
    m_iTextOnlyStatus = m_chkTextOnly->isChecked() ? 1 : 0;
}

void QVReadModeOptionWndController::reduceBleedThroughSettingAction()
{
    m_iBleedThroughStatus = m_chkBleedThrough->isChecked() ? 1 : 0;
    if (m_iBleedThroughStatus)
        ShowNotice("ReduceBleedThroughMessage");
}

void QVReadModeOptionWndController::checkSenmeihoseiAction()
{
    if (m_chkSenmeihosei->isChecked())
        ShowNotice("SenmeihoseiClickMessage");
}

// Switching dark mode on clears and locks text only and bleed-through. Switching it off restores
// them from a forced value or the remembered status. For example, text only at status 1 is
// unchecked by dark mode and checked again afterwards.
void QVReadModeOptionWndController::darkModeSettingAction()
{
    m_chkTextOnly->setEnabled(false);
    m_chkBleedThrough->setEnabled(false);
    if (m_chkDarkMode->isChecked()) {
        m_chkTextOnly->setChecked(false);
        m_chkBleedThrough->setChecked(false);
        ShowNotice("DarkModeSettingMessage");
    } else {
        for (auto [box, key, status] : {std::tuple{m_chkBleedThrough, int(kExtBleedThrough), m_iBleedThroughStatus},
                                        std::tuple{m_chkTextOnly, int(kExtTextOnly), m_iTextOnlyStatus}}) {
            const std::optional<long> f = Fixed(key);
            box->setChecked((f ? *f : status) != 0);
            box->setEnabled(!f);
        }
    }
    setTipsForDeviceChanged();
}

void QVReadModeOptionWndController::contentsCorrectionSettingAction()
{
    // No check for a forced value is needed, as readConfig disables the box then and it cannot be
    // clicked.
    const bool on = m_chkContentsCorrection->isChecked();
    SetLabelEnabled(m_txtContentsCorrection, on);
    m_popContentsCorrection->setEnabled(on);
    setTipsForDeviceChanged();
}

void QVReadModeOptionWndController::timeScanSettingChanged()
{
    const bool on = m_chkTimeScanStartScanSetting->isChecked();
    m_txtTimeScanStartScanTime->setEnabled(on);
    SetLabelEnabled(m_txtTimeScanStartScanInfo, on);
}

void QVReadModeOptionWndController::ContinueControls()
{
    const bool on = m_chkTimeScanContinueScanSetting->isChecked();
    m_popTimeScanContinueScanMode->setEnabled(on);
    // A forced interval keeps its field and caption as updateTimeScanTabInfoAndLayout left them;
    // only the mode follows the check box.
    if (Fixed(kExtTimerScanTime))
        return;
    const bool interval = on && m_popTimeScanContinueScanMode->currentIndex() == 0;
    m_txtTimeScanContinueScanTime->setEnabled(interval);
    SetLabelEnabled(m_txtTimeScanContinueScanInfo, interval);
}

void QVReadModeOptionWndController::ShowNotice(const char* key) { ShowOkNotice(m_SheetWindow, this, key, window()); }

// The notice asks nothing, so the button does not matter and the sheet is simply released.
void QVReadModeOptionWndController::sheetWindowAction(QObject*, int, uint32_t) { ReleaseSheet(m_SheetWindow); }

// ---- saving

bool QVReadModeOptionWndController::saveTimeScanTabInfo()
{
    ScanModeView& scan = *m_inMainWindow->scanModeView();
    bool changed = false;
    auto copy = [&](int* member, int value) {
        if (*member != value) {
            *member = value;
            changed = true;
        }
    };
    if (!Fixed(kExtStartScanTime)) {
        copy(&scan.m_iTimeScanStartScanSetting, m_chkTimeScanStartScanSetting->isChecked() ? 1 : 0);
        copy(&scan.m_iTimeScanStartScanTime, m_txtTimeScanStartScanTime->value());
    }
    if (!Fixed(kExtContinueScanMode)) {
        copy(&scan.m_iTimeScanContinueScanSetting, m_chkTimeScanContinueScanSetting->isChecked() ? 1 : 0);
        copy(&scan.m_iTimeScanContinueScanMode, m_popTimeScanContinueScanMode->currentIndex());
    }
    if (!Fixed(kExtTimerScanTime))
        copy(&scan.m_iTimeScanContinueScanTime, m_txtTimeScanContinueScanTime->value());
    return changed;
}

// Copies differences to the scan tab, not to the settings store; Apply is enabled for the later
// step. It always returns 0, with or without changes.
int QVReadModeOptionWndController::saveConfig()
{
    ScanModeView& scan = *m_inMainWindow->scanModeView();
    bool changed = false;
    // A changed, enabled value that no extension application fixes goes back to the tab.
    auto copy = [&](int* member, int value, int extKey, bool enabled = true) {
        // A disabled box may show a value that is not the stored one. With dark mode stored as 1
        // and colour mode 1, the box shows off, and this test keeps the stored 1.
        if (*member == value || Fixed(extKey) || !enabled)
            return;
        m_inMainWindow->quickMenuPresetRule(true);
        *member = value;
        changed = true;
    };
    copy(&scan.m_nMMR2, m_sliderBrightness->value(), kExtBrightness);
    copy(&scan.m_iReadOptionDarkMode, m_chkDarkMode->isChecked() ? 1 : 0, kExtDarkMode, m_chkDarkMode->isEnabled());
    const int cc = m_chkContentsCorrection->isChecked() ? 1 : 0;
    const int ct = m_popContentsCorrection->currentIndex();
    // Switch and type share one key and are written together, so a changed type is kept even when
    // the correction is off.
    if ((cc != scan.m_iIsDoContentsCorrection || ct != scan.m_iContentsCorrectionType) &&
        !Fixed(kExtContentCorrection)) {
        m_inMainWindow->quickMenuPresetRule(true);
        scan.m_iIsDoContentsCorrection = cc;
        scan.m_iContentsCorrectionType = ct;
        changed = true;
    }
    copy(&scan.m_iDocUnite, m_chkDocUnite->isChecked() ? 1 : 0, kExtAutoComposite, m_chkDocUnite->isEnabled());
    // Takes the status and not the box: while dark mode is on the box is cleared, and reading it
    // would lose the user's text-only choice. Bleed-through below works the same way.
    copy(&scan.m_nDocMode, m_iTextOnlyStatus, kExtTextOnly);
    copy(&scan.m_nKataMuki, m_chkKatamuki->isChecked() ? 1 : 0, kExtDeskew);
    copy(&scan.m_nSenmeihosei, m_chkSenmeihosei->isChecked() ? 1 : 0, kExtHighQuality);
    copy(&scan.m_iBleedThrough, m_iBleedThroughStatus, kExtBleedThrough);
    copy(&scan.m_iBrightnessSetting, m_chkBrightnessSetting->isChecked() ? 1 : 0, kExtBrightness,
         m_chkBrightnessSetting->isEnabled());
    if (saveTimeScanTabInfo()) {
        m_inMainWindow->quickMenuPresetRule(true);
        changed = true;
    }
    // An unchanged sheet leaves the preset and the Apply button as they are.
    if (!changed)
        return 0;
    if (m_inMainWindow->host().quickMenuOn() && m_inMainWindow->host().quickMenuPreset() != 1 &&
        m_inMainWindow->m_bReadConfigEnd)
        m_inMainWindow->quickMenuPresetRule(false);
    m_inMainWindow->enableApplyButton(true);
    return 0;
}

void QVReadModeOptionWndController::okAction()
{
    // Saving must come before closing. closeWindow resets m_bExtApp, after which Fixed returns
    // nothing and the forced values on display would be stored as the user's own.
    saveConfig();
    closeWindow();
}

void QVReadModeOptionWndController::cancelAction() { closeWindow(); }

void QVReadModeOptionWndController::closeWindow()
{
    // A notice may still be open over the sheet, so it is ended before its window is hidden.
    if (m_SheetWindow)
        m_SheetWindow->endSheet();
    setWindowOpened(false);
    // Worked out again at each opening, as the current application may differ by then.
    m_bExtApp = false;
    if (QWidget* w = window())
        w->hide();
    // Undoes the disabling done in openWindow; the test covers a close before any main window was
    // given.
    if (m_inMainWindow)
        m_inMainWindow->setEnable(true);
}

} // namespace qv::ui
