// Search and auto-connect of Wi-Fi scanners. Wi-Fi scanners are not announced by the
// system: the controller broadcasts search requests, looks at the finder's list of scanners
// that answered once a second, and connects the stored auto-connect scanner, the setup
// tool's scanner or any scanner of the user's list. While a scanner is held by a mobile
// device or a tool it waits for it with faster broadcasts. Main thread only: every start
// and stop from another thread is moved to the main thread, so the timers always fire.
#include "scan/devices/DeviceLockSupport.h"
#include "scan/controller/QVScanController.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

#include <string.h>

#include "core/apps/BundlePaths.h"
#include "core/keychain/ScannerPasswords.h"
#include "core/log/ConsoleLog.h"
#include "core/services/LogMode.h"
#include "core/services/ShellGlobals.h"
#include "core/services/UIControllerServices.h"
#include "platform/clock/Clock.h"
#include "platform/wifi/WifiResults.h"
#include "devicectl/DevCtlLog.h"
#include "drivers/cmdblock/QVDevCtlJ3960.h"
#include "scan/wifi/QVPlatformWifiFinder.h"
#include "scan/controller/QtRepeatingTimer.h"
#include "scan/wifi/WifiScannerRecords.h"
#include "scan/wifi/WifiSearchSettings.h"

namespace qv {

using platform::PlistArray;
using platform::PlistDictionary;

namespace {

constexpr double kSearchInterval = 0.5;
constexpr int32_t kSearchSends = 3;
constexpr int32_t kWindowWifiList = 25;
// List ticks of the schedule.
constexpr int32_t kTickSecondBroadcast = 5;
constexpr int32_t kTickSlowBroadcasts = 65;
constexpr int32_t kTickRestarted = 66;
constexpr int32_t kTickWaitEnds = 900;
constexpr int32_t kTickToolEnds = 5;

void WifiLog(const char* text)
{
    if (LOG_MODE.load() == 1)
        DevCtlTextLog(1, text, "QVScanController::WifiSearch");
}

} // namespace

void QVScanController::setWifiScannerFinder(std::unique_ptr<QVWifiScannerFinder> finder)
{
    m_pPCWifiDevFinder = std::move(finder);
}

void QVScanController::setWifiTimerFactory(QVRepeatingTimerFactory factory)
{
    m_makeWifiTimer = std::move(factory);
}

void QVScanController::ShutDownWifi()
{
    m_timerSendBroadCast.reset();
    m_timerGetWifiList.reset();
    // The finder's thread joins here, so no announcement reaches a controller on its way out.
    m_pPCWifiDevFinder.reset();
    m_wifiLink.reset();
}

platform::QvSvcPCWIFIDeviceFinder* QVScanController::wifiDeviceFinder()
{
    auto* own = dynamic_cast<QVPlatformWifiFinder*>(m_pPCWifiDevFinder.get());
    return own ? &own->finder() : nullptr;
}

bool QVScanController::OnMainThread() const
{
    return QThread::currentThread() == thread();
}

std::unique_ptr<QVRepeatingTimer> QVScanController::MakeWifiTimer(double seconds, const UserInfo& record)
{
    auto fire = [this, held = HeldRecord(record)] { sendBroadCast(*held); };
    return m_makeWifiTimer ? m_makeWifiTimer(seconds, fire) : QtRepeatingTimer::Make(seconds, fire);
}

uint32_t QVScanController::startSearchWifiScanner(int32_t kind, const std::optional<std::string>& address,
                                                  double interval, int32_t count, bool clear)
{
    if (!m_pPCWifiDevFinder || !address)
        return kQVErrGeneral;
    AskKeychainForPairedScanners();
    PairedScannersToFinder();
    return m_pPCWifiDevFinder->searchScanner(kind, *address, interval, count, clear);
}

void QVScanController::AskKeychainForPairedScanners()
{
    // One question at a time: a keyring that waits for the user gets no pile of them.
    if (m_askingKeychainForPaired)
        return;
    platform::SecretAttributes match;
    match.description = kKeychainItemDescription;
    m_askingKeychainForPaired = getKeychainItemLater(match, [alive = QPointer<QVScanController>(this)](
                                    std::optional<std::vector<platform::SecretItemInfo>> items) {
        std::optional<std::vector<std::string>> accounts;
        if (items) {
            accounts.emplace();
            for (const auto& item : *items)
                accounts->push_back(item.account);
        }
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app,
                [alive, accounts = std::move(accounts)]() mutable {
                    if (!alive)
                        return;
                    alive->m_askingKeychainForPaired = false;
                    if (!accounts || *accounts == alive->m_keychainPairedScanners)
                        return;
                    alive->m_keychainPairedScanners = std::move(*accounts);
                    if (alive->m_pPCWifiDevFinder)
                        alive->PairedScannersToFinder();
                },
                Qt::QueuedConnection);
    });
}

