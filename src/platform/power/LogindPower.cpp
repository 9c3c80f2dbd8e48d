/*
 * Holds logind sleep inhibitors as file descriptors and passes sleep notices on to a callback.
 * Start opens a separately named connection and subscribes to the signal; until it has succeeded,
 * Inhibit answers an invalid descriptor, so neither inhibitor can be taken. An inhibitor lasts
 * while its descriptor is open, so overwriting the member with an empty descriptor gives it back.
 */
#include "platform/power/LogindPower.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>

namespace qv::platform {
namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");

} // namespace

LogindPower::LogindPower(const QString& busAddress) : m_address(busAddress)
{
    // The object's address keeps the name distinct among live instances, so disconnecting this one
    // leaves other connections alone.
    m_busName = QStringLiteral("qv-logind-power-%1").arg(quintptr(this));
}

LogindPower::~LogindPower()
{
    // Closing the descriptors gives the inhibitors back.
    m_delay = QDBusUnixFileDescriptor();
    m_block = QDBusUnixFileDescriptor();
    if (m_started)
        QDBusConnection::disconnectFromBus(m_busName);
}

bool LogindPower::Start()
{
    QDBusConnection bus = m_address.isEmpty() ? QDBusConnection::connectToBus(QDBusConnection::SystemBus, m_busName)
                                              : QDBusConnection::connectToBus(m_address, m_busName);
    if (!bus.isConnected())
        return false;
    // The slot is looked up by its text at run time, so renaming it or changing its parameter
    // breaks the subscription without a compile error.
    m_started = bus.connect(kService, kPath, kManager, QStringLiteral("PrepareForSleep"), this,
                            SLOT(prepareForSleep(bool)));
    return m_started;
}

QDBusUnixFileDescriptor LogindPower::Inhibit(const QString& why, const QString& mode)
{
    if (!m_started)
        return {};
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kManager, QStringLiteral("Inhibit"));
    // logind reads these by position: what, who, why, mode. The call below blocks this thread for
    // up to 5000 ms.
    call << QStringLiteral("sleep") << QStringLiteral("Quorvane Manager") << why << mode;
    QDBusReply<QDBusUnixFileDescriptor> reply = QDBusConnection(m_busName).call(call, QDBus::Block, 5000);
    return reply.isValid() ? reply.value() : QDBusUnixFileDescriptor();
}

bool LogindPower::TakeDelayInhibitor()
{
    if (!m_delay.isValid())
        m_delay = Inhibit(QStringLiteral("The scanners are released before sleep"), QStringLiteral("delay"));
    return m_delay.isValid();
}

void LogindPower::ReleaseDelayInhibitor() { m_delay = QDBusUnixFileDescriptor(); }

bool LogindPower::SetBlockSleep(bool on)
{
    // Switching off succeeds even when nothing was held; switching on twice keeps the first
    // descriptor.
    if (!on) {
        m_block = QDBusUnixFileDescriptor();
        return true;
    }
    if (!m_block.isValid())
        m_block = Inhibit(QStringLiteral("A scan is running"), QStringLiteral("block"));
    return m_block.isValid();
}

void LogindPower::prepareForSleep(bool start)
{
    if (onPrepareForSleep)
        onPrepareForSleep(start);
}

} // namespace qv::platform
