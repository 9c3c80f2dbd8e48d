/*
 * Builds the scanner window, fills its list from the host once a second and carries its settings
 * from one opening to the next. Opening it or searching again empties the list, starts a search
 * and runs the timer in manual mode; the first tick shows what was found, takes the waiting sheet
 * down and changes to automatic mode, where rows are rebuilt when the list differs. Ticks do
 * nothing while a connect waits for its result. The Close button, Escape and a finished connect go
 * through the widget's close, whose event the filter turns into closeWindow. There the settings
 * are saved before the state they come from is cleared.
 */
#include "ui/prefs/QVPCWifiWndController.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include <cstdio>

#include "app/windows/WindowTypeCode.h"
#include "core/Localization.h"
#include "core/ResultCodes.h"
#include "core/log/ConsoleLog.h"
#include "scan/wifi/WifiScannerRecords.h"
#include "settings/QVMainConfig.h"
#include "ui/QVTextFormatter.h"
#include "ui/prefs/CoordinatorWifiHost.h"
#include "ui/prefs/QVPCWifiGRoupTitleView.h"
#include "ui/prefs/QVPCWifiIPAddressWndController.h"
#include "ui/prefs/QVPCWifiItemView.h"
#include "ui/prefs/QVPCWifiPasswordWndController.h"
#include "ui/prefs/QVPCWifiScrollView.h"
#include "ui/prefs/QVWaitingController.h"
#include "ui/prefs/WifiListRules.h"

namespace qv::ui {

using platform::PlistArray;
using platform::PlistDictionary;
using platform::PlistValue;

namespace {

// RegisterForm, the base class and openWindow must agree on this name, or the window is not built
// by MakeForm.
const std::string kFormName = "QVPCWifiWindow";
// These numbers are the keys of the stored settings: readConfig and saveConfig share them, so
// changing one loses the value a user already has.
constexpr long kKeyAutoConnect = 109;
constexpr long kKeyWifiInfo = 110;
constexpr long kKeyLeft = 111;
constexpr long kKeyTop = 112;
constexpr long kKeySpecifiedIP = 113;
// Tags of the window's buttons (the rows' buttons carry 1); the Help button's 0 makes the
// arrows beep.
constexpr int kTagUpdate = 2;
// A tag other than 0 lets the arrow keys move the list's selection while the check box has the
// keys. Close is made with 0 and beeps as Help does.
constexpr int kTagAutoConnect = 3;
constexpr int kTagHelp = 0;

void Log(const char* text) { ConsoleLogPrint(0, __FILE__, "QVPCWifiWndController", 0, text); }

// The tag is a dynamic property, read back by SetResponderViewNow to remember where the user was
// and by KeyDown to decide whether the arrows may act.
QPushButton* Button(QWidget* parent, const char* name, const char* key, const char* accessible, int tag)
{
    auto* b = new QPushButton(QString::fromStdString(LocalizedString(key)), parent);
    b->setObjectName(name);
    b->setAccessibleName(accessible);
    b->setProperty("tag", tag);
    // KeyDown chooses the button that Return presses; an auto-default button would be a second
    // answer to the same key.
    b->setAutoDefault(false);
    return b;
}

// The object names set here are what Bind looks for with findChild, so a renamed control has to be
// renamed there too.
QWidget* MakeForm()
{
    auto* window = new QWidget(nullptr, Qt::Dialog);
    window->setObjectName("PCWifiWindow");
    window->setWindowTitle(QString::fromStdString(LocalizedString("PCWifiWindowTitle")));
    window->setAccessibleName(window->windowTitle());
    window->resize(460, 340);
    auto* layout = new QVBoxLayout(window);
    // With no spacing of its own, the column has just the two gaps of 8 added by hand around the
    // check box.
    layout->setSpacing(0);
    auto* header = new QVPCWifiGRoupTitleView(window);
    layout->addWidget(header);
    auto* list = new QVPCWifiScrollView(window);
    // The stretch of 1 gives the list the extra height when the window grows; the other rows keep
    // theirs.
    layout->addWidget(list, 1);
    layout->addSpacing(8);
    auto* check = new QCheckBox(QString::fromStdString(LocalizedString("PCWifiAutoConnect")), window);
    check->setObjectName("AutoConnect");
    check->setAccessibleName("Connect automatically");
    check->setProperty("tag", kTagAutoConnect);
    layout->addWidget(check);
    layout->addSpacing(8);
    auto* row = new QHBoxLayout;
    // The column above has no spacing of its own; the buttons keep the style's.
    row->setSpacing(window->style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing));
    row->addWidget(Button(window, "HelpButton", "ButtonHelp", "Help", kTagHelp));
    row->addStretch();
    row->addWidget(Button(window, "UpdateButton", "PCWifiButtonTitleRefresh", "Search again", kTagUpdate));
    row->addWidget(Button(window, "CloseButton", "PCWifiButtonTitleClose", "Close", 0));
    layout->addLayout(row);
    return window;
}

} // namespace

