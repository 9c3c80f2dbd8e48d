// quorvane-device-message: the manager's device-message helper. Started by the manager with
// its preferences domain as the argument; owns the helper's bus name, shows each message as
// a desktop notification and ends with its parent.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include <QCoreApplication>
#include <QSocketNotifier>

#include "devicemessage/DeviceMessageHelper.h"
#include "platform/events/AppEvent.h"
#include "platform/syslog/SysLog.h"

namespace {

int g_signalPipe[2] = {-1, -1};

void OnSignal(int)
{
    const char c = 1;
    (void)!write(g_signalPipe[1], &c, 1);
}

} // namespace

int main(int argc, char** argv)
{
    const pid_t launcher = getppid();
    // The helper serves the process that started it and ends with it.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != launcher)
        return 0;
    if (argc > 2) {
        std::fprintf(stderr, "usage: %s [preferences-domain]\n", argv[0]);
        return 2;
    }
    const std::string domain = argc == 2 ? argv[1] : "";
    QCoreApplication app(argc, argv);
    if (pipe2(g_signalPipe, O_CLOEXEC) != 0)
        return 1;
    signal(SIGTERM, OnSignal);
    signal(SIGINT, OnSignal);
    QSocketNotifier notifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });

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