void QVScanController::PairedScannersToFinder()
{
    // The scanners the user paired (a stored password, the auto-connect scanner) stay ahead of
    // whatever else answers.
    std::vector<std::string> paired = m_keychainPairedScanners;
    // A paired scanner's stored address is where it proved the key: its answer from there is
    // listed even after another address claimed it first. The latest proof counts: one made in
    // this run, then the auto-connect scanner's, then the user's list's.
    std::map<std::string, std::string> connectedAt;
    if (m_pUIController)
        for (const auto& [mac, ip] : m_pUIController->getStoredScannerAddresses())
            connectedAt[LowerMac(mac)] = ip;
    // Read without its password: a keyring that does not answer holds no search.
    if (const auto stored = m_pUIController ? m_pUIController->getAutoConnectScannerAddress() : std::nullopt) {
        paired.push_back(stored->first);
        connectedAt[LowerMac(stored->first)] = stored->second;
    }
    for (const auto& [mac, ip] : m_wifiProvenAt)
        connectedAt[mac] = ip;
    m_pPCWifiDevFinder->setPairedScanners(paired, connectedAt);
}

uint32_t QVScanController::getWifiScannerList(PlistArray* out)
{
    if (!m_pPCWifiDevFinder || !out)
        return kQVErrGeneral;
    return m_pPCWifiDevFinder->getSearchScanner(*out);
}

uint32_t QVScanController::deleteSearchWifiScanner()
{
    if (!m_pPCWifiDevFinder)
        return kQVErrGeneral;
    m_pPCWifiDevFinder->deleteSearchScanner();
    return 0;
}

uint32_t QVScanController::setScannerCanConnectCallBackWithPort(uint16_t port)
{
    if (!m_pPCWifiDevFinder)
        return kQVErrGeneral;
    uint32_t rc = m_pPCWifiDevFinder->setScannerPowerOnNotification(
        port, [this](const std::string& address, const std::string& mac) {
            QVWifiDeviceCanConnectNotificationCallback(address, mac);
        });
    if (rc == 0)
        m_pPCWifiDevFinder->startScannerPowerOnNotification();
    return rc;
}

void QVScanController::setWifiLogInfo()
{
    if (LOG_MODE.load() == 0 || !m_pPCWifiDevFinder)
        return;
    char path[1024] = {};
    if (GetQuorvaneLogPath("/QvSvcPCWIFIFrmwk.log", path, sizeof path))
        m_pPCWifiDevFinder->setLogInfo(path, 2, 2048);
}

int32_t QVScanController::mobileBroadcastInterval()
{
    return MobileBroadcastIntervalSeconds();
}

void QVScanController::ResetWifiConnectBackOff()
{
    m_wifiFailedConnectsInARow = 0;
    m_wifiRetryNotBeforeMs = 0;
    m_wifiRefusedAt.clear();
}

