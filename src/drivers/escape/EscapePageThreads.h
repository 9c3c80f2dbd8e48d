// The page-thread set every escape-code sheet-fed class runs for one page: a device-reading
// thread that fills a line ring per side, and an imaging thread per scanned side that
// corrects its ring band by band into the side's page buffer. The classes name these
// buffers and threads each in their own way; EscapePageThreads gathers references to them
// so that the sizing, the starts, the stop and the imaging loop exist once. The device
// class keeps its own reading thread and its trace and console texts.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "devicectl/QVDevCtl.h"
#include "drivers/escape/EscapeRecords.h"
#include "drivers/escape/FirmImage.h"
#include "drivers/escape/QVDevCtlJ620_AutoBuffer.h"
#include "drivers/escape/QVDevCtlJ620_LoopBuffer.h"

namespace qv::escape {

struct EscapePageThreads {
    // The device-reading thread's transfer buffer.
    std::vector<uint8_t>& workArea;
    QVDevCtlJ620_LoopBuffer (&rings)[2];
    QVDevCtlJ620_AutoBuffer (&pages)[2];
    FirmImage& firm;
    std::thread& reader;
    std::thread& front;
    std::thread& back;
    // The stop request all three threads poll between their steps.
    std::atomic<bool>& stop;
    // The job's error, which a failing thread stores.
    std::atomic<uint32_t>& jobError;
    // Lines each side's imaging thread has put into its page buffer.
    std::atomic<uint32_t> (&imageLines)[2];
};

// What one page's start needs beyond the buffers.
struct PageThreadsStart {
    uint32_t face;             // the scan face property: 1 front only, 2 back only, else both
    size_t workBytes;          // one transfer and its trailer
    uint32_t ringBytesPerLine; // a line in the rings
    uint32_t dmaLines[2];      // lines a transfer carries, per side
    std::function<QVResult()> reader;
    std::function<QVResult(int side)> imaging;
};

// A start that failed: the code, and the console text the class logs with it.
struct PageThreadsFailure {
    QVResult code = 0;
    const char* text = nullptr;
};

// Any thread: every wait in the rings and page buffers returns 0xD0020009.
void CancelPageBuffers(const EscapePageThreads& t);

// The job's reading thread: sizes the transfer buffer, resets the rings and page buffers of
// the scanned sides and starts the threads. A failure writes its event, stops what already
// runs and frees the transfer buffer.
PageThreadsFailure StartPageThreads(const EscapePageThreads& t, const PageThreadsStart& start);

// Any thread but the page's own: stops and joins the threads, resets the page buffers and
// ends the JPEG conversions. cancelRings also wakes a reading thread that waits for room in
// a ring nobody reads any more.
void StopPageThreads(const EscapePageThreads& t, bool cancelRings);

// What an imaging thread reads besides the buffers.
struct ImagingSide {
    uint32_t face;
    const J620_WINDOW_INFO& raw;  // the side's raw window
    const J620_WINDOW_INFO& page; // the asked window
    uint32_t ringBytesPerLine;
    const J620_PARA_FROM_EEPROM& eeprom;
    const J620_CONTROL_PARA& control;
};

// The body of the imaging thread of side (0 front, 1 back): the skip lines discarded, then
// the page corrected band by band; 0 when stopped or cancelled, else the failure (also
// stored as the job's error).
QVResult RunImagingSide(const EscapePageThreads& t, int side, const ImagingSide& in);

// The geometry record of a window, as the page processing reads it.
void WindowToImageInfo(const J620_WINDOW_INFO& w, _larch_image_info* out);

} // namespace qv::escape
