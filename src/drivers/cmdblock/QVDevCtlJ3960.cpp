// The J3960 class: construction, identification with the USB information, the 32-byte
// hardware status and battery, the kT300's window, pre-read announcement and mode pages,
// the batch-mode switch and the A3 carrier-size test.
#include "drivers/cmdblock/QVDevCtlJ3960.h"

#include <cstring>

#include "core/product/ProductPlists.h"
#include "devicectl/QVUSBDriver.h"
#include "drivers/cmdblock/CmdBlockTrace.h"
#include "drivers/cmdblock/J860Codec.h"
#include "drivers/cmdblock/PageGeometry.h"

namespace qv {

using namespace cmdblock;

std::atomic<int> g_iDisableQvCloud{0};

namespace {

constexpr QVDevCtl7342::ProductText kProducts[] = {
    {kProductKT300, "Quorvane kT300  "},
    {kProductKT900, "Quorvane kT900  "},
};

bool IsAutoSize(uint32_t code) { return code == kPageAuto || code == kPageAutoLong; }
// The kT300 is run at 600 or 300 only, so a request for 200 becomes 300.
uint16_t KT300Resolution(uint16_t xRes) { return xRes == 600 ? 600 : 300; }

} // namespace

// The job must end while this class is still whole: after this body its members are destroyed, and
// virtual calls from the reading thread would reach only the bases' versions.
QVDevCtlJ3960::~QVDevCtlJ3960() { EndScanJob(); }

QVResult QVDevCtlJ3960::DoInitailize(std::string* profileName)
{
    static constexpr const char* fn = "QVDevCtlJ3960::DoInitailize";
    FunctionTrace trace(fn);
    // The base writes a profile name of its own, so the model's name is set after this call, and
    // also when the call fails.
    const QVResult r = QVDevCtlJ860::DoInitailize(profileName);
    if (r != 0)
        LogFailureIn(kSourceJ3960, fn, r, "(J840) Initailize failed");
    *profileName = IsKT300() ? DEVICE_CLR_FILE_KT300 : DEVICE_CLR_FILE;
    return r;
}

// The device status is read first, but its USB values are stored only after the identity check has
// passed; a failure in either step leaves the old ones.
QVResult QVDevCtlJ3960::DoCheckDeviceCondition()
{
    static constexpr const char* fn = "QVDeviceCtlJ3960::CheckDeviceCondition";
    FunctionTrace trace(fn);
    J3960_DEVICE_STATUS status{};
    QVResult r = GetDeviceStatus(&status);
    if (r != 0) {
        LogFailureIn(kSourceJ3960, fn, r, "Getting device status failed");
        return r;
    }
    if ((r = CheckIdentity(fn, kProducts, "Geting hardware information failed")) != 0)
        return r;
    m_stProp.USBPower = status.bUSBPower;
    m_pobjQVUSBDriver->m_usUSBVersion = status.usUSBVersion;
    return 0;
}

QVResult QVDevCtlJ3960::GetHardwareStatus(QV3960_HARDWARE_STATUS* status)
{
    uint8_t reply[kJ3960HardwareStatusSize];
    Transaction t;
    t.function = "QVDevCtlJ3960::GetHardwareStatus";
    t.logName = "Get Hardware Status";
    // The reply length in byte 8 and the size of the reply buffer come from the same constant and
    // must stay equal.
    t.cdb.bytes = {0xC2, 0, 0, 0, 0, 0, 0, 0, uint8_t(kJ3960HardwareStatusSize), 0};
    t.cdb.length = 10;
    t.dataIn = reply;
    t.dataInLength = sizeof reply;
    // A reply that stops before the battery bytes still tells the rest.
    t.replyUsed = kJ860HardwareStatusBytesUsed;
    t.inFailText = "RawReadData failed";
    t.statusFailText = "RawReadStatus failed";
    t.logEntries = m_bScanning;
    // What the decoder cannot tell from the reply: the model, the cloud switch as it stands now
    // and, in mobile debug mode only, an occupancy that replaces the device's.
    J3960StatusContext context;
    context.kT300 = IsKT300();
    context.disableCloud = g_iDisableQvCloud.load();
    if (getMobileDebugMode())
        context.occupyOverride = getMobileOccupyStatus();
    return Run(t, [&](std::span<const uint8_t> r) { DecodeJ3960HardwareStatus(r, context, status); });
}

QVResult QVDevCtlJ3960::GetHardwareStatus(QVOccupancyFlags* flags)
{
    QV3960_HARDWARE_STATUS s;
    const QVResult r = GetHardwareStatus(&s);
    // On a failure *flags is left unwritten. The braces below fill it by position, so their order
    // must follow the declaration of QVOccupancyFlags.
    if (r != 0)
        return r;
    *flags = {s.bOccupied, s.bOccupiedByWifi, s.bOccupiedByTool, s.bOccupiedByFirmUpTool, s.bOccupiedByCloud,
              s.bOccupiedByCloudTool, s.bCloudEnabled};
    return 0;
}

QVResult QVDevCtlJ3960::GetBatteryInfo(uint32_t* state, uint32_t* level)
{
    // Compares with the kT300's id itself, whereas IsKT300() accepts every id except the kT900's.
    if (m_usProductID != kProductKT300)
        return 0;
    QV3960_HARDWARE_STATUS s;
    if (const QVResult r = GetHardwareStatus(&s); r != 0)
        return r;
    *state = BatteryState(s);
    *level = uint32_t(s.slBatteryLevel);
    return 0;
}

bool QVDevCtlJ3960::isMultiScan() { return m_usProductID == kProductKT300 && m_stProp.PAGES_SIZE_CODE == kPageAuto; }

bool QVDevCtlJ3960::IsA3CarrierSheetSize(uint32_t lines)
{
    // Only the two automatic sizes can turn out to be a carrier sheet; with a fixed size the
    // length is already known.
    if (lines == 0 || !IsAutoSize(m_stProp.PAGES_SIZE_CODE))
        return false;
    // The line count has to be judged at the resolution really scanned: on the kT300 a setting of
    // 200 means lines at 300 per inch.
    const uint32_t res = IsKT300() ? KT300Resolution(m_stProp.SCAN_RES_Y) : m_stProp.SCAN_RES_Y;
    return IsA3CarrierLengthJ3960(lines, res);
}

// The kT900 uses the J840 window. The kT300 fills m_stWindowInfo here and sends it for the chosen
// faces; a page size without a table entry ends the step before anything is sent, with resolution
// and origin already changed.
QVResult QVDevCtlJ3960::DoSetWindowInfo()
{
    if (!IsKT300())
        return QVDevCtlJ840::DoSetWindowInfo();
    static constexpr const char* fn = "QVDevCtlJ3960::DoSetWindowInfo";
    FunctionTrace trace(fn);
    QV7342_WINDOW_INFO& w = m_stWindowInfo;
    const uint16_t res = KT300Resolution(m_stProp.SCAN_RES_X);
    w.uiXRes = w.uiYRes = res;
    w.ulULX = w.ulULY = 0;
    uint32_t width = 0, length = 0;
    const uint32_t code = m_stProp.PAGES_SIZE_CODE;
    // Takes the resolution as set by the user, not the mapped one in res.
    if (!KT300PageSize(code, m_stProp.SCAN_RES_X, m_stProp.CUST_PAGE_WIDTH, m_stProp.CUST_PAGE_LENGTH, &width,
                       &length)) {
        LogFailureIn(kSourceJ3960, fn, kQVErrPageSize, "Proper page size");
        return kQVErrPageSize;
    }
    w.ulWidth = w.ulPaperWidth = width;
    w.ulLength = w.ulPaperLength = length;
    m_bNotCarrierSheetSize = !IsAutoSize(code);
    w.ucImageComposition = 5;
    w.bReverse = false;
    w.ucCompressionType = 0x81;
    w.ucCompressionArg = res == 600 ? 10 : 13;
    w.ucEdgeEmphasize = 0;
    QVResult r = 0;
    switch (m_stProp.SCAN_FACE) {
    case 3:
        // Both faces share one description; in the cases below a null pointer marks the face that
        // is not scanned.
        if ((r = SetWindow(&w, &w)) != 0)
            LogFailureIn(kSourceJ3960, fn, r, "Double faces, and setting window failed");
        break;
    case 2:
        if ((r = SetWindow(nullptr, &w)) != 0)
            LogFailureIn(kSourceJ3960, fn, r, "Back face, and setting window failed");
        break;
    case 1:
        if ((r = SetWindow(&w, nullptr)) != 0)
            LogFailureIn(kSourceJ3960, fn, r, "Front face, and setting Window failed");
        break;
    default: break;
    }
    return r;
}

QVResult QVDevCtlJ3960::DoSetPreReadMode()
{
    if (!IsKT300())
        return QVDevCtlJ860::DoSetPreReadMode();
    static constexpr const char* fn = "QVDevCtlJ3960::DoSetPreReadMode";
    FunctionTrace trace(fn);
    uint32_t width = 0, length = 0;
    // Same arguments as in DoSetWindowInfo, so the announced size and the window agree. Change
    // both together.
    if (!KT300PageSize(m_stProp.PAGES_SIZE_CODE, m_stProp.SCAN_RES_X, m_stProp.CUST_PAGE_WIDTH,
                       m_stProp.CUST_PAGE_LENGTH, &width, &length)) {
        LogFailureIn(kSourceJ3960, fn, kQVErrPageSize, "Proper page size");
        return kQVErrPageSize;
    }
    const uint16_t res = KT300Resolution(m_stProp.SCAN_RES_X);
    DiagExchange d;
    d.function = fn;
    d.logName = "Set PreRead Mode";
    d.params = MakePreReadParams(res, res, width, length);
    d.status1FailText = "ReadReadStatus failed";
    return RunDiag(d);
}

// Sends the settings in a fixed order: pre-read announcement, size page, mixed-size page, page
// 0x35 for models other than the kT300, and page 0x3A. The first failure ends the sequence, and
// what was sent before it is not taken back.
QVResult QVDevCtlJ3960::DoScanModeSetting()
{
    static constexpr const char* fn = "QVDevCtlJ3960::DoScanModeSetting";
    FunctionTrace trace(fn);
    QVResult r = DoSetPreReadMode();
    if (r != 0) {
        LogFailureIn(kSourceJ3960, fn, r, "SetPreReadMode failed");
        return r;
    }
    const uint32_t code = m_stProp.PAGES_SIZE_CODE;
    const bool autoSize = IsAutoSize(code);
    const uint8_t mixed = m_stProp.MIXEDPAPERSIZE_SUPPORT;
    // Three bytes depend on the page size. A kT300 with kPageAuto sends 3C 06 00 80 08 C0 00 00,
    // kPageAutoLong has 00 in place of 08, a business card gives 80 00 80 in bytes 3 to 5, and
    // other sizes 00 00 80.
    const uint8_t sizePage[8] = {0x3C, 0x06, 0x00, uint8_t(code == kPageBizCard || autoSize ? 0x80 : 0x00),
                                 uint8_t(m_usProductID == kProductKT300 && code == kPageAuto ? 8 : 0),
                                 uint8_t(autoSize ? 0xC0 : 0x80), 0x00, 0x00};
    // Setting 2 gives 0xD0, 1 gives 0x80, and anything else, 0 included, 0x89.
    const uint8_t mixedPage[8] = {0x38, 0x06, uint8_t(mixed == 2 ? 0xD0 : mixed == 1 ? 0x80 : 0x89), 0, 0, 0, 0, 0};
    for (const uint8_t* page : {sizePage, mixedPage}) {
        if ((r = ModeSelect({page, 8})) != 0) {
            LogFailureIn(kSourceJ3960, fn, r, "Selecting mode failed");
            return r;
        }
    }
    if (!IsKT300()) {
        static constexpr uint8_t page35[8] = {0x35, 0x06, 0x00, 0x81, 0x00, 0x00, 0x00, 0x00};
        if ((r = ModeSelect(page35)) != 0) {
            LogFailureIn(kSourceJ3960, fn, r, "Double side data forward command, andselecting mode failed");
            return r;
        }
    }
    const uint8_t page3A[8] = {0x3A, 0x06, uint8_t(IsKT300() ? 0x80 : 0xC0), 0x00, 0x00, 0x00, 0x80, 0x00};
    if ((r = ModeSelect(page3A)) != 0)
        LogFailureIn(kSourceJ3960, fn, r, "Baffard scan command, and selecting mode failed");
    return r;
}

QVResult QVDevCtlJ3960::DoBatch(bool on)
{
    static constexpr const char* fn = "QVDevCtlJ3960::DoBatch";
    FunctionTrace trace(fn);
    // Nothing is sent when the device is already in the wanted mode, except during a switch, when
    // the command has to go out regardless.
    if (on == m_bBatchMode && !m_bBatchSwitching)
        return 0;
    // The value depends on the firmware too; the span covers just the first four characters of the
    // revision, with no terminator expected.
    const uint8_t value = BatchModeValue(on, m_bBatchSwitching, m_usProductID == kProductKT300,
                                         std::span<const char, 4>(m_stProp.FIRMWARE_REVISION, 4));
    const uint8_t params[12] = {0, 0, 0, 0, 0x2C, 0x06, value, 0, 0, 0, 0, 0};
    Transaction t;
    t.function = fn;
    t.logName = "Mode Select";
    t.cdb = ModeSelectCdb(sizeof params);
    t.dataOut = params;
    t.outFailText = "Sending data to device failed";
    t.statusFailText = "It's failed to receive status byte";
    const QVResult r = Run(t);
    // A failed command records batch mode as off, so the next DoBatch(true) is sent again instead
    // of being skipped above. During a switch the recorded mode is left alone.
    if (!m_bBatchSwitching)
        m_bBatchMode = r == 0 ? on : false;
    return r;
}

} // namespace qv