uint32_t QVScanController::doTryAutoConnectWifiScanner(const std::optional<UserInfo>& record, bool first,
                                                       int32_t type)
{
    if (!OnMainThread()) {
        // A timer made here would never fire on a thread without a loop.
        PostToMain([this, record, first, type] { doTryAutoConnectWifiScanner(record, first, type); });
        return 0;
    }
    // A first start (the application's, or one the user asked for) does not wait out failures.
    if (first)
        ResetWifiConnectBackOff();
    if (m_uiQvCloudDevLocationID != 0)
        return 0;
    const bool listOpen = m_pUIController && m_pUIController->getScanIntValueWithType(11) == kWindowWifiList;
    if (auto tool = m_pUIController ? m_pUIController->getWifiToolScannerInfo() : std::nullopt) {
        if (listOpen)
            return 0;
        return StartAutoConnect(*tool, first, 2);
    }
    if (!record)
        return kQVErrGeneral;
    if (listOpen)
        return 0;
    if (type == 0 && (WifiInt(*record, kACAutoConnect).value_or(0) == 0 || !WifiDict(*record, kACScannerInfo)))
        return 0;
    return StartAutoConnect(*record, first, type);
}

uint32_t QVScanController::StartAutoConnect(const UserInfo& record, bool first, int32_t type)
{
    m_iGetWifiListCount = 0;
    m_iAutoConnectWifiStatus = type;
    deleteSearchWifiScanner();
    doStopAutoConnectWifiScanner();
    sendBroadCast(record);
    // The timers' copies of the record wipe its password when they go.
    auto tick = [this, held = HeldRecord(record)] { getSpecifyIPAndMacAdressToConnect(*held); };
    m_timerGetWifiList = m_makeWifiTimer ? m_makeWifiTimer(1.0, tick) : QtRepeatingTimer::Make(1.0, tick);
    if (type == 0 && !first) {
        // A restart after a scanner was lost: only the slow broadcasts.
        m_iGetWifiListCount = kTickRestarted;
        m_timerSendBroadCast = MakeWifiTimer(g_WifiTimerSendBroadcastTimeInterval, record);
    }
    return 0;
}

void QVScanController::doStopAutoConnectWifiScanner()
{
    if (!OnMainThread()) {
        PostToMain([this] { doStopAutoConnectWifiScanner(); });
        return;
    }
    m_timerSendBroadCast.reset();
    m_timerGetWifiList.reset();
}

uint32_t QVScanController::sendBroadCast(const std::optional<UserInfo>& record)
{
    const PlistDictionary* scanner = record ? WifiDict(*record, kACScannerInfo) : nullptr;
    const std::string* ip = scanner ? WifiString(*scanner, kWifiIp) : nullptr;
    if (!ip)
        return kQVErrGeneral;
    return startSearchWifiScanner(2, *ip, kSearchInterval, kSearchSends, true);
}

void QVScanController::classMethodStartAutoConnectWifiScanner()
{
    QVScanController* self = g_pScanController;
    if (!self)
        return;
    self->PostToMain([self] {
        self->doTryAutoConnectWifiScanner(
            self->m_pUIController ? self->m_pUIController->getAutoConnectInfo() : std::nullopt, false, 0);
    });
}

void QVScanController::classMethodStopAutoConnectWifiScanner()
{
    // Posted, never waited for: the caller may hold g_Lock, which the main thread may want.
    if (QVScanController* self = g_pScanController)
        self->doStopAutoConnectWifiScanner();
}

