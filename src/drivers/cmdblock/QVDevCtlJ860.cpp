// The J860 device class: identification, its commands (EEPROM image, hardware status,
// pre-read announcement, mode pages), the preparation of a job, the button poll and the
// loading of each sheet with its multi-feed verdict.
#include "drivers/cmdblock/QVDevCtlJ860.h"

#include <algorithm>

#include "core/services/ScanControllerServices.h"
#include "drivers/cmdblock/CmdBlockTrace.h"
#include "drivers/cmdblock/J840PageSizes.h"
#include "drivers/cmdblock/J860Codec.h"
#include "drivers/cmdblock/PageGeometry.h"

namespace qv {

using namespace cmdblock;

namespace {

constexpr QVDevCtl7342::ProductText kProducts[] = {
    {0x114F, nullptr}, // answers with any product text
    {0x11A2, "Quorvane J2740  "},
    {0x128C, "Quorvane J2740i "},
};

constexpr uint8_t kHwKT900Usb = 16;
// The detail code of a multi-feed that the mixed-size setting tolerates.
constexpr int32_t kToleratedMultiFeedDetail = 0x55;

} // namespace

// The flag is inherited, so it cannot stand in the initializer list. DoButtonDectect writes it
// only when a press is reported, so it needs a value before that.
QVDevCtlJ860::QVDevCtlJ860() { m_bButtonPressed = false; }

QVResult QVDevCtlJ860::DoInitailize(std::string* profileName)
{
    FunctionTrace trace("QVDevCtlJ860::DoInitailize");
    // The J840 step stores its own profile name, so this class's name has to be written after it;
    // that happens even when the step failed.
    const QVResult r = QVDevCtlJ840::DoInitailize(profileName);
    *profileName = DEVICE_CLR_FILE;
    return r;
}

QVResult QVDevCtlJ860::DoCheckDeviceCondition()
{
    static constexpr const char* fn = "QVDevCtlJ860::DoCheckDeviceCondition";
    FunctionTrace trace(fn);
    return CheckIdentity(fn, kProducts, "Getting hardware information failed");
}

QVResult QVDevCtlJ860::DoCheckPropList()
{
    static constexpr const char* fn = "QVDevCtlJ860::DoCheckPropList";
    FunctionTrace trace(fn);
    // Again one limit in two forms: 34.52 * 600 = 20712. The width limits are those of the J840
    // class.
    return CheckJ840PropList(fn, 34.52, 20712);
}

QVResult QVDevCtlJ860::E2TRead(char* buffer, uint32_t capacity, uint32_t* received)
{
    DiagExchange d;
    d.function = "QVDevCtlJ860::E2TRead";
    d.logName = kDiagE2TReadJ860.logName;
    d.params = MakeDiagParams(kDiagE2TReadJ860.text);
    d.allocation = kDiagE2TReadJ860.receiveLength;
    d.reply = reinterpret_cast<uint8_t*>(buffer);
    // The capacity also lowers the demanded minimum: a buffer smaller than kJ860EepromBytesUsed
    // must be filled completely, while a larger one needs no more than that count.
    d.replyCapacity = capacity;
    // The image comes whole: anything shorter would leave the caller zeros to decode.
    d.minimumReply = std::min(capacity, kJ860EepromBytesUsed);
    d.received = received;
    *received = 0;
    return RunDiag(d);
}

// The argument's type selects this overload. Code in the J840 class, such as DoADFCheck, passes
// the first-generation record and so keeps using the other one.
QVResult QVDevCtlJ860::GetHardwareStatus(QV860_HARDWARE_STATUS* status)
{
    uint8_t reply[kHardwareStatusReplySize];
    Transaction t;
    t.function = "QVDevCtlJ860::GetHardwareStatus";
    t.logName = "Get Hardware Status";
    t.cdb = HardwareStatusCdb();
    t.dataIn = reply;
    t.dataInLength = sizeof reply;
    t.replyUsed = kJ860HardwareStatusBytesUsed; // a compact answer holds every byte decoded
    t.inFailText = "Receive data (in) failed";
    // The button polls between scans stay out of the command log.
    t.logEntries = m_bScanning;
    return Run(t, [&](std::span<const uint8_t> r) { DecodeJ860HardwareStatus(r, status); });
}

// A page the builder does not accept is refused here and nothing is sent. Calls made inside the
// J840 class do not reach this method, since it hides the base's operation instead of overriding
// it.
QVResult QVDevCtlJ860::ModeSelect(std::span<const uint8_t> page)
{
    std::vector<uint8_t> params;
    if (!MakeJ860ModeSelectParams(page, &params)) {
        LogFailure("QVDevCtlJ860::ModeSelect", kQVErrModePage, "Page mode error");
        return kQVErrModePage;
    }
    Transaction t;
    t.function = "QVDevCtlJ860::ModeSelect";
    t.logName = "Mode Select";
    // The list's length travels in one byte, so the parameters must stay below 256 bytes.
    t.cdb = ModeSelectCdb(uint8_t(params.size()));
    t.dataOut = params;
    return Run(t);
}

QVResult QVDevCtlJ860::DoSetPreReadMode()
{
    static constexpr const char* fn = "QVDevCtlJ860::DoSetPreReadMode";
    FunctionTrace trace(fn);
    J840PageSize size{};
    // The same table as for the scan window, but asked for the pre-read use, so the two sizes need
    // not be equal for one code.
    if (!J840PageSizeForCode(m_stProp.PAGES_SIZE_CODE, J840SizeUse::kPreRead, m_ucHardWareType,
                             m_stProp.CUST_PAGE_WIDTH, m_stProp.CUST_PAGE_LENGTH, &size)) {
        LogFailure(fn, kQVErrPageSize, "Proper page size");
        return kQVErrPageSize;
    }
    DiagExchange d;
    d.function = fn;
    d.logName = "Set PreRead Mode";
    d.params = MakePreReadParams(m_stProp.SCAN_RES_X, m_stProp.SCAN_RES_Y, size.width, size.length);
    return RunDiag(d);
}

QVResult QVDevCtlJ860::DoScanModeSetting()
{
    static constexpr const char* fn = "QVDevCtlJ860::DoScanModeSetting";
    FunctionTrace trace(fn);
    const bool kT900 = m_ucHardWareType == kHwKT900Usb;
    const uint32_t code = m_stProp.PAGES_SIZE_CODE;
    const bool autoSize = code == kPageAuto || code == kPageAutoLong;
    QVResult r = 0;
    // The announcement comes before the mode pages, and its failure keeps them from being sent.
    // Hardware type kHwKT900Usb skips it.
    if (!kT900 && (r = DoSetPreReadMode()) != 0) {
        LogFailure(fn, r, "Setting pre-read mode failed");
        return r;
    }
    const uint8_t mixed = m_stProp.MIXEDPAPERSIZE_SUPPORT;
    // Both automatic sizes give 80 in the fourth byte and C0 in the sixth; a business card gives
    // 80 and 80, a fixed size 00 and 80.
    const uint8_t sizePage[8] = {0x3C, 0x06, 0x00, uint8_t(code == kPageBizCard || autoSize ? 0x80 : 0x00),
                                 0x00, uint8_t(autoSize ? 0xC0 : 0x80), 0x00, 0x00};
    // Setting 2 is the one for which DoLoadPaper reports the tolerated multi-feed; a value other
    // than 1 or 2 gives 0x89.
    const uint8_t mixedPage[8] = {0x38, 0x06, uint8_t(mixed == 2 ? 0xD0 : mixed == 1 ? 0x80 : 0x89), 0, 0, 0, 0, 0};
    const uint8_t page35[8] = {0x35, 0x06, 0x00, 0x81, 0x00, 0x00, 0x00, 0x00};
    const uint8_t page3A[8] = {0x3A, 0x06, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00};
    for (const uint8_t* page : {sizePage, mixedPage, page35, page3A}) {
        // This compares addresses, not contents: the loop runs over pointers to the arrays above.
        if (page == mixedPage && kT900)
            continue;
        // The pointer no longer knows its array's size, so each page in the list must be exactly 8
        // bytes long.
        if ((r = ModeSelect({page, 8})) != 0) {
            LogFailure(fn, r, "Selecting mode failed");
            return r;
        }
    }
    return 0;
}

QVResult QVDevCtlJ860::DoButtonDectect(bool* pressed)
{
    static constexpr const char* fn = "QVDevCtlJ860::DoButtonDectect";
    FunctionTrace trace(fn);
    *pressed = false;
    QV860_HARDWARE_STATUS status;
    const QVResult r = GetHardwareStatus(&status);
    if (r != 0) {
        LogFailure(fn, r, "Getting hardware status failed");
        return r;
    }
    if (status.bScanButton) {
        // Holds whether the press was a long one, not that there was one. It is stored before
        // scanClick so that the handler can already read it; without a service object the press is
        // still reported through pressed.
        m_bButtonPressed = status.bLongPress;
        if (g_pScanControllerServices)
            g_pScanControllerServices->scanClick(this);
        *pressed = true;
    }
    return 0;
}

QVResult QVDevCtlJ860::DoLoadPaper(bool* firstSheet, bool* paperEnd)
{
    static constexpr const char* fn = "QVDevCtlJ860::DoLoadPaper";
    FunctionTrace trace(fn);
    bool multiFeed = false;
    // Used at the exits without another error, so a multi-feed noticed at the start is not lost on
    // the way.
    auto verdict = [&] { return multiFeed ? kQVJobErrMultiFeed : QVResult(0); };
    // The status concerns the sheet fed before, so the first call skips it and cannot report a
    // multi-feed.
    if (!*firstSheet) {
        QV860_HARDWARE_STATUS status;
        QVResult r = GetHardwareStatus(&status);
        if (r != 0) {
            LogFailure(fn, r, "Getting hardware status failed");
            return r;
        }
        multiFeed = m_stProp.MIXEDPAPERSIZE_SUPPORT == 2 && status.bMultiFeed &&
                    status.slDetailCode == kToleratedMultiFeedDetail;
        if (status.bPaperEnd) {
            (void)PaperControl(false);
            *paperEnd = true;
            // No sense is the ordinary end of the stack. Another error is returned instead of the
            // verdict, though paperEnd is already set by then.
            r = GetProperError();
            if (r == kQVErrNoSense)
                return verdict();
            if (r != 0)
                LogFailure(fn, r, "Get proper error");
            return r;
        }
    }
    QVResult r = PaperControl(true);
    if (r == 0) {
        *firstSheet = false;
        // The next sheet has been loaded even if this returns kQVJobErrMultiFeed, so that code
        // does not mean the loading failed.
        return verdict();
    }
    // Only CHECK CONDITION has sense data to fetch; other failures are returned unchanged at the
    // end.
    if (r == kQVErrCmdStatusNotGood && m_ucLastStatus == kStatusCheckCondition) {
        r = GetProperError();
        // Running out of paper ends the job normally once a sheet has been loaded. On the first
        // sheet the same code goes back as an error.
        if (r == kQVErrNoPaper && !*firstSheet) {
            (void)PaperControl(false);
            *paperEnd = true;
            return verdict();
        }
        if (r != 0)
            LogFailure(fn, r, "Checking condition, and get proper error");
        return r;
    }
    LogFailure(fn, r, "PaperControl failed");
    return r;
}

} // namespace qv
