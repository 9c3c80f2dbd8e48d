// Device creation of the J2180 class and the checks between and before scans: the
// identity in boot and main firmware, the steps that bring a scanner into service, the
// ready, paper and cover checks, the button poll with the calibration upkeep, the lamp
// and the paper feed.
#include <chrono>
#include <cstring>
#include <utility>

#include "core/log/Log.h"
#include "core/services/MonitorBridge.h"
#include "core/services/ScanControllerServices.h"
#include "core/services/ShellGlobals.h"
#include "core/services/UIControllerServices.h"
#include "devicectl/QVUSBDriver.h"
#include "drivers/escape/EepromData.h"
#include "drivers/escape/EscapeMarker.h"
#include "drivers/j2180/QVDevCtlJ2180.h"
#include "platform/clock/Clock.h"

namespace qv {

using namespace escape;

namespace {

// The two answers of getScanIntValueWithType(11) for which DoButtonDectect passes a press on to
// the monitor.
constexpr int kWindowScan = 14;
constexpr int kWindowContinueScan = 16;
// With a pause of 100 ms after each refusal, DoTryLampOn asks at most about 1200 times before it
// gives up.
constexpr auto kLampLimit = std::chrono::seconds(120);
constexpr int kLampPauseMs = 100;
// DoCheckScanReady pauses after each failed try, the last included, so a complete failure spends
// 300 ms in pauses.
constexpr int kReadyTries = 3;
constexpr int kReadyPauseMs = 100;

// Bytes 0 to 3 of the record stay zero, 4 and 5 take the code in the machine's byte order, 6 is
// 209 and 7 the location. On a little-endian machine the cover-open call, 0x44 and 0x20, ends in
// 44 00 D1 20.
void AdfEvent(uint32_t event, uint16_t code, uint8_t location)
{
    uint8_t record[8] = {};
    std::memcpy(&record[4], &code, 2);
    record[6] = 209;
    record[7] = location;
    WriteSysLog("J620M", event, kEvtLevelErr, 1, 209, sizeof record, record, kEvtInsertDeviceName, kEvtInsertEnd);
}

} // namespace

QVResult QVDevCtlJ2180::DoCheckDeviceCondition()
{
    // Tells the shared check which product IDs belong to this class. The trailing blanks pad both
    // product strings to 16 characters and are part of the value. For another ID the outputs stay
    // unset and false is returned.
    return Layer().CheckDeviceCondition([](uint16_t id, const char** product, const char** name) {
        switch (id) {
        case kProductJ2180i: *product = "Quorvane J2180i "; *name = "J2180i"; return true;
        case kProductJ2180: *product = "Quorvane J2180  "; *name = "J2180"; return true;
        default: return false;
        }
    });
}

// The order matters. Up to the device ID the first failure ends creation at once, without JobEnd.
// From the memory read on, a failure is kept in a variable, JobEnd is still sent, and the kept
// code is returned ahead of JobEnd's own.
QVResult QVDevCtlJ2180::DoCreateDevice()
{
    static constexpr const char* fn = "QVDevCtlJ2180::DoCreateDevice";
    Marker marker(fn);
    const auto failed = [&](QVResult code, const char* text) {
        Fail(fn, code, text);
        return code;
    };
    StopCalibration(); // one an earlier creation left, should it still run
    // Reset once StopCalibration has returned and before DownloadFirmware starts, so that a due
    // flag found at the end was raised during this creation.
    m_bStopCalibration = false;
    m_bCalibrationDue = false;
    m_bCalibrationLeft = false;
    // Besides the firmware check this runs InitFactoryData, which is told whether new firmware was
    // sent.
    if (QVResult r = DownloadFirmware())
        return failed(r, "Switch Firm failed");
    J620_DEVICE_STATUS status{};
    if (QVResult r = GetHardwareStatus(&status))
        return failed(r, "Updating AC or USB info failed");
    // The power value is needed again below, when the connection event is logged; DoCheckScanReady
    // refreshes both.
    m_stUSBInfo.USBSpeed = status.bUSBSpeedBit;
    m_stUSBInfo.USBPower = status.bUSBPowerBit;
    if (QVResult r = PowerLEDCtl(1))
        return failed(r, "Turning on the Power LED failed");
    if (QVResult r = DoCheckDeviceCondition())
        return failed(r, "Checking device condition failed");
    if (QVResult r = SetFirstReadDate())
        return failed(r, "Setting first using date failed");
    if (QVResult r = GetDeviceID())
        return failed(r, "Get Device ID is failed");
    // Copies as many bytes as the serial-number field holds, so m_szDeviceID must be at least that
    // large.
    std::memcpy(m_stProp.DEVICE_SERIAL_NO, m_szDeviceID, sizeof m_stProp.DEVICE_SERIAL_NO);

    // An unreadable memory does not stop creation: the job is still closed, and the
    // memory's failure is what the caller hears.
    QVResult kept = 0;
    uint8_t e[kEepromBytes];
    uint32_t got = 0;
    if (QVResult r = E2TRead(reinterpret_cast<char*>(e), sizeof e, &got)) {
        kept = failed(r, "E2TRead failed");
    } else {
        // Takes bit 4 alone: 0x10 gives 1, 0xEF gives 0.
        m_stProp.DEVICEINFOMATION = (e[kAddrDeviceInfoFlag] >> 4) & 1;
        // When the layer answers true, the pending-event byte is set to zero, and E2PWrite follows
        // only if that write succeeded.
        if (Layer().LogConnectionEvent(e, m_stUSBInfo.USBPower)) {
            const char zero = 0;
            if (QVResult w = E2TWrite(kAddrPendingEvent, 1, &zero))
                kept = failed(w, "E2TWrite failed");
            else if (QVResult c = E2PWrite())
                kept = failed(c, "E2PWrite failed");
        }
    }
    const QVResult end = JobEnd();
    if (end != 0)
        Fail(fn, kept ? kept : end, "Turning on the Power LED(J2180) failed");
    // A failed creation closes the device: nothing is left to calibrate.
    if (std::exchange(m_bCalibrationDue, false) && !kept && !end) {
        // Runs last, so no command of the creation itself comes after the start. The exchange has
        // cleared the due flag even where a failure keeps this branch from being taken.
        CalibrateInBackground();
        m_bCalibrationLeft = true;
    }
    return kept ? kept : end;
}

// The error code counts only while the error flag is set, and a code that GetProperError turns
// into 0 is no failure. DoCheckScanReady and DoADFCheck both end with this test.
QVResult QVDevCtlJ2180::StatusCondition(const char* fn, const J620_DEVICE_STATUS& status)
{
    if (!status.bErrorFlag)
        return 0;
    const QVResult condition = GetProperError(status.ucErrorCode);
    if (condition != 0)
        Fail(fn, condition, "Get proper error");
    return condition;
}

QVResult QVDevCtlJ2180::DoCheckScanReady()
{
    static constexpr const char* fn = "QVDevCtlJ2180::DoCheckScanReady";
    Marker marker(fn);
    J620_DEVICE_STATUS status{};
    QVResult r = 0;
    for (int attempt = 0; attempt < kReadyTries; ++attempt) {
        if ((r = GetHardwareStatus(&status)) == 0)
            break;
        platform::SleepMs(kReadyPauseMs);
    }
    if (r != 0) {
        Fail(fn, r, "GetHardwareStatus failed");
        return r;
    }
    m_stUSBInfo.USBSpeed = status.bUSBSpeedBit;
    m_stUSBInfo.USBPower = status.bUSBPowerBit;
    return StatusCondition(fn, status);
}

// The first condition found decides: with the cover open and no paper, the cover is reported and
// just event 302 written. The hardware status is asked for only once the ADF bits show no
// obstacle.
QVResult QVDevCtlJ2180::DoADFCheck()
{
    static constexpr const char* fn = "QVDevCtlJ2180::DoADFCheck";
    Marker marker(fn);
    J2180_ADF_INFO adf{};
    if (QVResult r = GetADFInformation(&adf)) {
        Fail(fn, r, "Checking paper jam failed");
        return r;
    }
    if (adf.byStatus0 & kJ2180AdfCoverOpen) {
        Fail(fn, kQVErrCoverOpen, "ADF cover open");
        AdfEvent(302, 0x44, 0x20);
        return kQVErrCoverOpen;
    }
    if (adf.byStatus0 & (kJ2180AdfNoPaper | kJ2180AdfNoPaper2)) {
        Fail(fn, kQVErrNoPaper, "No paper");
        AdfEvent(301, 0x42, 0x30);
        return kQVErrNoPaper;
    }
    if (adf.byStatus0 & kJ2180AdfJam) {
        Fail(fn, kQVErrPaperJam, "Paper jam");
        return kQVErrPaperJam;
    }
    J620_DEVICE_STATUS status{};
    if (QVResult r = GetHardwareStatus(&status)) {
        Fail(fn, r, "Getting hardware status failed");
        return r;
    }
    return StatusCondition(fn, status);
}

// The flag comes back true when a scan was requested from here, by a press or by a newly set
// sheet. A press passed to the monitor leaves it false, and so does a failed ADF read.
QVResult QVDevCtlJ2180::DoButtonDectect(bool* pressed)
{
    static constexpr const char* fn = "QVDevCtlJ2180::DoButtonDectect";
    Marker marker(fn);
    if (!pressed)
        return kQVErrArgument;
    *pressed = false;
    // The upkeep reports the presses it saw, those made during a calibration included.
    int buttons = 0;
    // Bit 0 of the mask is a press and bit 1 marks it as long. The read below adds its own bits,
    // so a short press (1) here and a long one (3) there make 3.
    CheckAndUpdateAGCShading(0, &buttons);
    J2180_ADF_INFO adf{};
    QVResult result = GetADFInformation(&adf);
    if (result != 0) {
        Fail(fn, result, "Getting ADF information failed");
    } else {
        if (adf.byStatus1 & kJ2180AdfButton)
            buttons |= (adf.byStatus1 & kJ2180AdfLongPress) ? 3 : 1;
        QVScanControllerServices* ctl = g_pScanControllerServices;
        const bool press = buttons & 1;
        if (ctl && ctl->continueScanWndOpenning() == 1 && ctl->activeDeviceCtl() == this) {
            if (press) {
                // Without a UI controller the value is 0, which matches neither window, so the
                // press sends nothing.
                const int window = g_pUIController ? g_pUIController->getScanIntValueWithType(11) : 0;
                if (window == kWindowScan || window == kWindowContinueScan)
                    SendNotificationQueueToMonitor(FourCC("bacs"));
            } else if (!(adf.byStatus0 & (kJ2180AdfNoPaper | kJ2180AdfNoPaper2))) {
                // A sheet was set while the continue-scan window waits for one.
                ctl->scanClickForAutoFeed(this);
                *pressed = true;
            }
        } else if (press) {
            // Only the J2180 scans a long page on a long press.
            const bool j2180i = m_pobjQVUSBDriver && m_pobjQVUSBDriver->m_usProductID == kProductJ2180i;
            // Set before scanClick so that the scan it starts finds both flags current. A long
            // press (3) gives true on a J2180 and false on a J2180i; a short one (1) gives false
            // on both.
            m_bButtonPressed = (buttons & 2) && !j2180i;
            m_bA3FirstHalfPending = false;
            if (ctl)
                ctl->scanClick(this);
            *pressed = true;
        }
    }
    // Ends the latch with the poll. Otherwise a poll within the next seconds would report the same
    // press again and could start a second scan.
    m_ulButtonPressTime = 0;
    m_bLongPressLatched = false;
    return result;
}

QVResult QVDevCtlJ2180::DoTryLampOn()
{
    static constexpr const char* fn = "QVDevCtlJ2180::DoTryLampOn";
    Marker marker(fn);
    const auto start = platform::Now();
    QVResult r = 0;
    // A lamp that is still warming up refuses; it is asked again a little later.
    while ((r = LampControl(true)) != 0) {
        // Checked only after a refusal, so a lamp that comes on late still counts as success. Any
        // error code is retried alike, and the last one is returned.
        if (platform::Now() - start > kLampLimit) {
            Fail(fn, r, "Lamp is not ready");
            return r;
        }
        platform::SleepMs(kLampPauseMs);
    }
    return 0;
}

// Callers must clear noMorePaper themselves, as it is only ever set to true here. firstSheet goes
// in true for a new stack and turns false after the first successful feed.
QVResult QVDevCtlJ2180::DoLoadPaper(bool* firstSheet, bool* noMorePaper)
{
    static constexpr const char* fn = "QVDevCtlJ2180::DoLoadPaper";
    Marker marker(fn);
    if (!firstSheet || !noMorePaper)
        return kQVErrArgument;
    if (QVResult r = PaperControl(false)) {
        Fail(fn, r, "Paper control failed");
        return r;
    }
    if (!*firstSheet) {
        J2180_ADF_INFO adf{};
        if (QVResult r = GetADFInformation(&adf)) {
            Fail(fn, r, "Getting ADF information failed");
            return r;
        }
        // The normal end of a stack: the result is 0 and noMorePaper carries the news.
        if (adf.byStatus1 & kJ2180AdfNoNextSheet) {
            *noMorePaper = true;
            return 0;
        }
    }
    const QVResult r = PaperControl(true);
    if (r == 0) {
        *firstSheet = false;
        return 0;
    }
    // A missing sheet is an error only at the start. With firstSheet true, kQVErrNoPaper is
    // returned; after a fed sheet it gives 0 and noMorePaper. Other codes go back as they are.
    if (r != kQVErrNoPaper)
        return r;
    if (*firstSheet) {
        Fail(fn, r, "Paper control failed");
        return r;
    }
    *noMorePaper = true;
    return 0;
}

// Asks the device nothing and cannot fail.
QVResult QVDevCtlJ2180::DoCheckQTThreadSafe()
{
    // The strip encoder here keeps its state per handle.
    gQTThreadSafe = 1;
    return 0;
}

} // namespace qv
