// Connect and disconnect of a Wi-Fi scanner in slot 1, and the connection events of the
// open one. The object swap runs under g_Lock, the open (a network exchange of up to 30
// seconds) outside it. Main thread; the framework's events are moved there.
#include "scan/devices/DeviceLockSupport.h"
#include "scan/controller/QVScanController.h"

#include <QPointer>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <string.h>

#include "core/keychain/ScannerPasswords.h"
#include "core/services/UIControllerServices.h"
#include "devicectl/DevCtlLog.h"
#include "platform/clock/Clock.h"
#include "platform/wifi/QvSvcPCWIFIFrmwk.h"
#include "scan/wifi/QVkT900WifiLink.h"
#include "scan/wifi/WifiScannerRecords.h"

namespace qv {

using platform::PlistDictionary;

namespace {

constexpr uint32_t kErrMultiDevice = 0xD0010002;
constexpr int kWifiOpenTimeoutSeconds = 30;
constexpr int kWindowWifiList = 25;
constexpr uint16_t kOverheadProductId = 0x128E;


} // namespace

void QVScanController::ReleaseWifiSlot()
{
    std::lock_guard lock(*g_Lock);
    QVDevCtl* one = m_DeviceCtl;
    if (!one || one->m_iConnectType != 2 || !m_wifiLink)
        return;
    const auto own = m_wifiLink->ScannerInfo();
    if (IsDeviceOpen(one))
        m_wifiLink->ReleaseDevice(true);
    // Not connected any more: the keychain's cache keeps no copy of its password either.
    if (const std::string* mac = own ? WifiString(*own, kWifiMacAddress) : nullptr)
        forgetCachedPassword(*mac, *mac);
    DeviceRegistry().Detach(1);
    RecomputeDeviceConnected();
    m_uiConnectingDeviceLocationID = 0;
    const int t = one->m_ucHardWareType;
    if (m_pUIController && m_pUIController->getScanIntValueWithType(11) == 7 && !(t >= 30 && t <= 32))
        m_bManipulateWndDeviceTurnOff = true;
    // The one copy kept for a later wait goes without a trace.
    ::explicit_bzero(m_strWifiPassword.data(), m_strWifiPassword.size());
    m_strWifiPassword.clear();
}

uint32_t QVScanController::deviceChangeForWifi(bool connect, const std::optional<UserInfo>& scanner,
                                               const std::optional<std::string>& password)
{
    if (!scanner)
        return kQVErrGeneral;
    const std::string* product = WifiString(*scanner, kWifiProductID);
    const int type = product ? WifiHardwareType(*product) : -1;
    if (type < 0)
        return kQVErrGeneral;
    QVDevCtl* one = m_DeviceCtl;
    const bool wifiOpen = IsDeviceOpen(one) && one->m_iConnectType == 2;
    if (!connect) {
        if (!wifiOpen)
            return 0;
        const auto own = m_wifiLink ? m_wifiLink->ScannerInfo() : std::nullopt;
        const std::string* ownMac = own ? WifiString(*own, kWifiMacAddress) : nullptr;
        const std::string* mac = WifiString(*scanner, kWifiMacAddress);
        if (ownMac && (!mac || !SameMacAddress(*ownMac, *mac)))
            return kQVErrGeneral; // another scanner than the one in slot 1
    } else {
        m_bIsMobileOccupyOfWifi = false;
        m_bIsToolOccupyOfWifi = false;
        m_bIsQvCloudToolOccupyOfWiFi = false;
        if (IsDeviceOpen(one))
            return 0;
        if (!password || password->size() > kMaxWifiPasswordLength)
            return kQVErrGeneral;
        if (!checkCanDeviceAdd())
            return 0;
        if (m_bDoBatchStarting) {
            QVDevCtl* active = g_pobjActiveDeviceCtl;
            if (active && (IsDeviceOpen(active) || active->m_ucHardWareType != type || active->m_iConnectType == 1)) {
                DevCtlTextLog(3,
                              "The device is different from the last device in scan status,so device cann't be "
                              "connected\n",
                              "QVScanController::deviceChangeForWifi");
                return 0;
            }
        }
        if (m_bIsMultiDevError == 1 || m_bIsMultiDevError == 2) {
            m_bIsMultiDevError = 2;
            return kErrMultiDevice;
        }
        m_bIsDevicePowerOff = false;
        m_bIsDeviceSleep = false;
        if (m_pUIController && m_pUIController->appExitError())
            return kQVErrGeneral;
    }

    const int status = m_pUIController ? m_pUIController->getMonitorStatus() : 0;
    if (!m_bCurrentUser && status != 6) {
        // Another user's session is in front: only a disconnect is bookkept.
        if (connect || !m_IsDeviceConnected)
            return 0;
        ReleaseWifiSlot();
        if (m_pUIController) {
            const UserInfo change = MakeWifiDeviceChange(type, false, one->m_iDeviceStatus, WifiScannerName(scanner ? &*scanner : nullptr));
            m_pUIController->deviceChangeWifi(&change);
        }
        m_bIsDevicePowerOff = true;
        return 0;
    }
    if (connect)
        return WifiConnect(*scanner, *password, type);

    ReleaseWifiSlot();
    m_IsDeviceConnected = IsDeviceOpen(m_DeviceCtl) || IsDeviceOpen(m_DeviceCtl2);
    m_bIsDevicePowerOff = true;
    if (m_pUIController) {
        const UserInfo change = MakeWifiDeviceChange(type, false, one->m_iDeviceStatus, WifiScannerName(scanner ? &*scanner : nullptr));
        m_pUIController->deviceChangeWifi(&change);
    }
    one->m_iDeviceStatus = 1;
    return 0;
}

uint32_t QVScanController::WifiConnect(const UserInfo& scanner, const std::string& password, int type)
{
    const uint16_t productId = WifiUsbProductId(type);
    QVDevCtl* created = nullptr;
    {
        std::lock_guard lock(*g_Lock);
        QVDevCtl* active = g_pobjActiveDeviceCtl;
        const uint32_t sheets = active ? active->m_ulSheetImgIndex : 0;
        if (QVDevCtl* old = m_kT900WifiDevCtl.get()) {
            if (g_pobjActiveDeviceCtl == old)
                g_pobjActiveDeviceCtl = nullptr;
            if (m_DeviceCtl == old) {
                m_DeviceCtl = nullptr;
                DeviceRegistry().Detach(1);
            }
        }
        m_wifiLink.reset();
        m_kT900WifiDevCtl.reset();
        QVWifiDeviceParts parts =
            m_makeWifiDevice ? m_makeWifiDevice() : QVkT900WifiLink::Factory(wifiDeviceFinder())();
        if (!parts.object || !parts.link) {
            RecomputeDeviceConnected();
            return 0; // the search goes on
        }
        parts.object->m_ulSheetImgIndex = sheets;
        m_usbDriver->m_usProductID = productId;
        if (parts.link->Initialize(productId, type, m_usbDriver.get()) != 0) {
            RecomputeDeviceConnected();
            return 0;
        }
        m_kT900WifiDevCtl = std::move(parts.object);
        m_wifiLink = std::move(parts.link);
        created = m_kT900WifiDevCtl.get();
        created->m_iConnectType = 2;
        m_DeviceCtl = created;
        DeviceRegistry().Attach(1, created);
        if (!g_pobjActiveDeviceCtl) {
            g_pobjActiveDeviceCtl = created;
            m_ucHardWareType = uint8_t(type);
        }
        OnScannerInSlot();
    }
    // A key derived for this scanner since its last connect serves once; from the tick, a
    // key still to derive is derived on the worker (the connect ends and the tick comes back).
    const std::string* macText = WifiString(scanner, kWifiMacAddress);
    const std::string mac = macText ? *macText : std::string();
    const bool ours = !mac.empty() && SameMacAddress(m_strWifiKeyMac, mac);
    platform::QvWifiScannerKey fresh;
    if (ours && m_wifiKeyState == WifiKeyState::Ready)
        fresh = m_wifiFreshKey;
    const bool deriveHere = !m_wifiKeyRetry || mac.empty() || (ours && m_wifiKeyState == WifiKeyState::Failed);
    ::explicit_bzero(&m_wifiFreshKey, sizeof m_wifiFreshKey);
    m_wifiKeyState = WifiKeyState::None;
    m_wifiLink->SetKeyDerivation(!deriveHere, fresh);
    ::explicit_bzero(&fresh, sizeof fresh);
    const QVResult rc = m_wifiLink->CreateDevice(scanner, password, kWifiOpenTimeoutSeconds,
                                                 [this](const UserInfo& s, int event) {
                                                     QVWifiDeviceConnectCallback(s, event);
                                                 });
    if (rc == platform::QVSVCPCWIFI_ERR_KEY_NOT_DERIVED)
        DeriveWifiKey(mac, password, m_wifiLink->NeededKeyCost(), m_wifiKeyRetry, m_wifiKeyDropped);
    if (rc != 0) {
        RecomputeDeviceConnected();
        return rc;
    }
    created->m_iConnectType = 2;
    created->m_ucHardWareType = uint8_t(type);
    m_IsDeviceConnected = true;
    ResetWifiConnectBackOff();
    if (const std::string* ip = WifiString(scanner, kWifiIp); ip && !mac.empty())
        m_wifiProvenAt[LowerMac(mac)] = *ip;
    // Kept for a wait after the scanner was taken over, unless the keychain's cache holds it
    // for this scanner already (it is read from there then): one copy in memory, not two.
    ::explicit_bzero(m_strWifiPassword.data(), m_strWifiPassword.size());
    m_strWifiPassword.clear();
    if (mac.empty() || !isCachedPassword(mac, mac, password))
        m_strWifiPassword = password;
    if (isLaunchFirmupdateTool(productId))
        launchFirmupdateTool(productId);
    if (m_pUIController) {
        UserInfo change = MakeWifiDeviceChange(type, true, created->m_iDeviceStatus, WifiScannerName(&scanner));
        // The scanner as the settings keep it: whether its password is in the keychain is
        // known now (the finder's answer does not tell), and the next connect looks it up.
        PlistDictionary kept = scanner;
        kept[kWifiPasswordExist] = int64_t(password.empty() ? 0 : 1);
        change[kDIScannerInfo] = std::move(kept);
        change[kWiacMode] = m_iAutoConnectWifiStatus;
        m_pUIController->deviceChangeWifi(&change);
    }
    created->m_iDeviceStatus = 1;
    if (m_pUIController)
        m_pUIController->setAutoSleepWhenDeviceConnect(type);
    closeWifiConnection();
    return 0;
}

void QVScanController::forgetWifiPasswordCopyOnceCached(const std::string& mac)
{
    const auto own = m_wifiLink ? m_wifiLink->ScannerInfo() : std::nullopt;
    const std::string* ownMac = own ? WifiString(*own, kWifiMacAddress) : nullptr;
    if (m_strWifiPassword.empty() || !ownMac || !SameMacAddress(*ownMac, mac) ||
        !isCachedPassword(*ownMac, *ownMac, m_strWifiPassword))
        return;
    ::explicit_bzero(m_strWifiPassword.data(), m_strWifiPassword.size());
    m_strWifiPassword.clear();
}

void QVScanController::connectWifiScanner(const std::optional<UserInfo>& scanner,
                                          const std::optional<std::string>& password,
                                          std::function<void(uint32_t)> done)
{
    // The user's own connect: the auto-connect's failures so far no longer hold it back.
    ResetWifiConnectBackOff();
    // Another Wi-Fi scanner in the slot goes first: the user switches to this one.
    if (scanner && WifiSlotOpen() && !WifiSlotHolds(*scanner))
        if (const auto own = m_wifiLink->ScannerInfo())
            deviceChangeForWifi(false, own, std::nullopt);
    std::shared_ptr<std::string> secret;
    if (password)
        secret = std::shared_ptr<std::string>(new std::string(*password), [](std::string* s) {
            ::explicit_bzero(s->data(), s->size());
            delete s;
        });
    // A scanner that asks for one more key after a derived one (another cost) gets it derived
    // on the worker twice more; past that the connect derives it itself, as any connect did.
    ConnectWifiScanner(scanner, std::move(secret), std::move(done), 3);
}

void QVScanController::ConnectWifiScanner(const std::optional<UserInfo>& scanner,
                                          std::shared_ptr<std::string> password, std::function<void(uint32_t)> done,
                                          int rounds)
{
    auto finish = std::make_shared<std::function<void(uint32_t)>>(std::move(done));
    if (rounds > 0) {
        // Once the key is there (or another connect took the derivation over) the connect
        // runs again; the scanner already open by then answers at once.
        m_wifiKeyRetry = [this, scanner, password, finish, rounds] {
            ConnectWifiScanner(scanner, password, std::move(*finish), rounds - 1);
        };
        m_wifiKeyDropped = m_wifiKeyRetry;
    }
    std::optional<std::string> typed;
    if (password)
        typed = *password;
    uint32_t rc = deviceChangeForWifi(true, scanner, typed);
    if (typed)
        ::explicit_bzero(typed->data(), typed->size());
    m_wifiKeyRetry = nullptr;
    m_wifiKeyDropped = nullptr;
    if (rc == platform::QVSVCPCWIFI_ERR_KEY_NOT_DERIVED && rounds > 0)
        return; // the retry reports
    // 0 stands for a slot that was open already or a connect not allowed now as well: this
    // scanner connected or the user is told it did not.
    if (rc == 0 && (!scanner || !WifiSlotHolds(*scanner))) {
        DevCtlTextLog(1, "The Wi-Fi scanner was not connected: the slot holds another scanner or none",
                      "QVScanController::connectWifiScanner");
        rc = kQVErrGeneral;
    }
    if (*finish)
        (*finish)(rc);
}

bool QVScanController::WifiSlotOpen()
{
    QVDevCtl* one = m_DeviceCtl;
    return IsDeviceOpen(one) && one->m_iConnectType == 2 && m_wifiLink;
}

bool QVScanController::WifiSlotHolds(const UserInfo& scanner)
{
    if (!WifiSlotOpen())
        return false;
    const auto own = m_wifiLink->ScannerInfo();
    const std::string* ownMac = own ? WifiString(*own, kWifiMacAddress) : nullptr;
    const std::string* mac = WifiString(scanner, kWifiMacAddress);
    return !ownMac || !mac || SameMacAddress(*ownMac, *mac);
}

bool QVScanController::isDerivingWifiKey() const
{
    return m_wifiKeyState == WifiKeyState::Deriving;
}

void QVScanController::DeriveWifiKey(const std::string& mac, const std::string& password, uint8_t cost,
                                     std::function<void()> then, std::function<void()> dropped)
{
    if (!m_wifiKeyWorker)
        m_wifiKeyWorker = std::make_unique<SerialWorker>([this](std::function<void()> f) { PostToMain(std::move(f)); });
    m_wifiKeyState = WifiKeyState::Deriving;
    m_strWifiKeyMac = mac;
    const uint64_t generation = ++m_wifiKeyGeneration;
    auto key = std::make_shared<platform::QvWifiScannerKey>();
    m_wifiKeyWorker->Run(
        [secret = std::string(password), mac, cost, key]() mutable {
            if (!platform::QvSvcPCWIFIFrmwk::deriveScannerKey(secret, mac, cost, key.get()))
                key->cost = 0;
            ::explicit_bzero(secret.data(), secret.size());
        },
        [this, alive = QPointer<QVScanController>(this), mac, key, generation, then = std::move(then),
         dropped = std::move(dropped)] {
            // The main loop's queue may hand this back after the controller went.
            if (!alive) {
                ::explicit_bzero(key.get(), sizeof *key);
                return;
            }
            // A connect or a derivation since (another scanner, another password) took the
            // state over.
            if (m_wifiKeyState != WifiKeyState::Deriving || m_strWifiKeyMac != mac ||
                m_wifiKeyGeneration != generation) {
                ::explicit_bzero(key.get(), sizeof *key);
                if (dropped)
                    dropped();
                return;
            }
            m_wifiFreshKey = *key;
            ::explicit_bzero(key.get(), sizeof *key);
            // A failed derivation is made again in the connect, which reports it as before.
            m_wifiKeyState = m_wifiFreshKey.cost ? WifiKeyState::Ready : WifiKeyState::Failed;
            if (then)
                then();
        });
}

void QVScanController::StopWifiForUsbArrival(uint16_t productId)
{
    if (productId == kOverheadProductId)
        return;
    doStopAutoConnectWifiScanner();
    std::lock_guard lock(*g_Lock);
    QVDevCtl* one = m_DeviceCtl;
    if (IsDeviceOpen(one) && one->m_iConnectType == 2) {
        std::optional<UserInfo> record = m_pUIController ? m_pUIController->getAutoConnectInfo() : std::nullopt;
        const PlistDictionary* scanner = record ? WifiDict(*record, kACScannerInfo) : nullptr;
        // Without the stored scanner the slot's own one is meant.
        std::optional<UserInfo> which = scanner ? std::optional<UserInfo>(*scanner) : m_wifiLink->ScannerInfo();
        deviceChangeForWifi(false, which, std::nullopt);
    }
}

void QVScanController::RestartWifiAfterUsb(uint16_t productId)
{
    if (productId == kOverheadProductId || IsDeviceOpen(m_DeviceCtl))
        return;
    doTryAutoConnectWifiScanner(m_pUIController ? m_pUIController->getAutoConnectInfo() : std::nullopt, false, 0);
}

uint32_t QVScanController::WifiCloudHandOver(uint8_t hardwareType)
{
    ReleaseWifiSlot();
    m_IsDeviceConnected = IsDeviceOpen(m_DeviceCtl2);
    m_bIsMobileOccupyOfWifi = false;
    m_bIsToolOccupyOfWifi = false;
    m_bIsQvCloudToolOccupyOfWiFi = false;
    std::optional<UserInfo> record = m_pUIController ? m_pUIController->getAutoConnectInfo() : std::nullopt;
    const PlistDictionary* scanner = record ? WifiDict(*record, kACScannerInfo) : nullptr;
    if (!scanner) {
        DevCtlTextLog(3, "QVScanController, deviceChangeForQvCloud:hardwareType, WiFi Scanner Info is Null", "QVScanController::deviceChangeForQvCloud", kQVErrGeneral);
        return kQVErrGeneral;
    }
    const std::string* product = WifiString(*scanner, kWifiProductID);
    const int type = product ? WifiHardwareType(*product) : -1;
    if (type < 0) {
        DevCtlTextLog(3, "QVScanController, deviceChangeForQvCloud:hardwareType, WiFi Scanner ProductID error", "QVScanController::deviceChangeForQvCloud", kQVErrGeneral);
        return kQVErrGeneral;
    }
    (void)hardwareType;
    if (m_pUIController) {
        const UserInfo change = MakeWifiDeviceChange(type, false, 2, WifiScannerName(scanner));
        m_pUIController->deviceChangeWifi(&change);
    }
    doTryAutoConnectWifiScanner(record, false, 0);
    return 0;
}

void QVScanController::closeWifiConnection()
{
    QVDevCtl* one = m_DeviceCtl;
    if (IsDeviceOpen(one) && one->m_iConnectType == 2 && m_wifiLink)
        m_wifiLink->CloseConnection();
}

int32_t QVScanController::getWifiScannerWifiMode()
{
    QVDevCtl* one = m_DeviceCtl;
    uint8_t status[19] = {};
    if (!IsDeviceOpen(one) || one->m_iConnectType != 2 || !m_wifiLink || !m_wifiLink->GetWifiDevIntensity(status, sizeof status))
        return -1;
    return status[6] > 1 ? -1 : status[6];
}

int32_t QVScanController::getWifiScannerIntensity()
{
    QVDevCtl* one = m_DeviceCtl;
    uint8_t status[19] = {};
    if (!IsDeviceOpen(one) || one->m_iConnectType != 2 || !m_wifiLink || !m_wifiLink->GetWifiDevIntensity(status, sizeof status))
        return -1;
    return int8_t(status[4]);
}

void QVScanController::QVWifiDeviceConnectCallback(const UserInfo& scanner, int event)
{
    if (event < 1 || event > 11)
        return;
    // The framework calls from its own thread: the handling (which may restart the
    // auto-connect and its timers) belongs to the main thread.
    PostToMain([this, scanner, event] { WifiDeviceEvent(scanner, event); });
}

void QVScanController::WifiDeviceEvent(const UserInfo& scanner, int event)
{
    QVDevCtl* one = m_DeviceCtl;
    const bool wifiInSlot = one && one->m_iConnectType == 2 && m_wifiLink && one == m_kT900WifiDevCtl.get();
    const bool listOpen = m_pUIController && m_pUIController->getScanIntValueWithType(11) == kWindowWifiList;
    auto generalSearch = [&] {
        if (listOpen)
            startSearchWifiScanner(0, std::string(), 0.5, 3, false);
    };
    switch (event) {
    case 1: {
        if (!wifiInSlot)
            return;
        const int windowType = m_pUIController ? m_pUIController->getScanIntValueWithType(11) : 0;
        if (one->m_ucHardWareType == 32 && g_pobjActiveDeviceCtl == one && m_iContinueScanWndOpenning == 1) {
            if (windowType == 14 || windowType == 16) {
                m_wifiLink->CancelRead();
                SendNotificationQueueToMonitor(FourCC("bacs"));
            }
            return;
        }
        m_wifiLink->CheckButtonClick();
        return;
    }
    case 3:
        m_bIsMobileOccupyOfWifi = true;
        m_bIsToolOccupyOfWifi = true;
        m_bIsQvCloudToolOccupyOfWiFi = true;
        [[fallthrough]];
    case 4: {
        m_bIsMobileOccupyOfWifi = true;
        // Wait for the scanner with the password it was connected with (kept, or the cache's).
        std::string password = m_strWifiPassword;
        if (const std::string* mac = WifiString(scanner, kWifiMacAddress); password.empty() && mac)
            if (readPassword(&password, mac, mac) != 0)
                password.clear();
        UserInfo waiting = MakeAutoConnectRecord(scanner, password, 1, 1);
        ::explicit_bzero(password.data(), password.size());
        deviceChangeForWifi(false, scanner, std::nullopt);
        generalSearch();
        doTryAutoConnectWifiScanner(waiting, false, 1);
        WipeRecordPasswords(waiting);
        return;
    }
    case 8:
    case 11:
        if (IsDeviceOpen(one) && wifiInSlot && m_wifiLink->JobStartSent()) {
            UserInfo info{{"Auto_Sleep_Device_Type", int64_t(one->m_ucHardWareType)}};
            SendNotificationQueueToMonitorToUSerInfo(FourCC(event == 8 ? "deas" : "dbas"), 2, &info);
        }
        return;
    case 9:
        return;
    default: { // 2, 5, 6, 7, 10: the connection is lost
        // A connection that held for a minute ends the run of losses.
        const int64_t lostAt = platform::ElapsedMs(platform::Clock::TimePoint{}, platform::Now());
        if (m_wifiConnectedAtMs < 0 || lostAt - m_wifiConnectedAtMs >= 60000)
            m_wifiLossesInARow = 0;
        ++m_wifiLossesInARow;
        deviceChangeForWifi(false, scanner, std::nullopt);
        if (event != 10)
            generalSearch();
        if (event == 2)
            platform::SleepMs(1000);
        // The wait counts from the restart of the search.
        const int64_t wait = std::min<int64_t>(int64_t(1) << std::min(m_wifiLossesInARow - 1, 6), 60);
        m_wifiReconnectNotBeforeMs = platform::ElapsedMs(platform::Clock::TimePoint{}, platform::Now()) + wait * 1000;
        char text[160];
        std::snprintf(text, sizeof text,
                      "Wi-Fi scanner connection lost (event %d), %d in a row: the next connection waits %lld s", event,
                      m_wifiLossesInARow, static_cast<long long>(wait));
        DevCtlTextLog(1, text, "QVScanController::WifiDeviceEvent");
        doTryAutoConnectWifiScanner(m_pUIController ? m_pUIController->getAutoConnectInfo() : std::nullopt, false, 0);
        return;
    }
    }
}

} // namespace qv
