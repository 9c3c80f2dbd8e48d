// quorvane-ocr-helper: the manager's OCR helper. Started by the manager; owns the helper's
// bus name, recognises the pages it is handed with Tesseract, one page per core, and ends
// with its parent. Options: --workers N (default: the cores).
#include <signal.h>
#include <sys/prctl.h>
#include <syslog.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <QCoreApplication>
#include <QSocketNotifier>

#include "ocrhelper/OcrHelper.h"
#include "platform/events/AppEvent.h"
#include "platform/ocr/OcrHelperProtocol.h"
#include "platform/ocr/OcrLanguages.h"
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
    unsigned workers = std::max(1u, std::thread::hardware_concurrency());
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--workers") == 0 && i + 1 < argc) {
            workers = unsigned(std::clamp(std::atoi(argv[++i]), 1, 256));
        } else {
            std::fprintf(stderr, "usage: %s [--workers N]\n", argv[0]);
            return 2;
        }
    }
    QCoreApplication app(argc, argv);
    if (pipe2(g_signalPipe, O_CLOEXEC) != 0)
        return 1;
    signal(SIGTERM, OnSignal);
    signal(SIGINT, OnSignal);
    QSocketNotifier notifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });

    namespace proto = qv::platform::ocrhelper;
    const qv::platform::EventTarget self = qv::platform::EventTargetForName(proto::kHelperBusName);
    qv::platform::EventReceiver receiver(self.busName, self.objectPath);
    qv::ocrhelper::OcrHelper helper(receiver, launcher, qv::platform::TessdataFolder(), workers);
    helper.Register();
    if (int rc = receiver.Start()) {
        qv::platform::WriteSystemLog(LOG_ERR, "OCR helper: cannot take its bus name (" + std::to_string(rc) + ")");
        return 1;
    }
    const int rc = app.exec();
    helper.SendEnd(0);
    receiver.Stop();
    return rc;
}
