// The device-message notifier on this platform: a message record (title, content, link) is
// shown as a desktop notification (org.freedesktop.Notifications on the session bus); a click
// on its link action comes back through onLink. Without a notification service the message
// goes to the log, which counts as handed over. The user's "Connect Message" setting 0 turns
// the messages off. Main thread.
#pragma once

#include <QObject>

#include <functional>
#include <optional>
#include <string>

#include "app/windows/MessageNotifierPort.h"

namespace qv::app {

class DesktopNotifier final : public QObject, public MessageNotifierPort {
    Q_OBJECT
public:
    // busAddress: empty for the session bus.
    explicit DesktopNotifier(std::function<void(int linkID)> onLink = {}, const QString& busAddress = {});
    ~DesktopNotifier() override;

    void launch() override;
    int openWithRecievedData(const UserInfo& message) override;
    void close() override;

    // The text of the last message (shown or logged); tests read it.
    const std::optional<std::string>& lastContent() const { return m_lastContent; }

private Q_SLOTS:
    void actionInvoked(uint id, const QString& action);

private:
    std::function<void(int)> m_onLink;
    QString m_busName;
    bool m_haveBus = false;
    uint m_lastId = 0;
    std::optional<std::string> m_lastContent;
};

} // namespace qv::app
