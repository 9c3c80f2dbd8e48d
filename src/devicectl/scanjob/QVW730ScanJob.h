// One scan job of the overhead book scanner, on its reading thread. There is no paper to
// feed: the job arms the scanner and waits for a page to scan (a timer-scan tick, the scan
// button, a hot key or a page turn the camera saw), after a class time counted from when
// the lamp went off; it reads the page, queues it for the image thread and waits for the
// next one, until the user stops, the continue mode ends or an error occurs.
//
// Lock order as every reading loop: the device lock for the whole job, then the image
// mutex around a page's read, then the queue mutex.
#pragma once

#include <cstdint>
#include <thread>

#include "devicectl/QVDevCtl.h"
#include "devicectl/scanjob/ScanJobDeviceLock.h"
#include "devicectl/scanjob/ScanJobSupport.h"
#include "platform/clock/Clock.h"

namespace qv {

class QVScanJobServices;

// Used only on the job's reading thread.
class QVW730ScanJob {
public:
    QVW730ScanJob(QVDevCtl* dev, QVW730ScanOps* ops);
    void Run();

private:
    enum class Wait { kPage, kStop, kError };
    enum class Step { kWait, kPage, kError };
    // Step 0: the status with the hot keys merged in.
    QVResult ReadStatus(QVBookScanStatus* s);
    QVResult SetMode(uint8_t mode);
    void ArmCountdown();
    bool CountdownOver();
    // One poll of the countdown and the scan window's flags (needs the controller).
    Step CountdownStep(const char (&over)[5], QVResult* m);
    // The first wait: true to go on to the first page; false to leave with *m.
    bool FirstWait(QVResult* m);
    QVResult PageLoop();
    // Reads page n and queues it; *stop when the job is to end without error.
    QVResult ReadPage(uint16_t n, bool* stop);
    Wait TimerWait(QVResult* m);
    void NoteStopButton(const QVBookScanStatus& s);
    QVResult ReflectionIfChecked();
    Wait ContinueWait(QVResult* m);
    // The status read of a wait: an error (stop request, job error, failed read, finger) or 0.
    QVResult WaitStatus(QVBookScanStatus* s, bool* stopRequested);
    void Post(const char (&code)[5]);
    void AppendEndRecord();
    QVResult CheckError(QVResult code, const char* text);
    void ExitA(QVResult a);
    void ExitB(QVResult m);
    void Finish();

    QVDevCtl* m_dev;
    QVW730ScanOps* m_ops;
    QVScanJobServices* m_job;
    ScanJobDeviceLock m_lock;
    bool m_timerScan = false;
    bool m_stopped = false; // the stop button was reported in the current wait
    bool m_countdown = false;
    platform::Clock::TimePoint m_deadline{};
    std::thread m_imageThread;
};

} // namespace qv
