// A desktop's notification service as the application meets it on a session bus: it takes
// every Notify call, answers it with an id and keeps its summary and body. Serve the test's
// Qt loop (ServeUntil) while the application calls.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>

#include <string>
#include <utility>
#include <vector>

namespace qv::test {

// Claims the notification service's path and name on the bus at the given address, then lets Qt
// hand each call on that path to handleMessage, which appends to the list that notices() exposes.
// A test checks ok() first, since a failed connection or registration is only recorded there. The
// Qt connection name is fixed, so one instance should exist at a time: a second would be handed
// the first one's connection whatever its address.
class StandInNotifications final : public QDBusVirtualObject {
public:
    struct Notice {
        std::string summary;
        std::string body;
        std::string app;
        std::string icon;
    };

    explicit StandInNotifications(const std::string& busAddress)
        : m_bus(QDBusConnection::connectToBus(QString::fromStdString(busAddress), QStringLiteral("stand-in-notifications")))
    {
        // The object goes up before the name, so a caller that sees the name already finds the
        // object behind it. The chain stops at the first failure.
        m_ok = m_bus.isConnected() && m_bus.registerVirtualObject(kPath, this) && m_bus.registerService(kService);
    }
    ~StandInNotifications() override
    {
        // Taken down in reverse, the name first; dropping the named connection lets a later
        // instance connect to a different bus.
        m_bus.unregisterService(kService);
        m_bus.unregisterObject(kPath);
        QDBusConnection::disconnectFromBus(QStringLiteral("stand-in-notifications"));
    }
    StandInNotifications(const StandInNotifications&) = delete;
    StandInNotifications& operator=(const StandInNotifications&) = delete;

    bool ok() const { return m_ok; }
    // The notices taken so far, in order.
    const std::vector<Notice>& notices() const { return m_notices; }

    QString introspect(const QString&) const override
    {
        return QStringLiteral(
            "<interface name=\"org.freedesktop.Notifications\">"
            "<method name=\"Notify\"><arg type=\"s\" direction=\"in\"/><arg type=\"u\" direction=\"in\"/>"
            "<arg type=\"s\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>"
            "<arg type=\"as\" direction=\"in\"/><arg type=\"a{sv}\" direction=\"in\"/><arg type=\"i\" direction=\"in\"/>"
            "<arg type=\"u\" direction=\"out\"/></method>"
            "<method name=\"GetCapabilities\"><arg type=\"as\" direction=\"out\"/></method>"
            "</interface>");
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.interface() != kService)
            return false;
        const QList<QVariant> args = message.arguments();
        if (message.member() == QStringLiteral("Notify") && args.size() == 8) {
            // Notify carries the application name at 0, the icon at 2, the summary at 3 and the
            // body at 4; the order here must match Notice's fields.
            m_notices.push_back({args.at(3).toString().toStdString(), args.at(4).toString().toStdString(),
                                 args.at(0).toString().toStdString(), args.at(2).toString().toStdString()});
            // The id is the count after the append: 1 for the first notice, then 2, so never 0.
            // The replaces-id argument is ignored, so an update adds another entry.
            connection.send(message.createReply(QVariant::fromValue(uint(m_notices.size()))));
            return true;
        }
        if (message.member() == QStringLiteral("GetCapabilities")) {
            connection.send(message.createReply(QStringList{QStringLiteral("body")}));
            return true;
        }
        return false;
    }

private:
    static inline const QString kService = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

    QDBusConnection m_bus;
    bool m_ok = false;
    std::vector<Notice> m_notices;
};

} // namespace qv::test