void QVPCWifiWndController::RegisterForm() { RegisterWindowForm(kFormName, MakeForm); }

// The timer is prepared but not started. Its one handler reads the mode at each tick, so changing
// mode needs no new connection.
QVPCWifiWndController::QVPCWifiWndController(WifiWindowHost* host) : app::QVMonitorWndController(kFormName), m_host(host)
{
    m_timerGetQuorvaneList.setInterval(1000);
    QObject::connect(&m_timerGetQuorvaneList, &QTimer::timeout, this, [this] {
        // No search or list change under a connect: its end decides what follows.
        if (m_bConnecting)
            return;
        switch (m_timerMode) {
        case kTimerManual: manualRefreshQuorvaneListTimerAction(); break;
        case kTimerSpecifiedIP: specifiedIPRefreshQuorvaneListTimerAction(); break;
        default: automaticRefreshQuorvaneListTimerAction(); break;
        }
    });
}

QVPCWifiWndController::~QVPCWifiWndController()
{
    // Stopped first, so that no tick can reach the sheets while they are being destroyed.
    m_timerGetQuorvaneList.stop();
    // The sheets live in the window: they go before it.
    m_pswSheet.reset();
    m_ipSheet.reset();
    m_runAgainSheet.reset();
    m_waitWnd.reset();
}

// Looked up at each call and not kept, since the published host may come or go after construction.
// The result can be null, and callers test for it.
WifiWindowHost* QVPCWifiWndController::Host() const
{
    return m_host ? m_host : CoordinatorWifiHost::Published();
}

// Installing the same filter twice on a widget only moves it to the front in Qt, so a repeated
// call does not deliver a key twice.
void QVPCWifiWndController::WatchKeys(QWidget* w)
{
    w->installEventFilter(this);
}

void QVPCWifiWndController::Bind()
{
    QWidget* w = window();
    // openWindow comes here each time. The mark sits on the window itself, so a second opening
    // does not double the connections, while a newly built window would be connected afresh.
    if (w->property("bound").toBool())
        return;
    w->setProperty("bound", true);
    m_wifiScrollView = w->findChild<QVPCWifiScrollView*>();
    m_chkAutoConnect = w->findChild<QCheckBox*>("AutoConnect");
    m_btnHelp = w->findChild<QPushButton*>("HelpButton");
    m_btnUpdate = w->findChild<QPushButton*>("UpdateButton");
    m_btnRefresh = m_btnUpdate;
    m_btnClose = w->findChild<QPushButton*>("CloseButton");
    m_wifiScrollView->rebuildNextKeyViewConnection = [this] { rebuildNextKeyViewConnection(); };
    m_wifiScrollView->setResponderViewNow = [this](QPushButton* b) { SetResponderViewNow(b); };
    QObject::connect(m_btnUpdate, &QPushButton::clicked, this, [this] { refreshAction(); });
    // Closes the widget instead of calling closeWindow: the Close event then reaches eventFilter,
    // which runs it.
    QObject::connect(m_btnClose, &QPushButton::clicked, w, &QWidget::close);
    QObject::connect(m_btnHelp, &QPushButton::clicked, this, [this] {
        if (WifiWindowHost* host = Host())
            host->openHelp("PCWifiWndHelpURL");
    });
    QObject::connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        // Only a move inside the window is the user's choice: not the focus the window gets as
        // it opens or comes back from a sheet, nor the one that leaves a button as its row is
        // deselected or rebuilt.
        if (!old || old->window() != window() || !old->isVisible())
            return;
        if (now && now->window() == window()) {
            SetResponderViewNow(now);
            m_wifiScrollView->RedrawSelected();
        }
    });
    // The window is watched as well as its controls, because its Close, activation and palette
    // events are handled in eventFilter.
    for (QWidget* c : {static_cast<QWidget*>(m_chkAutoConnect), static_cast<QWidget*>(m_btnHelp),
                       static_cast<QWidget*>(m_btnUpdate), static_cast<QWidget*>(m_btnClose), w})
        WatchKeys(c);
}

