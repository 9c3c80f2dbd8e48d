// The three threads of one J620 page: the device-reading thread splits every transfer into
// the front and back line rings, and one imaging thread per side corrects its ring band by
// band into the side's page buffer. The reading thread is the only one that talks to the
// device while they run (the job holds the device lock); a failing thread stores its code
// as the job's error and cancels all four buffers so nobody waits on it.
// Sizing, starts, stop and the imaging band loop are EscapePageThreads'; here the class's
// own reading thread and what it passes in.
#include <algorithm>

#include "drivers/escape/EscapeMarker.h"
#include "drivers/escape/EscapePageThreads.h"
#include "drivers/escape/PageLineGeometry.h"
#include "drivers/escape/QVDevCtlJ620.h"

namespace qv {

using namespace escape;

namespace {

// The ring reports a cancelled wait with this code, which ScanningThread treats as a stop and not
// as a failure.
constexpr QVResult kCancelled = QVDevCtlJ620_LoopBuffer::kErrCanceled;
constexpr QVResult kCoverOpen = 0xD0040005;

// Lines of a side in this transfer, and whether the device's measured length ends the side here.
uint32_t SideLines(uint16_t measured, uint32_t windowLength, uint32_t done, uint32_t full, uint32_t sideDma,
                   bool* closed)
{
    if (measured == windowLength || measured <= done || measured > done + sideDma)
        return full;
    *closed = true;
    // For the measured 300 above this gives 44 lines, or fewer when the transfer itself carries
    // fewer.
    return std::min(full, measured - done);
}

} // namespace

void QVDevCtlJ620::ConvertWinInfo2LrcImgInfo(const J620_WINDOW_INFO& w, _larch_image_info* out) const
{
    WindowToImageInfo(w, out);
}

// Start, stop, cancel and the imaging loop all get their buffers, handles and flags through this
// one set, so they work on the same members.
EscapePageThreads QVDevCtlJ620::PageThreads()
{
    return {m_ReadData,       m_SepImageBuf,         m_ImgAutoBuf,         m_FirmImage,          m_hScanningThread,
            m_hImagingThreadFront, m_hImagingThreadBack, m_bScanningThreadRun, m_ulImageProcessError, m_ulImageLines};
}

void QVDevCtlJ620::CancelReadImageData() { CancelPageBuffers(PageThreads()); }

QVResult QVDevCtlJ620::BeginScanningThread()
{
    static constexpr const char* fn = "QVDevCtlJ620::BeginScanningThread";
    Marker marker(fn);
    const J620_WINDOW_INFO* raw = m_stRawWindowInfo;
    // The read buffer takes one full transfer of the front window plus its 8 extra bytes, the size
    // ScanningThread checks for before it reads. The thread functions capture this, so the object
    // must outlive both kinds of thread.
    const PageThreadsStart start{
        m_stProp.SCAN_FACE,
        size_t(raw[0].uiDMALines) * raw[0].ulBytesPerLine + 8,
        PageLineGeometryOf(m_stWindowInfo.uiXRes, m_stUSBInfo.USBPower != 0, m_ucHardWareType).ringBytes(),
        {raw[0].uiDMALines, raw[1].uiDMALines},
        [this] { return ScanningThread(); },
        [this](int side) { return J620_ImagingThread(side); },
    };
    const PageThreadsFailure failure = StartPageThreads(PageThreads(), start);
    if (failure.code != 0)
        Fail(fn, failure.code, failure.text);
    return failure.code;
}

QVResult QVDevCtlJ620::EndScanningThread()
{
    Marker marker("QVDevCtlJ620::EndScanningThread");
    StopPageThreads(PageThreads(), false);
    return 0;
}

// Each source line holds three segments, and a pixel takes one byte from each of them. The front
// uses byte 3n of every segment and the back byte 3n + 1, so both faces come out of the same
// source line. A null pointer leaves that side out.
void QVDevCtlJ620::NewReadDataTo2Pages(const uint8_t* source, uint32_t lines, uint8_t* front, uint8_t* back)
{
    const _2PagesFunc& g = m_st2PagesFunc;
    // W counts pixels here, although the field speaks of bytes: an output line is 3 * W bytes
    // long.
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
                    // With group 2 and k 3, n is 19 and at is 57, which serves both as the offset
                    // in each segment and as the place in the output line.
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
                    // With W = 8, pixel 0 goes to byte 21, the last pixel of the line, and pixel 7
                    // goes to byte 0. Only the pixel order is reversed; the order of the three
                    // bytes is the same as for the front.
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
    // Common way out for errors and cancelled waits. The device is stopped only if cancelDevice is
    // set, the buffers are cancelled in any case so that waiting imaging threads wake up, and only
    // a nonzero code is stored as the job's error.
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
    // P is the image data of one full transfer and T that of the whole page. Both are 64-bit so
    // that the products cannot wrap.
    const uint64_t P = uint64_t(raw.ulBytesPerLine) * raw.uiDMALines;
    const uint64_t T = uint64_t(raw.ulBytesPerLine) * raw.ulLength;
    if (P == 0 || T == 0 || P + 8 > m_ReadData.size())
        return end(kQVErrArgument);
    // Every transfer carries 8 bytes besides its image data, so the total grows by 8 for each one,
    // rounded up. With T = 1000 and P = 400 there are three transfers and R is 1024, read as 408,
    // 408 and 208 bytes.
    uint64_t R = T + 8 * std::max<uint64_t>(1, (T + P - 1) / P);
    const PageLineGeometry geo = PageLineGeometryOf(raw.uiXRes, m_stUSBInfo.USBPower != 0, m_ucHardWareType);
    m_st2PagesFunc = {geo.sourceBytes, geo.pixels, 0, geo.segment, 2 * geo.segment, 6 * geo.pixels, geo.pixels / 8};
    if ((r = StartGetImageDataOfPage()) != 0)
        return end(r);

    // A side that is not scanned counts as done from the start, so it gets no block and does not
    // hold up the end of the page.
    bool frontDone = face == 2, backDone = face == 1;
    uint32_t done = 0;
    const uint32_t dma = raw.uiDMALines;
    const uint32_t ringBpl = geo.ringBytes();
    // From here on an error must also stop the device. The stop and cancel paths below clear the
    // flag because they call CancelScan themselves.
    cancelDevice = true;
    while (R > 0) {
        // A set flag is a request to stop, whatever its name suggests. It is looked at once per
        // transfer, before the next command goes out.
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
        // The order matters: command, data, then the length status. SideLines needs the status
        // that belongs to the data just read, and the first failure skips the rest.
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
            // The block pointer of a finished side stays null, which makes the splitting and the
            // EndWriteBlock calls below pass it over.
            if (side == 0 ? frontDone : backDone)
                continue;
            // There is no time-out, so a slow imaging thread just holds the reading back. Only a
            // freed block or a cancel ends this wait.
            r = m_SepImageBuf[side].GetBlockPtrToWrite(&block[side], QVDevCtlJ620_LoopBuffer::kNoTimeout);
            if (r == kCancelled) {
                cancelDevice = false;
                // The result is that of CancelScan and not the cancel code, so a cancel that the
                // device accepts ends the thread with 0 and stores no error.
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
        // A side that was already done keeps 0 lines, so it adds nothing to the line count below.
        uint32_t lines[2] = {0, 0};
        if (!frontDone)
            lines[0] = SideLines(m_stADFImageInfo.wImageLength[0], m_stRawWindowInfo[0].ulLength, done, carried,
                                 m_stRawWindowInfo[0].uiDMALines, &frontDone);
        if (!backDone)
            lines[1] = SideLines(m_stADFImageInfo.wImageLength[1], m_stRawWindowInfo[1].ulLength, done, carried,
                                 m_stRawWindowInfo[1].uiDMALines, &backDone);
        // Two sides that end early drop the rest of the page's transfers. If the data runs out
        // first, both sides are closed here, because otherwise the last block would go out without
        // the finished flag and the readers would keep waiting.
        if (frontDone && backDone)
            R = 0;
        else if (R == 0)
            frontDone = backDone = true;
        // Both blocks are filled up to the longer side's count. The surplus lines in the shorter
        // side's block are never published, since EndWriteBlock gets that side's own count.
        const uint32_t both = std::max(lines[0], lines[1]);
        NewReadDataTo2Pages(m_ReadData.data(), both, block[0], block[1]);
        if (block[0])
            m_SepImageBuf[0].EndWriteBlock(ringBpl * lines[0], frontDone);
        done += both;
        if (block[1])
            m_SepImageBuf[1].EndWriteBlock(ringBpl * lines[1], backDone);
    }
    // A normal end does not go through end(), because cancelling the buffers now would throw away
    // lines that the imaging threads have still to read.
    return 0;
}

QVResult QVDevCtlJ620::J620_ImagingThread(int side)
{
    Marker marker("QVDevCtlJ620::J620_ImagingThread");
    const J620_WINDOW_INFO& raw = m_stRawWindowInfo[side];
    // This line length must equal the one ScanningThread writes with. The ring holds plain bytes
    // without line marks, so a different value would shift every line after the first.
    const uint32_t ringBpl = PageLineGeometryOf(raw.uiXRes, m_stUSBInfo.USBPower != 0, m_ucHardWareType).ringBytes();
    return RunImagingSide(PageThreads(), side,
                          {m_stProp.SCAN_FACE, raw, m_stWindowInfo, ringBpl, m_stParaFromEEPROM, m_stControlPara});
}

} // namespace qv
