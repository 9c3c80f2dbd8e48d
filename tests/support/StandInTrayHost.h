// A desktop's tray as the application meets it on a session bus: the status-notifier
// watcher with a host registered, which items register with, and the host's side of an
// item's menu (read the layout, say it is about to show, click an item), all over D-Bus as
// a desktop's tray does. Serve the test's Qt loop (ServeUntil) while the application calls.
#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDateTime>
#include <QHash>
#include <QStringList>

#include <algorithm>
#include <chrono>

#include <string>
#include <vector>

#include "support/RunQueueWaits.h"

namespace qv::test {

class StandInTrayHost final : public QDBusVirtualObject {
public:
    struct MenuItem {
        int id = 0;
        std::string label; // without the mnemonic marks
        bool enabled = true;
        bool separator = false;
        bool checked = false; // a check item that is on
        bool visible = true;
    };

    explicit StandInTrayHost(const std::string& busAddress)
        : m_bus(QDBusConnection::connectToBus(QString::fromStdString(busAddress), QStringLiteral("stand-in-tray")))
    {
        m_ok = m_bus.isConnected() && m_bus.registerVirtualObject(QStringLiteral("/StatusNotifierWatcher"), this) &&
               m_bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"));
    }
    ~StandInTrayHost() override
    {
        m_bus.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
        m_bus.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
        QDBusConnection::disconnectFromBus(QStringLiteral("stand-in-tray"));
    }
    StandInTrayHost(const StandInTrayHost&) = delete;
    StandInTrayHost& operator=(const StandInTrayHost&) = delete;

    bool ok() const { return m_ok; }
    // The bus names of the items registered so far.
    const QStringList& items() const { return m_items; }

    // The item's menu as the tray shows it: AboutToShow on the root, then the whole layout,
    // flattened in order.
    std::vector<MenuItem> Menu(const QString& item)
    {
        std::vector<MenuItem> out;
        const QString path = MenuPath(item);
        if (path.isEmpty())
            return out;
        auto about = QDBusMessage::createMethodCall(item, path, kMenuInterface, QStringLiteral("AboutToShow"));
        about << 0;
        Call(about);
        auto layout = QDBusMessage::createMethodCall(item, path, kMenuInterface, QStringLiteral("GetLayout"));
        layout << 0 << -1 << QStringList{};
        const QDBusMessage reply = Call(layout);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2)
            return out;
        ReadLayout(reply.arguments().at(1).value<QDBusArgument>(), &out, true);
        return out;
    }
    // The first shown item whose label starts with text; null when there is none.
    static const MenuItem* Item(const std::vector<MenuItem>& menu, const std::string& text)
    {
        for (const MenuItem& m : menu)
            if (!m.separator && m.visible && m.label.rfind(text, 0) == 0)
                return &m;
        return nullptr;
    }
    // The id of the first item whose label starts with text; -1 when there is none.
    static int Find(const std::vector<MenuItem>& menu, const std::string& text)
    {
        for (const MenuItem& m : menu)
            if (!m.separator && m.label.rfind(text, 0) == 0)
                return m.id;
        return -1;
    }
    // A click on the item with this id, as the tray sends it.
    bool Click(const QString& item, int id)
    {
        const QString path = MenuPath(item);
        auto event = QDBusMessage::createMethodCall(item, path, kMenuInterface, QStringLiteral("Event"));
        event << id << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(0))
              << uint(QDateTime::currentSecsSinceEpoch());
        return Call(event).type() == QDBusMessage::ReplyMessage;
    }

    // The longest wait for an answer to a call on the item since the last reset, in
    // milliseconds, less the time the processes on the way waited for a core; a call that
    // got no answer counts as its whole time-out.
    long longestCallMs() const { return m_longestMs; }
    void resetLongestCall() { m_longestMs = 0; }

    QString introspect(const QString&) const override
    {
        return QStringLiteral(
            "<interface name=\"org.kde.StatusNotifierWatcher\">"
            "<method name=\"RegisterStatusNotifierItem\"><arg name=\"service\" type=\"s\" direction=\"in\"/></method>"
            "<method name=\"RegisterStatusNotifierHost\"><arg name=\"service\" type=\"s\" direction=\"in\"/></method>"
            "<property name=\"RegisteredStatusNotifierItems\" type=\"as\" access=\"read\"/>"
            "<property name=\"IsStatusNotifierHostRegistered\" type=\"b\" access=\"read\"/>"
            "<property name=\"ProtocolVersion\" type=\"i\" access=\"read\"/>"
            "<signal name=\"StatusNotifierItemRegistered\"><arg type=\"s\"/></signal>"
            "<signal name=\"StatusNotifierItemUnregistered\"><arg type=\"s\"/></signal>"
            "<signal name=\"StatusNotifierHostRegistered\"/>"
            "</interface>");
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        const QString member = message.member();
        if (message.interface() == QStringLiteral("org.kde.StatusNotifierWatcher")) {
            if (member == QStringLiteral("RegisterStatusNotifierItem") && !message.arguments().isEmpty()) {
                QString name = message.arguments().at(0).toString();
                // An item that gives a path is known by its sender.
                if (name.startsWith(QLatin1Char('/')))
                    name = message.service();
                if (!m_items.contains(name))
                    m_items << name;
                connection.send(message.createReply());
                return true;
            }
            if (member == QStringLiteral("RegisterStatusNotifierHost")) {
                connection.send(message.createReply());
                return true;
            }
            return false;
        }
        if (message.interface() != QStringLiteral("org.freedesktop.DBus.Properties"))
            return false;
        if (member == QStringLiteral("Get") && message.arguments().size() == 2) {
            const QVariant v = Property(message.arguments().at(1).toString());
            if (!v.isValid())
                return false;
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(v))));
            return true;
        }
        if (member == QStringLiteral("GetAll")) {
            QVariantMap all;
            for (const char* name : {"RegisteredStatusNotifierItems", "IsStatusNotifierHostRegistered", "ProtocolVersion"})
                all.insert(QString::fromLatin1(name), Property(QString::fromLatin1(name)));
            connection.send(message.createReply(all));
            return true;
        }
        return false;
    }