// The order matters: Bind finds the controls that readConfig fills, and the window is shown before
// the waiting sheet is put on it. On a failed open the error goes back before any control is
// touched.
int QVPCWifiWndController::openWindow()
{
    const int err = open(&kFormName);
    if (err != 0) {
        char text[64];
        std::snprintf(text, sizeof text, "QVPCWifiWndController_openWindow_errCode = %ld", long(err));
        Log(text);
        return err;
    }
    Bind();
    readConfig();
    // An empty list, not an absent one: the rows are cleared now, and the first tick has something
    // to compare with.
    m_arrQuorvaneList.emplace();
    UpdatePCWifiItemsWithAutoRefresh(true, true);
    window()->show();
    setWindowOpened(true);
    // The member starts at 0, which hasSubWindow would take for a sheet being up; -1 means none.
    m_iSubWindowType = -1;
    WifiWindowHost* host = Host();
    if (host) {
        host->windowOpened(app::kWindowWifiScannerList);
        // Automatic connection rests while the user chooses here; closeWindow tries it again if
        // there is a remembered scanner and no connection.
        host->stopAutoConnect();
        if (host->mobileOccupied() && host->connectKind() == 0)
            host->mobileOccupyChangeIcon();
    }
    startAnimationWithWaitType(0);
    Search("", true);
    // The first tick comes a second later and takes down the waiting sheet shown above.
    startRefreshTimer(kTimerManual);
    return 0;
}

// Returns 0 even when the settings cannot be opened: the window then opens with the values its
// controls and members already have.
int QVPCWifiWndController::readConfig()
{
    WifiWindowHost* host = Host();
    settings::QVMainConfig config;
    if (config.openConfig(host ? host->activeHardwareType() : 0) != 0) {
        Log("readConfig_Failed to open QVMainConfig.");
        return 0;
    }
    const long x = config.readIntValueForKey(kKeyLeft);
    const long y = config.readIntValueForKey(kKeyTop);
    m_chkAutoConnect->setChecked(config.readIntValueForKey(kKeyAutoConnect) != 0);
    // A stored value other than 1, a missing one included, counts as 0.
    m_iSpecifiedIP = config.readIntValueForKey(kKeySpecifiedIP) == 1 ? 1 : 0;
    // The dictionary is copied while the settings are open, as the pointer belongs to them.
    if (const PlistValue* info = config.readObjectValueForKey(kKeyWifiInfo); info && info->dictionary())
        m_dictWifiInfo = *info->dictionary();
    config.closeConfig();
    QWidget* w = window();
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen there is nothing to test the position against, so it is used as stored.
    if (!screen) {
        w->move(int(x), int(y));
        return 0;
    }
    const QRect display = screen->geometry();
    // The whole window must fit. With a width of 460 on a display 1440 wide, x = 980 ends exactly
    // at 1440 and is kept, while x = 1000 ends at 1460 and the window is placed anew.
    if (x < 0 || x + w->width() > display.width() || y < 0 || y + w->height() > display.height())
        repositionWindow(nullptr);
    else
        w->move(int(x), int(y));
    return 0;
}

