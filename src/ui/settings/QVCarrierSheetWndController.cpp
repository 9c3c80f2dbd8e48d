/*
 * Runs the carrier-sheet dialog on two sets of values: the user's own mode and sizes, and those an
 * extension application fixes, which shadow them. Opening loads the page-combining configuration
 * into the user's set, then lays the fixed set over it; both popups write through setProcMode and
 * setA3PaperSizeCode, which pick the set by the m_bIsExtApp flags. Positions count from 1, popup
 * indices from 0. saveConfig writes the user's set alone. The configuration stays open as long as
 * the window does, so each way out closes it before closeWindow reports to the tab.
 */
#include "ui/settings/QVCarrierSheetWndController.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/windows/HelpPages.h"
#include "app/windows/MessageBoxes.h"
#include "app/windows/TextWithCode.h"
#include "core/Localization.h"
#include "core/apps/BundlePaths.h"
#include "core/services/UIControllerServices.h"
#include "core/util/LocaleNumbers.h"
#include "settings/ConfigEnvironment.h"
#include "settings/extapp/NExtAppConfigMethods.h"
#include "settings/lists/AppLists.h"
#include "settings/unit/UnitConfig.h"
#include "ui/settings/CarrierSheetRules.h"
#include "ui/settings/CustomSizeRules.h"
#include "ui/settings/PaperSizeSettingView.h"
#include "ui/settings/QVA3CustomSizeOptionWndController.h"
#include "ui/settings/QVMainWndController.h"
#include "ui/settings/SettingsPictures.h"
#include "ui/settings/SettingsWindowKit.h"

