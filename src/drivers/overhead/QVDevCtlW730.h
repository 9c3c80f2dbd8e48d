// The device class of the overhead book scanner HW400 (hardware type 40, product id
// 0x128E). Over the J860 class it speaks the scanner's own 16-character text commands,
// reads its 32-byte hardware status (which between scans also drives the built-in camera:
// IR LED notices, AGC requests, page turns raised as scan requests), maps its sense data,
// sends its 64-byte window and its mode pages, reads its shading memory for the host
// pipeline, and talks to the camera thread through the camera map.
//
// Threads: commands run under the transport's device lock held by the caller. The camera
// map is shared with the camera thread: its request and answer words are atomics, its
// page-movement status and AGC request are guarded by m_pKavikCameraMapMemoryLock; senders
// of camera commands are serialised by m_pKavikCameraCMDSendLock (taken before the camera
// lock); every call into the camera object holds m_pCameraDevCtlLock.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "devicectl/QVWaitingScanEnd.h"
#include "devicectl/scanjob/ScanJobSupport.h"
#include "drivers/cmdblock/QVDevCtlJ860.h"
#include "drivers/escape/EscapeRecords.h"
#include "drivers/escape/QVDevCtlJ620_AutoBuffer.h"
#include "drivers/escape/QVDevCtlJ620_LoopBuffer.h"
#include "drivers/overhead/CameraMap.h"
#include "drivers/overhead/FirmImageW730.h"
#include "drivers/overhead/W730Camera.h"
#include "drivers/overhead/W730Codec.h"
#include "drivers/overhead/W730ShadingSource.h"
#include "core/util/SerialWorker.h"
#include "platform/clock/Clock.h"