// A result other than 0 tells closeWindow that nothing was stored, and it then does not enable the
// scanner for automatic connection.
int QVPCWifiWndController::saveConfig()
{
    WifiWindowHost* host = Host();
    settings::QVMainConfig config;
    if (config.openConfig(host ? host->activeHardwareType() : 0) != 0) {
        Log("saveConfig_Failed to open QVMainConfig.");
        return int(kQVErrGeneral);
    }
    const QPoint origin = window()->pos();
    config.saveConfigValue(origin.x(), kKeyLeft);
    config.saveConfigValue(origin.y(), kKeyTop);
    config.saveConfigValue(m_chkAutoConnect->isChecked() ? 1 : 0, kKeyAutoConnect);
    // Unticking the box takes effect at once and does not wait for the next start.
    if (!m_chkAutoConnect->isChecked() && host)
        host->stopAutoConnect();
    config.saveConfigValue(m_iSpecifiedIP, kKeySpecifiedIP);
    if (m_dictWifiInfo) {
        const PlistValue value(*m_dictWifiInfo);
        config.saveObjectConfigValue(&value, kKeyWifiInfo);
    } else {
        // Without the removal, the next readConfig would bring back a scanner the user has
        // disconnected.
        config.removeObjectConfigValue(kKeyWifiInfo);
    }
    config.closeConfig();
    return 0;
}

// Runs from the Close event or a direct call. The two flags keep it from running twice: a window
// not open has nothing to save, and a close caused from inside finds m_bClosing set.
void QVPCWifiWndController::closeWindow()
{
    if (!isWindowOpenning() || m_bClosing)
        return;
    m_bClosing = true;
    // Cleared early, because a connect's result that arrives later tests it to decide whether it
    // may still show a sheet.
    setWindowOpened(false);
    stopRefreshTimer();
    WifiWindowHost* host = Host();
    // The scanner is enabled for later automatic connection when the settings were saved, the box
    // is ticked and a scanner is remembered; one missing condition is enough to leave it out.
    if (saveConfig() == 0 && m_chkAutoConnect->isChecked() && m_dictWifiInfo && host)
        host->setEnabledScanner(*m_dictWifiInfo, m_iSpecifiedIP, false);
    m_arrQuorvaneList.reset();
    if (host) {
        host->windowClosed();
        if (host->mobileOccupied() && host->connectKind() == 0)
            host->mobileOccupyChangeIcon();
        // The scan job controller tries nothing while the window type is 25: closed first.
        if (m_dictWifiInfo && host->connectKind() == 0)
            host->tryAutoConnect();
    }
    // Dropped only now: saveConfig, setEnabledScanner and the test before tryAutoConnect all read
    // it.
    m_dictWifiInfo.reset();
    m_dictScannerInfo.reset();
    // The characters are overwritten before the clear, which by itself would leave them in the
    // string's buffer.
    m_strSpecifiedPSW.assign(m_strSpecifiedPSW.size(), '\0');
    m_strSpecifiedPSW.clear();
    if (m_waitWnd)
        m_waitWnd->closeWaitingSheet();
    m_waitWnd.reset();
    m_iSubWindowType = -1;
    m_wifiScrollView->ClearAllItems();
    if (host)
        host->addDeviceByController();
    // 1 is the tag of the rows' buttons, so at the next opening the focus goes to the selected row
    // again.
    m_iResponderViewTag = 1;
    m_wifiScrollView->SetItemClickedFlag(false);
    window()->hide();
    m_bClosing = false;
}

void QVPCWifiWndController::CloseNow() { window()->close(); }

// A search that does not start is logged and nothing more; the timer goes on polling the list as
// before.
void QVPCWifiWndController::Search(const std::string& address, bool clear)
{
    WifiWindowHost* host = Host();
    const uint32_t rc = host ? host->startSearch(address, clear) : kQVErrGeneral;
    if (rc != 0) {
        char text[64];
        std::snprintf(text, sizeof text, "startSearchWifiScanner_errCode = %u", rc);
        Log(text);
    }
}

// Does nothing while a mode is set, so a caller that wants another mode has to stop the timer
// first.
void QVPCWifiWndController::startRefreshTimer(int mode)
{
    if (m_timerMode != kTimerNone)
        return;
    // A value that is neither manual nor specified address becomes automatic.
    m_timerMode = mode == kTimerManual || mode == kTimerSpecifiedIP ? mode : kTimerAutomatic;
    m_timerGetQuorvaneList.start();
}

