// The kT900 and kT300 connected over Wi-Fi. The class keeps the USB class's model logic
// (windows, page adjustment, A3 halves, image processing, power-off and battery-save
// rules) and sends every exchange through the Wi-Fi framework instead of command blocks.
// A cross-process lock file keeps two processes of this user from reserving a scanner at
// once; a named semaphore of its own serialises this process's threads on the framework
// object in place of the USB transport's device lock. The kT300 runs two polling threads:
// the continue-scan poll every 300 ms and the battery poll every second.
//
// Threads: construction, CreateDevice, ReleaseDevice and the device settings on the scan
// job controller's threads; the scan steps on the job's reading thread under the device
// semaphore (held for the whole job); CheckButtonClick on the framework's event thread;
// the two polling threads. Every framework call is made under the device semaphore except
// the release; the run flags and m_bNormalTimeout are atomics.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <semaphore.h>
#include <string>
#include <thread>

#include "devicectl/scanjob/ScanJobSupport.h"
#include "drivers/cmdblock/QVDevCtlJ3960.h"
#include "platform/wifi/QvSvcPCWIFIFrmwk.h"

namespace qv {

// Numbers the device semaphores of this process, from 0.
extern std::atomic<uint32_t> g_uiWifiLockID;

class QVDevCtlkT900Wifi : public QVDevCtlJ3960, public QVWifiScanOps, public QVkT300WifiScanOps {
public:
    // Main thread: with the scan job controller's scanner finder, or the given one.
    QVDevCtlkT900Wifi();
    explicit QVDevCtlkT900Wifi(platform::QvSvcPCWIFIDeviceFinder* finder);
    ~QVDevCtlkT900Wifi() override;

    // 16 kT900, 32 kT300; the scan job controller also sets the product id.
    void setDevCtlType(uint16_t type) { m_ucHardWareType = uint8_t(type); }

    // Reserves and opens the scanner the finder described. 0, 0xD0010002 already open,
    // 0x30006 interface too old, 0xD00400A4 reserved from another process of this user,
    // or the mapped failure of the reservation or of a creation step.
    // With deriveElsewhere a first pairing ends with 0x30007 before anything is derived, and
    // NeededKeyCost() tells the cost; fresh is a key the caller derived for the scanner since.
    QVResult CreateDevice(const platform::PlistValue& device, const std::string& password, double keepAlive,
                          platform::QvWifiEventCallback callback, bool deriveElsewhere = false,
                          const platform::QvWifiScannerKey* fresh = nullptr);
    uint8_t NeededKeyCost() const { return m_pPCWIFIFrmwk ? m_pPCWIFIFrmwk->neededKeyCost() : 0; }
    // Ends the job (unless the network is cut off or another holder has the semaphore),
    // stops the kT300's threads, releases the scanner and the lock file.
    QVResult ReleaseDevice(bool flag);

    // ---- slots ----
    QVResult DoCreateDevice() override;
    QVResult DoReleaseDevice() override;
    QVResult CreateMainScanThread() override;
    QVResult DoCheckDeviceCondition() override;
    QVResult DoCheckScanReady() override { return 0; }
    QVResult DoButtonDectect(bool* pressed) override;
    QVResult DoCheckReturnError(QVResult code) override;
    QVResult DoBatch(bool start) override;
    QVResult DoScanModeSetting() override;
    QVResult DoADFCheck() override;
    QVResult DoSendLUTTable() override { return 0; }
    QVResult DoTryLampOn() override { return 0; }
    QVResult DoStartScan() override;
    QVResult DoGetImageData(char** front, uint32_t* frontSize, char** back, uint32_t* backSize) override;
    QVResult DoClearDeviceDataBuf(bool cancel) override;
    QVResult DoGetCount(uint32_t* c1, uint32_t* c2, uint32_t* c3) override;
    QVResult DoClearCount(uint8_t which) override;
    QVResult GetDeviceID() override;
    QVResult SetWindow(const QV7342_WINDOW_INFO* front, const QV7342_WINDOW_INFO* back) override;
    QVResult GetImageDataInfo(uint8_t side, QV_IMAGEDATA_INFO* info) override;
    QVResult GetPaperLength(uint8_t side, uint16_t* length) override;
    QVResult RequestSense(QV7342_SENSE* sense) override;
    QVResult DoSetPreReadMode() override;
    QVResult DoSetDevicePowerOffTime(uint8_t value, uint8_t unit) override;
    QVResult DoGetDevicePowerOffTime(uint8_t* value, uint8_t* unit) override;
    QVResult DoSetBatterySaveTime(uint8_t value, uint8_t unit) override;
    QVResult DoGetBatterySaveTime(uint8_t* value, uint8_t* unit) override;
    bool isMultiScan() override;
    // 53 to 55.
    virtual QVResult SendLUT(uint8_t table, const uint8_t* lut);
    virtual QVResult GetHardwareInfo(QV7342_HARDWARE_INFO* info);
    virtual QVResult GetDeviceInfomation(platform::_QvSvcPCWIFI_RecvDataInGetDeviceInfomation* record);
    using QVDevCtlJ3960::GetDeviceInfomation;

