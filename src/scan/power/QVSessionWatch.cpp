/*
 * Passes two outside events on to the scan controller: a change of a logind session's Active
 * property goes to switchHandler, and a change of Qt's network reachability goes to
 * reachabilityChanged. The constructor does all the subscribing, and a step that fails just leaves
 * its source off. The controller also borrows a pointer to the network object until the destructor
 * clears it, so the controller must outlive this object.
 */
#include "scan/power/QVSessionWatch.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QNetworkInformation>

#include <unistd.h>

#include "scan/controller/QVScanController.h"

namespace qv {

namespace {
const QString kLogin1 = QStringLiteral("org.freedesktop.login1");
const QString kSessionInterface = QStringLiteral("org.freedesktop.login1.Session");

QDBusConnection Bus(const QString& address, const QString& name)
{
    if (address.isEmpty())
        return QDBusConnection::systemBus();
    return QDBusConnection::connectToBus(address, name);
}
} // namespace

QVSessionWatch::QVSessionWatch(QVScanController& controller, const QString& busAddress, const QString& sessionPath)
    : m_controller(controller), m_busName(busAddress.isEmpty() ? QString() : QStringLiteral("qv-session-watch"))
{
    QDBusConnection bus = Bus(busAddress, m_busName);
    if (bus.isConnected()) {
        QString path = sessionPath;
        if (path.isEmpty()) {
            // Fails when logind knows no session for this process; path then stays empty and
            // nothing is subscribed.
            QDBusReply<QDBusObjectPath> reply = bus.call(QDBusMessage::createMethodCall(
                kLogin1, QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
                QStringLiteral("GetSessionByPID")) << uint(getpid()));
            if (reply.isValid())
                path = reply.value().path();
        }
        // m_sessionPath is set only once the subscription has succeeded, so watchingSession()
        // reports a working watch and not just a known path.
        if (!path.isEmpty() &&
            bus.connect(kLogin1, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                        QStringLiteral("PropertiesChanged"), this,
                        SLOT(sessionPropertiesChanged(QString, QVariantMap, QStringList))))
            m_sessionPath = path;
    }
    if (QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        QNetworkInformation* info = QNetworkInformation::instance();
        m_controller.m_internetReach = info;
        connect(info, &QNetworkInformation::reachabilityChanged, this, [this](QNetworkInformation::Reachability r) {
            // Wi-Fi scanners sit on the local network: the internet need not be reachable.
            if (r != QNetworkInformation::Reachability::Unknown)
                m_controller.reachabilityChanged(r != QNetworkInformation::Reachability::Disconnected);
        });
    }
}

QVSessionWatch::~QVSessionWatch()
{
    m_controller.m_internetReach = nullptr;
    // An empty name means the shared system bus, which other code in the process may use, so only
    // a connection opened by name is closed.
    if (!m_busName.isEmpty())
        QDBusConnection::disconnectFromBus(m_busName);
}

void QVSessionWatch::sessionPropertiesChanged(const QString& interfaceName, const QVariantMap& changed,
                                              const QStringList&)
{
    // PropertiesChanged carries the interface name as an argument, so signals about the object's
    // other interfaces arrive here too.
    if (interfaceName != kSessionInterface)
        return;
    auto it = changed.find(QStringLiteral("Active"));
    if (it != changed.end())
        m_controller.switchHandler(it->toBool());
}

} // namespace qv
