/*
 * Polls up to two connected scanners for a button press on a background thread. Run sleeps until a
 * slot is filled, pauses 100 ms, then polls the idle devices under g_Lock, and each poll takes the
 * device's own lock as well. One condition variable serves both the sleep and the pause, so a stop
 * reaches the thread in either. Repeated pipe stalls are handed to the main thread, which looks
 * the device up again and detaches it.
 */
#include "scan/devices/QVButtonDetector.h"

#include <cstdio>

#include <pthread.h>

#include "core/log/ConsoleLog.h"
#include "devicectl/QVDeviceLock.h"
#include "platform/clock/Clock.h"
#include "scan/controller/QVScanController.h"
#include "scan/power/QVSystemPower.h"

namespace qv {

namespace {
constexpr int kPollMs = 100;
constexpr uint32_t kErrDeviceTimeOut = 0xD00400A0;

bool Idle(const QVDevCtl* dev)
{
    return dev && dev->m_bDeviceCreated && !dev->m_bSystemSleeping && !dev->m_bScanning;
}

bool TransportError(QVResult rc)
{
    return rc == kQVErrCmdSend || rc == kQVErrCmdStatus || rc == kQVErrCmdDataIn;
}
} // namespace

uint32_t QVButtonDetector::Start()
{
    if (m_thread.joinable())
        return 0;
    // Set before the thread exists, since Run would return at once on a cleared flag.
    m_controller.m_bButtonDetectorThreadActive = true;
    try {
        m_thread = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        m_controller.m_bButtonDetectorThreadActive = false;
        ConsoleLogPrint(__LINE__, __FILE__, "CreateButtonDetectorThread", kQVErrThreadSetup, "Create thread");
        return kQVErrThreadSetup;
    }
    return 0;
}

// The flag must fall before Wake, or the sleeper would find its condition unchanged and sleep on.
// The caller must not hold g_Lock, which Run may be waiting for while join blocks.
void QVButtonDetector::Stop()
{
    m_controller.m_bButtonDetectorThreadActive = false;
    Wake();
    if (m_thread.joinable())
        m_thread.join();
}

void QVButtonDetector::Wake()
{
    // Under the mutex, so a wake between the sleeper's look at the slots and its sleep is
    // not lost.
    std::lock_guard lock(m_wakeMutex);
    m_wake.notify_all();
}

void QVButtonDetector::WaitForScanner()
{
    QVScanController& c = m_controller;
    std::unique_lock lock(m_wakeMutex);
    m_wake.wait(lock, [&] { return !c.m_bButtonDetectorThreadActive || c.m_DeviceCtl.load() || c.m_DeviceCtl2.load(); });
}

// True when the full interval passed, false when a stop cut it short.
bool QVButtonDetector::PauseWhileActive()
{
    // A stop wakes the pause: the application's end does not wait out a poll's interval.
    QVScanController& c = m_controller;
    std::unique_lock lock(m_wakeMutex);
    return !platform::GetClock().WaitFor(lock, m_wake, std::chrono::milliseconds(kPollMs),
                                         [&] { return !c.m_bButtonDetectorThreadActive; });
}

void QVButtonDetector::Run()
{
    pthread_setname_np(pthread_self(), kButtonThreadName);
    int errors[2] = {0, 0};
    QVScanController& c = m_controller;
    while (c.m_bButtonDetectorThreadActive) {
        WaitForScanner();
        if (!PauseWhileActive())
            return;
        bool pressed = false;
        {
            std::lock_guard lock(*g_Lock);
            QVDevCtl* one = c.m_DeviceCtl;
            QVDevCtl* two = c.m_DeviceCtl2;
            // A slot is left alone while the other one scans, and a press on the first skips the
            // second in this round.
            if (Idle(one) && !(two && two->m_bScanning))
                if (PollSlot(one, &errors[0], &pressed) == PollEnd::Leave)
                    return;
            if (!pressed && Idle(two) && !(one && one->m_bScanning))
                if (PollSlot(two, &errors[1], &pressed) == PollEnd::Leave)
                    return;
        }
    }
}

// Called with g_Lock held. Each exit clears m_bButtonDetecting; Leave tells Run to end its thread,
// Done to go on polling.
QVButtonDetector::PollEnd QVButtonDetector::PollSlot(QVDevCtl* dev, int* errorCount, bool* pressed)
{
    QVScanController& c = m_controller;
    dev->m_bButtonDetecting = true;
    QVDeviceLock lock;
    for (;;) {
        QVResult rc = QVDeviceLock::TryLock(dev->m_pobjQVUSBDriver, &lock);
        if (rc == 0)
            break;
        if (rc != kQVErrLockBusy) {
            dev->m_bButtonDetecting = false;
            return PollEnd::Done;
        }
        // A busy lock is retried at the poll's own pace; a stop ends the wait.
        if (!PauseWhileActive()) {
            dev->m_bButtonDetecting = false;
            return PollEnd::Leave;
        }
    }
    dev->m_bSystemPoweredOn = false;
    // With window type 17 no command is sent and the poll counts as a success, so pressed stays
    // false.
    const QVResult result = c.windowTypeSnapshot() == 17 ? 0 : dev->DoButtonDectect(pressed);
    if (c.checkManagerStatusCanExecUSBError()) {
        QVUSBDriver* driver = dev->m_pobjQVUSBDriver;
        if (TransportError(result) && driver && driver->m_ulLastError == platform::usb::kUsbErrPipeStalled) {
            // Counts stalls in a row: with a limit of 3, three are tolerated and the fourth posts
            // the detach. Another outcome judged here starts the count again.
            if (*errorCount < USB_ERROR_TIMES) {
                ++*errorCount;
            } else {
                *errorCount = 0;
                lock.Unlock();
                dev->m_bButtonDetecting = false;
                c.PostStalledDetach(DeviceRegistry().RefOf(dev));
                return PollEnd::Done;
            }
        } else {
            *errorCount = 0;
        }
    }
    lock.Unlock();
    dev->m_bButtonDetecting = false;
    return PollEnd::Done;
}

uint32_t QVScanController::CreateButtonDetectorThread()
{
    if (!m_threadButtonDetector)
        m_threadButtonDetector = std::make_unique<QVButtonDetector>(*this);
    return m_threadButtonDetector->Start();
}

// Call after the slot pointer is stored: WaitForScanner checks the slots when woken, and would go
// back to sleep on empty ones.
void QVScanController::OnScannerInSlot()
{
    if (m_threadButtonDetector)
        m_threadButtonDetector->Wake();
    if (m_systemPower)
        m_systemPower->ScannerAttached();
}

// Start can run again afterwards, as the joined thread is no longer joinable and the detector
// object is kept.
void QVScanController::StopButtonDetectorThread()
{
    m_bButtonDetectorThreadActive = false;
    if (m_threadButtonDetector)
        m_threadButtonDetector->Stop();
}

void QVScanController::PostStalledDetach(QVDeviceRef ref)
{
    PostToMain([this, ref] { DetachStalled(ref); });
}

void QVScanController::DetachStalled(QVDeviceRef ref)
{
    // The device may have gone, or another may sit in the slot, since the poll gave up.
    QVDevCtl* dev = DeviceRegistry().Resolve(ref);
    if (!dev || !dev->m_bDeviceCreated || !dev->m_pobjQVUSBDriver)
        return;
    const uint32_t location = ref.slot == 1 ? m_uiConnectingDeviceLocationID : m_uiConnectingDeviceLocationID2;
    m_arrLcocationIDError.push_back(location);
    QVUSBDriver* driver = dev->m_pobjQVUSBDriver;
    // The driver gets the slot's location before deviceChangeUsbObject receives it.
    driver->m_ulLocationID = location;
    deviceChangeUsbObject(false, driver);
    SendNotificationErrorCodeToMonitor(kErrDeviceTimeOut, 1);
}

} // namespace qv
