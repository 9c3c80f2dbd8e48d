// The connection half of the Wi-Fi scanner list: the check before connecting, a row's button,
// connecting with the keychain's password (an address-keyed item moves to the MAC address),
// the password and address sheets and their ends, the specified-address ticks and the alert
// sheets. No password is ever logged or shown.
#include "ui/prefs/QVPCWifiWndController.h"

#include <QPointer>
#include <QTimer>

#include <cstdio>
#include <memory>

#include "app/windows/QVAlert.h"
#include "app/windows/TextWithCode.h"
#include "core/Localization.h"
#include "core/ResultCodes.h"
#include "core/keychain/ScannerPasswords.h"
#include "core/log/ConsoleLog.h"
#include "scan/wifi/WifiScannerRecords.h"
#include "ui/prefs/QVPCWifiIPAddressWndController.h"
#include "ui/prefs/QVPCWifiPasswordWndController.h"
#include "ui/prefs/QVPCWifiScrollView.h"
#include "ui/prefs/WifiListRules.h"
#include "ui/prefs/WifiWindowHost.h"

namespace qv::ui {

using platform::PlistArray;
using platform::PlistDictionary;
using platform::PlistValue;

namespace {

void Log(const char* text) { ConsoleLogPrint(0, __FILE__, "QVPCWifiWndController", 0, text); }

// The finder's records do not say whether a scanner asks for a password (every scanner of
// this protocol may): without the key the keychain is asked, and the sheet when it has none.
bool PasswordRequired(const PlistDictionary& record) { return WifiInt(record, kWifiPasswordExist).value_or(1) != 0; }

// These two codes lead to the password sheet; other failures show their own result.
bool PasswordAsked(uint32_t rc) { return rc == kWifiErrWrongPasswordOption || rc == kWifiErrWrongPassword; }

// A missing key reads as an empty string, so callers can compare and pass it on without a null
// test.
std::string Text(const PlistDictionary& d, const char* key)
{
    const std::string* s = WifiString(d, key);
    return s ? *s : std::string();
}

// The first record of the list whose "Ip" is the address.
const PlistDictionary* FindByIp(const std::optional<PlistArray>& list, const std::string& ip)
{
    // The pointer returned below refers into the list. Callers copy the record before the list is
    // replaced or goes out of scope.
    if (list)
        for (const PlistValue& v : *list)
            if (const PlistDictionary* d = v.dictionary(); d && Text(*d, kWifiIp) == ip)
                return d;
    return nullptr;
}

} // namespace

void QVPCWifiWndController::openAlertSheet(const std::string& text, const std::string& helpKey, bool refreshing,
                                           void (QVPCWifiWndController::*reopen)())
{
    // beginSheetWithWindow wants a pointer, so an empty key has to become null to mean no help.
    const std::string help = helpKey;
    app::QVAlert::beginSheetWithWindow(
        window(), LocalizedString("KyrQvMon"), text, help.empty() ? nullptr : &help, app::AlertStyle::Critical,
        [this, refreshing, reopen](int code) {
            // The mark is cleared before the next step, which may put up a sheet of its own and
            // set it again.
            SheetEnded();
            // Both follow-ups wait for the event loop, so a new sheet does not start inside the
            // end of this one; the timer's context drops them if the controller is gone. A refresh
            // takes precedence over reopening, which also needs the first button.
            if (refreshing)
                QTimer::singleShot(0, this, [this] { refreshAction(); });
            else if (reopen && code == app::kAlertFirstButtonReturn)
                QTimer::singleShot(0, this, [this, reopen] {
                    // The window can be closed between the alert's end and this call.
                    // refreshAction makes the same test itself.
                    if (isWindowOpenning())
                        (this->*reopen)();
                });
        });
    m_iSubWindowType = 1;
}

void QVPCWifiWndController::ShowStatusSheet(int status, bool fromButton)
{
    // A status without texts has nothing to show.
    const std::optional<WifiSheetKeys> keys = WifiStatusSheet(status, fromButton);
    if (!keys)
        return;
    // From 9 on, the alert has neither help nor a new search. Below that, the search follows only
    // when the check was not started by a row's button.
    if (status >= 9)
        openAlertSheet(LocalizedString(keys->text), {}, false);
    else
        openAlertSheet(LocalizedString(keys->text), keys->help, !fromButton && WifiStatusSheetRefreshes(status));
}

void QVPCWifiWndController::ShowResultSheet(uint32_t code)
{
    const WifiResultSheet sheet = WifiResultSheetFor(code);
    const std::string format = LocalizedString(sheet.keys.text);
    // The code is filled into the text when the rule asks for it. Dismissing this alert always
    // searches again.
    openAlertSheet(sheet.formatted ? app::TextWithCode(format, int64_t(sheet.shownCode)) : format, sheet.keys.help,
                   true);
}

// The gate for the typed address: 1 lets the caller go on to connect, 0 means an alert has been
// requested instead and the caller must resume polling.
int QVPCWifiWndController::checkStatus(int status)
{
    // The waiting sheet goes before the alert comes, as one sheet is up at a time.
    if (status >= 2)
        stopAnimation();
    if (status == 0 || status == 1)
        return 1;
    ShowStatusSheet(status, false);
    return 0;
}

void QVPCWifiWndController::Connected(int specifiedIP)
{
    // Set before CloseNow, because closing saves this record and enables it for automatic
    // connection. specifiedIP is stored with it for the same reason.
    m_dictWifiInfo = m_dictScannerInfo;
    m_iSpecifiedIP = specifiedIP;
    stopAnimation();
    CloseNow();
}

void QVPCWifiWndController::connectAction()
{
    // A second click while a connect waits for its result starts nothing.
    if (m_bConnecting)
        return;
    // Tells the list that the user has chosen, which it needs for finding the row again after
    // rebuilds.
    m_wifiScrollView->SetItemClickedFlag(true);
    const size_t index = m_wifiScrollView->SelectedItemIndex();
    // The list may have shrunk since the click, and the address row stands after the records, so
    // the index is tested before use.
    if (!m_arrQuorvaneList || index >= m_arrQuorvaneList->size() || !(*m_arrQuorvaneList)[index].dictionary())
        return;
    // A copy, since the list can be replaced before the connect's result arrives.
    m_dictScannerInfo = *(*m_arrQuorvaneList)[index].dictionary();
    WifiWindowHost* host = Host();
    const int status = getScannerDisplayStatus(&*m_dictScannerInfo);
    // 0 connects, 1 disconnects, and the other values explain why neither is possible.
    if (status == 0) {
        startAnimationWithWaitType(1);
        // The previous scanner is let go first. If that fails, it is logged and the connect is
        // still tried.
        if (m_dictWifiInfo && host && host->disconnect(*m_dictWifiInfo) != 0)
            Log("disconnectWithSpecialDevice failed.");
        // When a password is needed, its sheet is already up as this result arrives. The preset is
        // read later, once the typed password has connected, and 0 records a scanner picked from
        // the list.
        connectToDevice(&*m_dictScannerInfo, Text(*m_dictScannerInfo, kWifiIp), PasswordRequired(*m_dictScannerInfo),
                        [this](uint32_t rc) {
                            if (rc == 0)
                                Connected(0);
                            else if (PasswordAsked(rc))
                                m_iSpecifiedIPPreset = 0;
                        });
    } else if (status == 1) {
        startAnimationWithWaitType(2);
        if (host && host->disconnect(*m_dictScannerInfo) == 0) {
            // Runs before the reset below, as it needs the remembered record. closeWindow passes
            // false for the last argument; here it is true.
            if (m_dictWifiInfo)
                host->setEnabledScanner(*m_dictWifiInfo, m_iSpecifiedIP, true);
            m_dictWifiInfo.reset();
            Search("", false);
        } else {
            Log("disconnectWithSpecialDevice failed.");
        }
        // Reached after a failure too, so the rows show the state the host really has. It replaces
        // the wait started above by its own.
        refreshAction();
    } else {
        ShowStatusSheet(status, true);
    }
}

// The one way to the host's connect. The result may come at once or much later, so callers put
// what follows into then and not after the call.
void QVPCWifiWndController::Connect(const UserInfo& scanner, const std::optional<std::string>& password,
                                    std::function<void(uint32_t)> then)
{
    WifiWindowHost* host = Host();
    if (!host) {
        then(kQVErrGeneral);
        return;
    }
    // A call made while another is waiting is dropped and its then is not run.
    if (m_bConnecting)
        return;
    // Set before the call, because the host may give the result before connect returns.
    m_bConnecting = true;
    // The result can arrive after the controller is destroyed; the guarded pointer is then null
    // and nothing is touched.
    QPointer<QVPCWifiWndController> self(this);
    host->connect(scanner, password, [self, then = std::move(then)](uint32_t rc) {
        if (!self)
            return;
        // Cleared before then runs, which may close the window or start another connect.
        self->m_bConnecting = false;
        then(rc);
    });
}

// Tries the stored password, or an empty one when none is required, and shows the sheet the result
// calls for. then runs after that sheet is up, so it can set what the sheet's end will read.
void QVPCWifiWndController::connectToDevice(const PlistDictionary* scanner, const std::string& ip, bool hasPassword,
                                            std::function<void(uint32_t)> then)
{
    if (!scanner || ip.empty()) {
        Log("dictScanner or strIP is nil.");
        if (then)
            then(kQVErrGeneral);
        return;
    }
    // 0 is a first request for the password; it becomes 1 below when a stored one was refused, and
    // the sheet is told which.
    m_iPSWWndType = 0;
    WifiWindowHost* host = Host();
    if (!host) {
        if (then)
            then(kQVErrGeneral);
        return;
    }
    // The connect's end: the search of its address, or the password or result sheet. A window
    // closed in the meantime shows nothing.
    auto ended = [this, ip, then = std::move(then)](uint32_t rc, bool sheetAsked) {
        // then is not run either, so callers must not count on it for tidying up.
        if (!isWindowOpenning())
            return;
        if (rc == 0) {
            Search(ip, false);
        } else if (sheetAsked) {
            stopAnimation();
            OpenPswSheetAction();
        } else {
            stopAnimation();
            ShowResultSheet(rc);
        }
        if (rc == 0)
            stopAnimation();
        if (then)
            then(rc);
    };
    // The scanner may still ask for a password despite its record; the refusal then leads to the
    // sheet.
    if (!hasPassword) {
        // An empty password is none; no password at all would be refused as a missing argument.
        Connect(*scanner, std::string(), [ended](uint32_t rc) { ended(rc, PasswordAsked(rc)); });
        return;
    }
    std::string password;
    const std::string mac = Text(*scanner, kWifiMacAddress);
    // The MAC address is tried first because it stays the same when the scanner gets another
    // network address.
    bool found = host->copyPassword(&password, mac) == 0;
    if (!found && host->copyPassword(&password, ip) == 0) {
        // An older item under the address: it moves under the MAC address.
        found = true;
        // Neither failure stops the connect, which uses the password already read. A pending save
        // is not counted as a failure.
        if (host->deletePassword(ip) != 0)
            Log("deletePassword keychain failed.");
        if (const int rc = host->savePassword(password, mac); rc != 0 && rc != kKeychainPending)
            Log("savePassword after deletePassword keychain failed.");
    }
    if (!found) {
        // With nothing stored, the scanner is not contacted: the sheet opens as after a refusal,
        // but still as a first request, since the type stays 0.
        ended(kWifiErrWrongPassword, true);
    } else {
        Connect(*scanner, password, [this, ended](uint32_t rc) {
            const bool asked = PasswordAsked(rc);
            // Has to precede ended, which opens the sheet that reads it.
            if (asked)
                m_iPSWWndType = 1;
            ended(rc, asked);
        });
    }
    // Connect was given its own copy through the optional, so overwriting this one does not
    // disturb a connect still under way.
    password.assign(password.size(), '\0');
}

void QVPCWifiWndController::OpenPswSheetAction()
{
    m_pswSheet = std::make_unique<QVPCWifiPasswordWndController>();
    // The sheet hands the typed text to the setter, and wndPCWifiPSWDidEnd takes it from the
    // member.
    m_pswSheet->setController([this](const std::string& p) { setSpecifiedPSW(p); }, m_iPSWWndType, 0);
    m_pswSheet->beginSheet(window(), [this](int code) { wndPCWifiPSWDidEnd(code); });
    m_iSubWindowType = 3;
}

// -2 is a password the sheet would not accept, 1 goes on to connect, and another code, such as a
// cancel, just ends the wait.
void QVPCWifiWndController::wndPCWifiPSWDidEnd(int returnCode)
{
    SheetEnded();
    // The sheet goes after this event: its button may be what ended it.
    if (QVPCWifiPasswordWndController* sheet = m_pswSheet.release())
        sheet->deleteLater();
    // closeWindow drops the scanner, so a sheet that ends afterwards has nothing to connect.
    if (!m_dictScannerInfo) {
        stopAnimation();
        return;
    }
    WifiWindowHost* host = Host();
    if (returnCode == -2) {
        // Once this alert is dismissed with its first button, the password sheet comes back.
        openAlertSheet(LocalizedString("PCWifiInvalidPSW"), {}, false, &QVPCWifiWndController::OpenPswSheetAction);
    } else if (returnCode == 1 && host) {
        startAnimationWithWaitType(1);
        // The typed password is kept only once it connected, even if the window closed meanwhile.
        auto typed = std::shared_ptr<std::string>(new std::string(m_strSpecifiedPSW), [](std::string* p) {
            p->assign(p->size(), '\0');
            delete p;
        });
        // The addresses are taken by value for the same reason: closeWindow resets the record they
        // come from.
        Connect(*m_dictScannerInfo, m_strSpecifiedPSW,
                [this, typed, ip = Text(*m_dictScannerInfo, kWifiIp),
                 mac = Text(*m_dictScannerInfo, kWifiMacAddress)](uint32_t rc) {
                    const bool open = isWindowOpenning();
                    if (rc == 0) {
                        if (open)
                            Search(ip, false);
                        // Saved before the test for a closed window, so a password that worked is
                        // not lost. It goes under the MAC address, where connectToDevice looks
                        // first.
                        if (WifiWindowHost* h = Host(); h) {
                            if (const int kept = h->savePassword(*typed, mac); kept != 0 && kept != kKeychainPending)
                                Log("Failed to save password of the scanner.");
                        }
                        m_strSpecifiedPSW.assign(m_strSpecifiedPSW.size(), '\0');
                        m_strSpecifiedPSW.clear();
                        if (!open)
                            return;
                        // Taken and reset before Connected, which closes the window. It is 1 when
                        // the password was asked for a typed address, and becomes the stored
                        // choice.
                        const int specified = m_iSpecifiedIPPreset;
                        m_iSpecifiedIPPreset = 0;
                        Connected(specified);
                        return;
                    }
                    if (!open)
                        return;
                    stopAnimation();
                    // A second refusal gives an alert and a new search, not the sheet again, so
                    // the user starts over from the list.
                    if (PasswordAsked(rc))
                        openAlertSheet(LocalizedString("PCWifiWrongPSW"), "PCWifiWrongPSWHelpUrl", true);
                    else
                        ShowResultSheet(rc);
                });
        return;
    }
    stopAnimation();
}

void QVPCWifiWndController::OpenIPSettingSheetAction()
{
    m_wifiScrollView->SetItemClickedFlag(true);
    m_ipSheet = std::make_unique<QVPCWifiIPAddressWndController>();
    // Ticks would rebuild the rows under the sheet. It also leaves the mode at none, so the
    // sheet's end can start the timer in the mode it needs.
    stopRefreshTimer();
    m_ipSheet->setController([this](const std::string& a) { setSpecifiedIP(a); });
    m_ipSheet->beginSheet(window(), [this](int code) { wndPCWifiIPAddrDidEnd(code); });
    m_iSubWindowType = 2;
}

// Tries the list on screen first and searches for the address only when it is not there. Paths
// that fall through to the end return to automatic polling.
void QVPCWifiWndController::wndPCWifiIPAddrDidEnd(int returnCode)
{
    SheetEnded();
    if (QVPCWifiIPAddressWndController* sheet = m_ipSheet.release())
        sheet->deleteLater();
    WifiWindowHost* host = Host();
    if (returnCode == -2) {
        openAlertSheet(LocalizedString("PCWifiInvalidIP"), {}, false, &QVPCWifiWndController::OpenIPSettingSheetAction);
    } else if (returnCode == 1 && host) {
        // The remembered scanner is disconnected before the new one is tried, and a failure is
        // only logged.
        if (m_dictWifiInfo) {
            startAnimationWithWaitType(2);
            if (host->disconnect(*m_dictWifiInfo) != 0)
                Log("disconnectWithSpecialDevice failed.");
        }
        startAnimationWithWaitType(1);
        const PlistDictionary* found = FindByIp(m_arrQuorvaneList, m_strSpecifiedIP);
        if (!found) {
            Search(m_strSpecifiedIP, false);
            // The ticks count from here; a count left from an earlier address would shorten the
            // wait.
            m_iSearchCount = 0;
            startAnimationWithWaitType(1);
            startRefreshTimer(kTimerSpecifiedIP);
            return;
        }
        // Copied at once, because the pointer refers into the list and a later tick can replace
        // that.
        m_dictScannerInfo = *found;
        // A refused status has its alert up already and goes on to the last two lines.
        if (checkStatus(getScannerDisplayStatus(&*m_dictScannerInfo)) == 1) {
            connectToDevice(&*m_dictScannerInfo, m_strSpecifiedIP, PasswordRequired(*m_dictScannerInfo),
                            [this](uint32_t rc) {
                                if (rc == 0) {
                                    Connected(1);
                                    return;
                                }
                                // Kept for the password sheet opened by connectToDevice: if the
                                // typed password connects, the scanner is still recorded as one
                                // reached by address.
                                if (PasswordAsked(rc))
                                    m_iSpecifiedIPPreset = 1;
                                // Takes down just a waiting sheet; a password or alert sheet shown
                                // by connectToDevice stays.
                                stopAnimation();
                                startRefreshTimer(kTimerAutomatic);
                            });
            return;
        }
    }
    stopAnimation();
    startRefreshTimer(kTimerAutomatic);
}

// Looks for the typed address on ticks 1 to 5 and gives up on the sixth, about six seconds after
// the search at one tick a second. Ticks skipped during a connect do not count.
void QVPCWifiWndController::specifiedIPRefreshQuorvaneListTimerAction()
{
    ++m_iSearchCount;
    WifiWindowHost* host = Host();
    if (m_iSearchCount <= 5) {
        // The host's list is read directly and the rows are left alone until polling is automatic
        // again.
        const std::optional<PlistArray> list = host ? host->scannerList() : std::nullopt;
        const PlistDictionary* found = FindByIp(list, m_strSpecifiedIP);
        if (!found)
            return;
        m_dictScannerInfo = *found;
        // The scanner was found but cannot be used; checkStatus has shown why, so the search for
        // it ends here.
        if (checkStatus(getScannerDisplayStatus(&*m_dictScannerInfo)) == 0) {
            stopAnimation();
            SwitchToAutomaticTimer();
            return;
        }
        connectToDevice(&*m_dictScannerInfo, m_strSpecifiedIP, PasswordRequired(*m_dictScannerInfo),
                        [this](uint32_t rc) {
                            if (rc == 0) {
                                // The record and the 1 are stored before CloseNow, which saves
                                // both.
                                m_dictWifiInfo = m_dictScannerInfo;
                                m_iSpecifiedIP = 1;
                                stopAnimation();
                                stopRefreshTimer();
                                CloseNow();
                                return;
                            }
                            if (PasswordAsked(rc))
                                m_iSpecifiedIPPreset = 1;
                            stopAnimation();
                            // Leaves the address mode, or the next tick would find the same
                            // scanner and connect again.
                            SwitchToAutomaticTimer();
                        });
        return;
    }
    // The waiting sheet goes and the mode changes before the alert, whose dismissal searches the
    // whole list again.
    stopAnimation();
    SwitchToAutomaticTimer();
    openAlertSheet(FillFormat(LocalizedString("PCWifiFailedToSearchSpecifiedIP"), {m_strSpecifiedIP}),
                   "PCWifiFailedToSearchSpecifiedIPHelpUrl", true);
}

// Serves the coordinator, not the list: the outcome goes to the host's passwordSheetEnded, and
// true says that the sheet was started, not that a password was given.
bool QVPCWifiWndController::runAgain(const UserInfo& scanner)
{
    m_runAgainSheet = std::make_unique<QVPCWifiPasswordWndController>();
    // The two callbacks share this string, so the password for the coordinator stays apart from
    // the one typed for the list.
    auto password = std::make_shared<std::string>();
    m_runAgainSheet->setController([password](const std::string& p) { *password = p; }, 1, 0);
    // The coordinator may ask while this window is closed; the sheet then has no parent.
    QWidget* parent = isWindowOpenning() ? window() : nullptr;
    m_runAgainSheet->beginSheet(parent, [this, scanner, password](int code) {
        // Released and deleted later, since this callback is run by the sheet itself.
        if (QVPCWifiPasswordWndController* sheet = m_runAgainSheet.release())
            sheet->deleteLater();
        if (WifiWindowHost* host = Host())
            host->passwordSheetEnded(code, scanner, *password);
        // Overwritten only after the host has been given it.
        password->assign(password->size(), '\0');
    });
    return true;
}

} // namespace qv::ui