void QVPCWifiWndController::stopRefreshTimer()
{
    m_timerGetQuorvaneList.stop();
    m_timerMode = kTimerNone;
}

// The stop is needed: startRefreshTimer would otherwise ignore the new mode.
void QVPCWifiWndController::SwitchToAutomaticTimer()
{
    stopRefreshTimer();
    startRefreshTimer(kTimerAutomatic);
}

// The Search Again button, the dismissal of some alerts and a disconnect all end here. It is
// refused during a connect, whose scanner must not vanish from the list meanwhile.
void QVPCWifiWndController::refreshAction()
{
    if (!isWindowOpenning() || m_bConnecting)
        return;
    startAnimationWithWaitType(0);
    stopRefreshTimer();
    // Clears the contents but keeps the list present, as openWindow does.
    if (m_arrQuorvaneList)
        m_arrQuorvaneList->clear();
    UpdatePCWifiItemsWithAutoRefresh(true, true);
    WifiWindowHost* host = Host();
    const std::optional<UserInfo> connected = host ? host->connectedScanner() : std::nullopt;
    const std::string* ip = connected ? WifiString(*connected, kWifiIp) : nullptr;
    // With a connected scanner the search is aimed at its address; without one, or without an
    // address in its record, the text is empty.
    Search(ip ? *ip : std::string(), true);
    startRefreshTimer(kTimerManual);
}

// The one manual tick. The rows are rebuilt whether or not the list changed, and stopping first
// lets the timer start again in automatic mode.
void QVPCWifiWndController::manualRefreshQuorvaneListTimerAction()
{
    stopRefreshTimer();
    updateQuorvaneList();
    UpdatePCWifiItemsWithAutoRefresh(false, false);
    startRefreshTimer(kTimerAutomatic);
    stopAnimation();
}

void QVPCWifiWndController::automaticRefreshQuorvaneListTimerAction()
{
    // Rebuilding only on a difference spares the user's focus and selection a disturbance every
    // second.
    if (updateQuorvaneList())
        UpdatePCWifiItemsWithAutoRefresh(true, false);
}

// Returns whether the rows need rebuilding, judged on the list as it stood at entry and after the
// connected scanner has been added.
bool QVPCWifiWndController::updateQuorvaneList()
{
    // Reset on each pass and set again below if needed, as RowInfo reads it for the signal
    // strength.
    m_iFromForceAdd = 0;
    const PlistArray before = m_arrQuorvaneList.value_or(PlistArray{});
    WifiWindowHost* host = Host();
    std::optional<PlistArray> fresh = host ? host->scannerList() : std::nullopt;
    // Without a list from the host, the window shows none and asks for a rebuild.
    if (!fresh) {
        m_arrQuorvaneList.emplace();
        return true;
    }
    if (!m_arrQuorvaneList)
        m_arrQuorvaneList = std::move(*fresh);
    else if (QuorvaneListDiffers(*m_arrQuorvaneList, *fresh))
        *m_arrQuorvaneList = std::move(*fresh);
    // A scanner reached through a typed address stays listed while it is connected, though
    // the broadcast search does not report it.
    if (const std::optional<UserInfo> connected = host->connectedScanner(); connected && m_iSpecifiedIP == 1) {
        const std::string* mac = WifiString(*connected, kWifiMacAddress);
        bool listed = false;
        for (const PlistValue& v : *m_arrQuorvaneList)
            if (const PlistDictionary* d = v.dictionary(); d && mac) {
                const std::string* m = WifiString(*d, kWifiMacAddress);
                listed = listed || (m && *m == *mac);
            }
        if (!listed) {
            // Suppose the host reports A and B while C is connected through a typed address. The
            // list becomes A, B, C. On the next pass it is replaced by A, B and C is added again,
            // so compared with the copy taken at entry it is unchanged and no rebuild follows.
            m_arrQuorvaneList->push_back(*connected);
            m_iFromForceAdd = 1;
        }
    }
    return QuorvaneListDiffers(before, *m_arrQuorvaneList);
}

