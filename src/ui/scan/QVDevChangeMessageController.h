// The bridge to the device-message helper (quorvane-device-message): it starts the helper
// as our child and hands it each message about a scanner as the event 'Qvdm'/'opwd' with
// the message under "code". The user's "Connect Message" setting 0 keeps the messages
// back (result 2). A click on a message's link comes back from that child as
// 'Qvdm'/'cwnd'. Main thread.
#pragma once

#include <sys/types.h>

#include <string>

#include "app/windows/MessageNotifierPort.h"
#include "ui/scan/NotifierHelperProcess.h"

namespace qv::ui {

class QVDevChangeMessageController final : public app::MessageNotifierPort {
public:
    QVDevChangeMessageController();
    ~QVDevChangeMessageController() override;

    // launchDevcieChangeMessageApplication.
    void launch() override;
    // openDeviceChangeMessageWithRecievedData: 0 handed over (sent once the helper is up),
    // 2 messages are switched off, else the settings store's error after its alert.
    int openWithRecievedData(const UserInfo& message) override;
    // closeDeviceMessageWindow.
    void close() override;
    pid_t helperProcess() override { return m_helper.pid(); }

    void sendAppleEventToDeviceMessage(const UserInfo& message);
    NotifierHelperProcess& helper() { return m_helper; }

private:
    NotifierHelperProcess m_helper;
};

} // namespace qv::ui