namespace qv {

class QVDevCtlW730;

// The camera thread's body; runs until m_bCameraThreadRun is cleared.
using W730CameraThreadEntry = std::function<void(QVDevCtlW730*)>;
// Main thread, before devices are created: the camera layer installs its thread here.
// Without one the thread only answers what it cannot do: the camera is not in order.
void SetW730CameraThreadEntry(W730CameraThreadEntry entry);

class QVDevCtlW730 : public QVDevCtlJ860,
                     public overhead::W730ShadingSource,
                     public QVW730ScanOps,
                     public QVWaitingScanEnd {
public:
    static constexpr const char* DEVICE_CLR_FILE = "Quorvane HW400.icm";

    // Main thread.
    QVDevCtlW730();
    ~QVDevCtlW730() override;

    // ---- slots ----
    QVResult DoInitailize(std::string* profileName) override;
    QVResult DoCreateDevice() override;
    QVResult DoReleaseDevice() override;
    QVResult DoCheckDeviceCondition() override;
    QVResult DoBatch(bool on) override;
    QVResult DoScanModeSetting() override;
    QVResult DoADFCheck() override;
    QVResult DoSendLUTTable() override;
    QVResult DoGetCount(uint32_t* c1, uint32_t* c2, uint32_t* c3) override;
    QVResult GetDeviceID() override;
    QVResult GetProperError() override;
    QVResult SetFirstReadDate() override;

    // ---- scan set-up and the page (book-scan loop's thread, device lock held) ----
    QVResult DoCheckPropList() override;
    QVResult DoSetWindowInfo() override;
    QVResult DoTryLampOn() override { return 0; }
    QVResult DoCheckQTThreadSafe() override;
    QVResult DoSetPreReadMode() override { return 0; }
    QVResult DoLoadPaper(bool*, bool*) override { return 0; }
    QVResult DoStartScan() override;
    QVResult DoGetImageData(char** front, uint32_t* frontSize, char** back, uint32_t* backSize) override;
    QVResult DoAdjustmentAfterPageScan(bool firstSheet, QV_IMAGEDATA_INFO* info) override;
    QVResult DoClearDeviceDataBuf(bool afterError) override;
    QVResult GetPaperLength(uint8_t side, uint16_t* length) override;
    QVResult GetImageDataInfoAfterPageScan(uint8_t side, QV_IMAGEDATA_INFO* info);
    QVResult GetParamsFromEEPROM();
    // Fills both device windows of the page; the raw length.
    uint32_t CalcRawWindowInfo();
    // Image thread: the class's own step does nothing.
    QVResult DoSingleFacePreProcess(QVIMG**, ImageDescription**, bool, QV_IMAGE_PARAMS*) override { return 0; }
    // Image thread: decodes, corrects and crops the page and puts it into the crop list;
    // a failed page goes there too when its sheet still has a valid result.
    QVResult DoImageProcess(QV_IMAGE_PARAMS* params, bool firstPage) override;

    // ---- the page threads ----
    QVResult BeginScanningThread();
    // Stops and joins every page thread; the result of the last JPEG encoder shutdown.
    QVResult EndScanningThread();
    // Any thread: wakes every thread waiting on a page buffer.
    using QVDevCtl7342::CancelReadImageData;
    void CancelReadImageData(bool pageBuffers);
    QVResult CancelScan();
    QVResult ScanningThread();
    QVResult MiddleImgThread(int side, int stage);
    QVResult J620_ImagingThread(int side);
    // Widens lines of t pixels to w pixels, centred, the margins repeating the edge pixels.
    void ConvTrueImgToVirtualImg(const uint8_t* source, uint8_t* destination, uint32_t t, uint32_t w,
                                 uint32_t lines) const;
    int SettingSetForW730(int resolution);
    int SettingSetForW730ImgCorrection(int stage, int resolution);
    void GetSrcMagnificationSub(double* front, double* back) const;
    QVResult CalcW730HorizonDistortionValue();

    // ---- the book-scan loop (QVW730ScanOps; its thread, under the device lock) ----
    QVResult CreateMainScanThread() override;
    // Button-detector thread, under the device lock: the scan button, a hot key or a page turn.
    QVResult DoButtonDectect(bool* pressed) override;
    QVResult ReadBookStatus(QVBookScanStatus* status) override;
    QVResult SetScanMode(bool timerScan, uint8_t mode) override;
    int32_t LampOffMs() override { return GetTimeFromLED_OFF(); }
    QVResult ReflectionTest() override { return doReflectionTest(true); }
    bool CameraDelivered() override;
    void WaitPageTurnStart() override { Camera_WaitPageTurnStart(); }
    void ForgetScanRequest() override { m_bScanRequestKept = false; }

    // ---- creation ----
    // Waits up to 20 s for the scanner to answer ready, reopening it between tries.
    QVResult WaitDeviceReady();
    QVResult SetHighImageQualityAndOther() override;

    // ---- status and sense (any thread holding the device lock) ----
    using QVDevCtlJ860::GetHardwareStatus;
    // The record is decoded even when the status is not GOOD (0xD0020005).
    QVResult GetHardwareStatus(W730_HARDWARE_STATUS* status);
    using QVDevCtl7342::RequestSense;
    QVResult RequestSense(W730_SENSE* sense);

    // ---- scan commands (any thread holding the device lock) ----
    using QVDevCtl7342::SetWindow;
    // type 0 builds the descriptor; 1..3 are refused (nothing asks for them).
    QVResult SetWindow(const W730_WINDOW_INFO* window, int type, uint32_t unused = 0);
    QVResult ModeSelect(std::span<const uint8_t> page);
    QVResult DoScanAsyncModeSetting();
    QVResult ModeSelectOverScan();
    QVResult Scan(uint8_t face);
    QVResult SpecifyFB();

    // ---- text commands (any thread holding the device lock) ----
    QVResult SetScan(uint8_t mode);
    QVResult SetTimerScan(uint8_t mode);
    QVResult SetChangeIRLED(bool on);
    QVResult SetHighImageQuality(bool on);
    QVResult GetDeviceEEPROM(uint8_t* first, uint8_t* second, uint8_t* third, uint8_t* fourth);
    QVResult DoGetDevicePowerOffTime(uint8_t* code, uint8_t* value);
    QVResult GetTimeFromLampOff(uint8_t* answer);
    QVResult DoSetDevicePowerOffTime(uint8_t code, uint8_t value);
    QVResult DoEndWaitingScan() override;
    QVResult SetSelfTestDate(uint8_t yy, uint8_t mm, uint8_t dd, uint8_t hh, uint8_t mi, uint8_t ss);
    // Main thread, under the device lock.
    QVResult DoSetPowerOff(bool disable, uint32_t minutes, uint32_t unused = 0);
    // The page's scanning thread.
    QVResult DoGetTimeFromLampOff(uint8_t* answer);
    // Milliseconds since the lamp went off (negative: still lit for that long).
    int32_t GetTimeFromLED_OFF() const;

    // ---- shading memory (W730ShadingSource; the caller holds the device lock) ----
    QVResult GetShadingLenW730(uint32_t* length) override;
    QVResult GetShadingDataW730Cmd(uint32_t length, uint32_t offset, uint8_t* destination);
    QVResult GetShadingDataW730(int kind, CLBMAP_W730SHD* white, CLBMAP_W730SHD* e, CLBMAP_W730SHD* black,
                                uint8_t* destination, size_t capacity) override;
    QVResult SetClbKavikCameraAGCInfo(const CAMERA_AGC_INFO* info) override;
    QVResult GetClbKavikCameraAGCInfo(CAMERA_AGC_INFO* info);
    void SetCameraAGCRequest(uint16_t request) override;
    // The shading worker: waits for the device lock at most until StopShadingReads.
    bool WithDeviceHeld(const std::function<void()>& reads) override;
    // The worker's map reads give up their wait for the device, and those under way end
    // first (scan start, release, a new creation).
    void StopShadingReads();
    // Camera thread: sleeps ms unless m_bCameraThreadRun is cleared meanwhile; whether it is
    // still set. The device's release does not wait out the camera's interval.
    bool PauseWhileCameraThreadRuns(int ms);
    // Main thread, after a creation that succeeded: false when the creation left nothing to
    // the shading worker; else true, and done runs on the worker once the maps' load has
    // ended, however it ended.
    bool WhenConnectEnds(std::function<void()> done);

    // ---- the camera (any thread) ----
    uint32_t Camera_SendKavikCameraCmd(uint32_t mask, bool wait);
    QVResult Camera_WaitResponseKavikCameraCmd(uint32_t mask, _CAMERAMAP* map);
    // Any thread: the camera's side of page-turn scanning (the IR notice, then the page-movement
    // detection run) goes to a worker, as the camera can take a second to answer; done is
    // called there with the run's code.
    void Camera_StartPageTurnInBackground(std::function<void(uint32_t)> done);
    // Blocks until a page-turn start given before the call has had its answer.
    void Camera_WaitPageTurnStart();
    QVResult DoSendChangeIRLED(bool on);
    QVResult doReflectionTest(bool retry);
    void Camera_Update();
    QVResult Camera_ChkKavikCameraAGCStatus(_CAMERAMAP* map);
    bool Camera_CheckStatusOK();
    bool Camera_GetAddress(int32_t reg, int32_t* value);
    bool Camera_SetAddress(int32_t reg, int32_t value);
    bool Camera_GetCaptureImage(uint8_t* frame);
    void Camera_CapturePause();
    void Camera_CaptureStart();
    // The camera thread answers the lowest bit of mask with code.
    void Camera_SetMinidriverMapReturnParam(uint32_t mask, uint32_t code);
    // Main thread, before creation: the camera object (the device owns it).
    void SetCamera(std::unique_ptr<overhead::W730Camera> camera);

    // The scan job controller's page-turn choice, read by the status poll.
    std::atomic<bool> m_bCheckTurnedPage_Kavik{false};

    // ---- members, in declaration order ----
    J620_PARA_FROM_EEPROM m_stParaFromEEPROM{};
    J620_CONTROL_PARA m_stControlPara{false, 0x81, 5};
    std::thread m_thScanningThread, m_thImagingThreadFront, m_thImagingThreadBack;
    std::thread m_thMiddleImgThread[2][2];
    // The scanning thread's transfer when its lines are widened.
    std::vector<uint8_t> m_WorkArea;
    QVDevCtlJ620_AutoBuffer m_ImgAutoBuf[2];
    QVDevCtlJ620_LoopBuffer m_SepImageBuf[2];
    // Written by the scanning thread, read after it is joined.
    J620_ADF_IMAGE_INFO m_stADFImageInfo{};
    uint32_t m_ulImgLength[2] = {};
    std::atomic<bool> m_bStopScanThreads{false};
    QVDevCtlJ620_LoopBuffer m_pstForMiddleImgLoopBuf[2][2];
    W730_WINDOW_INFO m_stRawWindowInfo[2]{};
    W730_WINDOW_INFO m_stWindowInfo{};
    // Before the shading object, whose worker uses them until it ends.
    std::atomic<bool> m_bShadingReadsStop{false};
    std::mutex m_shadingReadsMutex; // held for the worker's reads
    std::condition_variable m_shadingStopWake;
    FirmImageW730 m_FirmImage;
    std::unique_ptr<overhead::W730Camera> m_pCamera;
    std::unique_ptr<std::mutex> m_pCameraDevCtlLock;
    _CAMERAMAP m_CameraMap;
    std::unique_ptr<std::timed_mutex> m_pKavikCameraMapMemoryLock;
    std::unique_ptr<std::mutex> m_pKavikCameraCMDSendLock;
    std::atomic<bool> m_bCameraThreadRun{false};
    std::mutex m_cameraPauseMutex; // with m_cameraStopWake: a clear of m_bCameraThreadRun wakes the pause
    std::condition_variable m_cameraStopWake;
    std::thread m_thCameraThread;
    std::atomic<int32_t> m_nCameraIRState{-1000};
    std::atomic<int32_t> m_nIRLEDState{-1000};
    uint8_t m_byLampOffTime[6] = {1, 0, 2, 0x58, 0, 0};
    // When m_byLampOffTime was answered; none before the first answer.
    bool m_bLampOffTickValid = false;
    platform::Clock::TimePoint m_tpLampOffTick{};
    CAMERAMAP_INFO::AGCParam m_stClbCameraAGC;
    // When the scanner last reported a scan request; none when unset.
    bool m_bScanRequestKept = false;
    platform::Clock::TimePoint m_tpScanRequestTime{};
    uint8_t m_byDeviceID[4] = {};
    uint8_t m_byDistortionPara = 0;
    // Last, so that it ends before the camera map and the locks its job uses.
    std::unique_ptr<SerialWorker> m_cameraWorker;

private:
    // A setting text with one answer byte that says accepted (0) or refused.
    QVResult SettingText(const char* function, const char* logName, const char* text,
                         std::span<const uint8_t> params);
    // A text without an answer.
    QVResult OneWayText(const char* function, const char* logName, const char* text, std::span<const uint8_t> params,
                        const char* outFailText, const char* statusFailText);
    // A text with an answer of answer.size() bytes (cleared first) of which the caller reads
    // the first `used` (0: all); a shorter answer fails.
    QVResult QueryText(const char* function, const char* logName, const char* text, std::span<uint8_t> answer,
                       uint32_t used = 0, const char* outFailText = "Sending parameter list to device (out) failed",
                       const char* status1FailText = "Receive status byte for 1st command failed");
    // The camera work of a status read between scans.
    void StatusCameraWork(W730_HARDWARE_STATUS* status);
    void StartCameraThread();
    // The scanning thread's end: the sense of a failed read, and the error end.
    QVResult ReadSenseVerdict(bool* end, bool* repeat, uint32_t* bytes, uint32_t requested);
    QVResult ScanningThreadFailed(QVResult r, bool checkDevice);
    void ScanningThreadFunc();
};

} // namespace qv