// Both the row's look and connectAction's choice come from this status, so a button does what its
// row announces as long as the host's state has not moved.
int QVPCWifiWndController::getScannerDisplayStatus(const PlistDictionary* record)
{
    WifiWindowHost* host = Host();
    if (!host)
        return WifiDisplayStatus(record, {});
    return WifiDisplayStatus(record, {host->hostId(), host->cloudDisabled(), host->cloudMode(), host->connectKind() != 0});
}

PlistDictionary QVPCWifiWndController::RowInfo(const PlistDictionary& record)
{
    auto text = [&](const char* key) {
        const std::string* s = WifiString(record, key);
        return s ? *s : std::string();
    };
    const int state = getScannerDisplayStatus(&record);
    PlistDictionary info{{kRowProductID, text(kWifiProductID)},
                         {kRowName, text(kWifiName)},
                         {kRowIp, text(kWifiIp)},
                         {kRowMac, text(kWifiMacAddress)},
                         {kRowState, state}};
    WifiWindowHost* host = Host();
    // Strength is given for state 1 alone. A scanner added by updateQuorvaneList gets 0, since the
    // search did not report it.
    if (state == 1)
        info[kRowIntensity] = m_iFromForceAdd == 1 || !host ? 0 : host->signalLevel();
    // The mode is added for this one product; -1 stands for no host to ask.
    if (text(kWifiProductID) == kWifiProductKT300)
        info[kRowWifiMode] = host ? host->wifiMode() : -1;
    return info;
}

void QVPCWifiWndController::UpdatePCWifiItemsWithAutoRefresh(bool autoRefresh, bool clearSpecifiedItem)
{
    std::vector<QVPCWifiItemView*> rows;
    if (m_arrQuorvaneList)
        for (const PlistValue& v : *m_arrQuorvaneList) {
            const PlistDictionary* record = v.dictionary();
            // Stopping, rather than skipping the record, keeps row i on record i, which
            // connectAction relies on. Skipping record 1 of three would put record 2 in row 1, and
            // its button would act on the wrong one.
            if (!record) {
                Log("dicInfo failed.");
                break;
            }
            auto* row = new QVPCWifiItemView(RowInfo(*record), 0);
            // The click carries no row: connectAction goes by the list's selected index.
            QObject::connect(row->ConnectionButton(), &QPushButton::clicked, this, [this] { connectAction(); });
            WatchKeys(row->ConnectionButton());
            rows.push_back(row);
        }
    // Both flags go in before the rows, because SetDevicesArray does the layout they apply to.
    m_wifiScrollView->SetAutoRefresh(autoRefresh);
    m_wifiScrollView->SetNeedClearSpecifiedItem(clearSpecifiedItem);
    m_wifiScrollView->SetDevicesArray(std::move(rows));
    if (QVPCWifiItemView* address = m_wifiScrollView->SpecifiedWifiItemView()) {
        QPushButton* b = address->ConnectionButton();
        // The address row outlives the rebuilds, unlike the rows above. Without the mark, each
        // rebuild would add a connection and one click would open several sheets.
        if (!b->property("bound").toBool()) {
            b->setProperty("bound", true);
            QObject::connect(b, &QPushButton::clicked, this, [this] { OpenIPSettingSheetAction(); });
            WatchKeys(b);
        }
    }
}

// The controller is reused, so calling this again while it is up changes the kind of wait.
void QVPCWifiWndController::startAnimationWithWaitType(int kind)
{
    if (!m_waitWnd)
        m_waitWnd = std::make_unique<QVWaitingController>();
    m_waitWnd->setWaitType(kind);
    m_waitWnd->showWaitingSheetOnParent(window());
    // The values of the open sheet: 0 waiting, 1 alert, 2 address, 3 password, -1 none.
    m_iSubWindowType = 0;
}

void QVPCWifiWndController::stopAnimation()
{
    // Acts only on a waiting sheet that is showing, so paths may call it freely without wiping the
    // mark of an alert or password sheet.
    if (m_waitWnd && m_waitWnd->isShowing()) {
        m_waitWnd->closeWaitingSheet();
        SheetEnded();
    }
}

