// A bridge to a notifier helper application (the check-scan and the device-change
// messages): started at launch, handed a message, ended. Main thread.
#pragma once

#include "core/services/MonitorBridge.h"

namespace qv::app {

class MessageNotifierPort {
public:
    virtual ~MessageNotifierPort() = default;
    virtual void launch() = 0;
    // 0 when the message was handed over.
    virtual int openWithRecievedData(const UserInfo& message) = 0;
    virtual void close() = 0;
};

} // namespace qv::app
