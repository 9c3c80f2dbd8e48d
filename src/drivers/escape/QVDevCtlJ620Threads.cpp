// The three threads of one J620 page: the device-reading thread splits every transfer into
// the front and back line rings, and one imaging thread per side corrects its ring band by
// band into the side's page buffer. The reading thread is the only one that talks to the
// device while they run (the job holds the device lock); a failing thread stores its code
// as the job's error and cancels all four buffers so nobody waits on it.
#include <algorithm>
#include <cstring>
#include <new>

#include "core/log/Log.h"
#include "drivers/escape/EscapeMarker.h"
#include "drivers/escape/PageLineGeometry.h"
#include "drivers/escape/QVDevCtlJ620.h"

namespace qv {

using namespace escape;

namespace {

constexpr QVResult kNoMemory = 9;
constexpr QVResult kCancelled = QVDevCtlJ620_LoopBuffer::kErrCanceled;
constexpr QVResult kCoverOpen = 0xD0040005;
constexpr uint32_t kEventNoMemory = 20300;
constexpr uint32_t kEventBuffer = 20400;
constexpr uint32_t kEventThread = 21000;
constexpr uint16_t kTypeThreadEnd = 0x503;
constexpr uint16_t kRingBlocks = 100;

void Put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// The work area or a buffer could not be had: the 20-byte event record.
void BufferEvent(uint32_t event, uint8_t category, uint8_t module, QVResult code, uint8_t point, uint32_t value,
                 uint32_t side)
{
    uint8_t r[20] = {};
    Put32(r, code);
    r[6] = module;
    r[7] = point;
    Put32(r + 8, value);
    Put32(r + 12, side);
    WriteSysLog("J620M", event, 2, category, module, sizeof r, r, kEvtInsertDeviceName, kEvtInsertEnd);
}

void ThreadEvent(uint16_t thread, uint8_t point)
{
    uint8_t r[8] = {};
    Put32(r, kQVErrThreadSetup);
    std::memcpy(r + 4, &thread, 2);
    r[6] = 94;
    r[7] = point;
    WriteSysLog("J620M", kEventThread, 2, 5, 94, sizeof r, r, kEvtInsertDeviceName, kEvtInsertEnd);
}

// The thread-end record: which thread and its result.
void TraceThreadEnd(uint32_t thread, QVResult result)
{
    if (!(dwTrcOnOffFlg.load() & 0x503))
        return;
    uint8_t r[8];
    Put32(r, thread);
    Put32(r + 4, result);
    WriteTraceLog(kTypeThreadEnd, sizeof r, r, nullptr);
}

void ScanningThreadFunc(QVDevCtlJ620* dev) { TraceThreadEnd(1, dev->ScanningThread()); }
void ImagingThreadFuncFront(QVDevCtlJ620* dev) { TraceThreadEnd(2, dev->J620_ImagingThread(0)); }
void ImagingThreadFuncBack(QVDevCtlJ620* dev) { TraceThreadEnd(3, dev->J620_ImagingThread(1)); }

// Lines of a side in this transfer, and whether the device's measured length ends the side here.
uint32_t SideLines(uint16_t measured, uint32_t windowLength, uint32_t done, uint32_t full, uint32_t sideDma,
                   bool* closed)
{
    if (measured == windowLength || measured <= done || measured > done + sideDma)
        return full;
    *closed = true;
    return std::min(full, measured - done);
}

} // namespace

void QVDevCtlJ620::ConvertWinInfo2LrcImgInfo(const J620_WINDOW_INFO& w, _larch_image_info* out) const
{
    out->byImageComposition = w.ucImageComposition;
    out->wXResolution = w.uiXRes;
    out->wYResolution = w.uiYRes;
    out->dwWidth = w.ulWidth;
    out->dwLength = w.ulLength;
    out->dwULX = w.ulULX;
    out->dwULY = w.ulULY;
    out->dwPaperWidth = w.ulPaperWidth;
    out->dwPaperLength = w.ulPaperLength;
    out->byBitPerPixel = 8;
    out->dwBytePerLine = w.ulBytesPerLine;
    out->dwSkipLine = w.ulSkipLine;
    out->dwBytePerSkipLine = w.ulSkipLine * w.ulBytesPerLine;
}

void QVDevCtlJ620::CancelReadImageData()
{
    m_SepImageBuf[0].Cancel();
    m_SepImageBuf[1].Cancel();
    m_ImgAutoBuf[0].Cancel();
    m_ImgAutoBuf[1].Cancel();
}

QVResult QVDevCtlJ620::BeginScanningThread()
{
    static constexpr const char* fn = "QVDevCtlJ620::BeginScanningThread";
    Marker marker(fn);
    const J620_WINDOW_INFO* raw = m_stRawWindowInfo;
    const uint32_t face = m_stProp.SCAN_FACE;
    const auto fail = [&](QVResult code, const char* text) {
        m_ReadData.clear();
        m_ReadData.shrink_to_fit();
        Fail(fn, code, text);
        return code;
    };

    const size_t workBytes = size_t(raw[0].uiDMALines) * raw[0].ulBytesPerLine + 8;
    try {
        m_ReadData.assign(workBytes, 0);
    } catch (const std::bad_alloc&) {
        BufferEvent(kEventNoMemory, 0, 94, kNoMemory, 16, uint32_t(workBytes), 0);
        return fail(kNoMemory, "mem not enough (NewHandle failed)");
    }
    const uint32_t ringBpl =
        PageLineGeometryOf(m_stWindowInfo.uiXRes, m_stUSBInfo.USBPower != 0, m_ucHardWareType).ringBytes();
    uint32_t frontRingBytes = 0;
    for (int side = 0; side < 2; ++side) {
        if (face == (side == 0 ? 2u : 1u))
            continue; // the side not scanned keeps its old buffers
        if (m_SepImageBuf[side].ResetBuffer(ringBpl, raw[side].uiDMALines, kRingBlocks) != 0) {
            BufferEvent(kEventBuffer, 3, 98, kNoMemory, side ? 17 : 16, side ? frontRingBytes : 0, uint32_t(side));
            return fail(kNoMemory, side ? "mem not enough (m_SepImageBuf[1].ResetBuffer failed)"
                                        : "mem not enough (m_SepImageBuf[0].ResetBuffer failed)");
        }
        if (side == 0)
            frontRingBytes = m_SepImageBuf[0].m_ulTotalSize;
        if (m_ImgAutoBuf[side].ResetBuffer() != 0) {
            BufferEvent(kEventBuffer, 3, 98, kNoMemory, side ? 33 : 32, 0, uint32_t(side));
            return fail(kNoMemory, side ? "mem not enough (m_ImgAutoBuf[1].ResetBuffer failed)"
                                        : "mem not enough (m_ImgAutoBuf[0].ResetBuffer failed)");
        }
    }

    // A thread that cannot start stops the ones already running.
    const auto stopStarted = [&] {
        m_bScanningThreadRun = true;
        CancelReadImageData();
        for (std::thread* t : {&m_hScanningThread, &m_hImagingThreadFront})
            if (t->joinable())
                t->join();
    };
    try {
        m_hScanningThread = std::thread(ScanningThreadFunc, this);
    } catch (const std::system_error&) {
        ThreadEvent(1, 112);
        return fail(kQVErrThreadSetup, "Scanning thread creation failed(pthread_create failed)");
    }
    try {
        if (face != 2)
            m_hImagingThreadFront = std::thread(ImagingThreadFuncFront, this);
    } catch (const std::system_error&) {
        stopStarted();
        ThreadEvent(2, 128);
        return fail(kQVErrThreadSetup, "Front image thread creation failed(pthread_create failed)");
    }
    try {
        if (face != 1)
            m_hImagingThreadBack = std::thread(ImagingThreadFuncBack, this);
    } catch (const std::system_error&) {
        stopStarted();
        ThreadEvent(3, 144);
        return fail(kQVErrThreadSetup, "Back image thread creation failed(pthread_create failed)");
    }
    return 0;
}

QVResult QVDevCtlJ620::EndScanningThread()
{
    Marker marker("QVDevCtlJ620::EndScanningThread");
    m_bScanningThreadRun = true;
    for (std::thread* t : {&m_hScanningThread, &m_hImagingThreadFront, &m_hImagingThreadBack})
        if (t->joinable())
            t->join();
    m_ImgAutoBuf[0].ResetBuffer();
    m_ImgAutoBuf[1].ResetBuffer();
    m_FirmImage.m_dwEndLength = 0;
    QVResult result = 0;
    for (JPGCONV_HANDLE*& h : m_FirmImage.m_hJpeg)
        if (h) {
            int error = 0;
            zkJpgConvTerm(h, &error);
            h = nullptr;
            result = 0;
        }
    m_bScanningThreadRun = false;
    return result;
}

void QVDevCtlJ620::NewReadDataTo2Pages(const uint8_t* source, uint32_t lines, uint8_t* front, uint8_t* back)
{
    const _2PagesFunc& g = m_st2PagesFunc;
    const uint32_t W = g.dwDstBytePerLine, L = g.dwBL1, out = 3 * W;
    for (uint32_t y = 0; y < lines; ++y) {
        const uint8_t* s = source + size_t(y) * g.dwSrcBytePerLine;
        const uint8_t* s0 = s + g.dwBL0;
        const uint8_t* s1 = s + L;
        const uint8_t* s2 = s + g.dwBL2;
        if (front) {
            uint8_t* d = front + size_t(y) * out;
            for (uint32_t group = 0; group < g.dwDstBytePerLine_8; ++group)
                for (uint32_t k = 0; k < 8; ++k) {
                    const size_t n = size_t(group) * 8 + k, at = 3 * n;
                    d[at] = s1[at];
                    d[at + 1] = s2[at];
                    d[at + 2] = s0[at];
                }
        }
        if (back) {
            // The back sensor reads its face mirrored.
            uint8_t* d = back + size_t(y) * out;
            for (uint32_t group = 0; group < g.dwDstBytePerLine_8; ++group)
                for (uint32_t k = 0; k < 8; ++k) {
                    const size_t n = size_t(group) * 8 + k, at = 3 * n + 1, m = 3 * (W - 1 - n);
                    d[m] = s1[at];
                    d[m + 1] = s2[at];
                    d[m + 2] = s0[at];
                }
        }
    }
}

QVResult QVDevCtlJ620::ScanningThread()
{
    static constexpr const char* fn = "QVDevCtlJ620::ScanningThread";
    Marker marker(fn);
    const J620_WINDOW_INFO& raw = m_stRawWindowInfo[0];
    const uint32_t face = m_stProp.SCAN_FACE;
    bool cancelDevice = false;
    const auto end = [&](QVResult code) {
        if (cancelDevice)
            CancelScan();
        CancelReadImageData();
        if (code != 0)
            m_ulImageProcessError = code;
        return code;
    };

    QVResult r = LampControl(true);
    if (r == 0)
        r = SetWindow(&raw, J620_WND_SCAN, 0);
    if (r != 0)
        return end(r);
    const uint64_t P = uint64_t(raw.ulBytesPerLine) * raw.uiDMALines;
    const uint64_t T = uint64_t(raw.ulBytesPerLine) * raw.ulLength;
    if (P == 0 || T == 0 || P + 8 > m_ReadData.size())
        return end(kQVErrArgument);
    uint64_t R = T + 8 * std::max<uint64_t>(1, (T + P - 1) / P);
    const PageLineGeometry geo = PageLineGeometryOf(raw.uiXRes, m_stUSBInfo.USBPower != 0, m_ucHardWareType);
    m_st2PagesFunc = {geo.sourceBytes, geo.pixels, 0, geo.segment, 2 * geo.segment, 6 * geo.pixels, geo.pixels / 8};
    if ((r = StartGetImageDataOfPage()) != 0)
        return end(r);

    bool frontDone = face == 2, backDone = face == 1;
    uint32_t done = 0;
    const uint32_t dma = raw.uiDMALines;
    const uint32_t ringBpl = geo.ringBytes();
    cancelDevice = true;
    while (R > 0) {
        if (m_bScanningThreadRun) {
            cancelDevice = false;
            r = CancelScan();
            CancelReadImageData();
            if (r != 0)
                m_ulImageProcessError = r;
            return r;
        }
        const uint32_t transfer = uint32_t(std::min<uint64_t>(R, P + 8));
        uint32_t got = 0;
        if ((r = GetImageDataCmd()) != 0 || (r = GetImageData(m_ReadData.data(), transfer, &got)) != 0 ||
            (r = GetImageLenInfo(&m_stADFImageInfo)) != 0)
            return end(r);
        if (m_stADFImageInfo.bfADFCoverOpen) {
            // An opened cover ends the page as an error even when the status names none.
            J620_DEVICE_STATUS status{};
            r = GetHardwareStatus(&status);
            if (r == 0)
                r = GetProperError(status.ucErrorCode);
            return end(r != 0 ? r : kCoverOpen);
        }
        R -= std::min<uint64_t>(R, transfer);

        uint8_t* block[2] = {};
        for (int side = 0; side < 2; ++side) {
            if (side == 0 ? frontDone : backDone)
                continue;
            r = m_SepImageBuf[side].GetBlockPtrToWrite(&block[side], QVDevCtlJ620_LoopBuffer::kNoTimeout);
            if (r == kCancelled) {
                cancelDevice = false;
                const QVResult c = CancelScan();
                return end(c);
            }
            if (r != 0) {
                Fail(fn, r, side ? "m_SepImageBuf[1].GetBlockPtrToWrite failed"
                                 : "m_SepImageBuf[0].GetBlockPtrToWrite failed");
                FirmImage::ImageEvtLog(0, side ? 0x120 : 0x110, 6, r);
                return end(r);
            }
        }
        // A short last transfer carries fewer lines than a block: only those are image.
        const uint32_t carried = std::min<uint32_t>(dma, (transfer - std::min<uint32_t>(transfer, 8)) / raw.ulBytesPerLine);
        uint32_t lines[2] = {0, 0};
        if (!frontDone)
            lines[0] = SideLines(m_stADFImageInfo.wImageLength[0], m_stRawWindowInfo[0].ulLength, done, carried,
                                 m_stRawWindowInfo[0].uiDMALines, &frontDone);
        if (!backDone)
            lines[1] = SideLines(m_stADFImageInfo.wImageLength[1], m_stRawWindowInfo[1].ulLength, done, carried,
                                 m_stRawWindowInfo[1].uiDMALines, &backDone);
        if (frontDone && backDone)
            R = 0;
        else if (R == 0)
            frontDone = backDone = true;
        const uint32_t both = std::max(lines[0], lines[1]);
        NewReadDataTo2Pages(m_ReadData.data(), both, block[0], block[1]);
        if (block[0])
            m_SepImageBuf[0].EndWriteBlock(ringBpl * lines[0], frontDone);
        done += both;
        if (block[1])
            m_SepImageBuf[1].EndWriteBlock(ringBpl * lines[1], backDone);
    }
    return 0;
}

QVResult QVDevCtlJ620::J620_ImagingThread(int side)
{
    static constexpr const char* fn = "QVDevCtlJ620::J620_ImagingThread";
    Marker marker(fn);
    if (m_bScanningThreadRun) {
        CancelReadImageData();
        return 0;
    }
    if (m_stProp.SCAN_FACE == (side == 0 ? 2u : 1u))
        return 0;
    QVDevCtlJ620_LoopBuffer& ring = m_SepImageBuf[side];
    const J620_WINDOW_INFO& raw = m_stRawWindowInfo[side];
    const uint32_t ringBpl = PageLineGeometryOf(raw.uiXRes, m_stUSBInfo.USBPower != 0, m_ucHardWareType).ringBytes();
    const auto failed = [&](QVResult code) {
        CancelReadImageData();
        m_ulImageProcessError = code;
        return code;
    };

    // The lines before the paper reaches this side's sensor, discarded as they arrive (a
    // block at a time, so a stop request is seen between blocks).
    uint64_t skip = uint64_t(ringBpl) * raw.ulSkipLine;
    while (skip > 0) {
        if (m_bScanningThreadRun) {
            CancelReadImageData();
            return 0;
        }
        const uint32_t chunk = uint32_t(std::min<uint64_t>(skip, std::max<uint32_t>(ring.m_ulBlockSize, 1)));
        uint32_t freed = 0;
        bool finished = false;
        const QVResult r = ring.FreeBuffer(chunk, &freed, &finished, QVDevCtlJ620_LoopBuffer::kNoTimeout);
        if (r == kCancelled)
            return 0;
        if (r != 0)
            return failed(r);
        skip -= std::min<uint64_t>(skip, freed);
        if (finished && freed < chunk)
            break; // the stream ended inside the skip; the band loop closes the side
    }

    _larch_image_info input, band, page;
    ConvertWinInfo2LrcImgInfo(raw, &input);
    input.dwBytePerLine = ringBpl;
    input.dwLength = 0;
    ConvertWinInfo2LrcImgInfo(m_stWindowInfo, &page);
    band = page;
    band.dwULY = 0;
    uint32_t H = raw.uiDMALines < 8 ? 16 : raw.uiDMALines / 8 * 16;
    m_FirmImage.m_byImgEmph[side] = 0;

    bool over = false;
    while (!over && !m_bScanningThreadRun) {
        bool last = false;
        uint32_t bytes = 0;
        if (m_ulImageLines[side] + H >= m_stWindowInfo.ulLength) {
            H = m_stWindowInfo.ulLength - m_ulImageLines[side];
            last = true;
            bytes = ring.m_ulBPL * H;
        }
        band.dwLength = H;
        const int r = m_FirmImage.ExecImageProc(side, &ring, &input, &m_stParaFromEEPROM, &m_ImgAutoBuf[side], bytes,
                                                &band, &m_stControlPara, 0, &page, nullptr, last);
        if (r == FirmImage::kBandDone) {
            if (last)
                H = std::min(H, band.dwLength);
        } else if (r == FirmImage::kPageComplete) {
            over = last = true;
            H = std::min(H, band.dwLength);
        } else if (r == FirmImage::kCancelled) {
            return 0;
        } else if (r == FirmImage::kErrMemory) {
            return failed(kNoMemory);
        } else {
            return failed(kQVErrArgument);
        }
        m_ulImageLines[side] += H;
        band.dwULY = m_ulImageLines[side];
        if (last) {
            std::lock_guard lock(m_FirmImage.m_ImgEndLengthCheck_CriticalSectionRegist);
            if (m_FirmImage.m_dwEndLength == 0)
                m_FirmImage.m_dwEndLength = page.dwLength;
            over = true;
        }
    }
    return 0;
}

} // namespace qv
