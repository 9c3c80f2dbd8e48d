/*
 * Runs a callback repeatedly from a QTimer that starts on construction and is stopped on
 * destruction.
 */
#include "scan/controller/QtRepeatingTimer.h"

#include <QTimer>

#include <cmath>

namespace qv {

QtRepeatingTimer::QtRepeatingTimer(double seconds, std::function<void()> fire) : m_timer(new QTimer)
{
    // Rounds to whole milliseconds: 0.0016 seconds gives 2.
    m_timer->setInterval(int(std::lround(seconds * 1000.0)));
    QObject::connect(m_timer, &QTimer::timeout, m_timer, [f = std::move(fire)] { f(); });
    m_timer->start();
}

QtRepeatingTimer::~QtRepeatingTimer()
{
    m_timer->stop();
    m_timer->deleteLater();
}

std::unique_ptr<QVRepeatingTimer> QtRepeatingTimer::Make(double seconds, std::function<void()> fire)
{
    return std::make_unique<QtRepeatingTimer>(seconds, std::move(fire));
}

} // namespace qv