private:
    static inline const QString kMenuInterface = QStringLiteral("com.canonical.dbusmenu");

    QVariant Property(const QString& name) const
    {
        if (name == QStringLiteral("IsStatusNotifierHostRegistered"))
            return true;
        if (name == QStringLiteral("ProtocolVersion"))
            return 0;
        if (name == QStringLiteral("RegisteredStatusNotifierItems"))
            return m_items;
        return {};
    }

    QDBusMessage Call(const QDBusMessage& call)
    {
        // The call waits on this thread, this process's bus thread, the bus daemon and the
        // item's process: their waits for a core on a busy machine are not the item's.
        RunQueueWaits waits;
        waits.addThisThread();
        waits.addNamed(::getpid(), "QDBusConnection");
        for (const QString& peer : {QStringLiteral("org.freedesktop.DBus"), call.service()}) {
            if (!m_pids.contains(peer))
                m_pids.insert(peer, m_bus.interface()->servicePid(peer).value());
            if (const pid_t pid = pid_t(m_pids.value(peer)); pid > 0) {
                waits.add(pid);
                waits.addNamed(pid, "QDBusConnection");
            }
        }
        waits.restart();
        const auto start = std::chrono::steady_clock::now();
        const QDBusMessage reply = m_bus.call(call, QDBus::Block, 5000);
        long ms = long(waits.less(std::chrono::steady_clock::now() - start).count());
        if (reply.type() == QDBusMessage::ErrorMessage && reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.NoReply"))
            ms = 5000;
        m_longestMs = std::max(m_longestMs, ms);
        return reply;
    }

    // The item's "Menu" property.
    QString MenuPath(const QString& item)
    {
        auto get = QDBusMessage::createMethodCall(item, QStringLiteral("/StatusNotifierItem"),
                                                  QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("Menu");
        const QDBusMessage reply = Call(get);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        const QVariant v = reply.arguments().at(0).value<QDBusVariant>().variant();
        return v.value<QDBusObjectPath>().path();
    }

    // One layout node (ia{sv}av) and its children.
    static void ReadLayout(const QDBusArgument& arg, std::vector<MenuItem>* out, bool root)
    {
        MenuItem item;
        QVariantMap props;
        arg.beginStructure();
        arg >> item.id >> props;
        QString label = props.value(QStringLiteral("label")).toString();
        label.remove(QLatin1Char('_'));
        item.label = label.toStdString();
        item.enabled = props.value(QStringLiteral("enabled"), true).toBool();
        item.separator = props.value(QStringLiteral("type")).toString() == QStringLiteral("separator");
        item.checked = props.value(QStringLiteral("toggle-state"), 0).toInt() == 1;
        item.visible = props.value(QStringLiteral("visible"), true).toBool();
        if (!root)
            out->push_back(item);
        arg.beginArray();
        while (!arg.atEnd()) {
            QDBusVariant child;
            arg >> child;
            ReadLayout(child.variant().value<QDBusArgument>(), out, false);
        }
        arg.endArray();
        arg.endStructure();
    }

    QDBusConnection m_bus;
    QStringList m_items;
    bool m_ok = false;
    long m_longestMs = 0;
    QHash<QString, uint> m_pids; // of the bus names called, and of the bus daemon
};

} // namespace qv::test
