/*
 * Shows device messages as desktop notifications over D-Bus and passes a click on a message's link
 * to the callback. launch must run first, as it finds out whether there is a bus and subscribes to
 * the clicks; until then messages go to the log. m_lastId ties the calls together: a new message
 * replaces that notification, close withdraws it, and only its clicks count.
 */
#include "app/windows/DesktopNotifier.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QStringList>
#include <QVariantMap>

#include "core/log/ConsoleLog.h"
#include "core/services/UIControllerServices.h"

namespace qv::app {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr long kConnectMessageKey = 96;

QDBusConnection Bus(const QString& name)
{
    return name.isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection(name);
}

std::string StringOf(const UserInfo& d, const char* key)
{
    auto it = d.find(key);
    return it != d.end() && it->second.string() ? *it->second.string() : std::string();
}

} // namespace

DesktopNotifier::DesktopNotifier(std::function<void(int)> onLink, const QString& busAddress)
    : m_onLink(std::move(onLink))
{
    if (!busAddress.isEmpty()) {
        // The object's address makes the connection name unique, so two notifiers do not share or
        // close each other's connection.
        m_busName = QStringLiteral("qv-notifier-%1").arg(quintptr(this));
        QDBusConnection::connectToBus(busAddress, m_busName);
    }
}

DesktopNotifier::~DesktopNotifier()
{
    if (!m_busName.isEmpty())
        QDBusConnection::disconnectFromBus(m_busName);
}

void DesktopNotifier::launch()
{
    QDBusConnection bus = Bus(m_busName);
    m_haveBus = bus.isConnected();
    if (m_haveBus)
        bus.connect(kService, kPath, kService, "ActionInvoked", this, SLOT(actionInvoked(uint, QString)));
}

int DesktopNotifier::openWithRecievedData(const UserInfo& message)
{
    // Without a coordinator the setting cannot be read and the message is shown.
    if (g_pUIController && g_pUIController->readIntValueFromMainConfigWithKey(kConnectMessageKey) == 0)
        return 0; // the user switched the connection messages off
    const std::string title = StringOf(message, "title");
    const std::string content = StringOf(message, "content");
    const std::string link = StringOf(message, "linkContent");
    int64_t linkID = 0;
    if (auto it = message.find("linkID"); it != message.end() && it->second.integer())
        linkID = *it->second.integer();
    m_lastContent = content;

    QDBusConnection bus = Bus(m_busName);
    if (m_haveBus && bus.interface() && bus.interface()->isServiceRegistered(kService)) {
        QStringList actions;
        // Actions go in pairs of key and label: link 7 labelled "Help" is sent as "7", "Help", and
        // a click brings back "7".
        if (!link.empty())
            actions << QString::number(linkID) << QString::fromStdString(link);
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, "Notify");
        // An id of 0 asks for a new notification, and -1 leaves the display time to the service.
        call << QStringLiteral("Quorvane Manager") << m_lastId
             << QString::fromStdString(StringOf(message, "icon")) << QString::fromStdString(title)
             << QString::fromStdString(content) << actions << QVariantMap() << int(-1);
        // Blocks the caller for at most two seconds; a failed call falls through to the log.
        QDBusReply<uint> reply = bus.call(call, QDBus::Block, 2000);
        if (reply.isValid()) {
            m_lastId = reply.value();
            return 0;
        }
    }
    // No notification service: the message goes to the log.
    ConsoleLogPrint(0, __FILE__, "DeviceMessage", 0, (title + ": " + content).c_str());
    return 0;
}

void DesktopNotifier::close()
{
    QDBusConnection bus = Bus(m_busName);
    if (m_lastId != 0 && m_haveBus) {
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, "CloseNotification");
        call << m_lastId;
        bus.call(call, QDBus::NoBlock);
    }
    // Cleared even without a bus, so a late click on the old notification is ignored.
    m_lastId = 0;
}

void DesktopNotifier::actionInvoked(uint id, const QString& action)
{
    // The service's signal also reports clicks on other applications' notifications.
    if (id != m_lastId || !m_onLink)
        return;
    bool ok = false;
    const int linkID = action.toInt(&ok);
    // Keys that are not numbers, such as "default", are dropped.
    if (ok)
        m_onLink(linkID);
}

} // namespace qv::app