uint32_t QVScanController::getSpecifyIPAndMacAdressToConnect(UserInfo record)
{
    if (IsDeviceOpen(m_DeviceCtl)) {
        WipeRecordPasswords(record);
        doStopAutoConnectWifiScanner();
        return 0;
    }
    ++m_iGetWifiListCount;
    // This tick's copies of passwords (its record, the user's list) are wiped when it ends.
    struct WipeAtEnd {
        UserInfo& record;
        std::optional<PlistArray>& known;
        std::optional<UserInfo>& tool;
        ~WipeAtEnd()
        {
            WipeRecordPasswords(record);
            if (known)
                for (auto& entry : *known)
                    if (PlistDictionary* e = entry.dictionary())
                        WipeRecordPasswords(*e);
            if (tool)
                WipeRecordPasswords(*tool);
        }
    };
    const PlistDictionary* recordScanner = WifiDict(record, kACScannerInfo);
    if (!m_timerGetWifiList || !recordScanner || !WifiString(record, kACPassword)) {
        WifiLog("getSpecifyIPAndMacAdressToConnect: the record, its scanner or its password is missing");
        const uint32_t rc = WifiTickEnd(record, 0);
        WipeRecordPasswords(record);
        return rc;
    }
    // The timer keeps no copy of a password the keychain holds: this tick reads it, and wipes
    // it at its end. A keychain that has not answered yet is asked again next tick.
    if (!ReadRecordPassword(record)) {
        WifiLog("getSpecifyIPAndMacAdressToConnect: the keychain has not answered with the password");
        return WifiTickEnd(record, 0);
    }
    const std::string* recordPassword = WifiString(record, kACPassword);
    PlistArray found;
    getWifiScannerList(&found);
    std::optional<PlistArray> known = m_pUIController ? m_pUIController->getEnabledScannerList() : std::nullopt;
    std::optional<UserInfo> tool = m_pUIController ? m_pUIController->getWifiToolScannerInfo() : std::nullopt;
    const WipeAtEnd wipe{record, known, tool};
    const bool cloudDisabled = g_iDisableQvCloud.load() == 1;
    const int cloudMode = m_pUIController ? m_pUIController->getQvCloudMode() : 0;
    for (auto& value : found)
        if (auto* d = value.dictionary(); d && cloudDisabled)
            NormaliseForDisabledCloud(*d, m_bIsQvCloudToolOccupyOfWiFi);

    // What a matching scanner leads to: nothing (look further), the tick's end, or a return.
    enum class Next { Skip, TickEnd, Return };
    struct Outcome {
        Next next;
        uint32_t result;
    };
    // A failed connect waits ever longer before the next (1 s, doubling to a minute), counted
    // from this tick.
    const int64_t tickAt = platform::ElapsedMs(platform::Clock::TimePoint{}, platform::Now());
    auto backOff = [&](uint32_t rc) {
        ++m_wifiFailedConnectsInARow;
        const int64_t wait = std::min<int64_t>(int64_t(1) << std::min(m_wifiFailedConnectsInARow - 1, 6), 60);
        m_wifiRetryNotBeforeMs = tickAt + wait * 1000;
        char text[128];
        std::snprintf(text, sizeof text, "connect result 0x%X, %d in a row: the next connect waits %lld s", rc,
                      m_wifiFailedConnectsInARow, static_cast<long long>(wait));
        DevCtlTextLog(1, text, "QVScanController::getSpecifyIPAndMacAdressToConnect");
    };
    // elsewhere: the scanner answered from another address too, which is tried next before
    // this failure counts; a connect failing here says nothing of the other address.
    auto handleMatch = [&](const PlistDictionary& scanner, const std::string& password, bool elsewhere) -> Outcome {
        const auto hostId = WifiInt(scanner, kWifiHostID);
        if (!hostId || uint64_t(*hostId) != g_uiHostID)
            return {Next::Skip, 0}; // it belongs to another computer
        const auto status = WifiInt(scanner, kWifiDeviceStatus).value_or(-1);
        if (WifiInt(scanner, kWifiCloudStatus) == kWifiCloudServing && cloudMode == 1) {
            if (m_bIsMobileOccupyOfWifi && (status == 1 || status == 7))
                wifiConnectmobileOccupyChangeQvCloudIcon();
            return {Next::Skip, 0};
        }
        if (status == 1 || status == 4 || status == 7) {
            // A first pairing's key on its way: this tick waits for it.
            if (m_wifiKeyState == WifiKeyState::Deriving)
                return {Next::TickEnd, 0};
            // After lost connections or failed connects the next one waits its turn.
            const int64_t now = tickAt;
            if (now < m_wifiReconnectNotBeforeMs || now < m_wifiRetryNotBeforeMs)
                return {Next::TickEnd, 0};
            uint32_t rc;
            {
                std::lock_guard lock(*m_connectDevicelock);
                // Once the key is there, the tick runs again at once, if auto-connect still runs.
                m_wifiKeyRetry = [this, held = HeldRecord(record), timer = m_timerGetWifiList.get()] {
                    if (m_timerGetWifiList && m_timerGetWifiList.get() == timer)
                        getSpecifyIPAndMacAdressToConnect(*held);
                };
                std::optional<std::string> secret(password);
                rc = deviceChangeForWifi(true, scanner, secret);
                ::explicit_bzero(secret->data(), secret->size());
                m_wifiKeyRetry = nullptr;
            }
            if (rc == platform::QVSVCPCWIFI_ERR_KEY_NOT_DERIVED)
                return {Next::TickEnd, 0};
            if (rc == 0)
                m_wifiConnectedAtMs = now;
            // A password the user typed for the record's scanner has proved the key: kept now.
            if (rc == 0 && &password == recordPassword && WifiInt(record, kACStoreOnConnect).value_or(0) != 0)
                if (const std::string* mac = WifiString(scanner, kWifiMacAddress);
                    mac && !savePasswordLater(password, *mac, *mac, [](int kept) {
                        if (kept != 0)
                            DevCtlTextLog(1, "Failed to save password of the scanner.",
                                          "QVScanController::getSpecifyIPAndMacAdressToConnect");
                    }))
                    DevCtlTextLog(1, "Failed to save password of the scanner.",
                                  "QVScanController::getSpecifyIPAndMacAdressToConnect");
            if (rc != 0 && elsewhere) {
                if (const std::string* ip = WifiString(scanner, kWifiIp); ip && WifiString(scanner, kWifiMacAddress))
                    m_wifiRefusedAt[LowerMac(*WifiString(scanner, kWifiMacAddress))].insert(*ip);
                return {Next::Skip, rc};
            }
            if (rc != 0) {
                // The password goes with the report only where the coordinator connects again
                // with it: a report per failed attempt leaves no copy of it behind.
                UserInfo info{{kWiacErrorCode, int64_t(rc)},
                              {kWiacDeviceInfo, scanner},
                              {kWiacMode, m_iAutoConnectWifiStatus}};
                if (rc == kWifiErrNotSupported)
                    info[kWiacPassword] = password;
                SendNotificationQueueToMonitorToUSerInfo(FourCC("wiac"), 2, &info);
                WipeRecordPasswords(info);
                char text[96];
                std::snprintf(text, sizeof text, "getSpecifyIPAndMacAdressToConnect: connect result 0x%X", rc);
                WifiLog(text);
            }
            if (m_iAutoConnectWifiStatus == 2) {
                if (m_pUIController)
                    m_pUIController->setWifiToolScannerInfo(std::nullopt);
                m_iAutoConnectWifiStatus = 0;
                doStopAutoConnectWifiScanner();
                if (!IsDeviceOpen(m_DeviceCtl))
                    doTryAutoConnectWifiScanner(
                        m_pUIController ? m_pUIController->getAutoConnectInfo() : std::nullopt, false, 0);
                return {Next::Return, rc};
            }
            if (rc == kWifiErrWrongPasswordOption || rc == kWifiErrWrongPassword || rc == kWifiErrNotSupported ||
                (rc == 0 && IsDeviceOpen(m_DeviceCtl))) {
                doStopAutoConnectWifiScanner();
                return {Next::Return, rc};
            }
            if (rc != 0)
                backOff(rc);
            return {Next::TickEnd, rc};
        }
        const std::string* product = WifiString(scanner, kWifiProductID);
        const int type = product ? WifiHardwareType(*product) : -1;
        if (type < 0) {
            WifiLog("getSpecifyIPAndMacAdressToConnect: if([strProductID isEqualToString:WIFI_SCANNER_PRODUCTID_KT900]) "
                    "!= true");
            return {Next::TickEnd, 0};
        }
        if (m_iAutoConnectWifiStatus == 2) {
            m_iGetWifiListCount = kTickToolEnds;
            return {Next::TickEnd, 0};
        }
        if (status != 3 && status != 5 && status != 8)
            return {Next::TickEnd, 0};
        const bool newlySeen = (status == 3 && !m_bIsMobileOccupyOfWifi) || (status == 5 && !m_bIsToolOccupyOfWifi) ||
                               (status == 8 && !m_bIsQvCloudToolOccupyOfWiFi);
        if (newlySeen) {
            m_bIsMobileOccupyOfWifi = true;
            if (status == 5 || status == 8)
                m_bIsToolOccupyOfWifi = true;
            if (status == 8)
                m_bIsQvCloudToolOccupyOfWiFi = true;
            if (m_pUIController) {
                const UserInfo change = MakeWifiDeviceChange(type, false, 0, WifiScannerName(&scanner));
                m_pUIController->deviceChangeWifi(&change);
            }
        }
        // Wait for this scanner, with the password of the entry that named it.
        doStopAutoConnectWifiScanner();
        doTryAutoConnectWifiScanner(MakeAutoConnectRecord(scanner, password, 1, 1), true, 1);
        return {Next::Return, 0};
    };
    // Runs one candidate over the found scanners; nullopt when none of them decided. A scanner
    // that answered from several addresses (one of them a claim) is tried at each, those that
    // failed before last, until one connects: the address that proves the key gets it.
    auto tryCandidate = [&](auto&& matches, const std::string& password) -> std::optional<Outcome> {
        std::vector<const PlistDictionary*> candidates;
        for (const auto& value : found)
            if (const PlistDictionary* scanner = value.dictionary(); scanner && matches(*scanner))
                candidates.push_back(scanner);
        auto refused = [&](const PlistDictionary* s) {
            const std::string* mac = WifiString(*s, kWifiMacAddress);
            const std::string* ip = WifiString(*s, kWifiIp);
            const auto it = mac && ip ? m_wifiRefusedAt.find(LowerMac(*mac)) : m_wifiRefusedAt.end();
            return it != m_wifiRefusedAt.end() && it->second.count(*ip) != 0;
        };
        std::stable_partition(candidates.begin(), candidates.end(),
                              [&](const PlistDictionary* s) { return !refused(s); });
        std::optional<uint32_t> failed;
        for (size_t i = 0; i < candidates.size(); ++i) {
            const std::string* mac = WifiString(*candidates[i], kWifiMacAddress);
            const std::string* ip = WifiString(*candidates[i], kWifiIp);
            auto atAnotherAddress = [&](const PlistDictionary* s) {
                const std::string* m = WifiString(*s, kWifiMacAddress);
                const std::string* a = WifiString(*s, kWifiIp);
                return m && a && SameMacAddress(*m, *mac) && *a != *ip;
            };
            const bool elsewhere =
                mac && ip && std::any_of(candidates.begin() + ptrdiff_t(i) + 1, candidates.end(), atAnotherAddress);
            Outcome o = handleMatch(*candidates[i], password, elsewhere);
            if (o.next != Next::Skip)
                return o;
            if (o.result != 0)
                failed = o.result;
        }
        // Failed at one address, the others passed over (another computer's, say): one failure.
        if (failed) {
            backOff(*failed);
            return Outcome{Next::TickEnd, *failed};
        }
        return std::nullopt;
    };
    auto macOf = [](const PlistDictionary& d) {
        const std::string* mac = WifiString(d, kWifiMacAddress);
        return mac ? *mac : std::string();
    };
    auto finish = [&](const Outcome& o) { return o.next == Next::Return ? o.result : WifiTickEnd(record, o.result); };

    // Pass 0: the record's own scanner.
    {
        const int64_t specifiedIP = WifiInt(record, kACSpecifiedIP).value_or(0);
        const std::string recordMac = macOf(*recordScanner);
        const std::string* recordIp = WifiString(*recordScanner, kWifiIp);
        auto matches = [&](const PlistDictionary& s) {
            if (specifiedIP != 0 && specifiedIP != 1)
                return true;
            const std::string* mac = WifiString(s, kWifiMacAddress);
            if (!mac || !SameMacAddress(*mac, recordMac))
                return false;
            if (specifiedIP == 0)
                return true;
            const std::string* ip = WifiString(s, kWifiIp);
            return ip && recordIp && *ip == *recordIp;
        };
        if (auto o = tryCandidate(matches, *recordPassword))
            return finish(*o);
    }
    if (m_bDoBatchStarting || m_iAutoConnectWifiStatus == 2)
        return WifiTickEnd(record, 0);
    // Pass 1: the setup tool's scanner.
    if (tool) {
        const std::string* password = WifiString(*tool, kACPassword);
        if (!password)
            return WifiTickEnd(record, 0);
        const PlistDictionary* toolScanner = WifiDict(*tool, kACScannerInfo);
        const std::string toolMac = toolScanner ? macOf(*toolScanner) : std::string();
        auto matches = [&](const PlistDictionary& s) {
            const std::string* mac = WifiString(s, kWifiMacAddress);
            return toolScanner && mac && SameMacAddress(*mac, toolMac);
        };
        if (auto o = tryCandidate(matches, *password))
            return finish(*o);
    }
    // Pass 2: the user's list of known scanners, most recently used first.
    if (!known) {
        WifiLog("getSpecifyIPAndMacAdressToConnect: if(dictArray == nil)");
        return WifiTickEnd(record, 0);
    }
    for (const auto& entry : *known) {
        const PlistDictionary* e = entry.dictionary();
        const PlistDictionary* entryScanner = e ? WifiDict(*e, kACScannerInfo) : nullptr;
        const std::string* password = e ? WifiString(*e, kACPassword) : nullptr;
        if (!entryScanner || !password)
            break;
        const std::string entryMac = macOf(*entryScanner);
        auto matches = [&](const PlistDictionary& s) {
            const std::string* mac = WifiString(s, kWifiMacAddress);
            if (!mac || !SameMacAddress(*mac, entryMac))
                return false;
            return !(WifiInt(s, kWifiCloudStatus) == kWifiCloudServing && cloudMode == 1);
        };
        if (auto o = tryCandidate(matches, *password))
            return finish(*o);
    }
    return WifiTickEnd(record, 0);
}