    // ---- locks (any thread) ----
    // 0, 0xE0020002 held by another, 0xE0020001 no semaphore, 0xF0000001 other errors.
    QVResult LockDevice() override;
    QVResult UnlockDevice() override;
    bool LockWifiScanner();
    void UnlockWifiScanner();

    // ---- status, button and battery (under the semaphore unless said) ----
    using QVDevCtlJ3960::GetHardwareStatus;
    QVResult GetHardwareStatus(QV3960_HARDWARE_STATUS* status);
    QVResult GetHardwareStatus(QVOccupancyFlags* flags) override;
    // The framework's event thread on a scan-button event; takes the semaphore itself.
    QVResult CheckButtonClick();
    // Takes the semaphore itself.
    QVResult GetWifiDevIntensity(platform::_QvSvcPCWIFI_RecvDataInGetWifiStatusInfo* record);
    // kT300: state 1, 3 or 4 and the level; the kT900 answers 0 with nothing written.
    QVResult GetBatteryInfo(uint32_t* state, uint32_t* level);
    QVResult CancelReadImageData();
    QVResult CloseConnection() override;
    void ReleaseImageData(uint8_t** data);
    QVResult NeedLoadPaper(bool* sheetWaiting, bool* buttonPressed) override;
    QVResult JamStatus(int32_t* batteryLevel, int32_t* detailCode) override;
    QVResult ReadSlot(bool* sheetReady, bool* buttonPressed) override;
    // The Wi-Fi loop's next-sheet step.
    QVResult DoLoadPaperEx(bool* paperEnd, char* frontData, long frontSize, bool* carrierSheet,
                           int* carrierKind) override;
    using QVDevCtlJ3960::DoLoadPaperEx;
    void SetAndConvertScannerStatus(int32_t scannerStatus);

    // ---- the kT300's polling threads ----
    QVResult CreateContinueScanThread();
    QVResult CreateGetBatteryInfoThread();
    void DestroyContinueScanThread();
    void DestroyGetBatteryInfoThread();
    void ThreadContinueScan();
    void ThreadGetBatteryInfo();

    // ---- members, in declaration order ----
    platform::PlistValue m_dictDevice;
    std::unique_ptr<platform::QvSvcPCWIFIFrmwk> m_pPCWIFIFrmwk;
    char m_szSemName[64] = {};
    sem_t* m_pSem = SEM_FAILED;
    bool m_bSemValid = false;
    std::string m_szLockFilePath;
    int m_iLockFile = -1;
    std::atomic<bool> m_bBatteryThreadRun{false};
    std::atomic<bool> m_bContinueThreadRun{false};
    std::atomic<bool> m_bNormalTimeout{true};
    std::thread m_thBattery;
    std::thread m_thContinueScan;

private:
    // 0 when the device is open and the framework object exists; else the code, logged.
    QVResult Ready(const char* function);
    // Takes the semaphore, retrying every 3 ms while busy; 0 or the first other answer.
    // A polling thread passes its run flag: once it is cleared the wait gives up (0xD0010003),
    // so a release during a job, which holds the semaphore, can end the thread.
    QVResult LockDeviceWaiting(const std::atomic<bool>* run = nullptr);
    QVResult ReadWifiStatus(platform::_QvSvcPCWIFI_RecvDataInGetWifiStatusInfo* record, const std::atomic<bool>* run);
    // A failed framework call: keeps the mapped status and answers the code, logged.
    QVResult Failed(const char* function, uint32_t code, int32_t scannerStatus, const char* text);
    QVResult GetTwoBytes(const char* function, bool power, uint8_t* first, uint8_t* second);
    // Reads one image-information record of the page in work (its code and size).
    QVResult ReadImageInfo(const char* function, uint8_t code, uint8_t* record, uint32_t size);
    QVResult SetTwoBytes(const char* function, bool power, uint8_t first, uint8_t second);
    bool KT300() const { return m_ucHardWareType == 32; }
};

} // namespace qv
