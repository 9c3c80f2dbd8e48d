#include "scan/power/QVSystemPower.h"

#include <QTimer>

#include "platform/power/LogindPower.h"
#include "scan/controller/QVScanController.h"

namespace qv {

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
    m_context = std::make_unique<QObject>();
    m_context->moveToThread(&m_thread);
    m_thread.start();
    bool started = false;
    QMetaObject::invokeMethod(
        m_context.get(),
        [this, &started] {
            m_power = new platform::LogindPower(m_address);
            if (!m_power->Start())
                return;
            m_power->onPrepareForSleep = [this](bool before) { OnPrepareForSleep(before); };
            m_holdsDelay = m_power->TakeDelayInhibitor();
            m_poll = new QTimer();
            QObject::connect(m_poll, &QTimer::timeout, [this] { RefreshScanBlock(); });
            m_poll->start(200);
            started = true;
        },
        Qt::BlockingQueuedConnection);
    m_running = true;
    if (!started)
        Stop();
    return started;
}

void QVSystemPower::Stop()
{
    if (!m_running)
        return;
    QMetaObject::invokeMethod(
        m_context.get(),
        [this] {
            delete m_poll;
            m_poll = nullptr;
            delete m_power; // gives the inhibitors back
            m_power = nullptr;
            m_holdsDelay = false;
            m_holdsBlock = false;
        },
        Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
    m_context.reset();
    m_running = false;
}

void QVSystemPower::RefreshScanBlock()
{
    // While the active device scans the system may not sleep.
    m_power->SetBlockSleep(!m_c.checkCanDeviceSleepNow());
    m_holdsBlock = m_power->HoldsBlock();
}

void QVSystemPower::OnPrepareForSleep(bool before)
{
    if (before) {
        RefreshScanBlock();
        if (m_c.checkCanDeviceSleepNow())
            m_c.SystemPowerCallback(QVScanController::kMessageCanSystemSleep);
        m_c.SystemPowerCallback(QVScanController::kMessageSystemWillSleep);
        m_power->ReleaseDelayInhibitor();
        m_holdsDelay = false;
    } else {
        m_c.SystemPowerCallback(QVScanController::kMessageSystemHasPoweredOn);
        m_holdsDelay = m_power->TakeDelayInhibitor();
    }
    ++m_notices;
}

} // namespace qv
