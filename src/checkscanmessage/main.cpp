// quorvane-check-scan-message: the manager's check-scan helper. Started by the manager with
// its preferences domain as the argument; owns the helper's bus name, shows the manager's
// status in a small window and ends with its parent. Without a display it draws offscreen.
#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <QApplication>

#include "checkscanmessage/CheckScanMessageHelper.h"
#include "platform/events/AppEvent.h"
#include "platform/events/HelperProgram.h"
#include "platform/syslog/SysLog.h"

namespace {

bool HasDisplay()
{
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (const char* s = std::getenv(v); s && *s)
            return true;
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    const pid_t launcher = qv::platform::BindToLauncher();
    if (launcher == 0)
        return 0;
    if (argc > 2) {
        std::fprintf(stderr, "usage: %s [preferences-domain]\n", argv[0]);
        return 2;
    }
    if (!HasDisplay())
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    if (argc == 2)
        QGuiApplication::setDesktopFileName(QString::fromLocal8Bit(argv[1]));
    if (!qv::platform::QuitOnTerminationSignals(app))
        return 1;

    const qv::platform::EventTarget self = qv::platform::EventTargetForName(qv::platform::notifier::kCheckScanBusName);
    qv::platform::EventReceiver receiver(self.busName, self.objectPath);
    qv::checkscanmessage::CheckScanMessageHelper helper(receiver, launcher);
    helper.Register();
    if (int rc = receiver.Start()) {
        qv::platform::WriteSystemLog(LOG_ERR, "check-scan message: cannot take its bus name (" + std::to_string(rc) + ")");
        return 1;
    }
    const int rc = app.exec();
    receiver.Stop();
    return rc;
}
