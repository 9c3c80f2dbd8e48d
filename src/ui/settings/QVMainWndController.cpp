/*
 * Assembles the scan-settings window from its tab views and runs its life from opening the
 * configuration store to closing it. Edits travel from the views to the store through saveConfig
 * and from there to disk through writeStore; the Apply button records whether any are pending, and
 * closeAction asks first when it is on. Sheet answers return through sheetWindowAction, which
 * saves, drops or keeps the edits. Two lists at the host hold application settings folders that
 * are deleted or kept according to that outcome. Open option windows and sheets block dragging and
 * tab hovering.
 */
#include "ui/settings/QVMainWndController.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "app/windows/MessageBoxes.h"
#include "app/windows/WindowTypeCode.h"
#include "core/Localization.h"
#include "core/ResultCodes.h"
#include "settings/ConfigKinds.h"
#include "settings/NConfigMethods.h"
#include "settings/PreferencesDomain.h"
#include "settings/extapp/ExtAppRegistry.h"
#include "settings/extapp/NExtAppConfigMethods.h"
#include "settings/lists/AppLists.h"
#include "settings/lists/QuickMenuSettings.h"
#include "ui/settings/AppSettingView.h"
#include "ui/settings/ApplicationImages.h"
#include "ui/settings/CompressionView.h"
#include "ui/settings/FileOptionView.h"
#include "ui/settings/MainWndButtonView.h"
#include "ui/settings/MainWndTabBackView.h"
#include "ui/settings/MainWndTabContentView.h"
#include "ui/settings/MainWndTabTitleView.h"
#include "ui/settings/MainWndTitleView.h"
#include "ui/settings/PaperSizeSettingView.h"
#include "ui/settings/ProfileFolders.h"
#include "ui/settings/ProfileView.h"
#include "ui/settings/QVMainWindow.h"
#include "ui/settings/SaveFolderSettingView.h"
#include "ui/settings/ScanModeRules.h"
#include "ui/settings/ScanModeView.h"
#include "ui/settings/SettingsPictures.h"
#include "ui/settings/SettingsWindowKit.h"