uint32_t QVScanController::WifiTickEnd(const UserInfo& record, uint32_t result)
{
    switch (m_iAutoConnectWifiStatus) {
    case 0:
        if (m_iGetWifiListCount == kTickSlowBroadcasts) {
            sendBroadCast(record);
            m_timerSendBroadCast.reset();
            m_timerSendBroadCast = MakeWifiTimer(g_WifiTimerSendBroadcastTimeInterval, record);
        } else if (m_iGetWifiListCount == kTickSecondBroadcast || result != 0) {
            sendBroadCast(record);
        }
        break;
    case 1:
        if (m_iGetWifiListCount == 1) {
            m_timerSendBroadCast.reset();
            m_timerSendBroadCast = MakeWifiTimer(mobileBroadcastInterval(), record);
        } else if (m_iGetWifiListCount == kTickWaitEnds) {
            doStopAutoConnectWifiScanner();
            wifiConnectmobileOccupyChangeIcon();
            doTryAutoConnectWifiScanner(m_pUIController ? m_pUIController->getAutoConnectInfo() : std::nullopt,
                                        false, 0);
        }
        break;
    case 2:
        if (m_iGetWifiListCount == kTickToolEnds) {
            if (m_pUIController)
                m_pUIController->setWifiToolScannerInfo(std::nullopt);
            m_iAutoConnectWifiStatus = 0;
            doStopAutoConnectWifiScanner();
            doTryAutoConnectWifiScanner(m_pUIController ? m_pUIController->getAutoConnectInfo() : std::nullopt,
                                        false, 0);
        }
        break;
    default:
        break;
    }
    return result;
}

