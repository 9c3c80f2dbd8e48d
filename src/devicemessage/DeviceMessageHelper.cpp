/*
 * Turns events from one launching process into desktop notifications and sends a chosen link back
 * as an event. The constructor subscribes to the notification service's signals; the handler set
 * by Register unwraps a message and passes it to Show, which calls the service asynchronously.
 * When the reply arrives, the notification id is stored in m_links beside the link id. The two
 * signal slots rely on that map: one matches a chosen action against it, the other drops the entry
 * when the notification closes.
 */
#include "devicemessage/DeviceMessageHelper.h"

#include <syslog.h>

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

#include "platform/events/EventSend.h"
#include "platform/syslog/SysLog.h"

namespace qv::devicemessage {
namespace {

using platform::PlistDictionary;
using platform::PlistValue;

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
// Texts longer than this are cut: a message is a sentence, not a document.
constexpr size_t kMaxText = 4096;

// A key that is missing or holds something other than a string gives an empty text, so a partial
// message is still shown.
QString Text(const PlistDictionary& d, const char* key)
{
    auto it = d.find(key);
    const std::string* s = it != d.end() ? it->second.string() : nullptr;
    return s ? QString::fromStdString(s->substr(0, kMaxText)) : QString();
}

} // namespace

DeviceMessageHelper::DeviceMessageHelper(platform::EventReceiver& receiver, pid_t launcher, std::string desktopEntry,
                                         QDBusConnection notifications)
    : m_receiver(receiver), m_launcher(launcher), m_desktopEntry(std::move(desktopEntry)), m_notifications(notifications)
{
    // The service can also signal about other programs' notifications, so the slots look ids up in
    // m_links. The SLOT strings are matched at run time and must follow the slots' parameter
    // types.
    m_notifications.connect(kService, kPath, kService, QStringLiteral("ActionInvoked"), this,
                            SLOT(actionInvoked(uint, QString)));
    m_notifications.connect(kService, kPath, kService, QStringLiteral("NotificationClosed"), this,
                            SLOT(notificationClosed(uint, uint)));
}

// The handler captures this, so the receiver must be stopped before the helper is destroyed, as
// main does.
void DeviceMessageHelper::Register()
{
    m_receiver.SetHandler("Qvdm", "opwd", [this](const platform::ReceivedEvent& e, PlistDictionary&) {
        if (pid_t(e.sender.pid) != m_launcher) {
            platform::WriteSystemLog(LOG_WARNING, "device message: refused a message from pid " +
                                                      std::to_string(e.sender.pid));
            return;
        }
        auto para = e.event.params.find("para");
        const PlistDictionary* archive = para != e.event.params.end() ? para->second.dictionary() : nullptr;
        // Without an archive this iterator stays empty; the next line tests archive first, so it
        // is not compared.
        auto code = archive ? archive->find("code") : PlistDictionary::const_iterator();
        const PlistDictionary* message = archive && code != archive->end() ? code->second.dictionary() : nullptr;
        if (message)
            Show(*message);
    });
}

void DeviceMessageHelper::Show(const PlistDictionary& message)
{
    const QString title = Text(message, "title"), content = Text(message, "content");
    const QString link = Text(message, "linkContent");
    int64_t linkID = 0;
    if (auto it = message.find("linkID"); it != message.end() && it->second.integer())
        linkID = *it->second.integer();
    QStringList actions;
    // Notify takes actions as a flat list of key and label: linkID 7 with link "Details" gives
    // "7", "Details", and "7" comes back in ActionInvoked.
    if (!link.isEmpty())
        actions << QString::number(linkID) << link;
    QVariantMap hints;
    if (!m_desktopEntry.empty())
        hints.insert(QStringLiteral("desktop-entry"), QString::fromStdString(m_desktopEntry));
    // Argument order is fixed by Notify; the 0 asks for a new notification and the -1 leaves the
    // timeout to the service.
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    // The message names the manager's dock picture, a file this desktop cannot show: the
    // notice carries the application's own icon, named as its desktop entry is.
    call << QStringLiteral("Quorvane Manager") << uint(0) << QString::fromStdString(m_desktopEntry) << title << content
         << actions << hints << int(-1);
    const std::string logged = title.toStdString() + ": " + content.toStdString();
    auto* watcher = new QDBusPendingCallWatcher(m_notifications.asyncCall(call), this);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this,
                     [this, watcher, linkID, logged, hasLink = !link.isEmpty()] {
                         // Deletion waits for the event loop, so the watcher can still be read
                         // below.
                         watcher->deleteLater();
                         QDBusPendingReply<uint> reply = *watcher;
                         if (reply.isError()) {
                             // No notification service: the message is not lost, it is logged.
                             platform::WriteSystemLog(LOG_NOTICE, "device message: " + logged);
                             return;
                         }
                         if (hasLink)
                             m_links[reply.value()] = linkID;
                     });
}

void DeviceMessageHelper::actionInvoked(uint id, const QString& action)
{
    // An unknown id, a key that is not a number, or a number other than the stored link id is
    // ignored.
    auto it = m_links.find(id);
    bool ok = false;
    const int64_t chosen = action.toLongLong(&ok);
    if (it == m_links.end() || !ok || chosen != it->second)
        return;
    platform::AppEvent event{"Qvdm", "cwnd",
                             {{"para", PlistDictionary{{"code", PlistDictionary{{"linkID", PlistValue(chosen)}}}}}}};
    // From the helper's own name, so that the manager sees the process it started.
    if (int rc = platform::SendEventOn(m_receiver.connection(), platform::EventTargetForName(platform::kApplicationBusName),
                                       event))
        platform::WriteSystemLog(LOG_WARNING, "device message: the link could not be passed on (" + std::to_string(rc) + ")");
}

// Erasing an id that was not stored does nothing.
void DeviceMessageHelper::notificationClosed(uint id, uint) { m_links.erase(id); }

} // namespace qv::devicemessage
