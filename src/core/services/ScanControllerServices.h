// What the core services and the settings store ask of the scan job controller. The
// device-control core extends this interface with what its threads need; the scan layer
// implements it and publishes it before any device object exists. Tests install a fake.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/services/MonitorBridge.h"

namespace qv::platform {
class QvSvcPCWIFIDeviceFinder;
}

namespace qv {

class QVDevCtl;

// An extension application's wishes for cancelling PDF creation and for PDF pages.
struct QVExtAppManagerSettings {
    int iCancelPDFs = 0;
    int iPDFPages = 0;
};

class QVScanControllerServices {
public:
    virtual ~QVScanControllerServices() = default;

    // m_ucHardWareType: the hardware-type code of the active device.
    virtual uint8_t hardWareType() = 0;
    // getDeviceType: the hardware-type code of a USB product id; -1 for another id.
    virtual int getDeviceType(int productId) = 0;
    // isActiveScan: true while a scan job is running.
    virtual bool isActiveScan() = 0;
    // m_bFinishSearchablePDF and m_extApp_ManagerSettings.
    virtual bool finishSearchablePDF() = 0;
    virtual QVExtAppManagerSettings extAppManagerSettings() = 0;
    // The third word of the OCR library's parameter block (bits 0 and 2 feed defaults).
    virtual uint32_t ocrParamFlags() = 0;
    // isLanguagePackInstall: an OCR language package is installed for the product language id.
    virtual bool isLanguagePackInstall(int languageId) = 0;
    // getLanguageIDByLanguageSDKID: the product language id of an OCR engine language index; 0 when none.
    virtual int getLanguageIDByLanguageSDKID(int engineIndex) = 0;

    // Asked by the core services.
    // The slot-1 device's connection kind (1 USB, 2 Wi-Fi); 0 when there is no slot-1 device.
    virtual int slot1ConnectType() { return 0; }
    // The loaded flag of the OCR library's parameter block.
    virtual bool ocrLibraryLoaded() { return false; }
    // QvSvcOCRFreeLibrary with the parameter block; 0 on success.
    virtual int freeOCRLibrary() { return 0; }

    // addScanPreviewImage: — a preview for the scan window; called on the job's thread.
    virtual void addScanPreviewImage(std::unique_ptr<QVScanPreview> preview) { (void)preview; }

    // scanClick: — the scan button of device was pressed (button-detector thread); 0, or
    // 0xF0000001 when the device is not open.
    virtual uint32_t scanClick(QVDevCtl* device)
    {
        (void)device;
        return 0xF0000001;
    }
    // scanClickFromPageMekuri: — the overhead scanner's camera saw a page turned in page-turn
    // scanning (button-detector thread); 0, or 0xF0000001 when the device is not open.
    virtual uint32_t scanClickFromPageMekuri(QVDevCtl* device)
    {
        (void)device;
        return 0xF0000001;
    }
    // --- scan controller ---
    // The UI coordinator's monitor status and current window type after each change
    // (main thread); threads read the controller's snapshot of them, never the windows.
    virtual void monitorStatusChanged(int status, int windowType)
    {
        (void)status;
        (void)windowType;
    }
    // --- end scan controller ---

    // --- kT900 and kT300 on USB: button, occupancy, battery and cloud hand-off ---
    // Asked from the button-detector thread, which holds the device lock.
    // scanClickForAutoFeed: — a sheet was set at the kT300's slot while the continue-scan
    // window was open; 0, or 0xF0000001 when the device is not open.
    virtual uint32_t scanClickForAutoFeed(QVDevCtl* device)
    {
        (void)device;
        return 0xF0000001;
    }
    // isMobileOccupy and isDeviceQvCloudOccupied.
    virtual bool isMobileOccupy() { return false; }
    virtual bool isDeviceQvCloudOccupied() { return false; }
    // isLaunchFirmupdateTool: and launchFirmupdateTool: with the USB product id.
    virtual bool isLaunchFirmupdateTool(uint16_t productId)
    {
        (void)productId;
        return false;
    }
    virtual void launchFirmupdateTool(uint16_t productId) { (void)productId; }
    // m_IsDeviceConnected, written by the poll.
    virtual void setDeviceConnected(bool connected) { (void)connected; }
    // m_bDoBatchStarting and m_iContinueScanWndOpenning.
    virtual bool doBatchStarting() { return false; }
    virtual int continueScanWndOpenning() { return 0; }
    // g_pobjActiveDeviceCtl: the device of the running or last scan; null when none.
    virtual QVDevCtl* activeDeviceCtl() { return nullptr; }
    // classMethodDeviceChangeForQvCloud: — run on the main thread without waiting.
    virtual void deviceChangeForQvCloudOnMainThread(uint8_t hardwareType, bool connected)
    {
        (void)hardwareType;
        (void)connected;
    }
    // The EEPROM fix-up table (CSV text); empty when there is none.
    virtual std::string eepromFixupTable() { return {}; }
    // --- start-up and shutdown ---
    // --- end start-up and shutdown ---
    // --- events and hand-off ---
    // What the hand-off of finished scans reads of the job (main thread).
    struct HandOffJob {
        bool extAppScan = false;     // m_bExtAppScan
        int extAppOrder = 0;         // m_siExtAppOrder (a popup position)
        int extAppIndex = 0;         // m_nExtAppIndex
        bool activeScan = false;     // m_bActiveScan
        bool eScanModeScan = false;  // m_bIsEScanModeScan
        bool cardBigPage = false;    // a card-mode page was larger than a card
        bool lastDoubleScan = false; // m_bLastDoubleScan
        int hardwareType = 0;        // m_ucHardWareType
        std::vector<std::vector<std::string>> bizTempFiles; // m_arrBizTempFile as paths
    };
    virtual HandOffJob handOffJob() { return {}; }
    // m_strAppBundleID := the application launched with "Wait".
    virtual void setLaunchedAppBundleID(const std::string& bundleId) { (void)bundleId; }
    // m_bAbsoluteErr while a message of the hand-off is up.
    virtual void setAbsoluteError(bool on) { (void)on; }
    // getScanSettingValueForExtApp: and copyScanSettingStringValueForExtApp:.
    virtual long scanSettingValueForExtApp(int kind)
    {
        (void)kind;
        return 0;
    }
    virtual std::optional<std::string> scanSettingStringForExtApp(int kind)
    {
        (void)kind;
        return std::nullopt;
    }
    // --- end events and hand-off ---
    // --- OCR and searchable PDF ---
    // --- end OCR and searchable PDF ---
    // --- Wi-Fi ---
    // m_pPCWifiDevFinder: the Wi-Fi framework's scanner finder every Wi-Fi device object is
    // made with; null when there is none. Any thread.
    virtual platform::QvSvcPCWIFIDeviceFinder* wifiDeviceFinder() { return nullptr; }
    // m_bIsNetWorkCutOff: the network was reported unreachable, so a release sends nothing.
    virtual bool isNetWorkCutOff() { return false; }
    // --- end Wi-Fi ---
    // --- menus, device changes and power ---
    // --- end menus, device changes and power ---
};

// The process-wide scan job controller as the lower layers see it; null until published.
extern QVScanControllerServices* g_pScanControllerServices;

} // namespace qv