void QVScanController::QVWifiDeviceCanConnectNotificationCallback(const std::string& address,
                                                                  const std::string& macAddress)
{
    if (!OnMainThread()) {
        PostToMain([this, address, macAddress] { QVWifiDeviceCanConnectNotificationCallback(address, macAddress); });
        return;
    }
    if (!m_pUIController)
        return;
    const bool listOpen = m_pUIController->getScanIntValueWithType(11) == kWindowWifiList;
    if (listOpen)
        startSearchWifiScanner(0, std::string(), kSearchInterval, kSearchSends, false);
    std::optional<UserInfo> tool = m_pUIController->getWifiToolScannerInfo();
    std::optional<UserInfo> record = tool ? tool : m_pUIController->getAutoConnectInfo();
    std::optional<PlistArray> known;
    // Only the MAC addresses are looked at here: the passwords these copies carry are wiped.
    struct WipeAtEnd {
        std::optional<UserInfo>& tool;
        std::optional<UserInfo>& record;
        std::optional<PlistArray>& known;
        ~WipeAtEnd()
        {
            for (auto* r : {&tool, &record})
                if (*r)
                    WipeRecordPasswords(**r);
            if (known)
                for (auto& entry : *known)
                    if (PlistDictionary* e = entry.dictionary())
                        WipeRecordPasswords(*e);
        }
    } const wipe{tool, record, known};
    if (!record)
        return;
    const PlistDictionary* scanner = WifiDict(*record, kACScannerInfo);
    if (address.empty() || macAddress.empty() || !scanner || !WifiString(*record, kACPassword) || listOpen ||
        WifiInt(*record, kACAutoConnect).value_or(0) == 0)
        return;
    if (tool) {
        const std::string* mac = WifiString(*scanner, kWifiMacAddress);
        if (mac && SameMacAddress(*mac, macAddress))
            sendBroadCast(record);
        return;
    }
    known = m_pUIController->getEnabledScannerList();
    if (!known)
        return;
    for (const auto& entry : *known) {
        const PlistDictionary* e = entry.dictionary();
        const PlistDictionary* s = e ? WifiDict(*e, kACScannerInfo) : nullptr;
        if (!s)
            break;
        const std::string* mac = WifiString(*s, kWifiMacAddress);
        if (mac && SameMacAddress(*mac, macAddress)) {
            startSearchWifiScanner(1, address, kSearchInterval, kSearchSends, true);
            return;
        }
    }
}

