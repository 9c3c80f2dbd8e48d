// The HW400 class: construction, initialisation, the ready wait with reopen, the identity
// check, device creation with the shading load, the IR LED, the camera and its thread,
// the serial text, the first-read date and the image-quality set-up before a job.
#include "drivers/overhead/QVDevCtlW730.h"

#include <cmath>
#include <cstring>
#include <ctime>

#include "devicectl/QVDeviceLock.h"
#include "devicectl/QVUSBDriver.h"
#include "drivers/cmdblock/CmdBlockTrace.h"

namespace qv {

using namespace cmdblock;
using namespace overhead;

namespace {

constexpr QVDevCtl7342::ProductText kProducts[] = {{kProductW730, "Quorvane HW400  "}};

std::mutex g_cameraEntryMutex;
W730CameraThreadEntry g_cameraEntry; // guarded by g_cameraEntryMutex

// Without a camera layer: the camera is never in order, so every bit that is no camera
// command is answered as such and the senders find the camera not usable.
void NoCameraThread(QVDevCtlW730* dev)
{
    while (dev->m_bCameraThreadRun.load()) {
        const uint32_t pending = dev->m_CameraMap.info.dwCmdReq.load() & kCameraNoCommandMask;
        if (pending != 0)
            dev->Camera_SetMinidriverMapReturnParam(pending, kCameraNotInOrder);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace

void SetW730CameraThreadEntry(W730CameraThreadEntry entry)
{
    std::lock_guard lock(g_cameraEntryMutex);
    g_cameraEntry = std::move(entry);
}

QVDevCtlW730::QVDevCtlW730()
{
    m_ucLastStatus = 0;
    std::memset(m_stClbCameraAGC.dwReserve, 0xFF, sizeof m_stClbCameraAGC.dwReserve);
    m_CameraMap.info.stMoveGetStatus.get.dwRealTimeUpdate = 1;
    m_pCameraDevCtlLock = std::make_unique<std::mutex>();
    m_pKavikCameraMapMemoryLock = std::make_unique<std::timed_mutex>();
    m_pKavikCameraCMDSendLock = std::make_unique<std::mutex>();
    m_FirmImage.SetShadingSource(this);
}

QVDevCtlW730::~QVDevCtlW730()
{
    EndScanJob();
    DoReleaseDevice();
    std::lock_guard lock(*m_pCameraDevCtlLock);
    if (m_pCamera) {
        m_pCamera->cameraClose();
        m_pCamera.reset();
    }
}

void QVDevCtlW730::SetCamera(std::unique_ptr<W730Camera> camera)
{
    std::lock_guard lock(*m_pCameraDevCtlLock);
    m_pCamera = std::move(camera);
}

QVResult QVDevCtlW730::DoInitailize(std::string* profileName)
{
    static constexpr const char* fn = "QVDevCtlW730::DoInitailize";
    FunctionTrace trace(fn);
    const QVResult r = QVDevCtlJ860::DoInitailize(profileName);
    if (r != 0)
        LogFailure(fn, r, "(W730) Initailize failed");
    *profileName = DEVICE_CLR_FILE;
    return r;
}

QVResult QVDevCtlW730::WaitDeviceReady()
{
    static constexpr const char* fn = "QVDevCtlW730::WaitDeviceReady";
    FunctionTrace trace(fn);
    if (DoCheckScanReady() == 0)
        return 0;
    const auto deadline = platform::Now() + std::chrono::milliseconds(20000);
    for (int i = 0; i < 29; ++i) {
        if (platform::Now() > deadline)
            break;
        if (m_bDeviceCreated) {
            m_pobjQVUSBDriver->CloseDevice();
            m_bDeviceCreated = false;
            if (m_pobjQVUSBDriver->OpenDevice() != 0) {
                m_ulLastUSBError = m_pobjQVUSBDriver->m_ulLastError;
                LogFailure(fn, kQVErrDeviceOpenFailed, "Can not open the first matched device on USB bus");
                return kQVErrDeviceOpenFailed;
            }
            m_bDeviceCreated = true;
        }
        platform::SleepMs(1000);
        if (DoCheckScanReady() == 0) {
            LogText(3, fn, "ready after retries");
            return 0;
        }
    }
    LogText(3, fn, "not ready in time");
    return kQVErrDeviceOpenFailed;
}

QVResult QVDevCtlW730::DoCheckDeviceCondition()
{
    static constexpr const char* fn = "QVDevCtlW730::DoCheckDeviceCondition";
    FunctionTrace trace(fn);
    if (const QVResult r = WaitDeviceReady(); r != 0)
        return r;
    CalcW730HorizonDistortionValue();
    SettingSetForW730(300);
    m_FirmImage.DeosSharpnessInit();
    return CheckIdentity(fn, kProducts, "Getting hardware information failed");
}

QVResult QVDevCtlW730::GetDeviceID()
{
    uint8_t reply[12] = {};
    const QVResult r = QueryText("QVDevCtlW730::GetDeviceID", "", "GET DEVICE ID   ", reply, 10);
    if (r != 0)
        return r;
    std::memcpy(m_byDeviceID, reply, 4);
    W730SerialText(reply, m_szDeviceID);
    return 0;
}

QVResult QVDevCtlW730::SetFirstReadDate()
{
    static constexpr const char* fn = "QVDevCtlW730::SetFirstReadDate";
    FunctionTrace trace(fn);
    const std::time_t now = std::chrono::system_clock::to_time_t(platform::GetClock().WallNow());
    std::tm t{};
    localtime_r(&now, &t);
    const QVResult r = SetSelfTestDate(uint8_t(t.tm_year % 100), uint8_t(t.tm_mon + 1), uint8_t(t.tm_mday),
                                       uint8_t(t.tm_hour), uint8_t(t.tm_min), uint8_t(t.tm_sec));
    if (r != 0)
        LogFailure(fn, r, "Setting test date failed");
    return r;
}

QVResult QVDevCtlW730::DoCreateDevice()
{
    static constexpr const char* fn = "QVDevCtlW730::DoCreateDevice";
    FunctionTrace trace(fn);
    // A load an earlier creation left ends first.
    StopShadingReads();
    m_FirmImage.WaitW730Shading();
    m_bShadingReadsStop = false;
    QVResult r = QVDevCtlJ840::DoCreateDevice();
    if (r != 0) {
        LogFailure(fn, r, "DoCreateDevice failed");
        return r;
    }
    if ((r = GetDeviceID()) != 0) {
        LogFailure(fn, r, "Get Device SerialNo failed");
        return r;
    }
    std::memcpy(m_stProp.DEVICE_SERIAL_NO, m_szDeviceID, sizeof m_stProp.DEVICE_SERIAL_NO);
    if ((r = GetDeviceEEPROM(nullptr, &m_byDistortionPara, nullptr, nullptr)) != 0) {
        LogFailure(fn, r, "Get Device EEPROM data failed");
        return r;
    }
    m_FirmImage.m_byDistortionPara = m_byDistortionPara;
    // The maps' cache file, or their reads, conversion and cache files, take from a tenth
    // of a second to seconds: the connect does not wait for them; the scanner is offered,
    // and the scan starts, once they are done.
    if (!m_FirmImage.LoadW730ShadingInBackground(m_byDeviceID, [](bool ok) {
            if (!ok)
                LogFailure(fn, 0, "LoadW730Shading failed");
        }))
        LogFailure(fn, 0, "LoadW730Shading failed");
    if ((r = DoSendChangeIRLED(true)) != 0) {
        LogFailure(fn, r, "Send Change IRLED failed");
        return r;
    }
    {
        std::lock_guard lock(*m_pCameraDevCtlLock);
        if (m_pCamera)
            m_pCamera->init(!m_pobjQVUSBDriver->m_usbDeviceRef.highSpeed);
    }
    StartCameraThread();

    // The first AGC: the white position is searched unless the device keeps a calibration.
    const CAMERA_AGC_INFO& clb = m_stClbCameraAGC.param;
    const bool stored = clb.dwPosAGCResult != 0 && clb.dwPosAGCResult != 0xFFFFFFFF && clb.sAGC_White_X1 != -1 &&
                        clb.sAGC_White_Y1 != -1 && clb.sAGC_White_X2 != -1 && clb.sAGC_White_Y2 != -1 &&
                        clb.sPaperTop_Y != -1 && clb.sPaperEnd_Y != -1;
    uint16_t request = stored ? 3 : 2;
    if (auto lock = overhead::LockCameraMap(*m_pKavikCameraMapMemoryLock, std::chrono::milliseconds(500)); lock.owns_lock())
        m_CameraMap.info.wSendReqAGC.store(request);
    request = m_CameraMap.info.wSendReqAGC.load();
    const uint32_t mask = request == 3 ? CMD_CAMERA_POSCHK_AGC : request == 2 ? CMD_CAMERA_POS_AGC : CMD_CAMERA_AGC;
    if (Camera_SendKavikCameraCmd(mask, false) == 0)
        if (auto lock = overhead::LockCameraMap(*m_pKavikCameraMapMemoryLock, std::chrono::milliseconds(500)); lock.owns_lock())
            m_CameraMap.info.wSendReqAGC.store(0);
    Camera_Update();
    return 0;
}

void QVDevCtlW730::StartCameraThread()
{
    W730CameraThreadEntry entry;
    {
        std::lock_guard lock(g_cameraEntryMutex);
        entry = g_cameraEntry;
    }
    m_bCameraThreadRun = true;
    if (entry)
        m_thCameraThread = std::thread(entry, this);
    else
        m_thCameraThread = std::thread(NoCameraThread, this);
}

bool QVDevCtlW730::PauseWhileCameraThreadRuns(int ms)
{
    std::unique_lock lock(m_cameraPauseMutex);
    return !platform::GetClock().WaitFor(lock, m_cameraStopWake, std::chrono::milliseconds(ms),
                                         [this] { return !m_bCameraThreadRun.load(); });
}

bool QVDevCtlW730::WithDeviceHeld(const std::function<void()>& reads)
{
    // The creation holds the device until it returns; no later holder keeps it longer than
    // an exchange, bar a scan, whose start stops this wait.
    constexpr std::chrono::milliseconds kPeriod(10);
    const auto giveUp = platform::Now() + std::chrono::milliseconds(QVDeviceLock::kMaxWaitMs);
    const auto stopped = [this] { return m_bShadingReadsStop.load(); };
    QVDeviceLock lock;
    for (;;) {
        const QVResult r = QVDeviceLock::TryLock(m_pobjQVUSBDriver, &lock);
        if (r == 0)
            break;
        if (r != kQVErrLockBusy || platform::Now() >= giveUp)
            return false;
        std::unique_lock wait(m_shadingReadsMutex);
        if (platform::GetClock().WaitFor(wait, m_shadingStopWake, kPeriod, stopped))
            return false;
    }
    std::lock_guard held(m_shadingReadsMutex);
    if (stopped())
        return false;
    reads();
    return true;
}

void QVDevCtlW730::StopShadingReads()
{
    {
        // Taken once the reads under way have ended.
        std::lock_guard held(m_shadingReadsMutex);
        m_bShadingReadsStop = true;
    }
    m_shadingStopWake.notify_all();
}

bool QVDevCtlW730::WhenConnectEnds(std::function<void()> done)
{
    return m_FirmImage.WhenW730ShadingEnds(std::move(done));
}

QVResult QVDevCtlW730::DoReleaseDevice()
{
    // The device closes next: the shading worker's reads end first.
    StopShadingReads();
    bool ran = false;
    {
        // Under the mutex: a pause that has just found the flag set is already waiting.
        std::lock_guard lock(m_cameraPauseMutex);
        ran = m_bCameraThreadRun.exchange(false);
    }
    m_cameraStopWake.notify_all();
    if (ran && m_thCameraThread.joinable())
        m_thCameraThread.join();
    // A page-turn start still waiting gives up now that the camera thread is gone.
    Camera_WaitPageTurnStart();
    return 0;
}

QVResult QVDevCtlW730::SetHighImageQualityAndOther()
{
    static constexpr const char* fn = "QVDevCtlW730::SetHighImageQualityAndOther";
    FunctionTrace trace(fn);
    const QVResult r = SetHighImageQuality(m_stProp.SENMEI_HOSEI != 0);
    if (r != 0) {
        LogFailure(fn, r, "SetHighImageQuality is fail");
        return r;
    }
    FirmImageW730& f = m_FirmImage;
    const double d = (m_byDistortionPara & 0x7F) / 10.0 * ((m_byDistortionPara & 0x80) ? -1 : 1);
    bool tables = false;
    for (auto& row : f.m_pfAngleAndLineOffset)
        for (int32_t* table : row)
            tables = tables || table;
    if (d != f.m_dXMagnificationValue || f.m_dUserXMagnificationValue != 0 || std::isnan(f.m_dXMagnificationValue) ||
        std::isnan(f.m_dUserXMagnificationValue) || f.m_nAngleImgHight <= 0 || !tables)
        CalcW730HorizonDistortionValue();
    SettingSetForW730(300);
    return 0;
}

} // namespace qv
