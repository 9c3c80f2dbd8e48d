/*
 * Runs a thread with its own event loop that ties the controller's scanning state to logind's
 * sleep inhibitors. Start and Stop hand their work to that thread through RunOnThread and wait for
 * it, while ScannerAttached only queues. A timer there keeps the block inhibitor in step with the
 * controller, and sleep notices become SystemPowerCallback messages.
 */
#include "scan/power/QVSystemPower.h"

#include <QTimer>

#include "platform/power/LogindPower.h"
#include "scan/controller/QVScanController.h"

namespace qv {
namespace {
constexpr int kBlockCheckMs = 200;
} // namespace

QVSystemPower::QVSystemPower(QVScanController& controller, QString busAddress)
    : m_c(controller), m_address(std::move(busAddress))
{
    m_thread.setObjectName(QStringLiteral("System Power"));
}

QVSystemPower::~QVSystemPower() { Stop(); }

bool QVSystemPower::Start()
{
    if (m_running)
        return true;
    // Work queued to this object runs on the thread it lives on, so it is moved before anything is
    // posted.
    m_context = std::make_unique<QObject>();
    m_context->moveToThread(&m_thread);
    m_thread.start();
    bool started = false;
    RunOnThread([this, &started] {
        m_power = new platform::LogindPower(m_address);
        if (!m_power->Start())
            return;
        m_power->onPrepareForSleep = [this](bool before) { OnPrepareForSleep(before); };
        m_holdsDelay = m_power->TakeDelayInhibitor();
        m_poll = new QTimer();
        QObject::connect(m_poll, &QTimer::timeout, [this] { RefreshScanBlock(); });
        m_poll->start(kBlockCheckMs);
        started = true;
    });
    // Set even after a failure, because Stop returns at once while this is false and the thread
    // would keep running.
    m_running = true;
    if (!started)
        Stop();
    return started;
}

void QVSystemPower::Stop()
{
    if (!m_running)
        return;
    // The timer has to be deleted on its own thread, and goes before m_power because its handler
    // uses m_power.
    RunOnThread([this] {
        delete m_poll;
        m_poll = nullptr;
        delete m_power; // gives the inhibitors back
        m_power = nullptr;
        m_holdsDelay = false;
        m_holdsBlock = false;
    });
    m_thread.quit();
    m_thread.wait();
    // Deleted from here only after wait() has returned, when its thread can no longer be
    // delivering events to it.
    m_context.reset();
    m_running = false;
}

void QVSystemPower::RunOnThread(const std::function<void()>& work)
{
    bool done = false;
    // Held until wait() releases it, so the work cannot finish unseen. The work runs with this
    // mutex locked: calling RunOnThread from the power thread would block forever.
    std::unique_lock lock(m_handOver);
    QMetaObject::invokeMethod(
        m_context.get(),
        [this, &work, &done] {
            std::lock_guard seen(m_handOver);
            work();
            done = true;
            m_handedBack.notify_all();
        },
        Qt::QueuedConnection);
    m_handedBack.wait(lock, [&] { return done; });
}

void QVSystemPower::RefreshScanBlock()
{
    // While the active device scans the system may not sleep.
    m_power->SetBlockSleep(!m_c.checkCanDeviceSleepNow());
    m_holdsBlock = m_power->HoldsBlock();
    // Nothing scans without a scanner: the check waits for ScannerAttached.
    if (!g_pobjActiveDeviceCtl.load() && !m_holdsBlock)
        m_poll->stop();
}

void QVSystemPower::ScannerAttached()
{
    if (!m_running || !m_context)
        return;
    QMetaObject::invokeMethod(
        m_context.get(),
        [this] {
            // A running timer is left alone, since start() would begin its interval again.
            if (m_poll && !m_poll->isActive())
                m_poll->start(kBlockCheckMs);
        },
        Qt::QueuedConnection);
}

void QVSystemPower::OnPrepareForSleep(bool before)
{
    if (before) {
        // The last poll may be up to 200 ms old, or polling may have stopped, so the block is
        // brought up to date first.
        RefreshScanBlock();
        if (m_c.checkCanDeviceSleepNow())
            m_c.SystemPowerCallback(QVScanController::kMessageCanSystemSleep);
        m_c.SystemPowerCallback(QVScanController::kMessageSystemWillSleep);
        // Comes after the controller's callbacks: logind holds the suspend back while the delay
        // inhibitor is held, up to its own time limit. A new one is taken on waking.
        m_power->ReleaseDelayInhibitor();
        m_holdsDelay = false;
    } else {
        m_c.SystemPowerCallback(QVScanController::kMessageSystemHasPoweredOn);
        m_holdsDelay = m_power->TakeDelayInhibitor();
    }
    ++m_notices;
}

} // namespace qv