void QVScanController::updateInterfaceWithReachability(int status)
{
    if (status == 1) {
        m_bIsNetWorkCutOff = false;
        if (!IsDeviceOpen(m_DeviceCtl))
            doTryAutoConnectWifiScanner(m_pUIController ? m_pUIController->getAutoConnectInfo() : std::nullopt, false,
                                        0);
        DevCtlTextLog(1, "Network Status ReachableViaWiFi.\n", "QVScanController::updateInterfaceWithReachability");
        return;
    }
    if (status != 0)
        return;
    m_bIsNetWorkCutOff = true;
    doStopAutoConnectWifiScanner();
    std::optional<UserInfo> record = m_pUIController ? m_pUIController->getAutoConnectInfo() : std::nullopt;
    const PlistDictionary* scanner = record ? WifiDict(*record, kACScannerInfo) : nullptr;
    QVDevCtl* one = m_DeviceCtl;
    if (IsDeviceOpen(one) && one->m_iConnectType == 2)
        deviceChangeForWifi(false, scanner ? std::optional<UserInfo>(*scanner) : std::nullopt, std::nullopt);
    one = m_DeviceCtl;
    if ((!one || (one->m_iConnectType == 2 && !IsDeviceOpen(one))) && isMobileOccupy())
        ResetWifiOccupancy(1);
    DevCtlTextLog(1, "Network Status NotReachable.\n", "QVScanController::updateInterfaceWithReachability");
}

