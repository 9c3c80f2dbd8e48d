// The Wi-Fi class's life: construction with its framework object and device semaphore,
// reservation and release, the creation steps, identification, the status mapping and
// the reading thread.
#include "drivers/cmdblock/QVDevCtlkT900Wifi.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <string.h>

#include "core/keychain/ScannerPasswords.h"
#include "core/services/ScanControllerServices.h"
#include "core/services/ShellGlobals.h"
#include "devicectl/QVUSBDriver.h"
#include "drivers/cmdblock/CmdBlockTrace.h"
#include "drivers/cmdblock/J3960Codec.h"
#include "platform/clock/Clock.h"
#include "platform/folders/PrivateSemaphore.h"
#include "platform/wifi/KeptScannerKey.h"

namespace qv {

using namespace cmdblock;
using namespace qv::platform;

// Each constructor takes a number by post-increment, and because the counter is atomic, two
// constructions at the same moment cannot draw the same semaphore name.
std::atomic<uint32_t> g_uiWifiLockID{0};

namespace {

// These two values are compared with m_ucHardWareType. KT300() in the header tests the literal 32,
// so the constant and that test must change together.
constexpr uint8_t kHwKT900 = 16;
constexpr uint8_t kHwKT300 = 32;
constexpr int32_t kConnectWifi = 2;
constexpr uint8_t kStatusConflict = 24;
// The bus-speed code that marks a Wi-Fi connection in the USB speed property.
constexpr uint16_t kWifiBusSpeed = 0x1000;
// CreateDevice refuses a scanner whose description gives a lower number than this: 3 passes and 2
// does not.
constexpr uint16_t kMinimumIFVersion = 3;

platform::QvSvcPCWIFIDeviceFinder* ControllerFinder()
{
    // Read when the default constructor runs. Without the services object the finder is null and
    // is handed on as such.
    return g_pScanControllerServices ? g_pScanControllerServices->wifiDeviceFinder() : nullptr;
}

} // namespace

QVDevCtlkT900Wifi::QVDevCtlkT900Wifi() : QVDevCtlkT900Wifi(ControllerFinder()) {}

QVDevCtlkT900Wifi::QVDevCtlkT900Wifi(platform::QvSvcPCWIFIDeviceFinder* finder)
{
    static constexpr const char* fn = "QVDevCtlkT900Wifi::QVDevCtlkT900Wifi";
    m_pPCWIFIFrmwk = QvSvcPCWIFIFrmwk::initWithDeviceFinder(finder);
    // The object starts out as a kT900. A kT300 needs setDevCtlType(32) before CreateDevice,
    // because the product check and the creation steps both read this field.
    m_ucHardWareType = kHwKT900;
    m_iConnectType = kConnectWifi;
    // A negative descriptor means no lock file is held, which is what UnlockWifiScanner tests.
    m_iLockFile = -1;
    // Names another user could share carry our uid; the semaphore is ours alone (0600), and a
    // name another user holds is given up for a fresh one.
    std::snprintf(m_szSemName, sizeof m_szSemName, "/wifiScanner.devicelock%u.%u", g_uiWifiLockID++,
                  unsigned(getuid()));
    // The helper may settle on another name, so it works on a string and the result is copied
    // back: the destructor unlinks whatever m_szSemName holds. With counter 0 and uid 501 the
    // first proposal is "/wifiScanner.devicelock0.501".
    std::string semName = m_szSemName;
    m_pSem = platform::CreatePrivateSemaphore(&semName, 1);
    std::snprintf(m_szSemName, sizeof m_szSemName, "%s", semName.c_str());
    m_bSemValid = m_pSem != SEM_FAILED;
    // A constructor has no return code, so the failure is only recorded here. It surfaces later,
    // when LockDevice answers kQVErrNoSemaphore and CreateDevice gives up with that code.
    if (!m_bSemValid) {
        m_ulLastUSBError = uint32_t(errno);
        LogFailure(fn, kQVErrNoSemaphore, "Error in sem_open");
    }
    m_bBatteryThreadRun = false;
    m_bContinueThreadRun = false;
    m_bNormalTimeout = true;
}

QVDevCtlkT900Wifi::~QVDevCtlkT900Wifi()
{
    // A job or a polling thread must not outlive the members it uses.
    EndScanJob();
    // Both joins come before the framework object is reset, since the polling threads call through
    // it. They do nothing if ReleaseDevice has already stopped the threads or none were started.
    DestroyGetBatteryInfoThread();
    DestroyContinueScanThread();
    m_pPCWIFIFrmwk.reset();
    UnlockWifiScanner();
    if (m_bSemValid) {
        if (sem_close(m_pSem) == 0)
            m_bSemValid = false;
        else
            m_ulLastUSBError = uint32_t(errno);
        // Closing drops this process's handle; unlinking removes the name, which would otherwise
        // stay in the system after the process ends.
        sem_unlink(m_szSemName);
    }
}

// Guards the framework calls below. A missing framework object is logged as kQVErrNoUSBDriver but
// answered as kQVErrGeneral, so the log tells more than the return value.
QVResult QVDevCtlkT900Wifi::Ready(const char* function)
{
    if (!m_bDeviceCreated) {
        LogFailure(function, kQVErrDeviceNotCreated, "Device not created");
        return kQVErrDeviceNotCreated;
    }
    if (!m_pPCWIFIFrmwk) {
        LogFailure(function, kQVErrNoUSBDriver, "m_pPCWIFIFrmwk is NULL");
        return kQVErrGeneral;
    }
    return 0;
}

// Turns the framework's status into the SCSI status byte that DoCheckReturnError looks at later.
// An unlisted value becomes 0, which also wipes the status left by an earlier failure.
void QVDevCtlkT900Wifi::SetAndConvertScannerStatus(int32_t scannerStatus)
{
    switch (scannerStatus) {
    case kQvWifiStatusCheckCondition: m_ucLastStatus = kStatusCheckCondition; break;
    case kQvWifiStatusBusy: m_ucLastStatus = 8; break;
    case kQvWifiStatusReservationConflict: m_ucLastStatus = kStatusConflict; break;
    default: m_ucLastStatus = 0; break;
    }
}

// The code goes back unmapped. The status has to be stored here because DoCheckReturnError, called
// further up, needs it to tell what a QVSVCPCWIFI_ERR_SCANNER_STATUS stands for.
QVResult QVDevCtlkT900Wifi::Failed(const char* function, uint32_t code, int32_t scannerStatus, const char* text)
{
    SetAndConvertScannerStatus(scannerStatus);
    LogFailure(function, code, text);
    return code;
}

// Only a busy semaphore is retried; another error ends the wait at once. Without a run flag there
// is no time limit, and the semaphore is not recursive, so a thread that already holds it would
// wait for itself.
QVResult QVDevCtlkT900Wifi::LockDeviceWaiting(const std::atomic<bool>* run)
{
    QVResult r;
    while ((r = LockDevice()) == kQVErrLockBusy) {
        if (run && !*run)
            return kQVErrDeviceNotCreated;
        platform::SleepMs(3);
    }
    return r;
}

// Takes the lock file first and the semaphore second, and holds both through the reservation and
// the creation steps. On success the semaphore is given back while the lock file stays held until
// ReleaseDevice; the failure paths after that point give up both.
QVResult QVDevCtlkT900Wifi::CreateDevice(const PlistValue& device, const std::string& password, double keepAlive,
                                         QvWifiEventCallback callback, bool deriveElsewhere,
                                         const QvWifiScannerKey* fresh)
{
    static constexpr const char* fn = "QVDevCtlkT900Wifi::CreateDevice";
    FunctionTrace trace(fn);
    if (m_bDeviceCreated) {
        LogFailure(fn, kQVErrDeviceAlreadyOpen, "Device already opened");
        return kQVErrDeviceAlreadyOpen;
    }
    if (!m_pPCWIFIFrmwk) {
        LogFailure(fn, kQVErrNoUSBDriver, "m_pPCWIFIFrmwk is NULL");
        return kQVErrGeneral;
    }
    const PlistValue* version = device.find(kQvWifiKeyUseIFVersion);
    // A missing or non-integer entry counts as 0 and is therefore refused as too old.
    const uint16_t ifVersion = version && version->integer() ? uint16_t(*version->integer()) : 0;
    if (ifVersion < kMinimumIFVersion) {
        LogFailure(fn, QVSVCPCWIFI_ERR_INTERNAL_NOT_SUPPORT, "The scanner's interface is too old");
        return QVSVCPCWIFI_ERR_INTERNAL_NOT_SUPPORT;
    }
    if (!LockWifiScanner()) {
        LogFailure(fn, kQVErrWifiScannerInUse, "Lock wifi scanner fail");
        return kQVErrWifiScannerInUse;
    }
    if (QVResult r = LockDeviceWaiting(); r != 0) {
        UnlockWifiScanner();
        return r;
    }
    // The fraction is dropped and the low eight bits are kept: 60.5 gives 60, while 300 gives 44.
    // Callers should stay within 0 to 255.
    const uint8_t keepAliveSeconds = uint8_t(int64_t(keepAlive) & 0xFF);
    // The key kept from the scanner's first pairing: the connection derives nothing, and the
    // scanner cannot ask another cost. On the main thread it comes from memory only: one the
    // keychain has not told yet (it asks the user for a password) is left out, and the
    // connect goes on as a first pairing's.
    const PlistValue* macValue = device.find(kQvWifiKeyMacAddress);
    const std::string mac = macValue && macValue->string() ? *macValue->string() : std::string();
    QvWifiScannerKey kept;
    std::string keptText;
    // All three conditions must hold. Without a MAC address the keychain is not asked at all, and
    // stored text that does not parse counts as no key.
    const bool haveKept = !mac.empty() && copyScannerKey(&keptText, mac) == 0 && ParseKeptKey(keptText, &kept);
    ::explicit_bzero(keptText.data(), keptText.size());
    // A key derived since for this scanner serves in place of none (or of a kept one for
    // another password).
    const bool useFresh = fresh && fresh->cost != 0;
    // A fresh key with a nonzero cost wins over the kept one, the kept one comes next, and
    // otherwise a null pointer is passed. The last argument tells the framework that the key is
    // the fresh one.
    const uint32_t reserved =
        m_pPCWIFIFrmwk->reserveScanner(device, password, keepAliveSeconds, std::move(callback), g_uiHostID,
                                       useFresh ? fresh : haveKept ? &kept : nullptr, deriveElsewhere, useFresh);
    // Saves the key in use only after a successful reservation, and only if none was kept or it
    // differs from the kept one, so an ordinary reconnect does not write to the keychain. The
    // comparison needs kept.key, which is why that is wiped afterwards.
    if (QvWifiScannerKey now; reserved == 0 && !mac.empty() && m_pPCWIFIFrmwk->scannerKey(&now) &&
                              (!haveKept || now.key != kept.key)) {
        std::string text = KeptKeyText(now);
        // The keychain may wait for the user: the key is then kept once it answers.
        if (const int rc = saveScannerKey(text, mac); rc != 0 && rc != kKeychainPending)
            LogFailure(fn, 0, "The scanner's key could not be kept");
        ::explicit_bzero(text.data(), text.size());
        ::explicit_bzero(now.key.data(), now.key.size());
    }
    ::explicit_bzero(kept.key.data(), kept.key.size());
    // Both locks are given back and m_bDeviceCreated is still false, so the second CreateDevice
    // call, this time with the derived key, passes the same checks from the start.
    if (reserved == QVSVCPCWIFI_ERR_KEY_NOT_DERIVED) {
        // Not a failure: the caller derives the key and comes back.
        UnlockDevice();
        UnlockWifiScanner();
        return reserved;
    }
    if (reserved != 0) {
        // A refusal carries no scanner status apart from a conflict.
        SetAndConvertScannerStatus(reserved == QVSVCPCWIFI_ERR_SCANNER_STATUS ? kQvWifiStatusReservationConflict : 0);
        // Relies on the status set just above: a scanner-status refusal becomes kQVErrReservation,
        // while other codes come back unchanged.
        const QVResult r = DoCheckReturnError(reserved);
        LogFailure(fn, r, "connectScanner failed");
        m_bDeviceCreated = false;
        UnlockDevice();
        UnlockWifiScanner();
        return r;
    }
    // Set before the steps below because Ready() refuses their framework calls while it is false,
    // and because ReleaseDevice, used to undo a failed step, also requires it.
    m_bDeviceCreated = true;
    m_dictDevice = device;

    QVResult r = 0;
    // The steps run in order and the first failure skips the rest. s belongs to the whole if/else
    // chain, so each branch reads the code of the step that has just failed.
    if (QVResult s = DoCheckDeviceCondition(); s != 0) {
        r = DoCheckReturnError(s);
        LogFailure(fn, r, "Getting firmware version failed");
    } else if ((s = DoCheckScanReady()) != 0) {
        r = DoCheckReturnError(s);
        LogFailure(fn, r, "Not ready for scanning");
    } else if ((s = DoCreateDevice()) != 0) {
        // The caller gets kQVErrGeneral here; the step's own code is kept only in the log.
        r = DoCheckReturnError(kQVErrGeneral);
        LogFailure(fn, s, "DoCreateDevice failed");
    } else {
        QV3960_HARDWARE_STATUS status;
        if ((s = GetHardwareStatus(&status)) != 0) {
            r = DoCheckReturnError(s);
        } else {
            m_bCloudEnabled = status.bCloudEnabled;
            m_bOccupiedByCloud = status.bOccupiedByCloud;
        }
    }
    if (r != 0) {
        // The release gives the lock file up; our own hold of the semaphore is given back after it.
        ReleaseDevice(true);
        UnlockDevice();
        return r;
    }
    UnlockDevice();
    return 0;
}

// Whatever the framework answers, the lock file is given up and the device counts as closed, so a
// second call returns kQVErrDeviceNotCreated. The framework object is kept, which lets
// CreateDevice be called again.
QVResult QVDevCtlkT900Wifi::ReleaseDevice(bool flag)
{
    static constexpr const char* fn = "QVDevCtlkT900Wifi::ReleaseDevice";
    FunctionTrace trace(fn);
    if (!m_bDeviceCreated) {
        LogFailure(fn, kQVErrDeviceNotCreated, "Device is not open");
        return kQVErrDeviceNotCreated;
    }
    QVResult r = 0;
    if (m_pPCWIFIFrmwk) {
        // With the network cut off the batch end is skipped. It is also skipped when the semaphore
        // is busy, as it is when CreateDevice calls this while holding it.
        const bool cutOff = g_pScanControllerServices && g_pScanControllerServices->isNetWorkCutOff();
        // Only a hold taken here is given back: a running job's or the caller's stays.
        if (!cutOff && LockDevice() == 0) {
            DoBatch(false);
            UnlockDevice();
        }
        // The polling threads are stopped before the scanner is released, so they do not poll a
        // connection that is going away.
        r = DoReleaseDevice();
        if (r == 0) {
            r = m_pPCWIFIFrmwk->releaseScanner(flag);
            if (r != 0)
                LogFailure(fn, r, "releaseScanner failed");
        } else {
            LogFailure(fn, r, "DoReleaseDevice failed");
        }
    } else {
        r = kQVErrGeneral;
        LogFailure(fn, kQVErrNoUSBDriver, "m_pPCWIFIFrmwk is NULL");
    }
    UnlockWifiScanner();
    m_bDeviceCreated = false;
    return r;
}

// Runs inside CreateDevice with the semaphore held, so the threads started here wait for it before
// their first exchange.
QVResult QVDevCtlkT900Wifi::DoCreateDevice()
{
    static constexpr const char* fn = "QVDevCtlkT900Wifi::DoCreateDevice";
    FunctionTrace trace(fn);
    QVResult r = 0;
    if (KT300()) {
        if ((r = GetDeviceID()) != 0) {
            LogFailure(fn, r, "Get Device ID is failed");
            return r;
        }
        // GetDeviceID has just filled m_szDeviceID; the copy takes as many bytes as the property
        // field holds.
        std::memcpy(m_stProp.DEVICE_SERIAL_NO, m_szDeviceID, sizeof m_stProp.DEVICE_SERIAL_NO);
        if ((r = CreateGetBatteryInfoThread()) != 0 || (r = CreateContinueScanThread()) != 0)
            return r;
    }
    _QvSvcPCWIFI_RecvDataInGetDeviceInfomation info{};
    if ((r = GetDeviceInfomation(&info)) != 0) {
        LogFailure(fn, r, "Get Device Infomation is failed");
        return r;
    }
    // Reduces the byte to a flag: 0 stays 0, and 5, for example, becomes 1.
    m_stProp.DEVICEINFOMATION = info.bytes[69] != 0 ? 1 : 0;
    return 0;
}

QVResult QVDevCtlkT900Wifi::DoReleaseDevice()
{
    if (KT300()) {
        DestroyGetBatteryInfoThread();
        DestroyContinueScanThread();
    }
    return 0;
}

// Identifies the scanner by exact text, padding included: the vendor is 8 characters with one
// trailing space, the product 16 with two. An object set to type 32 that reads "Quorvane kT900  "
// fails with kQVErrBadProduct.
QVResult QVDevCtlkT900Wifi::DoCheckDeviceCondition()
{
    static constexpr const char* fn = "QVDevCtlkT900Wifi::DoCheckDeviceCondition";
    FunctionTrace trace(fn);
    QV7342_HARDWARE_INFO info;
    if (QVResult r = GetHardwareInfo(&info); r != 0)
        return r;
    if (std::strcmp(info.szVendor, "VELMORA ") != 0) {
        LogFailure(fn, kQVErrBadVendor, "Vendor is wrong");
        return kQVErrBadVendor;
    }
    // A hardware type other than 16 or 32 has no expected name and is refused below.
    const char* product = m_ucHardWareType == kHwKT900   ? "Quorvane kT900  "
                          : m_ucHardWareType == kHwKT300 ? "Quorvane kT300  "
                                                         : nullptr;
    if (!product || std::strcmp(info.szProduct, product) != 0) {
        LogFailure(fn, kQVErrBadProduct, "Product is wrong");
        return kQVErrBadProduct;
    }
    // Copies exactly four characters and adds no terminator.
    std::memcpy(m_stProp.FIRMWARE_REVISION, info.szRevision, 4);
    if (m_pobjQVUSBDriver)
        m_pobjQVUSBDriver->m_usUSBVersion = kWifiBusSpeed;
    return 0;
}

// Cuts the fields out of the standard INQUIRY layout: vendor at bytes 8 to 15, product at 16 to
// 31, revision at 32 to 35. The caller's structure is left untouched when the call fails.
QVResult QVDevCtlkT900Wifi::GetHardwareInfo(QV7342_HARDWARE_INFO* info)
{
    static constexpr const char* fn = "QVDevCtlkT900Wifi::GetHardwareInfo";
    if (QVResult r = Ready(fn); r != 0)
        return r;
    QvWifiInquiryReply reply{};
    int32_t status = 0;
    if (uint32_t r = m_pPCWIFIFrmwk->inquiry(0, &reply, &status); r != 0)
        return Failed(fn, r, status, "inquiry failed");
    *info = {};
    std::memcpy(info->szVendor, &reply[8], 8);
    std::memcpy(info->szProduct, &reply[16], 16);
    std::memcpy(info->szRevision, &reply[32], 4);
    return 0;
}

QVResult QVDevCtlkT900Wifi::GetDeviceInfomation(_QvSvcPCWIFI_RecvDataInGetDeviceInfomation* record)
{
    static constexpr const char* fn = "QVDevCtlkT900Wifi::GetDeviceInfomation";
    if (QVResult r = Ready(fn); r != 0)
        return r;
    // This call reports no scanner status, so Failed is given 0 in its place.
    if (uint32_t r = m_pPCWIFIFrmwk->getDeviceInfomation(record); r != 0)
        return Failed(fn, r, 0, "getDeviceInfomation failed");
    return 0;
}

QVResult QVDevCtlkT900Wifi::GetDeviceID()
{
    static constexpr const char* fn = "QVDevCtlkT900Wifi::GetDeviceID";
    if (QVResult r = Ready(fn); r != 0)
        return r;
    QvWifiScannerInfo record{};
    int32_t status = 0;
    if (uint32_t r = m_pPCWIFIFrmwk->getScannerInfo(1, &record, &status); r != 0)
        return Failed(fn, r, status, "getScannerInfo failed");
    // Only the first kDeviceIdReplySize bytes of the record are turned into text for m_szDeviceID.
    SerialText(std::span<const uint8_t, kDeviceIdReplySize>(record.data(), kDeviceIdReplySize), m_szDeviceID);
    return 0;
}

// Looks behind a scanner-status code using m_ucLastStatus, so it must run before another exchange
// changes that field. Codes other than the scanner status are logged and returned as they are.
QVResult QVDevCtlkT900Wifi::DoCheckReturnError(QVResult code)
{
    static constexpr const char* fn = "QVDevCtlkT900Wifi::DoCheckReturnError";
    if (code == QVSVCPCWIFI_ERR_SCANNER_STATUS) {
        m_ulLastUSBError = 0;
        if (m_ucLastStatus == kStatusCheckCondition) {
            // The sense result replaces the code completely, and a 0 from it is returned as 0.
            const QVResult r = GetProperError();
            if (r != 0)
                LogFailure(fn, r, "Status is checking condition, and get proper error");
            return r;
        }
        if (m_ucLastStatus == kStatusConflict) {
            LogFailure(fn, kQVErrReservation, "Last status is reservation conflict");
            return kQVErrReservation;
        }
        // Other statuses, such as busy (8), leave the scanner-status code as it is.
        return code;
    }
    if (code != 0)
        LogFailure(fn, code, "Check last error");
    return code;
}

QVResult QVDevCtlkT900Wifi::CreateMainScanThread()
{
    // The thread works on this object, which is why the destructor ends the job before anything
    // else.
    const QVResult r = m_ScanJobThread.Start(&QVDevCtl::ScanPapers_kT900Wifi, this);
    if (r != 0)
        LogFailure("QVDevCtlkT900Wifi::CreateMainScanThread", r, "Create thread");
    return r;
}

QVResult QVDevCtlkT900Wifi::DoButtonDectect(bool* pressed)
{
    // Presses come through the framework's event callback.
    *pressed = false;
    return 0;
}

} // namespace qv