namespace qv::ui {
namespace {

using settings::UnitConfig;

constexpr uint32_t kFailed = 0xF0000001;
constexpr int kExtKeyMode = 49;
constexpr int kExtKeySpreadSize = 50;
constexpr int kExtKeySeparateSize = 51;

QString L(const char* key) { return LocalizedText(key); }

// Starts from 0, so a setting that GetConfig leaves unwritten reads as 0, which readConfig takes
// for spread mode.
long Stored(settings::Unite_ConfigKinds kind)
{
    long v = 0;
    UnitConfig::GetConfig(kind, &v);
    return v;
}

bool J2180Family(const QVMainWndController* w) { return w && IsJ2180FamilyType(w->selectedTypeByte()); }

} // namespace

QVCarrierSheetWndController::QVCarrierSheetWndController()
    : app::QVMonitorWndController(OptionWindowForm("CarrierSheetWindow")),
      m_wndA3CustomSizeOption(std::make_unique<QVA3CustomSizeOptionWndController>())
{
    Build();
}

QVCarrierSheetWndController::~QVCarrierSheetWndController()
{
    ReleaseOptionWindow(*this);
}

void QVCarrierSheetWndController::Build()
{
    OptionWindow* w = PrepareOptionWindow(*this, "CarrierSheetWindowTitle", [this] { cancelAction(); });
    if (!w)
        return;
    auto* outer = new QVBoxLayout(w);
    // box is a reference, so the new popup lands in the member passed in; the returned line lets
    // the Custom button join the size row.
    auto row = [&](const char* key, QComboBox*& box, const char* name) {
        auto* line = new QHBoxLayout;
        auto* label = new QLabel(L(key));
        box = new QComboBox;
        box->setObjectName(QString::fromLatin1(name));
        box->setAccessibleName(label->text());
        label->setBuddy(box);
        line->addWidget(label);
        line->addWidget(box, 1);
        outer->addLayout(line);
        return line;
    };
    row("CarrierSheetModeLabel", m_btnMode, "m_btnMode");
    m_btnMode->addItems({L("CarrierSheetModeSpreadItem"), L("CarrierSheetModeSeparateItem")});
    QHBoxLayout* sizeRow = row("CarrierSheetSizeLabel", m_btnImageSize, "m_btnImageSize");
    m_btnCustom = new QPushButton(L("CarrierSheetCustomButton"));
    m_btnCustom->setObjectName(QStringLiteral("m_btnCustom"));
    m_btnCustom->setAccessibleName(m_btnCustom->text());
    m_btnCustom->setAutoDefault(false);
    sizeRow->addWidget(m_btnCustom);
    auto* body = new QHBoxLayout;
    m_imgPicture = new QLabel;
    m_imgPicture->setObjectName(QStringLiteral("m_imgPicture"));
    m_imgPicture->setMinimumSize(120, 90);
    m_imgPicture->setAlignment(Qt::AlignCenter);
    m_txtDetail = new QLabel;
    m_txtDetail->setObjectName(QStringLiteral("m_txtDetail"));
    m_txtDetail->setWordWrap(true);
    m_txtDetail->setMinimumWidth(260);
    body->addWidget(m_imgPicture);
    body->addWidget(m_txtDetail, 1);
    outer->addLayout(body);
    const OptionButtons buttons = AddOptionButtons(outer);
    m_btnHelp = buttons.help;
    m_btnCancel = buttons.cancel;
    m_btnOK = buttons.ok;

    // With w as context the connections end when the window does. activated comes from the user's
    // choice only, so selecting entries in code does not run these handlers.
    QObject::connect(m_btnMode, qOverload<int>(&QComboBox::activated), w, [this](int i) { setProcMode(i); });
    QObject::connect(m_btnImageSize, qOverload<int>(&QComboBox::activated), w, [this](int i) { setA3PaperSizeCode(i); });
    QObject::connect(m_btnCustom, &QPushButton::clicked, w, [this] { openA3CustomOptionAction(); });
    QObject::connect(m_btnOK, &QPushButton::clicked, w, [this] { okAction(); });
    QObject::connect(m_btnCancel, &QPushButton::clicked, w, [this] { cancelAction(); });
    QObject::connect(m_btnHelp, &QPushButton::clicked, w, [] {
        const std::string page = LocalizedString("CarrierSheetURL");
        app::LocateHelpPage(&page, nullptr);
    });
}

uint32_t QVCarrierSheetWndController::openCarrierSheetWindow(uint8_t hardwareType, PaperSizeSettingView* view)
{
    // readConfig fills the size popup through setProcMode before it has loaded any size, so both
    // positions need a valid value here.
    m_pageCodeUnit = m_pageCodeSepa = 1;
    m_uiHareWareType = hardwareType;
    if (!view)
        return uint32_t(-50);
    m_viewPaperSizeSetting = view;
    m_wndMain = view->mainController();
    m_bExtApp = settings::IsExtensionApp(m_wndMain->m_iCurrentAppID + 1);
    // Cleared before readConfig: with a flag left from an earlier opening, setProcMode would put
    // the stored mode into the fixed set and m_procMode would keep an old value.
    m_bIsExtAppCSMode = m_bIsExtAppCSUnitPageSize = m_bIsExtAppCSSepaPageSize = false;
    const QVResult opened = UnitConfig::OpenConfig();
    if (opened == settings::kUnitPrefsNotAccessible)
        return uint32_t(-50);
    if (opened != 0) {
        app::MsgAlert("Open configuration failed!", "General Error Occured!", 0);
        return kFailed;
    }
    // From here the configuration is open, so a failure has to close it again.
    if (open() != 0 || readConfig() != 0) {
        UnitConfig::CloseConfig();
        return kFailed;
    }
    // Selects the size readConfig has loaded; its own setProcMode call filled the popup while the
    // positions were still 1.
    updateForA3ModeChange();
    updateLayoutForExtApp();
    // Needed again because updateLayoutForExtApp sets the size flags without touching the popup;
    // this selects a fixed size and disables what is fixed.
    updateForA3ModeChange();
    updateA3Pics();
    ShowOptionWindowOver(*this, m_wndMain->mainWindow());
    setWindowOpened(true);
    m_wndMain->setEnable(false);
    m_bChanged = m_bTerminal = false;
    return 0;
}

int QVCarrierSheetWndController::readConfig()
{
    const int lang = settings::CurrentLangId();
    const long mode = Stored(settings::kUniteProcessMode);
    setProcMode(mode == kCarrierSeparate ? 1 : 0);
    m_pageCodeUnit = ConvertA3CSPageSizeToIndex(int(Stored(settings::kUnitePageSizeCode)), kCarrierSpread, lang);
    const long separate = Stored(settings::kUniteSepaPageSizeCode);
    // A custom size is stored as this code plus the record's id. Records follow the separator in
    // the popup, so with the separator at position 6 the second record becomes position 8.
    if (separate == kCarrierCustomCode) {
        // A custom size that is gone shows as automatic.
        const int n = UnitConfig::GetCustomPageSizeIndexByID(Stored(settings::kUniteCustomPagesizeCode));
        m_pageCodeSepa = n < 1 || n > UnitConfig::GetCustomPagesCount() ? 1 : CarrierSheetSeparatorPosition(lang) + n;
    } else {
        m_pageCodeSepa = ConvertA3CSPageSizeToIndex(int(separate), kCarrierSeparate, lang);
    }
    return 0;
}

// A fixed value wins, yet the user's own stays untouched beneath it for saveConfig.
int QVCarrierSheetWndController::getUseCSMode() const { return m_bIsExtAppCSMode ? m_siExtAppCSMode : m_procMode; }

// Each mode keeps a position of its own, so switching to the other mode and back finds the earlier
// size again.
int QVCarrierSheetWndController::getUseCSPaperSizeIndex() const
{
    if (getUseCSMode() == kCarrierSpread)
        return m_bIsExtAppCSUnitPageSize ? m_siExtAppCSUnitPageSizeIndex : m_pageCodeUnit;
    return m_bIsExtAppCSSepaPageSize ? m_siExtAppCSSepaPageSizeIndex : m_pageCodeSepa;
}

// Index 1 gives mode 2, stored in the fixed or the user's set, and procMode() then returns 1 for
// the popup. The sizes, the text and the picture depend on the mode, so they are refreshed here.
void QVCarrierSheetWndController::setProcMode(int index)
{
    (m_bIsExtAppCSMode ? m_siExtAppCSMode : m_procMode) = index + 1;
    {
        const QSignalBlocker block(m_btnMode);
        m_btnMode->setCurrentIndex(procMode() >= 0 && procMode() < m_btnMode->count() ? procMode() : 0);
    }
    updateForA3ModeChange();
    updateA3Pics();
}

void QVCarrierSheetWndController::ShowSelection(int index)
{
    const QSignalBlocker block(m_btnImageSize);
    m_btnImageSize->setCurrentIndex(index >= 0 && index < m_btnImageSize->count() ? index : 0);
}

// Writes to one of four places, by mode and then by whether that size is fixed; index 3 becomes
// position 4. m_A3PaperSizeCode follows only the user's own sizes, in either mode.
void QVCarrierSheetWndController::setA3PaperSizeCode(int index)
{
    const int v = index + 1;
    if (getUseCSMode() == kCarrierSpread) {
        if (m_bIsExtAppCSUnitPageSize) {
            m_siExtAppCSUnitPageSizeIndex = v;
        } else {
            m_A3PaperSizeCode = v;
            m_pageCodeUnit = v;
        }
    } else if (m_bIsExtAppCSSepaPageSize) {
        m_siExtAppCSSepaPageSizeIndex = v;
    } else {
        m_A3PaperSizeCode = v;
        m_pageCodeSepa = v;
    }
    ShowSelection(A3PaperSizeCode());
}

// mode and position are read before setPageSizeItem, which empties the popup and selects position
// again. Without a text for the mode, the popup and the buttons stay as they were.
void QVCarrierSheetWndController::updateForA3ModeChange()
{
    const int mode = getUseCSMode();
    const int position = getUseCSPaperSizeIndex();
    const char* key = mode == kCarrierSpread ? (J2180Family(m_wndMain) ? "ModeDescUnite2180" : "ModeDescUnite")
                                             : "ModeDescCrop";
    const std::optional<std::string> text = FindLocalizedString(key);
    if (!text)
        return;
    m_txtDetail->setText(QString::fromStdString(*text));
    setPageSizeItem(mode, position);
    updateControlStatus();
}

void QVCarrierSheetWndController::updateA3Pics()
{
    const bool spread = getUseCSMode() == kCarrierSpread;
    const bool j2180 = J2180Family(m_wndMain);
    const std::string name = spread ? (j2180 ? "CarrierSheetUnitJ2180.png" : "CarrierSheetUnit.png")
                                    : (j2180 ? "CarrierSheetSprtJ2180.png" : "CarrierSheetSprt.png");
    const std::optional<std::string> path = CreatePicturePath(m_uiHareWareType, &name, false);
    const QImage image = CarrierSheetPicture(QString::fromStdString(path.value_or(std::string())), spread);
    if (!image.isNull())
        m_imgPicture->setPixmap(QPixmap::fromImage(image));
}

// Turns everything on first and then off by rule, so a return from spread to separate mode brings
// the Custom button back. A fixed separate size locks both the popup and the button.
void QVCarrierSheetWndController::updateControlStatus()
{
    m_btnMode->setEnabled(!m_bIsExtAppCSMode);
    m_btnImageSize->setEnabled(true);
    m_btnCustom->setEnabled(true);
    if (getUseCSMode() == kCarrierSpread) {
        m_btnCustom->setEnabled(false);
        if (m_bIsExtAppCSUnitPageSize)
            m_btnImageSize->setEnabled(false);
    } else if (m_bIsExtAppCSSepaPageSize) {
        m_btnCustom->setEnabled(false);
        m_btnImageSize->setEnabled(false);
    }
}

// A key that cannot be read leaves its value to the user, so one value may be fixed and the others
// free.
void QVCarrierSheetWndController::updateLayoutForExtApp()
{
    if (!m_bExtApp)
        return;
    const int lang = settings::CurrentLangId();
    long v = 0;
    if (settings::NExtAppConfigMethods::GetConfig(kExtKeyMode, &v) == 0) {
        // Set before setProcMode, which then writes to m_siExtAppCSMode; the other way round the
        // fixed mode would overwrite m_procMode and be saved by OK.
        m_bIsExtAppCSMode = true;
        setProcMode(int(v) - 1);
    }
    if (settings::NExtAppConfigMethods::GetConfig(kExtKeySpreadSize, &v) == 0) {
        m_bIsExtAppCSUnitPageSize = true;
        m_siExtAppCSUnitPageSizeIndex = ConvertA3CSPageSizeToIndex(int(v), kCarrierSpread, lang);
    }
    if (settings::NExtAppConfigMethods::GetConfig(kExtKeySeparateSize, &v) == 0 && g_pUIController &&
        g_pUIController->isExtAppCSSepaPageSizeEnabled(v)) {
        m_bIsExtAppCSSepaPageSize = true;
        m_siExtAppCSSepaPageSizeIndex = ConvertA3CSPageSizeToIndex(int(v), kCarrierSeparate, lang);
    }
}

// Rebuilds the fixed sizes in the order of CarrierSheetSizeCodes. Separate mode goes on to append
// the custom sizes, and that call selects position itself.
void QVCarrierSheetWndController::setPageSizeItem(int mode, int position)
{
    if (!CopyCurrentLocaleNumberSeparator(true))
        return;
    {
        const QSignalBlocker block(m_btnImageSize);
        m_btnImageSize->clear();
        for (int code : CarrierSheetSizeCodes(mode, settings::CurrentLangId()))
            if (const std::optional<QString> title = SeparatorFilledText(CarrierSheetSizeTitleKey(code)))
                m_btnImageSize->addItem(*title);
    }
    if (mode == kCarrierSpread)
        setA3PaperSizeCode(position - 1);
    else
        updateCustPageListPopupButton(position);
}

void QVCarrierSheetWndController::updateCustPageListPopupButton(int position)
{
    // Marks where the separator and the custom records begin. With 5 fixed sizes the separator
    // takes index 5 and record 2 index 7, that is position 8, so CarrierSheetSeparatorPosition has
    // to be 6 for the same language.
    const int fixed = int(CarrierSheetSizeCodes(kCarrierSeparate, settings::CurrentLangId()).size());
    {
        const QSignalBlocker block(m_btnImageSize);
        // A separator counts as an item, so this removes it along with the old records and
        // repeated calls do not pile up.
        while (m_btnImageSize->count() > fixed)
            m_btnImageSize->removeItem(fixed);
        const int n = UnitConfig::GetCustomPagesCount();
        if (n > 0)
            m_btnImageSize->insertSeparator(fixed);
        for (int i = 1; i <= n; ++i) {
            std::string name;
            double width = 0, height = 0;
            int8_t unit = 0;
            UnitConfig::GetCustomPageConfig(i, &name, &width, &height, &unit);
            m_btnImageSize->addItem(CustomSizeTitle(name, width, height, unit != 1, false));
        }
    }
    // Goes to the first entry, then to the wanted one; position is a copy, so the reset of
    // m_pageCodeSepa does not lose it.
    setA3PaperSizeCode(0);
    setA3PaperSizeCode(position - 1);
}

int QVCarrierSheetWndController::saveConfig()
{
    const int lang = settings::CurrentLangId();
    // Read before the first SetConfig, which would replace the old values that m_bChanged is
    // worked out from.
    const long oldMode = Stored(settings::kUniteProcessMode), oldSpread = Stored(settings::kUnitePageSizeCode),
               oldSeparate = Stored(settings::kUniteSepaPageSizeCode);
    const long oldId = Stored(settings::kUniteCustomPagesizeCode);
    const int oldCustom = oldId != 0 ? UnitConfig::GetCustomPageSizeIndexByID(oldId) : 0;

    UnitConfig::SetConfig(settings::kUniteProcessMode, m_procMode);
    const int spread = ConvertA3CSIndexToPageSize(m_pageCodeUnit, kCarrierSpread, lang);
    UnitConfig::SetConfig(settings::kUnitePageSizeCode, spread);
    const int separator = CarrierSheetSeparatorPosition(lang);
    int separate = 0, custom = 0;
    // With the separator at 6, position 8 is record 2: the custom code and the record's id are
    // written. Position 3 writes a fixed size and clears the id. Storing the id lets readConfig
    // notice that a record is gone.
    if (m_pageCodeSepa > separator) {
        custom = m_pageCodeSepa - separator;
        separate = kCarrierCustomCode;
        UnitConfig::SetConfig(settings::kUniteSepaPageSizeCode, separate);
        UnitConfig::SetConfig(settings::kUniteCustomPagesizeCode, UnitConfig::GetCustomPageSizeIDByIndex(custom));
    } else {
        separate = ConvertA3CSIndexToPageSize(m_pageCodeSepa, kCarrierSeparate, lang);
        UnitConfig::SetConfig(settings::kUniteSepaPageSizeCode, separate);
        UnitConfig::SetConfig(settings::kUniteCustomPagesizeCode, 0);
    }
    m_bChanged = m_procMode != oldMode || spread != oldSpread || separate != oldSeparate || custom != oldCustom;
    const QVResult r = UnitConfig::SaveConfig();
    // Only this failure sets m_bTerminal for the tab; another one is reported here and nowhere
    // else.
    if (r == settings::kUnitPrefsNotAccessible) {
        m_bTerminal = true;
        const std::string help = "AlertFailToGetDataFileURL";
        app::MsgNotifyHasHelp(LocalizedString("KyrQvMon"), app::TextWithCode(LocalizedString("FailToGetDataFile"), r),
                              &help);
    } else if (r != 0) {
        app::MsgAlert("Configuration saving failed!", "General Error!", 0);
    }
    UnitConfig::CloseConfig();
    return int(r);
}

bool QVCarrierSheetWndController::isChildWindowOpenning() const
{
    return m_wndA3CustomSizeOption && m_wndA3CustomSizeOption->isWindowOpenning();
}

void QVCarrierSheetWndController::makeChildWindowFront()
{
    if (isChildWindowOpenning())
        m_wndA3CustomSizeOption->makeChildWindowFront();
    else
        makeWindowFront();
}

bool QVCarrierSheetWndController::windowShouldClose(app::QVMonitorWndController*) { return !isChildWindowOpenning(); }

void QVCarrierSheetWndController::openA3CustomOptionAction()
{
    if (isChildWindowOpenning())
        return;
    // The button is enabled in separate mode alone, where m_A3PaperSizeCode holds the separate
    // position last selected. Only its low byte is passed.
    m_wndA3CustomSizeOption->openWindow(this, uint8_t(m_A3PaperSizeCode & 0xFF));
}

// saveConfig has closed the configuration already, so cancelAction must not follow. The window
// closes even when saving failed.
void QVCarrierSheetWndController::okAction()
{
    saveConfig();
    closeWindow();
}

void QVCarrierSheetWndController::cancelAction()
{
    if (isChildWindowOpenning())
        return;
    UnitConfig::CloseConfig();
    closeWindow();
}

void QVCarrierSheetWndController::closeWndAction() { cancelAction(); }

// The settings window is enabled before the tab's callback runs. After Cancel both flags are still
// false from the opening.
void QVCarrierSheetWndController::closeWindow()
{
    setWindowOpened(false);
    if (QWidget* w = window())
        w->hide();
    if (m_wndMain)
        m_wndMain->setEnable(true);
    if (m_viewPaperSizeSetting)
        m_viewPaperSizeSetting->carrierSheetWndCallback(m_bChanged, m_bTerminal);
}

} // namespace qv::ui
