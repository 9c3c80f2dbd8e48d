#include "app/coordinator/CoordinatorWiring.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "app/coordinator/CommandDispatcher.h"
#include "app/bridge/MainThreadCheck.h"
#include "app/bridge/MainThreadQueue.h"
#include "app/coordinator/QVScanJobLink.h"
#include "app/coordinator/QVUIController.h"
#include "core/ResultCodes.h"
#include "core/files/BackgroundDelete.h"
#include "core/files/DeleteFileMode.h"
#include "core/apps/ScanResultFile.h"
#include "core/files/TempFolders.h"
#include "core/log/ConsoleLog.h"
#include "platform/folders/Folders.h"
#include "platform/ocr/OcrPrivateFolders.h"
#include "scan/output/SheetBookkeeping.h"

namespace qv::app {
namespace {

QVScanControllerEnvironment WithMainLoop(QVScanControllerEnvironment env)
{
    if (!env.postToMain)
        env.postToMain = [](std::function<void()> task) {
            QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(task), Qt::QueuedConnection);
        };
    return env;
}

} // namespace

CoordinatorWiring::CoordinatorWiring(MainThreadQueue& queue, QVScanControllerEnvironment env, MenuControllerPort* menu)
    : m_queue(queue), m_scan(std::make_unique<QVScanController>(WithMainLoop(std::move(env)))),
      m_link(std::make_unique<QVScanJobLink>(*m_scan)), m_ui(std::make_unique<QVUIController>(*m_link, menu)),
      m_dispatcher(std::make_unique<CommandDispatcher>(*m_ui, *m_link, queue))
{
    AssertMainThread("CoordinatorWiring");
}

CoordinatorWiring::~CoordinatorWiring()
{
    m_queue.SetHandler(nullptr);
    // The scan job's threads stop before the coordinator they report to goes.
    m_scan.reset();
}

uint32_t CoordinatorWiring::construct()
{
    // The user's preferences folder is always there on a desktop that keeps one; on a
    // fresh home it is made before the settings store first looks for it.
    platform::EnsureFolder(platform::PreferencesFolder());
    // One instance runs per user: the working folders of jobs that an earlier run left
    // behind (ended by a crash or a kill) belong to no one now.
    if (ScanFilesMayBeDeleted()) {
        for (const char* folder : kJobTempFolders)
            DeleteTempFolder(folder);
        // And those its background deletes had moved aside and not yet removed.
        RemoveLeftAsideTempFolders(kJobTempFolders);
    }
    // So are the scan-result files its hand-offs left for their receivers.
    if (ScanFilesMayBeDeleted())
        RemoveScanResultLeftovers();
    // So are the recognition engines' private folders (only those of ours).
    if (const std::filesystem::path temp = platform::ExistingTempFolder(); !temp.empty())
        platform::RemoveOcrLeftovers(temp);
    if (m_ui->construct() != 0) {
        ConsoleLogPrint(uint16_t(__LINE__), __FILE__, "construct", kQVErrGeneral, "The UI coordinator cannot be built");
        return kQVErrGeneral;
    }
    m_scan->m_pUIController = m_ui.get();
    m_queue.SetHandler([this](const QVNotification& n) {
        if (m_shellObserver)
            m_shellObserver(n);
        m_dispatcher->Observe(n);
    });
    if (uint32_t rc = m_scan->construct(); rc != 0) {
        ConsoleLogPrint(uint16_t(__LINE__), __FILE__, "construct", rc, "The scan job controller cannot be built");
        return kQVErrGeneral;
    }
    return 0;
}

} // namespace qv::app