void QVPCWifiWndController::SetResponderViewNow(QWidget* view)
{
    // A check box is a button here too. Other widgets leave the remembered tag as it was.
    if (auto* b = qobject_cast<QAbstractButton*>(view))
        m_iResponderViewTag = b->property("tag").toInt();
}

void QVPCWifiWndController::rebuildNextKeyViewConnection()
{
    // The screen's order: the selected row, the check box, then Help, Search Again and Close
    // along the bottom, and round to the row.
    QWidget* row = m_chkAutoConnect;
    if (QVPCWifiItemView* selected = m_wifiScrollView->SelectedItem()) {
        QPushButton* b = selected->ConnectionButton();
        // The row's button takes the focus only if the user was last on a row's button; someone
        // who had reached the check box stays there while rows are rebuilt.
        if (m_iResponderViewTag == b->property("tag").toInt())
            b->setFocus();
        QWidget::setTabOrder(b, m_chkAutoConnect);
        row = b;
    } else {
        m_btnUpdate->setFocus();
    }
    QWidget::setTabOrder(m_chkAutoConnect, m_btnHelp);
    QWidget::setTabOrder(m_btnHelp, m_btnUpdate);
    QWidget::setTabOrder(m_btnUpdate, m_btnClose);
    // Closes the loop. Each call places its second widget after its first, so the calls have to
    // follow the order of the screen; with no selected row the loop returns to the check box.
    QWidget::setTabOrder(m_btnClose, row);
}

// True means the key is used up and eventFilter stops it; false lets Qt handle it as usual.
bool QVPCWifiWndController::KeyDown(int key, QObject* target)
{
    if (key == Qt::Key_Escape) {
        CloseNow();
        return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Return presses the button that has the keys (a row's, Close, Help...); anywhere else
        // it acts on the highlighted row, as its button would; with no rows it searches again.
        auto* button = qobject_cast<QPushButton*>(target ? target : QApplication::focusWidget());
        // A check box is no QPushButton, so Return on it acts on the highlighted row instead of
        // ticking it.
        if (!button || button->window() != window() || !button->isVisible()) {
            QVPCWifiItemView* row = m_wifiScrollView->SelectedItem();
            button = row && row->ConnectionButton()->isVisible() ? row->ConnectionButton() : m_btnUpdate;
        }
        if (button->isEnabled())
            button->click();
        return true;
    }
    if (key != Qt::Key_Up && key != Qt::Key_Down)
        return false;
    QWidget* focus = QApplication::focusWidget();
    // A widget without the property reads as 0 too and beeps, like Help and Close.
    if (!focus || focus->window() != window() || focus->property("tag").toInt() == 0) {
        QVTextFormatter::Beep();
        return true;
    }
    // The arrows belong to the list: at its first or last row they stay there, rather than
    // moving the keys on to the next control as a button would.
    m_wifiScrollView->keyDownWithChar(key == Qt::Key_Up ? kKeyUpArrow : kKeyDownArrow);
    return true;
}

bool QVPCWifiWndController::eventFilter(QObject* watched, QEvent* event)
{
    if (app::QVMonitorWndController::eventFilter(watched, event))
        return true;
    QWidget* w = window();
    // The event type is tested before the cast, which relies on WatchKeys taking widgets only.
    if (event->type() == QEvent::KeyPress && w && (watched == w || static_cast<QWidget*>(watched)->window() == w)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Escape || key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Return ||
             key == Qt::Key_Enter) &&
            KeyDown(key, watched))
            return true;
    }
    // The event is not stopped, so Qt completes the close after closeWindow has saved the state.
    // The flag keeps a close that closeWindow itself causes from starting it again.
    if (watched == w && event->type() == QEvent::Close && !m_bClosing)
        closeWindow();
    // The list pointer is null until Bind has run, and these events can come before that.
    if (watched == w && (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate ||
                         event->type() == QEvent::PaletteChange) && m_wifiScrollView)
        m_wifiScrollView->RedrawSelected();
    return false;
}

} // namespace qv::ui
