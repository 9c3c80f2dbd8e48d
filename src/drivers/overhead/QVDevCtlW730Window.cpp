// The HW400's scan set-up commands: the 64-byte window, the buffered-scan and over-scan
// mode pages, the gamma table and the checks before a job.
#include <cstring>

#include "core/log/EventLog.h"
#include "core/services/ShellGlobals.h"
#include "drivers/cmdblock/CmdBlockTrace.h"
#include "drivers/overhead/QVDevCtlW730.h"

namespace qv {

using namespace cmdblock;
using namespace overhead;

QVResult QVDevCtlW730::SetWindow(const W730_WINDOW_INFO* window, int type, uint32_t)
{
    // Refuses a null window or a type other than 0 before anything is sent. The parameter list is
    // an 8-byte header followed by one descriptor.
    static constexpr const char* fn = "QVDevCtlW730::SetWindow";
    FunctionTrace trace(fn);
    if (!window)
        return kQVErrArgument;
    if (type != 0) {
        LogFailure(fn, kQVErrModePage, "Set Window Desc Type error");
        return kQVErrArgument;
    }
    uint8_t params[8 + kW730DescriptorSize] = {};
    // The header stays zero but for its last byte, the descriptor length, so kW730DescriptorSize
    // has to stay below 256.
    params[7] = uint8_t(kW730DescriptorSize);
    bool capped = false;
    uint32_t length = 0;
    MakeW730WindowDescriptor(params + 8, *window, &capped, &length);
    // A capped length is logged as a warning and is no failure: the window still goes out with the
    // shortened length.
    if (capped) {
        // The length goes into the record low byte first: 0x00012345 is stored as 45 23 01 00.
        const uint8_t data[8] = {uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16), uint8_t(length >> 24),
                                 0, 0, 0x80, 0xA0};
        WriteSysLog("J620M", 21000, 2, 0, 0x80, sizeof data, data, kEvtInsertDeviceName, kEvtInsertEnd);
        LogText(3, fn, "window length capped");
    }
    Transaction t;
    t.function = fn;
    t.logName = "Set Window";
    t.cdb = SetWindowCdb(sizeof params);
    t.dataOut = params;
    t.outFailText = "Sanding data to device (out) failed";
    return Run(t);
}

QVResult QVDevCtlW730::ModeSelect(std::span<const uint8_t> page)
{
    static constexpr const char* fn = "QVDevCtlW730::ModeSelect";
    // The three pages accepted are all 8 bytes long; another size would not match the fixed copy
    // below.
    if (page.size() != 8 || (page[0] != 0x34 && page[0] != 0x3A && page[0] != 0x3C)) {
        LogFailure(fn, kQVErrModePage, "Page mode error");
        return kQVErrModePage;
    }
    // Four zero header bytes come before the page, which makes 4 + 8 = 12 bytes.
    uint8_t params[12] = {};
    std::memcpy(params + 4, page.data(), 8);
    Transaction t;
    t.function = fn;
    t.logName = "Mode Select";
    t.cdb = ModeSelectCdb(sizeof params);
    t.dataOut = params;
    return Run(t);
}

QVResult QVDevCtlW730::DoScanAsyncModeSetting()
{
    static constexpr const char* fn = "QVDevCtlW730::DoScanAsyncModeSetting";
    // The second byte of a mode page counts the bytes after it: 8 - 2 = 6.
    static constexpr uint8_t page[8] = {0x3A, 0x06, 0x80, 0xC0, 0x00, 0x00, 0x00, 0x00};
    const QVResult r = ModeSelect(page);
    if (r != 0)
        LogFailure(fn, r, "Buffered scan command, and selecting mode failed");
    return r;
}

QVResult QVDevCtlW730::ModeSelectOverScan()
{
    static constexpr const char* fn = "QVDevCtlW730::ModeSelectOverScan";
    static constexpr uint8_t page[8] = {0x3C, 0x06, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00};
    const QVResult r = ModeSelect(page);
    if (r != 0)
        LogFailure(fn, r, "Selecting mode failed");
    return r;
}

QVResult QVDevCtlW730::DoScanModeSetting()
{
    static constexpr const char* fn = "QVDevCtlW730::DoScanModeSetting";
    FunctionTrace trace(fn);
    // With m_bStopScan set the buffered-scan page is not sent, yet the image settings below are
    // still made. If the page fails, the method returns with those settings untouched.
    if (!m_bStopScan) {
        if (const QVResult r = DoScanAsyncModeSetting(); r != 0) {
            LogFailure(fn, r, "DoScanModeSetting failed");
            return r;
        }
    }
    FirmImage& f = m_FirmImage.m_FirmImage;
    f.m_byAutoLengthDetect = (m_stProp.PAGES_SIZE_CODE == 0x8040 || m_stProp.PAGES_SIZE_CODE == 0x8041) ? 1 : 0;
    f.m_byOverScanMode = 1;
    m_stControlPara.ucCompArg = 5;
    return 0;
}

QVResult QVDevCtlW730::DoSendLUTTable()
{
    static constexpr const char* fn = "QVDevCtlW730::DoSendLUTTable";
    FunctionTrace trace(fn);
    // The table is rebuilt in m_szLUT on each call, so whatever the member held before is lost.
    MakeW730LUTTable(m_szLUT, 1.0);
    const QVResult r = SendLUT(kLutKind256, m_szLUT);
    if (r != 0)
        LogFailure(fn, r, "Sending LUT failed");
    return r;
}

QVResult QVDevCtlW730::DoCheckQTThreadSafe()
{
    // Our JPEG codec keeps its state per stream: the strip encoders may run side by side.
    gQTThreadSafe = 1;
    return 0;
}

// Passes only when the status read, the finger test and the base class's check all pass; the first
// failure's code is returned.
QVResult QVDevCtlW730::DoADFCheck()
{
    static constexpr const char* fn = "QVDevCtlW730::DoADFCheck";
    FunctionTrace trace(fn);
    W730_HARDWARE_STATUS status;
    if (const QVResult r = GetHardwareStatus(&status); r != 0) {
        LogFailure(fn, r, "Getting hardware status failed");
        return r;
    }
    // Tested before the base check, so a caught finger is reported under its own code, whatever
    // else may be wrong with the feeder.
    if (status.bFingerCaught) {
        LogFailure(fn, kW730FingerCaught, "Finger caught at moving part of the device may happen");
        return kW730FingerCaught;
    }
    const QVResult r = QVDevCtl7342::DoADFCheck();
    if (r != 0)
        LogFailure(fn, r, "(7342) Checking ADF failed");
    return r;
}

} // namespace qv
