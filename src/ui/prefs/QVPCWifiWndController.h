// The Wi-Fi scanner list window (the tray's "Wi-Fi Scanners…"): it searches for Wi-Fi
// scanners, shows each with what this computer can do with it, connects or disconnects the
// one the user picks or the one at a typed address, and decides whether the connected
// scanner is reconnected automatically later. One refresh timer polls the finder's list
// every second; one sheet at a time is up (waiting, alert, address or password).
// QVPCWifiWndController.cpp holds the list side, QVPCWifiWndControllerConnect.cpp the
// connection half. Main thread.
#pragma once

#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/coordinator/WifiScanPort.h"
#include "app/windows/QVMonitorWndController.h"
#include "app/windows/WifiListWindowPort.h"
#include "platform/plist/PlistValue.h"

class QCheckBox;
class QPushButton;

namespace qv::ui {

class QVPCWifiIPAddressWndController;
class QVPCWifiPasswordWndController;
class QVPCWifiScrollView;
class QVWaitingController;
class WifiWindowHost;

class QVPCWifiWndController : public app::QVMonitorWndController,
                              public app::WifiListWindowPort,
                              public app::WifiPasswordSheetPort {
public:
    // Timer modes.
    enum TimerMode { kTimerNone = -1, kTimerManual = 0, kTimerAutomatic = 1, kTimerSpecifiedIP = 2 };

    // host: null for the application's (the published coordinator and scan job controller).
    explicit QVPCWifiWndController(WifiWindowHost* host = nullptr);
    ~QVPCWifiWndController() override;
    static void RegisterForm();

    // ---- the coordinator's side ----
    int openWindow() override;
    bool isWindowOpenning() const override { return app::QVMonitorWndController::isWindowOpenning(); }
    void closeWindow() override;
    void setEnable(bool enable) override { app::QVMonitorWndController::setEnable(enable); }
    bool isChildWindowOpenning() const override { return hasSubWindow(); }
    bool hasSubWindow() const override { return m_iSubWindowType != -1; }
    void refreshAction() override;
    // The coordinator's password sheet after a refused password (ends in its wndPCWifiPSWDidEnd).
    bool runAgain(const UserInfo& scanner) override;

    // ---- the list side ----
    int getScannerDisplayStatus(const platform::PlistDictionary* record);
    void startAnimationWithWaitType(int kind);
    void stopAnimation();
    void startRefreshTimer(int mode);
    void stopRefreshTimer();
    // The timer's ticks (the timer calls the one of its mode).
    void manualRefreshQuorvaneListTimerAction();
    void automaticRefreshQuorvaneListTimerAction();
    void specifiedIPRefreshQuorvaneListTimerAction();
    bool updateQuorvaneList();
    void UpdatePCWifiItemsWithAutoRefresh(bool autoRefresh, bool clearSpecifiedItem);
    void SetResponderViewNow(QWidget* view);
    void rebuildNextKeyViewConnection();
    int readConfig() override;
    int saveConfig() override;

    // ---- the connection half ----
    int checkStatus(int status);
    void connectAction();
    // Connects with the keychain's password (none without hasPassword); then, the sheet it
    // needs shown, gets the result, later for a first pairing; not while the window is closed.
    void connectToDevice(const platform::PlistDictionary* scanner, const std::string& ip, bool hasPassword,
                         std::function<void(uint32_t)> then);
    void OpenPswSheetAction();
    void wndPCWifiPSWDidEnd(int returnCode);
    void OpenIPSettingSheetAction();
    void wndPCWifiIPAddrDidEnd(int returnCode);
    void setSpecifiedIP(const std::string& address) { m_strSpecifiedIP = address; }
    void setSpecifiedPSW(const std::string& password) { m_strSpecifiedPSW = password; }

    // ---- what tests look at ----
    int timerMode() const { return m_timerMode; }
    int subWindowType() const { return m_iSubWindowType; }
    int responderTag() const { return m_iResponderViewTag; }
    int searchCount() const { return m_iSearchCount; }
    int specifiedIP() const { return m_iSpecifiedIP; }
    bool connecting() const { return m_bConnecting; }
    const std::optional<UserInfo>& wifiInfo() const { return m_dictWifiInfo; }
    const std::optional<platform::PlistArray>& quorvaneList() const { return m_arrQuorvaneList; }
    QVPCWifiScrollView* list() const { return m_wifiScrollView; }
    QVWaitingController* waiting() const { return m_waitWnd.get(); }
    QVPCWifiPasswordWndController* passwordSheet() const { return m_pswSheet.get(); }
    QVPCWifiIPAddressWndController* addressSheet() const { return m_ipSheet.get(); }
    QCheckBox* autoConnectBox() const { return m_chkAutoConnect; }
    QPushButton* updateButton() const { return m_btnUpdate; }
    QPushButton* helpButton() const { return m_btnHelp; }
    QPushButton* closeButton() const { return m_btnClose; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WifiWindowHost* Host() const;
    void Bind();
    void WatchKeys(QWidget* w);
    // target: the widget the key went to (null: the focus widget).
    bool KeyDown(int key, QObject* target = nullptr);
    void Search(const std::string& address, bool clear);
    void SwitchToAutomaticTimer();
    platform::PlistDictionary RowInfo(const platform::PlistDictionary& record);
    // A sheet ended (windowDidEndSheet:).
    void SheetEnded() { m_iSubWindowType = -1; }
    // The alert sheet; refreshing: the list is searched again once it is dismissed; reopen:
    // what runs after it instead (the password or address sheet again).
    void openAlertSheet(const std::string& text, const std::string& helpKey, bool refreshing,
                        void (QVPCWifiWndController::*reopen)() = nullptr);
    void ShowStatusSheet(int status, bool fromButton);
    void ShowResultSheet(uint32_t code);
    // The connected-and-close steps shared by every path.
    void Connected(int specifiedIP);
    void ConnectFoundAddress(const platform::PlistDictionary& record);
    void CloseNow();
    // The host's connect, one at a time: then gets the result while this controller lives.
    void Connect(const UserInfo& scanner, const std::optional<std::string>& password,
                 std::function<void(uint32_t)> then);

    WifiWindowHost* m_host;
    QPushButton* m_btnRefresh = nullptr;
    QPushButton* m_btnHelp = nullptr;
    QCheckBox* m_chkAutoConnect = nullptr;
    QPushButton* m_btnClose = nullptr;
    QPushButton* m_btnUpdate = nullptr;
    QVPCWifiScrollView* m_wifiScrollView = nullptr;
    int m_iSearchCount = 0;
    int m_iSpecifiedIPPreset = 0;
    int m_iSpecifiedIP = 0;
    int m_iFromForceAdd = 0;
    std::optional<UserInfo> m_dictWifiInfo;
    std::optional<UserInfo> m_dictScannerInfo;
    std::string m_strSpecifiedIP;
    std::string m_strSpecifiedPSW; // in memory only, never logged
    std::optional<platform::PlistArray> m_arrQuorvaneList;
    QTimer m_timerGetQuorvaneList;
    int m_timerMode = kTimerNone;
    std::unique_ptr<QVWaitingController> m_waitWnd;
    int m_iPSWWndType = 0;
    int m_iResponderViewTag = 1;
    int m_iSubWindowType = 0;
    std::unique_ptr<QVPCWifiPasswordWndController> m_pswSheet;
    std::unique_ptr<QVPCWifiIPAddressWndController> m_ipSheet;
    std::unique_ptr<QVPCWifiPasswordWndController> m_runAgainSheet;
    bool m_bClosing = false;
    bool m_bConnecting = false; // a connect's result is still to come
};

} // namespace qv::ui
