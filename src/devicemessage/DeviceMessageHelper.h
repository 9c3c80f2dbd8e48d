// The device-message helper: it owns its bus name, takes each message about a scanner
// ('Qvdm'/'opwd', the message under "code") from the manager that started it, and shows
// it as a desktop notification whose action is the message's link. A chosen link goes
// back to the manager as 'Qvdm'/'cwnd' with its "linkID". Notifications are sent without
// waiting for the desktop; without a notification service the message goes to the log.
#pragma once

#include <sys/types.h>

#include <QDBusConnection>
#include <QObject>

#include <cstdint>
#include <map>
#include <string>

#include "platform/events/EventReceiver.h"
#include "platform/events/NotifierHelperProtocol.h"

namespace qv::devicemessage {

class DeviceMessageHelper final : public QObject {
    Q_OBJECT
public:
    // launcher: the only process whose messages are taken. desktopEntry: the manager's id,
    // named to the desktop as the notifications' application.
    DeviceMessageHelper(platform::EventReceiver& receiver, pid_t launcher, std::string desktopEntry,
                        QDBusConnection notifications = QDBusConnection::sessionBus());

    void Register();
    // Shows one message; what Register's handler does with a message it takes.
    void Show(const platform::PlistDictionary& message);

    // Notifications on screen and their links (tests).
    const std::map<uint32_t, int64_t>& shown() const { return m_links; }

private Q_SLOTS:
    void actionInvoked(uint id, const QString& action);
    void notificationClosed(uint id, uint reason);

private:
    platform::EventReceiver& m_receiver;
    pid_t m_launcher;
    std::string m_desktopEntry;
    QDBusConnection m_notifications;
    std::map<uint32_t, int64_t> m_links; // notification id → link id
};

} // namespace qv::devicemessage
