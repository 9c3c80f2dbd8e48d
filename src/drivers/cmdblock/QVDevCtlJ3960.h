// The USB device class of the kT900 (product id 0x132B) and the portable, battery-powered
// kT300 (0x13F4), and the base of the Wi-Fi class. Over the J860 class it adds: a 32-byte
// hardware status with occupancy, cloud and battery bits, the kT300's own window, page
// table and pre-read announcement, batch-mode values by firmware, a paper-end wait before
// each further sheet, diagnostic texts for the power-off and battery-save times, the
// first-read date with its time zone, the serial number, the EEPROM and the USB
// information, the button and occupancy poll, and the kT300's page processing with the
// halves of an A3 carrier sheet. The stored product id decides the model: the kT900 mostly
// hands over to its bases, the kT300 runs its own steps.
//
// Threads: as its base; every command runs under the device lock held by the caller.
// m_bA3Flag is written by the reading thread and read by the image and main threads.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "devicectl/QVWaitingScanEnd.h"
#include "devicectl/scanjob/ScanJobSupport.h"
#include "drivers/cmdblock/J3960Codec.h"
#include "drivers/cmdblock/QVDevCtlJ860.h"

namespace qv {

// The process-wide cloud switch: 0 the device's cloud bits are read, 1 they read as clear.
extern std::atomic<int> g_iDisableQvCloud;

class QVDevCtlJ3960 : public QVDevCtlJ860,
                      public QVPaperLoaderEx,
                      public QVHardwareStatusSource,
                      public QVA3SheetHolder,
                      public QVkT300ScanOps,
                      public QVWaitingScanEnd {
public:
    static constexpr const char* DEVICE_CLR_FILE = "Quorvane kT900.icm";
    static constexpr const char* DEVICE_CLR_FILE_KT300 = "Quorvane kT300.icm";

    // Main thread.
    QVDevCtlJ3960() = default;
    ~QVDevCtlJ3960() override;

    // Main thread, before Initialize.
    void setProductID(uint16_t productId) { m_usProductID = productId; }
    bool IsKT300() const { return m_usProductID != cmdblock::kProductKT900; }

    // ---- slots (model differences; the rest are the bases') ----
    QVResult DoInitailize(std::string* profileName) override;
    QVResult DoCheckDeviceCondition() override;
    QVResult DoButtonDectect(bool* pressed) override;
    QVResult DoBatch(bool on) override;
    QVResult DoScanModeSetting() override;
    QVResult DoSetWindowInfo() override;
    QVResult DoADFCheck() override;
    QVResult DoTryLampOn() override;
    QVResult DoLoadPaper(bool* firstSheet, bool* paperEnd) override;
    QVResult DoAdjustmentAfterPageScan(bool firstSheet, QV_IMAGEDATA_INFO* info) override;
    QVResult DoImageProcess(QV_IMAGE_PARAMS* params, bool firstPage) override;
    bool IsA3CarrierSheetSize(uint32_t lines) override;
    QVResult GetDeviceID() override;
    QVResult GetDeviceInfomation() override;
    QVResult SetFirstReadDate() override;
    QVResult DoSetPreReadMode() override;
    // Slots 47 to 52.
    virtual QVResult SetSelfTestDate(uint8_t yy, uint8_t mm, uint8_t dd, uint8_t hh, uint8_t mi, uint8_t ss);
    virtual QVResult DoSetDevicePowerOffTime(uint8_t value, uint8_t unit);
    virtual QVResult DoGetDevicePowerOffTime(uint8_t* value, uint8_t* unit);
    virtual QVResult DoSetBatterySaveTime(uint8_t value, uint8_t unit);
    virtual QVResult DoGetBatterySaveTime(uint8_t* value, uint8_t* unit);
    bool isMultiScan() override;

    // ---- status (any thread holding the device lock) ----
    using QVDevCtlJ860::GetHardwareStatus;
    // The record is decoded even when the status is not GOOD (0xD0020005).
    QVResult GetHardwareStatus(QV3960_HARDWARE_STATUS* status);
    QVResult GetHardwareStatus(QVOccupancyFlags* flags) override;
    // kT300: state 1, 3 or 4 and level in percent; other models leave both untouched.
    QVResult GetBatteryInfo(uint32_t* state, uint32_t* level);

    // ---- paper (reading thread) ----
    QVResult EndPaperCheck();
    QVResult DoEndPaperCheck(bool* paperEnd) override;
    QVResult DoLoadPaperEx(bool* firstSheet, bool* paperEnd, char* frontData, long frontSize, bool* carrierSheet,
                           int* carrierKind) override;
    // Main thread, at the end of a kT300 job over USB.
    QVResult DoEndWaitingScan() override;

    // ---- device settings (main thread, under the device lock) ----
    QVResult DoSetPowerOff(bool disable, uint32_t minutes);
    QVResult DoSetBatterySave(bool disable, uint32_t minutes);
    QVResult SetSelfTestDateGMT(uint8_t yy, uint8_t mm, uint8_t dd, uint8_t hh, uint8_t mi, uint8_t ss, uint8_t o0,
                                uint8_t o1, uint8_t o2, uint8_t o3);
    QVResult GetEEPROMInfo(char* buffer, uint32_t length, uint32_t* received);
    QVResult WriteEEPROMInfo(const char* image, uint32_t length, uint32_t address);
    QVResult DoReadROMInfo();
    QVResult DoWriteROMInfo(int32_t address, uint8_t value);
    // Writes the fix-up values of this device's row of the table; nothing without a row.
    void DoEEPRomUpdate();
    int32_t GetValueFromCSV(CSVDeviceInfo* record);
    QVResult GetDeviceStatus(J3960_DEVICE_STATUS* status);

    // ---- A3 carrier-sheet halves (kT300) ----
    void DeleteLastScannedA3SheetImageForkT300();
    void DeleteLastScannedA3SheetImageForKT300WhenStopScan();

    // QVkT300ScanOps and QVA3SheetHolder.
    QVResult ReadSlot(bool* sheetReady, bool* buttonPressed) override;
    bool A3Flag() const override { return m_bA3Flag; }
    void SetA3Flag(bool on) override { m_bA3Flag = on; }
    void DeleteLastScannedA3SheetImage() override { DeleteLastScannedA3SheetImageForkT300(); }
    void DeleteLastScannedA3SheetImageWhenStopScan() override { DeleteLastScannedA3SheetImageForKT300WhenStopScan(); }
    void ClearA3FirstHalf() override { m_bA3Flag = false; }

    // ---- members, in declaration order ----
    std::unique_ptr<uint8_t[]> m_pROMInfo; // the last EEPROM image read, 512 bytes
    bool m_bGMTDateSupport = false;
    uint16_t m_usProductID = 0;
    int32_t m_iA3FirstSide = 0;
    std::atomic<bool> m_bA3Flag{false};
    bool m_bAutoSleepSeen = false; // button poll: the last poll saw the device asleep

protected:
    QVResult ReaderSenseCode(const QV7342_SENSE& sense) const override;
    int64_t BusyPollMs() const override { return IsKT300() ? 20 : 1; }
    QVResult ReaderFailureVerdict(QVResult mapped) override;

private:
    // The paper-end wait of the next-sheet steps; 0 when the sheet has left.
    QVResult WaitPaperLeft(const char* function);
    QVResult LoadPaper(const char* function, bool ex, bool* firstSheet, bool* paperEnd, bool waitPaperEnd, char* frontData,
                       long frontSize, bool* carrierSheet, int* carrierKind);
    // A setting text without an answer, and a getter of two bytes.
    QVResult SetTimeText(const char* function, const char* text, const char* logName, uint8_t value, uint8_t unit);
    QVResult GetTimeText(const char* function, const char* text, const char* logName, uint8_t* value, uint8_t* unit);
    QVResult SendDateText(const char* function, const char* logName, std::vector<uint8_t> params);
    void ButtonBatchRefresh();
    void SetConnectionFlag();
    void ReportOccupancy(bool connected);
    void CopyOccupancy(const QV3960_HARDWARE_STATUS& s);
};

} // namespace qv
