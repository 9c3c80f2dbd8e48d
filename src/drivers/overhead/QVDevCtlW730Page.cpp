// The HW400's page: the checks and windows before it, the start of its threads, the
// hand-over of its JPEG stream, and its image processing into the crop list. A page runs in threads: the scanning thread reads and shades
// the lines and widens them to the raw window; two middle-image threads run the correction
// stages in bands; the imaging thread makes the JPEG stream. They meet in line rings.
#include <cstring>

#include "core/log/EventLog.h"
#include "core/services/MonitorBridge.h"
#include "core/services/ShellGlobals.h"
#include "devicectl/imageproc/ImageProcLog.h"
#include "devicectl/imageproc/ImageProcSteps.h"
#include "devicectl/imageproc/QVImageScanServices.h"
#include "devicectl/scanjob/QVScanJobServices.h"
#include "drivers/cmdblock/CmdBlockTrace.h"
#include "drivers/escape/StripJpeg.h"
#include "drivers/overhead/QVDevCtlW730.h"
#include "platform/imaging/QvJpeg.h"

namespace qv {

using namespace cmdblock;
using namespace overhead;

namespace {

constexpr QVResult kNoPlugIn = 53;
constexpr QVResult kNoShading = 3;
constexpr QVResult kNoMemory = 9;

// The last byte tells two cases apart that share kNoShading: 0x91 for maps that don't exist, 0x92
// for a white header without a size.
void ShadingMissingEvent(uint8_t what)
{
    const uint8_t data[8] = {3, 0, 0, 0, 0, 0, 0xD7, what};
    WriteSysLog("J620M", 10000, 2, 4, 0xD7, sizeof data, data, kEvtInsertDeviceName, kEvtInsertEnd);
}

// Bytes 0 to 3 hold the error code and byte 7 the number of the thread from the start table, 1 to
// 7.
void ThreadEvent(uint8_t which)
{
    uint8_t data[8] = {};
    const QVResult code = kQVErrThreadSetup;
    std::memcpy(data, &code, 4);
    data[6] = 0x5E;
    data[7] = which;
    WriteSysLog("J620M", 21000, 2, 5, 0x5E, sizeof data, data, kEvtInsertDeviceName, kEvtInsertEnd);
}

constexpr const char* kImageTrace = "QVDevCtlW730::DoImageProcess";

// Hands the code back so that a step can log and return in one statement.
QVResult PageFail(QVResult code, const char* text)
{
    ImageProcFail(kImageTrace, "DoImageProcess", code, text);
    return code;
}

// Decode, correction and crop of the page; the crop step takes over image and description.
QVResult ProcessPage(QVDevCtlW730& dev, QV_IMAGE_PARAMS* p, JpegPtr& faceData, bool firstPage, QV_SHEET_IMG* sheet,
                     QVSVC_IMAGE_PARAMS& svc)
{
    QvImgPtr image;
    QvDescPtr desc;
    if (QVResult r = DecodeFront(dev, p, faceData, image, desc); r != 0)
        return r;
    // Runs once per job and only after decoding, because it needs the description of the first
    // image.
    if (firstPage)
        if (QVResult r = dev.DoStartImageProcessing(desc.get(), p); r != 0)
            return PageFail(r, "DoStartImageProcessing failed");
    if (QVResult r = CorrectFace(dev, image, desc, true); r != 0)
        return r;
    if (QVResult r = PreProcess(dev, image, desc, true, p); r != 0)
        return r;
    // Filled just before the crop step; when an earlier step fails, svc keeps the zeros its owner
    // gave it.
    dev.CreateSvcImgGParams(*p, sheet, &svc);
    // Both pointers are released into the call, so nothing here frees them afterwards, even when
    // the step fails.
    if (QVResult r = dev.DoImfrwSingleFaceImageProcess(image.release(), desc.release(), true, &svc,
                                                       &p->stBlankPaperInfo);
        r != 0)
        return PageFail(r, "SingleFaceImageProcess failed");
    return 0;
}

} // namespace

// Takes over the page's JPEG buffers, runs the steps and enters the sheet in the crop list. A null
// p returns before any notification or change of state.
QVResult QVDevCtlW730::DoImageProcess(QV_IMAGE_PARAMS* p, bool firstPage)
{
    if (!p)
        return kQVErrGeneral;
    SendNotificationQueueToMonitor(FourCC("ssih"));
    // The JPEG data is ours from here on, whatever happens; the scanner sends no back.
    JpegPtr faceData(reinterpret_cast<uint8_t*>(p->pFaceData));
    // Not processed, but held so that a buffer which does arrive is freed on return.
    JpegPtr backData(reinterpret_cast<uint8_t*>(p->pBackData));
    // Clears the caller's copies, since a second free through them would hit memory already
    // released.
    p->pFaceData = p->pBackData = nullptr;
    p->stBlankPaperInfo = BLANK_PAPER_INFO{};
    QVImageScanServices* scan = GetImageScanServices();
    const std::shared_ptr<QV_SHEET_IMG> heldSheet = CurrentSheet(*this); // kept while the page runs
    QV_SHEET_IMG* sheet = heldSheet.get();
    if (scan)
        scan->sheetArray().m_bLastDoubleScan = m_stProp.SCAN_FACE == 3;
    // The number within this run plus the start index: with a start of 10 and two pages done, this
    // page is 12. The index grows only after success, so a failed page does not use up a number.
    const long page = long(m_ulSheetImgIndex) + (scan ? scan->imfrStartIndex() : 0);
    QVSVC_IMAGE_PARAMS svc{};
    const QVResult r = ProcessPage(*this, p, faceData, firstPage, sheet, svc);
    auto intoCropList = [&] {
        // Logged with code 0 and not returned: a failed write to the crop list does not fail the
        // page.
        if (scan && !scan->writeSheetImgAndImgParamToCropPlist(sheet, &svc, page, true))
            PageFail(0, "writeSheetImgAndImgParamToCropPlist failed");
    };
    if (r != 0) {
        // What the crop step already made of the page is still the user's.
        QVScanJobServices* job = GetScanJobServices();
        // Validity has to be asked first, because the failure may have come before the crop step
        // made anything. The original error is returned in either case.
        if (sheet && job && job->getCropSheetImgIsValid(sheet))
            intoCropList();
        return r;
    }
    // A sheet with status 2 stays out of the crop list but is still counted below.
    if (sheet && sheet->ulStatus != 2)
        intoCropList();
    ++m_ulSheetImgIndex;
    if (scan)
        scan->sheetArray().SheetProcessed();
    SendNotificationQueueToMonitor(FourCC("ussc"));
    return 0;
}

// Checks the scanner and its shading data, sets the window, switches the LED and starts the page's
// threads. The return value says only that they started; the page is collected with
// DoGetImageData.
QVResult QVDevCtlW730::DoStartScan()
{
    static constexpr const char* fn = "QVDevCtlW730::DoStartScan";
    FunctionTrace trace(fn);
    if (!gIPPDylib_MiniDriver)
        return kNoPlugIn;
    W730_HARDWARE_STATUS status;
    QVResult r = GetHardwareStatus(&status);
    if (r != 0) {
        LogFailure(fn, r, "Getting Hardware Status failed");
        return r;
    }
    // Checked before anything is set up, so the refusal leaves the window and the threads
    // untouched.
    if (status.bFingerCaught) {
        LogFailure(fn, kW730FingerCaught, "Finger caught at moving part of the device may happen");
        return kW730FingerCaught;
    }
    FirmImageW730& f = m_FirmImage;
    // The connect's load, if it is still running; one still waiting for the device gives
    // up and leaves the maps to the reload below.
    StopShadingReads();
    // The loader may still be writing to the maps until this returns, so they must not be looked
    // at earlier.
    f.WaitW730Shading();
    if (!f.m_pClbMapW730W || !f.m_pClbMapW730BInfo || !f.m_pClbMapW730BData) {
        ShadingMissingEvent(0x91);
        return kNoShading;
    }
    // Either mark forces a fresh load. The working headers and the map are emptied first, so that
    // an incomplete load can't be mixed with old values.
    if (f.m_pClbMapW730W[kOffStale] || f.m_pClbMapW730W[kOffReload]) {
        f.m_W730ShdW = {};
        f.m_W730ShdE = {};
        f.m_W730ShdB = {};
        // Clears up to the device ID and no further; what follows in the map is kept.
        std::memset(f.m_pClbMapW730W, 0, kOffDeviceId);
        f.m_pClbMapW730W[kOffReload] = 0;
        *f.m_pClbMapW730BInfo = {};
        f.LoadW730Shading(m_byDeviceID);
    }
    // This also judges the reload above, whose own result is not looked at: a header still at zero
    // size ends the start here.
    const CLBMAP_W730SHDINFO& white = f.StoredWhiteHeader()->stInfo;
    if (white.nSizeX <= 0 || white.nSizeY <= 0) {
        ShadingMissingEvent(0x92);
        return kNoShading;
    }
    GetParamsFromEEPROM();
    // Must come before SetWindow and BeginScanningThread, which both take their sizes from
    // m_stRawWindowInfo.
    CalcRawWindowInfo();
    m_ulImgLength[0] = m_ulImgLength[1] = 0;
    // Lowered before the threads start, as a flag left up would tell them to stop.
    m_bStopScanThreads = false;
    if ((r = SetWindow(&m_stRawWindowInfo[0], 0)) != 0) {
        LogFailure(fn, r, "Putting window info to structure from properties failed");
        return r;
    }
    // The camera is told the LED was on for the scan; the scan itself runs with it off.
    if (DoSendChangeIRLED(true) == 0) {
        // Sent only if the scanner accepted the LED command. A failure there does not stop the
        // scan.
        Camera_SendKavikCameraCmd(CMD_CAMERA_IRLED_ON, false);
        DoSendChangeIRLED(false);
    }
    if ((r = BeginScanningThread()) != 0)
        LogFailure(fn, r, "Start scanning thread failed");
    return r;
}

// Allocates the rings and tables a page needs, then starts its threads. All memory is set up
// first, so a thread never meets a ring that is still being sized.
QVResult QVDevCtlW730::BeginScanningThread()
{
    static constexpr const char* fn = "QVDevCtlW730::BeginScanningThread";
    FunctionTrace trace(fn);
    const W730_WINDOW_INFO& raw = m_stRawWindowInfo[0];
    const uint32_t b = raw.ulBytesPerLine;
    const uint16_t l = raw.uiDMALines;
    // The work area is released on every failure, so call this only when no started thread can
    // still be using it.
    auto fail = [&](QVResult code, const char* text, uint32_t event) {
        LogFailure(fn, code, text);
        uint8_t data[8] = {};
        std::memcpy(data, &code, 4);
        WriteSysLog("J620M", event, 2, 0, 0, sizeof data, data, kEvtInsertDeviceName, kEvtInsertEnd);
        m_WorkArea = {};
        return code;
    };
    try {
        // The cast makes the product a size_t before multiplying, so it is not limited to 32 bits
        // on a 64-bit build.
        m_WorkArea.assign(size_t(l) * b, 0);
    } catch (const std::bad_alloc&) {
        return fail(kNoMemory, "mem not enough (NewHandle failed)", 20300);
    }
    const uint16_t blocks = W730RingBlocks(raw.ulLength, l);
    const uint8_t face = m_stProp.SCAN_FACE;
    for (int side = 0; side < 2; ++side) {
        // SCAN_FACE 1 leaves out side 1 and 2 leaves out side 0; other values prepare both.
        if (face == (side ? 1 : 2))
            continue;
        const W730_WINDOW_INFO& w = m_stRawWindowInfo[side];
        if (m_SepImageBuf[side].ResetBuffer(w.ulBytesPerLine, w.uiDMALines, blocks) != 0)
            return fail(kNoMemory, side ? "mem not enough (m_SepImageBuf[1].ResetBuffer failed)"
                                        : "mem not enough (m_SepImageBuf[0].ResetBuffer failed)", 20400);
        if (m_ImgAutoBuf[side].ResetBuffer() != 0)
            return fail(kNoMemory, side ? "mem not enough (m_ImgAutoBuf[1].ResetBuffer failed)"
                                        : "mem not enough (m_ImgAutoBuf[0].ResetBuffer failed)", 20400);
    }
    FirmImageW730& f = m_FirmImage;
    f.m_W730ShdW = f.StoredWhiteHeader()->stInfo;
    // Without a stored B header of its own, the W header stands in, so the size is usable either
    // way.
    f.m_W730ShdB = f.m_pClbMapW730BInfo->stInfo.nSizeX > 0 ? f.m_pClbMapW730BInfo->stInfo : f.m_W730ShdW;
    f.SetFuncDeosSub();
    // Set up on the first page only; later pages find the pointer already set.
    if (!f.m_pbyDeosSharpnessPara)
        f.DeosSharpnessInit();
    // Reset for both sides whatever the face, with the sizes of window 0 and the same block count
    // as the rings above.
    for (auto& stage : m_pstForMiddleImgLoopBuf)
        for (QVDevCtlJ620_LoopBuffer& ring : stage)
            if (ring.ResetBuffer(b, l, blocks) != 0)
                return fail(kNoMemory, "mem not enough (m_pstForMiddleImgLoopBuf[].ResetBuffer failed)", 20400);
    // Built before the threads start, so none can read a half-filled table.
    if (f.m_bSoftLUT)
        MakeW730LUTTable(f.m_pbySoftLUTbuf, 1.0);

    // One row per thread, in starting order. The middle-image handles are indexed the other way
    // round from the call: handle [0][1] runs MiddleImgThread(1, 0).
    struct Start {
        std::thread* handle;
        std::function<void()> body;
        bool wanted;
        const char* text;
        uint8_t which;
    } const starts[] = {
        {&m_thScanningThread, [this] { ScanningThreadFunc(); }, true,
         "Scanning thread creation failed(pthread_create failed)", 1},
        {&m_thImagingThreadFront, [this] { J620_ImagingThread(0); }, face != 2,
         "Front image thread creation failed(pthread_create failed)", 2},
        {&m_thImagingThreadBack, [this] { J620_ImagingThread(1); }, face != 1,
         "Back image thread creation failed(pthread_create failed)", 3},
        {&m_thMiddleImgThread[0][0], [this] { MiddleImgThread(0, 0); }, true,
         "Back image thread creation failed(pthread_create failed)", 4},
        {&m_thMiddleImgThread[0][1], [this] { MiddleImgThread(1, 0); }, true,
         "Back image thread creation failed(pthread_create failed)", 5},
        {&m_thMiddleImgThread[1][0], [this] { MiddleImgThread(0, 1); }, true,
         "Back image thread creation failed(pthread_create failed)", 6},
        {&m_thMiddleImgThread[1][1], [this] { MiddleImgThread(1, 1); }, true,
         "Back image thread creation failed(pthread_create failed)", 7},
    };
    for (const Start& s : starts) {
        if (!s.wanted)
            continue;
        try {
            *s.handle = std::thread(s.body);
        } catch (const std::system_error&) {
            ThreadEvent(s.which);
            // Threads already started may be waiting in a ring for a partner that will not come.
            // So the flag and the cancel come first, then the join, and only then fail, which
            // frees the work area.
            m_bStopScanThreads = true;
            CancelReadImageData(true);
            EndScanningThread();
            return fail(kQVErrThreadSetup, s.text, 21000);
        }
    }
    return 0;
}

// Joins the page's threads and closes the JPEG converters. It cancels no ring itself, so a caller
// that abandons a page must cancel first, as DoClearDeviceDataBuf does.
QVResult QVDevCtlW730::EndScanningThread()
{
    m_bStopScanThreads = true;
    // The joinable test skips threads that were not started or are already joined, so a second
    // call does no harm.
    for (std::thread* t : {&m_thScanningThread, &m_thImagingThreadFront, &m_thImagingThreadBack,
                           &m_thMiddleImgThread[0][0], &m_thMiddleImgThread[0][1], &m_thMiddleImgThread[1][0],
                           &m_thMiddleImgThread[1][1]})
        if (t->joinable())
            t->join();
    m_ImgAutoBuf[0].ResetBuffer();
    m_ImgAutoBuf[1].ResetBuffer();
    m_FirmImage.m_FirmImage.m_dwEndLength = 0;
    QVResult result = 0;
    // Closed after the joins, when no thread of the page is running; the handle is cleared so that
    // the next call does not close it twice.
    for (JPGCONV_HANDLE*& h : m_FirmImage.m_FirmImage.m_hJpeg)
        if (h) {
            int error = 0;
            result = zkJpgConvTerm(h, &error) ? 0 : QVResult(error);
            h = nullptr;
        }
    // Lowered again so that the next page does not start with a stop request.
    m_bStopScanThreads = false;
    return result;
}

// Cancels the rings of both sides whatever the face, because a thread can be waiting at any of
// them. It does not join the threads.
void QVDevCtlW730::CancelReadImageData(bool)
{
    for (int side = 0; side < 2; ++side) {
        m_SepImageBuf[side].Cancel();
        m_ImgAutoBuf[side].Cancel();
        m_pstForMiddleImgLoopBuf[0][side].Cancel();
        m_pstForMiddleImgLoopBuf[1][side].Cancel();
    }
}

// The qualified name reaches the base class version; the override above deals only with the rings.
QVResult QVDevCtlW730::CancelScan() { return QVDevCtl7342::CancelReadImageData(); }

QVResult QVDevCtlW730::DoClearDeviceDataBuf(bool)
{
    // Has to come before the join, which could otherwise wait for a thread that is itself waiting
    // in a ring.
    CancelReadImageData(true);
    return EndScanningThread();
}

// Takes the finished JPEG streams, ends the page's threads and corrects the heights. Pointers are
// required only for the sides that are scanned, but a data pointer must come with its size pointer
// in either case.
QVResult QVDevCtlW730::DoGetImageData(char** front, uint32_t* frontSize, char** back, uint32_t* backSize)
{
    static constexpr const char* fn = "QVDevCtlW730::DoGetImageData";
    FunctionTrace trace(fn);
    const uint8_t face = m_stProp.SCAN_FACE;
    if ((face != 2 && (!front || !frontSize)) || (face != 1 && (!back || !backSize))) {
        LogFailure(fn, kQVErrArgument, "Saving image data failed");
        return kQVErrArgument;
    }
    if (front)
        *front = nullptr, *frontSize = 0;
    if (back)
        *back = nullptr, *backSize = 0;
    QVResult r = 0;
    bool both = true;
    auto take = [&](int side, char** data, uint32_t* size) {
        uint8_t* bytes = nullptr;
        // A front stream already taken stays in *front when the back fails, so the caller can hold
        // data along with an error.
        r = m_ImgAutoBuf[side].OutputPtr(&bytes, size);
        if (r != 0) {
            LogFailure(fn, r, side ? "The m_ImgAutoBuf[1].OutputPtr() function returns an error"
                                   : "The m_ImgAutoBuf[0].OutputPtr() function returns an error");
            both = false;
            return false;
        }
        *data = reinterpret_cast<char*>(bytes);
        return true;
    };
    // The back is fetched only if the front succeeded or was not scanned, so r keeps the first
    // error.
    const bool frontOk = face == 2 || take(0, front, frontSize);
    if (frontOk && face != 1)
        take(1, back, backSize);
    // Comes before the heights are read: once the threads are joined, none of them can still
    // change m_ulImgLength.
    EndScanningThread();
    if (both) {
        // The stream was begun before the real number of lines was known, so the height in its
        // header is replaced with the counted one. That field is 16 bits wide, hence the cast.
        if (face != 2 && *front)
            QvSvcChangeJPEGHeight(reinterpret_cast<uint8_t*>(*front), *frontSize, uint16_t(m_ulImgLength[0]));
        if (face != 1 && *back)
            QvSvcChangeJPEGHeight(reinterpret_cast<uint8_t*>(*back), *backSize, uint16_t(m_ulImgLength[1]));
    }
    // An error noted during image processing outranks the result of the hand-over, even when both
    // streams were taken.
    if (const QVResult current = m_ulImageProcessError.load(); current != 0) {
        LogFailure(fn, current, "Current error code");
        return current;
    }
    // A cancelled page is not an error for the caller, but its pointers can be null, so 0 alone
    // does not promise an image.
    return r == QVDevCtlJ620_AutoBuffer::kErrCanceled ? 0 : r;
}

} // namespace qv