void QVScanController::ResetWifiOccupancy(int status)
{
    m_bIsMobileOccupyOfWifi = false;
    m_bIsToolOccupyOfWifi = false;
    m_bIsQvCloudToolOccupyOfWiFi = false;
    if (!m_pUIController)
        return;
    std::optional<UserInfo> record = m_pUIController->getAutoConnectInfo();
    const PlistDictionary* scanner = record ? WifiDict(*record, kACScannerInfo) : nullptr;
    const std::string* product = scanner ? WifiString(*scanner, kWifiProductID) : nullptr;
    const int type = product ? std::max(WifiHardwareType(*product), 0) : 0;
    const UserInfo change = MakeWifiDeviceChange(type, false, status, WifiScannerName(scanner));
    m_pUIController->deviceChangeWifi(&change);
}

void QVScanController::wifiConnectmobileOccupyChangeIcon()
{
    std::optional<UserInfo> record = m_pUIController ? m_pUIController->getAutoConnectInfo() : std::nullopt;
    if (!record || WifiInt(*record, kACAutoConnect).value_or(0) != 0)
        return;
    ResetWifiOccupancy(1);
}

void QVScanController::wifiConnectmobileOccupyChangeQvCloudIcon()
{
    ResetWifiOccupancy(2);
}

} // namespace qv