namespace qv::ui {
namespace {

using settings::NConfigMethods;

// These ids come back as sheetWindowID in sheetWindowAction and tell which question was answered.
constexpr uint32_t kSheetApplyQuestion = 6;
constexpr uint32_t kSheetPackage = 7;
// Store keys written by closeWindow: the window position and whether the tab area was showing.
constexpr uint32_t kKeyWindowLeft = 65;
constexpr uint32_t kKeyWindowTop = 66;
constexpr uint32_t kKeyShowContentView = 74;
// Keys of the host's main configuration, unlike the store keys above. getConnectedDeviceType picks
// between the plain and the eScan pair.
constexpr int kMainLatestUsedDevice = 102;
constexpr int kMainDeviceSeries = 101;
constexpr int kMainConnectedJ2XXX = 103;
constexpr int kMainConnectedHW400 = 104;
constexpr int kMainEScanConnectedJ2XXX = 105;
constexpr int kMainEScanConnectedHW400 = 106;
// Type bytes below this select item 1 of the device list, the rest item 2. It is also the type
// used when the overhead item is chosen.
constexpr int kOverheadType = 40;
constexpr int kWindowWidth = 700;

QString L(const char* key) { return LocalizedText(key); }

const char* FormName()
{
    return RegisteredForm("MainWindow", [] { return new QVMainWindow; });
}

} // namespace

QVMainWndController::QVMainWndController(std::shared_ptr<SettingsWindowHost> host)
    : QVMainWndController(std::move(host), false)
{
}

// The views must exist before BuildWindow, which puts their content into the layout.
QVMainWndController::QVMainWndController(std::shared_ptr<SettingsWindowHost> host, bool eScanWindow)
    : app::QVMonitorWndController(FormName()), m_bEScanWindow(eScanWindow), m_host(std::move(host))
{
    // A replaceable function, so the write to disk can be swapped without touching WriteViews.
    writeStore = [] { return uint32_t(NConfigMethods::SaveConfig()); };
    m_viewAppSetting = std::make_unique<AppSettingView>(this);
    m_viewScanMode = std::make_unique<ScanModeView>(this);
    m_viewSaveFolderSetting = std::make_unique<SaveFolderSettingView>(this);
    m_viewFileOption = std::make_unique<FileOptionView>(this);
    m_viewPaperSizeSetting = std::make_unique<PaperSizeSettingView>(this);
    m_viewCompression = std::make_unique<CompressionView>(this);
    m_viewProfile = std::make_unique<ProfileView>(this);
    BuildWindow();
    m_viewPaperSizeSetting->updatePaperSizeMenuForCardMode();
    ObserveNotifications();
}

QVMainWndController::~QVMainWndController()
{
    StopObserving();
    CloseExtAppSettingWindow();
    if (m_viewMainWndTabTitle)
        m_viewMainWndTabTitle->setController(nullptr);
    // The window's hooks capture this controller, so they are emptied before the members they use
    // are destroyed.
    if (m_wnd) {
        m_wnd->draggedArea = nullptr;
        m_wnd->dragBlocked = nullptr;
        m_wnd->onReturn = m_wnd->onEscape = m_wnd->onCloseRequest = m_wnd->onActivated = nullptr;
    }
}

QWidget* QVMainWndController::mainWindow() const { return m_wnd; }
QWidget* QVMainWndController::tabArea() const { return m_viewTab; }

void QVMainWndController::BuildWindow()
{
    m_wnd = dynamic_cast<QVMainWindow*>(window());
    if (!m_wnd)
        return;
    m_wnd->setWindowTitle(L("SettingWindowTitle"));
    m_wnd->setAccessibleName(m_wnd->windowTitle());
    auto* column = new QVBoxLayout(m_wnd);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    // Keeps the window at the layout's size hint, which is how hiding the tab area in detailAction
    // shrinks the window.
    column->setSizeConstraint(QLayout::SetFixedSize);

    // Title bar.
    m_viewMainWndTitle = new MainWndTitleView(m_wnd->windowTitle());
    m_viewMainWndTitle->setObjectName(QStringLiteral("m_viewMainWndTitle"));
    m_viewMainWndTitle->setFixedSize(kWindowWidth, 36);
    m_viewMainWndTitle->setRect(kWindowWidth - 220, 120, 60, 40);
    column->addWidget(m_viewMainWndTitle);

    // Profile area and the device-family selector.
    m_viewUseQuickMenu = new QWidget;
    m_viewUseQuickMenu->setObjectName(QStringLiteral("m_viewUseQuickMenu"));
    m_viewUseQuickMenu->setFixedSize(kWindowWidth, 44);
    m_viewUseQuickMenu->setAutoFillBackground(true);
    auto* profileRow = new QHBoxLayout(m_viewUseQuickMenu);
    profileRow->setContentsMargins(10, 6, 10, 6);
    profileRow->addWidget(m_viewProfile->contentView(), 1);
    m_txtEscanMode = new QLabel(L("EScanModeLabel"));
    m_txtEscanMode->hide();
    profileRow->addWidget(m_txtEscanMode);
    m_txtSelectDevice = new QLabel(L("SelectDeviceLabel"));
    m_txtSelectDevice->setObjectName(QStringLiteral("m_txtSelectDevice"));
    m_btnSelectDevice = new QComboBox;
    m_btnSelectDevice->setObjectName(QStringLiteral("m_btnSelectDevice"));
    m_btnSelectDevice->setAccessibleName(m_txtSelectDevice->text());
    m_txtSelectDevice->setBuddy(m_btnSelectDevice);
    m_btnSelectDevice->addItems({L("SelectDeviceTitleItem"), L("SelectDeviceSheetFedItem"), L("SelectDeviceOverheadItem")});
    profileRow->addWidget(m_txtSelectDevice);
    profileRow->addWidget(m_btnSelectDevice);
    QObject::connect(m_btnSelectDevice, qOverload<int>(&QComboBox::activated), m_wnd,
                     [this](int item) { selectDeviceAction(item); });
    column->addWidget(m_viewUseQuickMenu);

    // Tab strip on its background, then the tab area.
    m_viewMainWndTabBack = new MainWndTabBackView;
    m_viewMainWndTabBack->setObjectName(QStringLiteral("m_viewMainWndTabBack"));
    m_viewMainWndTabBack->setFixedSize(kWindowWidth, 44);
    auto* stripRow = new QHBoxLayout(m_viewMainWndTabBack);
    stripRow->setContentsMargins(0, 0, 0, 0);
    m_viewMainWndTabTitle = new MainWndTabTitleView;
    m_viewMainWndTabTitle->setObjectName(QStringLiteral("m_viewMainWndTabTitle"));
    m_viewMainWndTabTitle->setFixedHeight(44);
    stripRow->addWidget(m_viewMainWndTabTitle);
    m_viewMainWndTabTitle->setRect(QRect(0, 0, kWindowWidth, 44), QRect(6, 10, 24, 24), QRect(34, 0, 60, 44));
    m_viewMainWndTabTitle->hoverBlocked = [this] { return m_bMidViewIsHided || isChildWindowOpenning(); };
    column->addWidget(m_viewMainWndTabBack);

    m_viewTab = new QStackedWidget;
    m_viewTab->setObjectName(QStringLiteral("m_viewTab"));
    m_viewTab->setFixedSize(kWindowWidth, 270);
    m_viewTab->setAutoFillBackground(true);
    // The order here is the tab index, since tabSwitch passes its index straight to the stack: 0
    // is the application page, 5 the compression page.
    for (SettingsTabView* v : std::initializer_list<SettingsTabView*>{
             m_viewAppSetting.get(), m_viewSaveFolderSetting.get(), m_viewScanMode.get(), m_viewFileOption.get(),
             m_viewPaperSizeSetting.get(), m_viewCompression.get()})
        m_viewTab->addWidget(v->contentView());
    m_viewTab->addWidget(new QWidget); // an index outside the tabs shows nothing
    column->addWidget(m_viewTab);

    m_viewMainWndColorBack = new MainWndTabContentView;
    m_viewMainWndColorBack->setObjectName(QStringLiteral("m_viewMainWndColorBack"));
    m_viewMainWndColorBack->setFixedSize(kWindowWidth, 8);
    // This strip stands in for the tab area while that is collapsed, so the two are never meant to
    // show together; closeWindow reads its hidden state as "tab area shown".
    m_viewMainWndColorBack->hide();
    column->addWidget(m_viewMainWndColorBack);

    // Button bar.
    m_viewMainWndButton = new MainWndButtonView;
    m_viewMainWndButton->setObjectName(QStringLiteral("m_viewMainWndButton"));
    m_viewMainWndButton->setFixedSize(kWindowWidth, 46);
    auto* buttons = new QHBoxLayout(m_viewMainWndButton);
    buttons->setContentsMargins(10, 8, 10, 8);
    m_btnDetail = new QPushButton;
    m_btnDetail->setObjectName(QStringLiteral("m_btnDetail"));
    m_btnApply = new QPushButton(L("BtnApplyLable"));
    m_btnApply->setObjectName(QStringLiteral("m_btnApply"));
    m_btnClose = new QPushButton(L("BtnCloseLable"));
    m_btnClose->setObjectName(QStringLiteral("m_btnClose"));
    m_btnClose->setIcon(QIcon(QPixmap::fromImage(CloseWindowPicture())));
    m_btnApply->setAccessibleName(m_btnApply->text());
    m_btnClose->setAccessibleName(m_btnClose->text());
    m_btnApply->setDefault(true);
    buttons->addWidget(m_btnDetail);
    buttons->addStretch(1);
    buttons->addWidget(m_btnApply);
    buttons->addWidget(m_btnClose);
    QObject::connect(m_btnApply, &QPushButton::clicked, m_wnd, [this] { applyAction(); });
    QObject::connect(m_btnClose, &QPushButton::clicked, m_wnd, [this] { closeAction(); });
    QObject::connect(m_btnDetail, &QPushButton::clicked, m_wnd, [this] { detailAction(); });
    column->addWidget(m_viewMainWndButton);

    m_wnd->draggedArea = [this] { return getDraggedArea(); };
    m_wnd->dragBlocked = [this] { return isChildWindowOpenning(); };
    m_wnd->onEscape = [this] { closeAction(); };
    m_wnd->onCloseRequest = [this] { closeAction(); };
    // An option window stays in front of the window it belongs to.
    m_wnd->onActivated = [this] {
        if (!isWindowOpenning() || !isChildWindowOpenning())
            return;
        for (SettingsTabView* v : ChildWindowHosts())
            if (v->isChildWindowOpenning()) {
                // The first host with an open window wins, in the order of ChildWindowHosts.
                v->makeChildWindowFront();
                return;
            }
    };
    // A focused button of this window takes Return before Apply does, so Return on Close closes
    // instead of applying.
    m_wnd->onReturn = [this] {
        if (auto* b = qobject_cast<QPushButton*>(QApplication::focusWidget()); b && b->window() == m_wnd) {
            b->click();
            return;
        }
        if (m_btnApply->isEnabled())
            applyAction();
    };
    // The layout has to be settled before sizeHint is read, or m_sizeWindow could hold a size
    // without the final contents.
    column->activate();
    m_sizeWindow = m_wnd->sizeHint();
    m_wnd->resize(m_sizeWindow);
    drawDetailButton(true);
    enableApplyButton(false);
}

// ---- state queries

bool QVMainWndController::isWindowOpenning() const { return app::QVMonitorWndController::isWindowOpenning(); }

// Includes the profile view, which has option windows although it is not a page of the tab stack.
std::array<SettingsTabView*, 6> QVMainWndController::ChildWindowHosts() const
{
    // The compression tab has no option window.
    return {m_viewAppSetting.get(),       m_viewScanMode.get(),         m_viewSaveFolderSetting.get(),
            m_viewFileOption.get(),       m_viewPaperSizeSetting.get(), m_viewProfile.get()};
}

// Besides the option windows of the views, the extension application dialog and both sheets count
// as children. Dragging, tab hovering and the activation hook depend on this answer.
bool QVMainWndController::isChildWindowOpenning() const
{
    for (const SettingsTabView* v : ChildWindowHosts())
        if (v->isChildWindowOpenning())
            return true;
    return m_bExtAppSettingDlg || (m_SheetWindow && m_SheetWindow->isWindowOpenning()) ||
           (m_PackageCheckSheetWindow && m_PackageCheckSheetWindow->isWindowOpenning());
}

void QVMainWndController::setEnable(bool enable) { app::QVMonitorWndController::setEnable(enable); }

// n is 1 for the first family; other values read the second. For example, n 2 reads key 106 in the
// eScan window and key 104 otherwise. Callers take 0 as not connected.
long QVMainWndController::getConnectedDeviceType(int n)
{
    if (m_bEScanWindow)
        return m_host->readIntValueFromMainConfigWithKey(n == 1 ? kMainEScanConnectedJ2XXX : kMainEScanConnectedHW400);
    return m_host->readIntValueFromMainConfigWithKey(n == 1 ? kMainConnectedJ2XXX : kMainConnectedHW400);
}

void QVMainWndController::CloseThroughCoordinator()
{
    if (m_bEScanWindow)
        m_host->closeEscanMainWindow();
    else
        m_host->closeMainWindow();
}

// With one scanner the last used type is taken. With two, the series key chooses host value 3 if
// nonzero, else 2. The eScan window lets support 1 or 2 override that: support 1 with a nonzero
// series still opens on value 2. Support 3 follows the series, and anything else falls back to the
// last used type.
int QVMainWndController::OpeningDeviceType()
{
    int type = m_host->readIntValueFromMainConfigWithKey(kMainLatestUsedDevice);
    if (m_host->getScanIntValueWithType(4) != 2)
        return type;
    const bool overhead = m_host->readIntValueFromMainConfigWithKey(kMainDeviceSeries) != 0;
    if (!m_bEScanWindow)
        return m_host->getScanIntValueWithType(overhead ? 3 : 2);
    // The eScan window opens on a family whose scanner can scan in eScan mode.
    switch (m_host->isDevicesSupportEscan()) {
    case 1: return m_host->getScanIntValueWithType(2);
    case 2: return m_host->getScanIntValueWithType(3);
    case 3: return m_host->getScanIntValueWithType(overhead ? 3 : 2);
    default: return type;
    }
}

// openWindow calls this before readConfigResult, so the eScan limits, such as the compression
// range 1 to 3, are in place when the values are read.
void QVMainWndController::updateLayoutByEscan()
{
    m_txtEscanMode->show();
    m_viewProfile->updateLayoutByEscan();
    m_viewScanMode->setEScanMode();
    m_viewCompression->slider()->setRange(1, 3);
    if (!m_host->isPreCorrectionEnableForEScan())
        m_viewPaperSizeSetting->lockPreCorrection();
    // With two scanners of which one supports eScan, the other family is not offered.
    if (m_host->getScanIntValueWithType(4) == 2)
        if (auto* items = qobject_cast<QListView*>(m_btnSelectDevice->view())) {
            const int support = m_host->isDevicesSupportEscan();
            // Support 1 hides row 2 and support 2 hides row 1. The row is hidden rather than
            // removed, so item numbers keep the meaning selectDeviceAction expects.
            if (support == 1 || support == 2)
                items->setRowHidden(support == 2 ? 1 : 2, true);
        }
}

QRect QVMainWndController::getDraggedArea() const
{
    return m_viewMainWndTitle ? m_viewMainWndTitle->geometry() : QRect();
}

// Null while the empty page after the tabs is showing, so callers must check.
QWidget* QVMainWndController::shownTabContent() const
{
    const int i = m_viewTab->currentIndex();
    return i >= 0 && i < kSettingsTabCount ? m_viewTab->currentWidget() : nullptr;
}

// Empty when the current application is no extension application or it has no readable value for
// the key. IsExtensionApp is asked with a number one above m_iCurrentAppID, so ID 0 is looked up
// as 1.
std::optional<long> QVMainWndController::extAppFixedValue(int extKey) const
{
    if (!settings::IsExtensionApp(m_iCurrentAppID + 1))
        return std::nullopt;
    long v = 0;
    if (settings::NExtAppConfigMethods::GetConfig(extKey, &v) != 0)
        return std::nullopt;
    return v;
}

// ---- buttons

void QVMainWndController::enableApplyButton(bool enable)
{
    m_btnApply->setEnabled(enable);
    // Kept as the opposite of the button's state; changing the button elsewhere would let the two
    // drift apart.
    m_bSettingsApplied = !enable;
}

bool QVMainWndController::isApplyEnabled() const { return m_btnApply->isEnabled(); }

void QVMainWndController::drawDetailButton(bool expanded)
{
    m_btnDetail->setIcon(QIcon(QPixmap::fromImage(DetailPicture(expanded))));
    m_btnDetail->setLayoutDirection(Qt::RightToLeft); // the picture right of the title
    m_btnDetail->setText(L(expanded ? "BtnHideLable" : "BtnDetailLable"));
    m_btnDetail->setAccessibleName(m_btnDetail->text());
}

// The height lost by collapsing: the tab strip and tab area go and the thin strip comes. With the
// sizes from BuildWindow that is 44 + 270 - 8 = 306.
int QVMainWndController::CollapseHeight() const
{
    return m_viewMainWndTabBack->height() + m_viewTab->height() - m_viewMainWndColorBack->height();
}

void QVMainWndController::detailAction()
{
    // Taken before the layout changes the height, so that the move below can put the window back.
    const QPoint origin = m_wnd->pos();
    if (m_bMidViewIsHided) {
        m_viewMainWndColorBack->hide();
        m_viewMainWndTabBack->show();
        m_viewTab->show();
        drawDetailButton(true);
        m_bMidViewIsHided = false;
    } else {
        m_viewMainWndColorBack->show();
        m_viewMainWndTabBack->hide();
        m_viewTab->hide();
        drawDetailButton(false);
        m_bMidViewIsHided = true;
    }
    // The top edge stays where it is.
    m_wnd->layout()->activate();
    m_wnd->move(origin);
    tabSwitch(m_viewMainWndTabTitle->selectedIndex());
}

void QVMainWndController::tabSwitch(int index)
{
    const bool tab = index >= 0 && index < kSettingsTabCount;
    // An index outside the tabs selects the empty page that follows them in the stack.
    m_viewTab->setCurrentIndex(tab ? index : kSettingsTabCount);
    // The strip marks the tab whose page shows, whatever switched it.
    if (tab && m_viewMainWndTabTitle && m_viewMainWndTabTitle->selectedIndex() != index) {
        // The comparison above also ends the round trip if the strip reports this selection back
        // through its controller, which is tabSwitch.
        m_viewMainWndTabTitle->selectTabItemIndex(index);
        m_viewMainWndTabTitle->update();
    }
}

// ---- the Quick Menu preset rule

void QVMainWndController::quickMenuPresetRule(bool fullForm)
{
    // Editing while a preset other than 1 is active moves the Quick Menu to 1. m_bReadConfigEnd
    // keeps values loaded during opening from counting as edits.
    if (!m_host->quickMenuOn() || m_host->quickMenuPreset() == 1 || !m_bReadConfigEnd)
        return;
    m_viewProfile->setQMSelectedButton(1);
    if (fullForm) {
        // The active preset is copied to the custom one first; after setQuickMenu the host would
        // no longer name the preset the user started from.
        settings::SetQMPredefToQMCustom(static_cast<unsigned long>(m_host->quickMenuPreset()));
        m_host->setQuickMenu(true, 1);
    }
}

// ---- opening and closing

int QVMainWndController::openWindow()
{
    // Must be cleared before anything loads, because quickMenuPresetRule reads it to tell loading
    // from editing.
    m_bReadConfigEnd = false;
    m_bIsBasePackageChecked = false;
    settings::AddExtAppList(m_bEScanWindow);

    m_iSelectDeviceType = OpeningDeviceType();
    // The store is opened for one device type and must be open before the views read from it. On
    // failure nothing is shown, and the alert appears only if both texts are found.
    if (NConfigMethods::OpenConfig(uint8_t(m_iSelectDeviceType), m_bEScanWindow) != 0) {
        const std::optional<std::string> message = FindLocalizedString("OpenConfigurationFailed");
        const std::optional<std::string> info = FindLocalizedString("ProgramEnvironmentExceptionally");
        if (message && info)
            app::MsgAlertWithErrCode(message->c_str(), info->c_str(), 0);
        return int(0xF0000001);
    }
    if (!m_bEScanWindow) {
        NConfigMethods::AddProfileSettings();
        m_host->ResetResolutions();
    }

    uint32_t result = uint32_t(open());
    if (result == 0) {
        // Opening starts from application 0; the device and eScan adjustments follow, and reading
        // the configuration comes last so that it meets the final layout.
        m_iCurrentAppID = 0;
        updateForDeviceChange();
        repositionWindow(nullptr);
        if (m_bEScanWindow)
            updateLayoutByEscan();
        result = readConfigResult();
    }
    if (result != 0) {
        // The window stays hidden; nothing keeps the store open for it.
        NConfigMethods::CloseConfig();
        settings::NExtAppConfigMethods::CloseConfig();
        app::MsgAlert("Setting Window Failed to Open!", "System Error Occured!", int16_t(result & 0xFFFF));
        return int(result);
    }
    updateWindowStatusForExtApp();
    // Whatever the steps above did to the button, a freshly opened window starts with nothing to
    // apply.
    enableApplyButton(false);
    refreshSubviewsValue();
    m_viewScanMode->updateScanModeViewLayout();
    // The family selector makes sense only with scanners of both families connected; otherwise it
    // and its label are hidden.
    const bool both = getConnectedDeviceType(2) != 0 && getConnectedDeviceType(1) != 0;
    m_btnSelectDevice->setVisible(both);
    m_txtSelectDevice->setVisible(both);
    UpdateSelectDeviceMenu();
    m_wnd->show();
    setWindowOpened(true);
    // Attached after loading, so tab clicks reach tabSwitch only on a filled window; closeWindow
    // detaches it again.
    m_viewMainWndTabTitle->setController([this](int index) { tabSwitch(index); });
    m_host->setWindowTypeWhenWindowOpen(m_bEScanWindow ? app::kWindowEScanSettings : app::kWindowScanSettings);
    m_iWindowOpenMode = m_bEScanWindow ? 1 : 0;
    doBasePakageCheck();
    return 0;
}

void QVMainWndController::closeWindow()
{
    // Position and collapse state are saved key by key, apart from writeStore, so they are kept
    // even when the user drops the edits.
    NConfigMethods::SetConfig(kKeyWindowLeft, long(m_wnd->pos().x()));
    NConfigMethods::SaveConfig(kKeyWindowLeft);
    NConfigMethods::SetConfig(kKeyWindowTop, long(m_wnd->pos().y()));
    NConfigMethods::SaveConfig(kKeyWindowTop);
    // A hidden strip means the tab area is showing, which is stored as 1; the collapsed window
    // stores 0.
    NConfigMethods::SetConfig(kKeyShowContentView, m_viewMainWndColorBack->isHidden() ? 1L : 0L);
    NConfigMethods::SaveConfig(kKeyShowContentView);
    setWindowOpened(false);
    m_viewMainWndTabTitle->setController(nullptr);
    for (app::QVSheetWndController* sheet : {m_SheetWindow.get(), m_PackageCheckSheetWindow.get()})
        if (sheet)
            sheet->endSheet();
    m_wnd->hide();
    // Has to come after the SaveConfig calls above, which need the open store.
    NConfigMethods::CloseConfig();
    settings::NExtAppConfigMethods::CloseConfig();
    m_host->statusEndNotify();
    m_bCarrierSheetLoaded = false;
    m_host->setWindowTypeWhenWindowClose();
}

// For saved edits: the folders queued for deletion go, while the newly made ones are now in use,
// so their list is emptied without deleting them. Dropping edits in sheetWindowAction does the
// reverse.
void QVMainWndController::SettleExtAppSettingFiles()
{
    DeleteQueuedAppSettingsFolders(m_host->extAppSettingFiles());
    m_host->newExtAppSettingFiles().clear();
}

// Collects the views' values into the store, then writes it. The folder lists are settled only
// after a successful write; on failure they stay as they were for the next attempt.
bool QVMainWndController::WriteViews()
{
    saveConfig();
    if (writeStore() != 0) {
        app::MsgAlert("General Error!", "Configuration saving failed!", 0);
        return false;
    }
    SettleExtAppSettingFiles();
    return true;
}

void QVMainWndController::applyAction()
{
    enableApplyButton(false);
    // A failed write keeps the edit pending and the files of both lists where they are.
    if (!WriteViews())
        enableApplyButton(true);
}

void QVMainWndController::saveAndCloseWindow()
{
    WriteViews();
    m_bCarrierSheetLoaded = false;
    CloseThroughCoordinator();
    NConfigMethods::CloseConfig();
    settings::NExtAppConfigMethods::CloseConfig();
    m_host->statusEndNotify();
}

void QVMainWndController::closeAction()
{
    // Apply being off means no edits are pending, so no question is asked.
    if (!m_btnApply->isEnabled()) {
        CloseThroughCoordinator();
        return;
    }
    if (!m_SheetWindow)
        m_SheetWindow = app::QVSheetWndController::initWithObserver(this);
    // If the question cannot be shown, the window stays open and the edits stay pending.
    if (!m_SheetWindow || m_SheetWindow->openWindow(kSheetApplyQuestion) != 0)
        return;
    const std::string above = LocalizedString("ApplySettingsMsg"), below;
    m_SheetWindow->setText(&above, &below);
    m_SheetWindow->setButton(2, 5, true, false, false);
    m_SheetWindow->setButton(1, 1, true, false, true);
    m_SheetWindow->setButton(0, 4, true, true, false);
    m_SheetWindow->showWindow(m_wnd);
}

// Shares m_SheetWindow with the Apply question; sheetWindowAction tells them apart by id and does
// nothing more for a notice.
void QVMainWndController::ShowNotice(const char* textKey) { ShowOkNotice(m_SheetWindow, this, textKey, m_wnd); }

void QVMainWndController::sheetWindowAction(QObject*, int button, uint32_t sheetWindowID)
{
    m_host->updateDockIcon();
    if (sheetWindowID == kSheetPackage) {
        ReleaseSheet(m_PackageCheckSheetWindow);
        if (button == 1)
            m_host->launchOnlineUpdate();
        return;
    }
    ReleaseSheet(m_SheetWindow);
    if (sheetWindowID != kSheetApplyQuestion)
        return;
    // Button 0 saves and closes, button 2 drops the edits and closes; any other answer leaves the
    // window open with Apply still on.
    if (button == 0) {
        saveAndCloseWindow();
    } else if (button == 2) {
        // Dropped edits leave the old folders in use, so their deletion is called off, and the
        // folders made during this session are deleted instead.
        m_host->extAppSettingFiles().clear();
        DeleteQueuedAppSettingsFolders(m_host->newExtAppSettingFiles());
        if (m_bEScanWindow) {
            // eScan settings never saved: the folder made for them goes too.
            std::optional<std::string> folder;
            NConfigMethods::GetConfig(settings::kAppSettingsFolder, &folder);
            // The settings count as saved once if their key has a value in the application's
            // preferences. Otherwise the folder is queued; if they were saved, the queue stays
            // empty and nothing is deleted.
            const bool everSaved =
                settings::PreferencesDomain::Application().Copy(settings::NConfigMethods::GetKeyString(settings::kEScanSettings).value_or("")).has_value();
            std::vector<std::string> queued;
            if (!everSaved)
                QueueAppSettingsFolder(folder, queued);
            DeleteQueuedAppSettingsFolders(queued);
        }
        // Comes after the folder lookup above, which needs the store still open.
        CloseThroughCoordinator();
    }
}

// ---- device-family selector

void QVMainWndController::UpdateSelectDeviceMenu()
{
    const QSignalBlocker block(m_btnSelectDevice);
    // Item numbers double as the family argument of getConnectedDeviceType, so the loop starts at
    // 1. Item 0 is the title and gets the picture of the selected type.
    for (int i = 1; i < m_btnSelectDevice->count(); ++i)
        m_btnSelectDevice->setItemIcon(
            i, QIcon(QPixmap::fromImage(getImageForSelectDeviceList(int(getConnectedDeviceType(i)), 2))));
    m_btnSelectDevice->setItemIcon(0, QIcon(QPixmap::fromImage(getImageForSelectDeviceList(selectedTypeByte(), 0))));
    // Type 39 selects item 1 and type 40 item 2.
    m_btnSelectDevice->setCurrentIndex(selectedTypeByte() < kOverheadType ? 1 : 2);
}

void QVMainWndController::selectDeviceAction(int item)
{
    // Remembered because reloading the views can change the button; switching families neither
    // creates nor clears pending edits, so the state is put back at the end.
    const bool applyWasOn = m_btnApply->isEnabled();
    // The views still show the old family here, so their values go into the store before it
    // changes device. Nothing is written to disk by this method's own steps through writeStore.
    saveConfig();
    m_iSelectDeviceType = item == 1 ? int(getConnectedDeviceType(1)) : kOverheadType;
    NConfigMethods::ChangeConfigWithDevice(uint8_t(m_iSelectDeviceType));
    // From here the steps mirror openWindow: adjust to the device, read the values, then apply the
    // extension application's limits and refresh the views.
    updateForDeviceChange();
    setLayoutValue(0);
    readConfigResult();
    updateWindowStatusForExtApp();
    doLangugePakageCheck();
    enableApplyButton(applyWasOn);
    refreshSubviewsValue();
    UpdateSelectDeviceMenu();
}

} // namespace qv::ui
