// quorvane-ocr-helper: the manager's OCR helper. Started by the manager; owns the helper's
// bus name, recognises the pages it is handed with Tesseract, one page per core, and ends
// with its parent. Options: --workers N (default: the cores).
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <QCoreApplication>

#include "ocrhelper/OcrHelper.h"
#include "platform/events/AppEvent.h"
#include "platform/events/HelperProgram.h"
#include "platform/ocr/OcrHelperProtocol.h"
#include "platform/ocr/OcrLanguages.h"
#include "platform/syslog/SysLog.h"

int main(int argc, char** argv)
{
    // The helper serves the process that started it and ends with it.
    const pid_t launcher = qv::platform::BindToLauncher();
    if (launcher == 0)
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
    if (!qv::platform::QuitOnTerminationSignals(app))
        return 1;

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
