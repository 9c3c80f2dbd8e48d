// The controller's life: init (the constructor), construct and teardown, the process-wide
// globals it owns, the hand-over of work to the main thread and the service answers the
// lower layers ask for.
#include "scan/controller/QVScanController.h"

#include <QMetaObject>

#include <malloc.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "core/log/ConsoleLog.h"
#include "core/services/UIControllerServices.h"
#include "drivers/overhead/W730CameraHost.h"
#include "scan/crop/QVCropProcess.h"
#include "platform/folders/Folders.h"
#include "platform/ocr/OcrLanguages.h"
#include "scan/devices/QVButtonDetector.h"
#include "scan/ocr/QVOCRProcess.h"
#include "scan/output/PdfPageLayer.h"
#include "scan/controller/QVScanJobHandOff.h"
#include "scan/power/QVSessionWatch.h"
#include "settings/ConfigEnvironment.h"
#include "settings/NConfigMethods.h"

namespace qv {

std::atomic<QVScanController*> g_pScanController{nullptr};
std::atomic<QVDevCtl*> g_pobjActiveDeviceCtl{nullptr};
std::unique_ptr<std::recursive_mutex> g_Lock;
std::unique_ptr<std::mutex> g_imgArrayLock;
std::unique_ptr<std::mutex> g_OCRResultLock;
std::atomic<int32_t> USB_ERROR_TIMES{20};

namespace {

// initCSVString: the crop-correction table text, or nothing when the resource is missing.
std::optional<std::string> LoadCropCorrectionTable()
{
    std::ifstream in(platform::ResourcesFolder() / "QvCropUpdate", std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

QVScanController::QVScanController(QVScanControllerEnvironment env) : m_env(std::move(env))
{
    g_pobjActiveDeviceCtl = nullptr;
    g_pScanController = nullptr;
    if (const auto& defaultType = settings::ConfigEnv().defaultDeviceType)
        m_ucHardWareType = defaultType();
    m_faceCompress.bFront = true;
    m_backCompress.bFront = false;
    m_usbDriver = std::make_unique<QVUSBDriver>(m_ucHardWareType, m_env.bus);
    m_usbDriver2 = std::make_unique<QVUSBDriver>(m_ucHardWareType, m_env.bus);
    // The watcher's bus notifications reach the main thread the way every task does.
    m_ioServiceClient = std::make_unique<QVIOServiceClient>(
        QVDeviceConnectCallback, [this](std::function<void()> task) { PostToMain(std::move(task)); }, m_env.bus);
    m_connectDevicelock = std::make_unique<std::mutex>();
    m_strCSVFile = LoadCropCorrectionTable();
}

QVScanController::~QVScanController()
{
    m_wifiKeyWorker.reset(); // a derivation under way ends; its hand-back is dropped
    ShutDownWifi();
    m_sessionWatch.reset();
    if (m_bPublished)
        watchCamera(false);
    m_ArrayFilesURL.clear();
    m_arrBizTempFile.clear();
    if (m_sysPowerRunLoop)
        m_sysPowerRunLoop();
    // The poll takes g_Lock and the device locks: it ends before they and the devices go.
    StopButtonDetectorThread();
    // The watcher goes first so that no bus notification reaches a half-torn controller.
    m_ioServiceClient.reset();
    // A result PDF still being written is finished before anything it was made from goes.
    m_saveWorker.reset();
    // A job that ended in an error still open when the application quits: its pages are
    // written rather than lost (the shutdown's release of the scan observer does the same).
    keepOpenResultAtQuit();
    {
        std::unique_ptr<QVDevCtl>* owners[] = {&m_7342DevCtl,  &m_J840DevCtl,  &m_J860DevCtl,
                                               &m_J620DevCtl,  &m_J2460DevCtl, &m_J2460iDevCtl,
                                               &m_J2180DevCtl, &m_W730DevCtl,  &m_J3960DevCtl,
                                               &m_kT900WifiDevCtl};
        g_pobjActiveDeviceCtl = nullptr;
        m_DeviceCtl = nullptr;
        m_DeviceCtl2 = nullptr;
        DeviceRegistry().Detach(1);
        DeviceRegistry().Detach(2);
        for (auto* owner : owners)
            if (*owner && (*owner)->m_bDeviceCreated)
                (*owner)->ReleaseDevice();
        for (auto* owner : owners)
            owner->reset();
    }
    m_usbDriver.reset();
    m_usbDriver2.reset();
    if (m_bPublished) {
        SetImageScanServices(nullptr);
        SetScanJobServices(nullptr);
        m_jobHandOff.reset();
        g_pScanController = nullptr;
        if (g_pScanControllerServices == this)
            g_pScanControllerServices = nullptr;
    }
    delete m_cropProcess; // waits for a combine that still runs
    m_cropProcess = nullptr;
    delete m_ocrProcess; // its thread reads the queue under g_OCRResultLock
    m_ocrProcess = nullptr;
    g_Lock.reset();
    g_imgArrayLock.reset();
    g_OCRResultLock.reset();
    m_connectDevicelock.reset();
    m_bExtAppScan = false;
    m_siExtAppOrder = 0;
    m_sCropReport = 1;
    m_arrSheetImage.Clear();
    releaseA3Image();
    m_arrLcocationIDError.clear();
    m_arrLcocationIDOtherUsedError.clear();
    m_strCSVFile.reset();
}

uint32_t QVScanController::construct()
{
    uint8_t type = m_ucHardWareType;
    QVResult rc = m_env.readDeviceType ? m_env.readDeviceType(&type) : settings::NConfigMethods::GetDeviceType(&type);
    if (rc != 0) {
        char text[64];
        std::snprintf(text, sizeof text, "Get Device Type error(error code=%ld)", long(rc));
        ConsoleLogPrint(__LINE__, __FILE__, "construct", rc, text);
        return rc;
    }
    m_ucHardWareType = type;
    // The locks exist before anything below can attach a device or start a thread.
    g_Lock = std::make_unique<std::recursive_mutex>();
    g_imgArrayLock = std::make_unique<std::mutex>();
    g_OCRResultLock = std::make_unique<std::mutex>();
    g_pScanController = this;
    g_pScanControllerServices = this;
    m_jobHandOff = std::make_unique<QVScanJobHandOff>(*this);
    SetImageScanServices(m_jobHandOff.get());
    SetScanJobServices(m_jobHandOff.get());
    m_bPublished = true;
    if (m_env.watchSessionAndNetwork)
        m_sessionWatch = std::make_unique<QVSessionWatch>(*this);
    // The overhead scanner's camera work runs on the camera layer's thread from now on.
    overhead::InstallW730CameraThread();
    watchCamera(true);
    m_ioServiceClient->Initialize();
    m_bIsUSBInit = true;
    if (m_env.startButtonDetector)
        CreateButtonDetectorThread();
    m_ocrProcess = new QVOCRProcess(*this);
    m_cropProcess = new QVCropProcess(*this);
    return 0;
}

void QVScanController::PostToMain(std::function<void()> task)
{
    if (m_env.postToMain) {
        m_env.postToMain(std::move(task));
        return;
    }
    // Queued on this object's thread (the main thread); the caller never waits.
    QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection);
}

void QVScanController::monitorStatusChanged(int status, int windowType)
{
    const bool jobEnded = status == 0 && m_iMonitorStatusSnapshot != 0;
    m_iMonitorStatusSnapshot = status;
    m_iWindowTypeSnapshot = windowType;
    // A job's page buffers are freed by now, but the allocator keeps the memory for the
    // process; an application that idles all day gives it back.
    if (jobEnded)
        malloc_trim(0);
}

void QVScanController::reachabilityChanged(bool reachable)
{
    updateInterfaceWithReachability(reachable ? 1 : 0);
}

bool QVScanController::isLanguagePackInstall(int languageId)
{
    return platform::isLanguagePackInstall(languageId);
}

int QVScanController::getLanguageIDByLanguageSDKID(int engineIndex)
{
    return platform::getLanguageIDByLanguageSDKID(engineIndex);
}

} // namespace qv
