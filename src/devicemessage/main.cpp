// quorvane-device-message: the manager's device-message helper. Started by the manager with
// its preferences domain as the argument; owns the helper's bus name, shows each message as
// a desktop notification and ends with its parent.
#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include <QCoreApplication>

#include "devicemessage/DeviceMessageHelper.h"
#include "platform/events/AppEvent.h"
#include "platform/events/HelperProgram.h"
#include "platform/syslog/SysLog.h"

int main(int argc, char** argv)
{
    const pid_t launcher = qv::platform::BindToLauncher();
    if (launcher == 0)
        return 0;
    if (argc > 2) {
        std::fprintf(stderr, "usage: %s [preferences-domain]\n", argv[0]);
        return 2;
    }
    const std::string domain = argc == 2 ? argv[1] : "";
    QCoreApplication app(argc, argv);
    if (!qv::platform::QuitOnTerminationSignals(app))
        return 1;

    const qv::platform::EventTarget self =
        qv::platform::EventTargetForName(qv::platform::notifier::kDeviceMessageBusName);
    qv::platform::EventReceiver receiver(self.busName, self.objectPath);
    qv::devicemessage::DeviceMessageHelper helper(receiver, launcher, domain);
    helper.Register();
    if (int rc = receiver.Start()) {
        qv::platform::WriteSystemLog(LOG_ERR, "device message: cannot take its bus name (" + std::to_string(rc) + ")");
        return 1;
    }
    const int rc = app.exec();
    receiver.Stop();
    return rc;
}
