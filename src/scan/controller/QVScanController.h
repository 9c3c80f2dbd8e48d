// The one scan job controller of the application. It owns the scanner objects (one per
// device class, two device slots: 1 sheet-fed, 2 overhead), the per-job state of a scan,
// the process-wide locks and the threads of the scan layer; every other part of the
// system reaches it through g_pScanController (or, below this layer, through the
// service interfaces it publishes as g_pScanControllerServices).
//
// Threads: the main thread makes, constructs and tears it down and runs attach, detach
// and job control. Device threads, the button-detector thread and the system-power
// thread only read the fields marked atomic or guarded, and only post codes or tasks to
// the main thread; none of them waits for the main thread while it holds g_Lock.
//
// The record keeps the order of the design. Members of the scan start, the page intake
// and output and the scan finish are declared here; their operations are declared in the
// marked blocks below and live in QVScanController<Topic>.cpp files of their own.
#pragma once

#include <QObject>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>
#include <sys/types.h>

#include "core/ResultCodes.h"
#include "core/util/SerialWorker.h"
#include "core/services/MonitorBridge.h"
#include "core/services/ScanControllerServices.h"
#include "core/util/SerialWorker.h"
#include "devicectl/QVDeviceRegistry.h"
#include "devicectl/QVDeviceScanServices.h"
#include "devicectl/QVIOServiceClient.h"
#include "devicectl/QVUSBDriver.h"
#include "devicectl/imageproc/QVImageProcRecords.h"
#include "devicectl/imageproc/QVSheetImageArray.h"
#include "devicectl/ProductTable.h"
#include "devicectl/QVDevCtl.h"
#include "platform/imaging/QvImage.h"
#include "platform/imaging/QvSvcTypes.h"
#include "platform/plist/PlistValue.h"
#include "scan/ocr/QVPdfOcrInfo.h"
#include "scan/controller/QVRepeatingTimer.h"
#include "scan/wifi/QVWifiDeviceLink.h"
#include "scan/wifi/QVWifiScannerFinder.h"
#include "scan/start/QVScanningSetting.h"
#include "settings/extapp/QVExtAppConfigController.h"

class QTimer;
class QNetworkInformation;

namespace qv {

class QVScanController;
struct QVFinishSettings;
class QVUIControllerServices;
class QVSessionWatch;
class QVButtonDetector;
class QVScanJobHandOff; // what the device threads call while this controller is published
struct QVPdfContext; // the open result PDF; defined by the page output
class QVOCRProcess;  // the OCR helper link
class QVCropProcess; // crop-result handling

// ---- process-wide globals owned by the controller ----
// The one controller; set by construct, cleared by teardown. Main thread writes.
extern std::atomic<QVScanController*> g_pScanController;
// The active device (the slot-1 or slot-2 object); null when none. Main thread writes.
extern std::atomic<QVDevCtl*> g_pobjActiveDeviceCtl;
// Serialises attach and detach with the button poll and the system-power handling. It is
// recursive because a detach may run inside a holder's handling on the same thread.
extern std::unique_ptr<std::recursive_mutex> g_Lock;
// Guards the scan window's preview-image arrays.
extern std::unique_ptr<std::mutex> g_imgArrayLock;
// Guards the per-page OCR queue m_arrPDFInfoForOCR.
extern std::unique_ptr<std::mutex> g_OCRResultLock;
// Consecutive stalled-pipe polls tolerated before a scanner is detached.
extern std::atomic<int32_t> USB_ERROR_TIMES;

// Scan settings an extension application asked for.
struct QVScanSettingsForExtApp {
    int32_t iScanSide = 0;
    int32_t iColorMode = 0;
    int32_t iPageSizeCode = 0;
    int32_t iResolution = 0;
    int32_t iLaunchMode = 0;
};

// The previous page's output, for a page that is taken back.
struct QVPreOnePDFInfo {
    uint32_t ulPrePDFSimilarSize = 0;
    uint32_t ulPrePDFDiskSimilarSize = 0;
    std::filesystem::path urlPreOnePage;
    std::filesystem::path urlPreThumbNail;
    std::filesystem::path urlPreThumbNailForErrWnd;
    bool bPreThumbNailBlank = false;
};

struct QVBizCardPropInfo {
    int32_t CARD_MODE_VALID = 0;
    uint8_t COMPRESS_LEVEL = 0;
};

// What the controller needs from its surroundings; production passes the defaults.
struct QVScanControllerEnvironment {
    // Runs a task on the main thread without waiting for it (any thread). Null: run it at
    // once on the caller's thread (tests that drive everything from one thread).
    std::function<void(std::function<void()>)> postToMain;
    // The bus the watcher and the transports use; null for the process-wide bus.
    platform::usb::UsbBus* bus = nullptr;
    // Start the session and network observers (tests of the attach logic leave them off).
    bool watchSessionAndNetwork = true;
    // Start the button-detector thread in construct.
    bool startButtonDetector = true;
    // Makes the object of a device class for a product; null when nothing serves it. Null:
    // the classes this application serves.
    std::function<std::unique_ptr<QVDevCtl>(QVDeviceClass, uint16_t productId)> makeDevice;
    // Reads the stored device type (the settings store's GetDeviceType when null).
    std::function<QVResult(uint8_t*)> readDeviceType;
};

class QVScanController : public QObject, public QVDeviceScanServices {
    Q_OBJECT
public:
    // ---- set-up and teardown (main thread) ----
    // init: every field to its starting value, the transports, the watcher and the arrays.
    explicit QVScanController(QVScanControllerEnvironment env = {});
    // Teardown: stops the button thread before the locks go, then frees the devices.
    ~QVScanController() override;
    QVScanController(const QVScanController&) = delete;
    QVScanController& operator=(const QVScanController&) = delete;
    // Makes the object of a device class for a product; null when nothing serves it. Null:
    // the classes this application serves.
    std::function<std::unique_ptr<QVDevCtl>(QVDeviceClass, uint16_t productId)> makeDevice;
    // Reads the stored device type, makes the locks, publishes the controller, starts the
    // observers, the USB watcher (first attaches) and the button-detector thread. 0, or the
    // settings store's code (then nothing is published and no thread runs).
    uint32_t construct();

    // ---- switching the active device (main thread) ----
    // 0 switched, 162 the device is occupied, 3 the device is not there.
    uint16_t changeActiveDevice(int32_t hardwareType);
    // The session of this user became active (true) or inactive.
    void switchHandler(bool active);
    // The internet became reachable (true) or not.
    void reachabilityChanged(bool reachable);

    // ---- state accessors and occupancy predicates (any thread, no lock) ----
    void flushScanPapeNumber();
    int getScannnerConnectStatusUSBorWIFI();
    std::filesystem::path getThumbNailImg() const { return m_urlThumbNail; }
    std::filesystem::path getThumbNailImgForErrWnd() const { return m_urlThumbNailForErrWnd; }
    void occourIMFRErr();
    void setScanFlag(int32_t flag) { m_iScanFinishFlag = flag; }
    uint32_t scannedPaperCount() const { return m_uiScannedPaperCount; }
    void addScannedPaperCount() { ++m_uiScannedPaperCount; }
    bool checkManagerStatusCanExecUSBError();
    void setCropModeForQVCrop(int32_t mode);
    uint32_t getLastScanType();
    int32_t getBIsMultiDevError() const { return m_bIsMultiDevError; }
    void setTimerScanFlagAsLightFlag() { m_iTimerScanFlag |= 1; }
    void setTimerScanFlagAsScanStartFlag() { m_iTimerScanFlag |= 2; }
    bool isTimerScan();
    void setTimerScanStopFlag(int32_t flag) { m_iTimerScanStopFlag = flag; }
    bool isAnyDeviceConnecting() const { return m_IsDeviceConnected; }
    // A first pairing's key is being derived (main thread).
    bool isDerivingWifiKey() const;
    bool isMobileOccupy();
    bool isWIFIOccupy();
    bool isToolOccupy();
    bool isQvCloudToolOccupy();
    bool isDeviceQvCloudEnabledIgnorOccupied();
    bool isDeviceQvCloudOccupied();
    bool isActiveScan() override { return m_bActiveScan; }
    int32_t getActiveAppID() const { return m_nActiveAppID; }
    bool getIsDevOtherUsedErrOccur() const { return m_bDevOtherUsedErrOccur; }
    void setHW400StopButtonClickStatus(bool on) { m_bHW400StopButtonClicked = on; }
    bool getDoBatchStarting() const { return m_bDoBatchStarting; }
    // What the device threads read of the job (the button-detector thread among them).
    bool doBatchStarting() override { return m_bDoBatchStarting; }
    int continueScanWndOpenning() override { return m_iContinueScanWndOpenning; }
    QVDevCtl* activeDeviceCtl() override { return g_pobjActiveDeviceCtl; }
    void setDeviceConnected(bool connected) override { m_IsDeviceConnected = connected; }
    // Any thread: the cloud hand-off runs on the main thread, the caller does not wait.
    void deviceChangeForQvCloudOnMainThread(uint8_t hardwareType, bool connected) override;
    void setDoBatchStarting(bool on) { m_bDoBatchStarting = on; }
    bool isCropWndOpenedBefore() const { return m_bIsCropWndOpened; }
    void setCropWndOpenStatus(bool on) { m_bIsCropWndOpened = on; }
    void setErrorContinueScan();
    void resetErrorContinueScan();

    // ---- device attach and detach ----
    // Main thread (the watcher, and tasks posted by the poll threads): attaches or detaches
    // the device of a transport. 0xF0000001 for a missing transport; 0 for ignored events.
    uint32_t deviceChangeUsbObject(bool added, QVUSBDriver* driver);
    static int getDeviceType(uint16_t productId);
    bool checkIsMultiDevConnected(uint16_t productId);
    int32_t checkIsTwoOrThreeDev();
    uint32_t deviceChangeForQvCloud(bool connected, uint8_t hardwareType) override;
    static uint32_t classMethodDeviceChangeForQvCloud(const UserInfo& info);
    void qvCloudModeDidChanged(bool on);

    // ---- scan command codes and job control ----
    // Main thread.
    void sendCommondToMonitor(uint32_t code);
    // Device threads: post 'sclk', 'sccs' or 'hwmc' with the device's reference.
    uint32_t scanClick(QVDevCtl* device) override;
    uint32_t scanClickForAutoFeed(QVDevCtl* device);
    uint32_t scanClickFromPageMekuri(QVDevCtl* device) override;
    // Main thread: the device a press refers to; null when it is gone or closed since.
    QVDevCtl* deviceOfPress(const UserInfo& info);
    uint32_t cancelScan();
    void continueScan();
    // Device threads: records the job's first error and posts 'soer'.
    uint32_t occurScanError(uint32_t code);
    void DoScanCancelForJ2180();
    void resetStatusWhenCropOrEScanMsgCallBack();
    bool isNeedOpenContinueScanWindow(int32_t continueSetting);
    bool isBlankPageExist();
    void sentDoBatchCommandForJ2460i(bool on);
    uint32_t sentDoBatchCommandForJ3960(bool on);
    uint32_t sentDoBatchCommandForW730(bool on);
    void sentJobEndCommandForKT300();
    void sentJobEndCommandForW730();
    void sentJobEndCommandForJ2180();
    // The overhead scanner's camera (QVScanControllerCamera.cpp). Main thread: the camera
    // came or went; an open overhead scanner reopens it.
    void cameraStatusChanged();
    // Page-turn scanning chosen for a job: the IR LED on and the detection started.
    void startPageTurnCamera();
    // construct and teardown: the camera's arrival and removal reach cameraStatusChanged.
    void watchCamera(bool on);
    void cancelReadForKT300Wifi();
    bool isDeviceQvCloudEnabled();
    void setA3Image(QvImgPtr image, const ImageDescription* desc);
    void releaseA3Image();
    bool checkCanDeviceAdd() override;
    bool checkDoReleaseDeviceSleep();
    bool checkCanDeviceSleep();
    void needAddDeviceByController();
    void terminateAppWhenUSBDriverError();
    void terminateApp();
    // Any thread: the firmware file the last failed device open needed, empty when that open
    // did not fail for want of one (the failure message names the file and its folder).
    std::string missingFirmwareFile() const;
    void addScanPreviewImage(std::unique_ptr<QVScanPreview> preview) override;

    // ---- button-detector thread ----
    // Main thread: 0, or 0xD0010006 when the thread cannot be made.
    uint32_t CreateButtonDetectorThread();
    // Main thread: clears the running flag and joins the thread.
    void StopButtonDetectorThread();
    // After a scanner was put into a slot (and made active when none was): the button
    // thread and the system-power check, asleep while there was no scanner, poll again.
    void OnScannerInSlot();

    // ---- the monitor status as other threads see it ----
    // Main thread (the UI coordinator after each change): republishes the snapshot that
    // the poll and device threads read.
    void monitorStatusChanged(int status, int windowType) override;
    int monitorStatusSnapshot() const { return m_iMonitorStatusSnapshot; }
    int windowTypeSnapshot() const { return m_iWindowTypeSnapshot; }

    // ---- QVScanControllerServices ----
    uint8_t hardWareType() override { return m_ucHardWareType; }
    int getDeviceType(int productId) override { return productId < 0 ? -1 : getDeviceType(uint16_t(productId)); }
    bool finishSearchablePDF() override { return m_bFinishSearchablePDF; }
    QVExtAppManagerSettings extAppManagerSettings() override { return m_extApp_ManagerSettings; }
    uint32_t ocrParamFlags() override { return 0; }
    // Recognition runs in the OCR helper: no OCR library is loaded into this process.
    bool ocrLibraryLoaded() override { return false; }
    int freeOCRLibrary() override { return 0; }
    std::string eepromFixupTable() override { return m_strCSVFile.value_or(std::string()); }
    bool isLanguagePackInstall(int languageId) override;
    int getLanguageIDByLanguageSDKID(int engineIndex) override;
    int slot1ConnectType() override;

    // ---- QVDeviceScanServices ----
    QVUSBDriver* usbDriver(int slot) override;
    QVDevCtl* deviceCtl(int slot) override;
    uint32_t connectingDeviceLocationID(int slot) override;
    std::vector<uint32_t>* locationIDErrorList() override { return &m_arrLcocationIDError; }
    std::vector<uint32_t>* locationIDOtherUsedErrorList() override { return &m_arrLcocationIDOtherUsedError; }
    void setNeedShowDeviceSleepingAlert(bool on) override { m_bIsNeedShowDeviceSleepingAlert = on; }
    void setNeedDoDeviceChangeByManyScanner(bool on) override { m_bIsNeedDoDeviceChangeByManyScanner = on; }
    int32_t multiDevError() override { return m_bIsMultiDevError; }
    uint32_t qvCloudDevLocationID() override { return m_uiQvCloudDevLocationID; }
    void postAddDeviceByController() override;
    void deviceChange(bool added, QVUSBDriver* driver) override { deviceChangeUsbObject(added, driver); }

    // --- scan start ---
    // doScan:isContinue: — starts a scan of that type (0 settings, 1 both sides, 2 front);
    // the scan commands and continueScan call it. Main thread. 0 when the device started;
    // otherwise the UI error shown, the code of a failed start, or 0xF0000001 (quiet end).
    uint32_t doScan(uint32_t scanType, bool isContinue);
    // doEScan:isContinue: — the same start with the family's eScan settings.
    uint32_t doEScan(uint32_t scanType, bool isContinue);
    // The active device supports the eScan mode and the settings or the registered
    // application ask for it. May reset the family's eScan application (and save it).
    bool isUseEScanModeToScan();
    bool isDeviceSupportEScan(QVDevCtl* device);
    // The 39 properties of the profile (or the target application) for a scan type; fills
    // the job's decisions (long pages, custom-size limits, timed scanning). 0 or 0xC0000001.
    uint32_t makePropertyArray(QV_PROP* props, uint32_t scanType, uint8_t* count);
    uint32_t makeEScanPropertyArray(QV_PROP* props, uint32_t scanType, uint8_t* count);
    // The carrier-sheet settings mirrored into the page-combining domain and m_A3PageSizeProperty.
    void makeA3CarrierSheetProperty();
    // The settings snapshot m_ScanningSettingForQVCrop from the array just written.
    void setScanningSettingsForQVCrop(const QV_PROP* props, uint8_t count);
    void setEScanSettingsForQVCrop(const QV_PROP* props, uint8_t count);
    // The OCR fields of the snapshot; the chosen OCR language.
    int getOCRLanguageIDAndSetOCRInfoForCrop();
    // paperSizeWidth:Height:forPaperSizeCode:withDeviceType: — millimetres; 0 or 0xC0000001.
    uint32_t paperSizeWidthHeight(double* width, double* height, uint32_t pageSizeCode, uint8_t hardwareType);
    // getPaperSizeCodeOfSheetImageIndex: — the profile's page-size code for that sheet's
    // model; 0 when the setting is out of range or there is no such sheet.
    uint32_t getPaperSizeCodeOfSheetImageIndex(size_t index);
    // --- end scan start ---

    // --- page intake and output ---
    // Image thread (and the multi-feed review on the main thread while the job is paused):
    // scanComplete:isLastPage: — one finished page, or (null page or last flag) the job's
    // end. 0, or the code that stops the job (9, 36, 38, 40, 42, 48, 152, ...).
    uint32_t scanComplete(QV_PAGE_IMG* page, bool isLastPage);
    // saveImage: — the normal save: a page of the open result PDF or a JPEG file.
    uint32_t saveImage(QV_PAGE_IMG* page);
    // saveImageForAfterDo: — only the one-page file; the pages are combined later.
    uint32_t saveImageForAfterDo(QV_PAGE_IMG* page);
    // saveImageForKT300OCR: — document unite with OCR: each page is committed one page late.
    uint32_t saveImageForKT300OCR(QV_PAGE_IMG* page);
    // Image thread, where a split job starts its next file: the file just filled is closed,
    // kept elsewhere when its folder cannot take it (the user is told on the main thread).
    // 0 when the job goes on into the next file, else the code that stops it.
    uint32_t closeFilledResultFile();
    // The page intake found the save folder gone or refusing a file: remembered for the
    // error window.
    void recordSaveFolderFault(const std::filesystem::path& folder, int32_t rc);
    // Main thread, at a quit or teardown: the result PDF still open (a job held by its error
    // window) is written, and pages still waiting for the combine go into result files, all
    // kept elsewhere when their folder cannot take them, never dropped.
    void keepOpenResultAtQuit();
    // Main thread, a searchable job's: a result whose searchable file is missing (or, unless
    // missingOnly, has fewer pages than its plain working file) takes the plain file, which
    // holds every page: at its own name, or where a result is kept when its folder cannot
    // take it. The job's lists follow it.
    void keepPlainResultFiles(bool missingOnly);
    // The document-unite page held back by saveImageForKT300OCR at the job's end: handed to
    // the OCR helper before it hears that the scan finished (once), and committed to the open
    // result PDF before that is closed (0, or the commit's code with the page taken back).
    void queueHeldUnitePageForOCR();
    uint32_t commitHeldUnitePage();
    // Main thread, while the job is stopped at a multi-feed: the held front and back page
    // (m_faceCompress, m_backCompress) saved into the output, front first. 0, or the save's
    // code, also kept in m_nIMFRSaveImageError; the sheet counts grow by one when both went.
    uint32_t saveIMFRHeldPages();
    // Main thread: the held pages' images freed, unsaved.
    void disposeIMFRHeldPages();
    // checkPDF: — whether the last result PDF has the pages it should; drops it when not.
    bool checkPDF(bool lastPageNotKept);
    // Naming (image thread while pages are saved, main thread in the finish).
    // getFileName:folder:isTempFolder: — 0 with *out, see MakeResultFileName.
    int16_t getFileName(std::filesystem::path* out, const std::filesystem::path& folder, bool isTempFolder);
    void modifySerialNumberForArray();
    void updateSerialNumber(const std::vector<std::filesystem::path>& group, long first, size_t length, long index);
    // getSaveFolder: — 0, or -50 without a save folder.
    int16_t getSaveFolder(std::filesystem::path* out);
    // checkSaveFolder — 0, -50, 38, -4960 or the file system's error.
    int16_t checkSaveFolder();
    // The job runs for an extension application (its settings are read first).
    bool isExtAppJob();
    // --- end page intake and output ---

    // --- scan finish ---
    // Main thread, after 'scfn': ends the job, or holds it in a window that ends it later.
    // The result PDF left open is written on the save worker; the rest of the finish runs
    // when its result is back on the main thread.
    void doScanFinish();
    // Main thread: blocks until the result PDF given to the save worker is written; the
    // rest of the finish arrives on the main thread after.
    void waitForResultSave();
    // The result PDF is being written and the finish waits for it.
    bool isSavingResult() const { return m_bResultSaving; }
    // Main thread: the same ending entered from the windows that held the job and from the
    // OCR side; discard drops the results, launchApp hands them on. As doScanFinish, it
    // writes the open result PDF on the save worker and goes on when its result is back;
    // a finish that arrives while a result PDF is being written does nothing.
    void finishScan(bool discard, bool imfrValidate, bool launchApp);
    // The finish's pieces (main thread).
    void scanFinishEnding(bool dockRefresh, bool keepLists, bool keepStores);
    // doScanFinish after the result PDF was written (pdfWritten: it was whole).
    void doScanFinishAfterSave(const QVFinishSettings& s, bool pdfWritten);
    // finishScan after the result PDF was written (pdfWritten: it was whole).
    void finishScanAfterSave(bool discard, bool launchApp, const QVFinishSettings& s, bool pdfWritten);
    // finishScan's hand-off or discard of the results.
    void finishScanHandOff(bool discard, bool launchApp);
    // True when the viewer could not be opened: the error window is up and the job ended.
    bool endWhenTheViewerCannotLaunch(QVUIControllerServices* ui);
    void doBatchEnd();
    // Posts 'soer' with code as the last result.
    void reportScanError(uint32_t code);
    // Drops missing and empty result files from both lists; false when an entry was null.
    bool dropEmptyResultFiles();
    // The hand-off a crop message or an eScan notice held, run when it closes (the
    // coordinator's close callbacks; also their default answer when the window is missing).
    void handOffAfterCropMessage();
    // The finish's document-unite step: true when the crop process took the job over.
    bool startDocumentUniteCombine();
    // The crop process's operations that the device classes, the finish and the UI
    // coordinator reach through the controller.
    bool writeSheetImgAndImgParamToCropPlist(QV_SHEET_IMG* sheet, const QVSVC_IMAGE_PARAMS* params, long sheetIndex,
                                             bool face);
    bool setPlistByModeForCrop(int mode);
    int32_t startCombineCropFiles(bool readCropInfo);
    int32_t combinePDFForCrop();
    // deleteCropInfoArray — the crop-info files of the job and what they name (never the
    // result files), then the folder; when the quick menu has finished with the job.
    void deleteCropInfoArray(const std::vector<std::filesystem::path>& cropInfoFiles);
    // ---- the crop editor's exchange file ----
    // setSettingToQVCropPlist:arrIndex:scanIndex:cropIndex:scanCount:isFace: — 0, or the
    // first error; a sheet index outside the sheets writes no file and gives 0.
    uint32_t setSettingToQVCropPlist(const std::filesystem::path& file, long sheetIndex, int scanIndex, int cropIndex,
                                     int scanCount, bool face);
    uint32_t setScanSettingToDict(class QVCropConfigController* config);
    uint32_t setSheetImgToDict(const QV_SHEET_IMG* sheet, class QVCropConfigController* config, bool face);
    void setPageSizeCodeToQVCropPlistOfIndexSheetImage(long sheetIndex);
    // The timed scan of the overhead scanner ends as an error (99).
    void W730CountDownStopped();
    void handOffAfterEScanNotice();
    // The multi-feed review's finish with the keep/delete choice applied to the multi-fed
    // sheet and its held pages: 0, or the save error of a kept page (the job then stays).
    uint32_t applyMultiFeedChoice(bool deleteSheet);
    // Combining and moving result files.
    uint32_t combineScanResultFiles();
    uint32_t getTallovexFilesForQM();
    void validateSearchablePDFNameArray(std::vector<std::filesystem::path>& files);
    void moveSearchablePDF2SaveFolder();
    void removeAndReleaseSheetImgForCombineCard(QV_SHEET_IMG* sheet);
    int checkIsAllW730AndJ2Files(const std::vector<std::shared_ptr<QV_SHEET_IMG>>& sheets);
    bool isCropFailed();
    // redoPDFCreator:withDict:strCreator: — the model text of a page file's Creator, carried
    // into creator and the dictionary's "Creator".
    void redoPDFCreator(const std::filesystem::path& file, platform::PlistDictionary* dict, std::string* creator);
    void QVMoveFiles(const std::vector<std::filesystem::path>& files, const std::filesystem::path& folder);
    // Rename after the scan (the rename panel's outcome: its chosen path, its name field's
    // text, whether it hid the extension, its return code 1 OK / 0 Cancel, whether the user
    // agreed to replace the file of the chosen name); 0 or 0xF0000001.
    uint32_t savePanelDidEnd(const std::optional<std::filesystem::path>& panelPath,
                             const std::optional<std::string>& nameField, bool extensionHidden, int returnCode,
                             int digits, std::vector<std::filesystem::path>& files, bool replaceConfirmed = false);
    bool checkFileNameValid(const std::string& name, const std::string& extension);
    // 0 failed, 1 the target is the file itself, 2 moved (*moved gets the new path).
    int saveFiles(const std::filesystem::path& oldURL, const std::filesystem::path& newURL,
                  std::filesystem::path* moved);
    void deleteSaveFile();
    void deleteTempFileAndFinishSearchablePDF(bool launchApp);
    // Sheet bookkeeping; removeSheetImageWithIndex: may run on a device thread.
    void cleanSheetArray();
    void releaseSheetArray(bool removeFolders);
    void removeSheetImageWithIndex(size_t index);
    void setSheetIMGStatusWhenContinueScan();
    void countIMFROccurPages(uint32_t* multiFeed, uint32_t* continued, uint32_t* repeated, uint32_t scanCount);
    void releaseThumbNailImg();
    // First at shutdown: ends a scan job under way as Stop ends it (the scanner stops
    // feeding, the pages read so far stay in the job's result) before anything it uses goes.
    void endScanJobs();
    // Last at shutdown: stops the button thread and frees every device object.
    void releaseScanObserver();
    bool checkFileIsInSystemDisk(const std::filesystem::path& file);
    bool fileManagerShouldProceedAfterError(const UserInfo& error);
    void removeBizTempFileWithURL(const std::filesystem::path& file);
    // --- end scan finish ---
    // --- start-up and shutdown ---
    // --- end start-up and shutdown ---
    // --- events and hand-off ---
    // Requests of extension applications (main thread). doExtAppScan:bundleID: — the 8-byte
    // request's command and argument; issues the scan code for the registered application
    // and answers with the codes of QVAssociatedAPPParam.h.
    uint32_t doExtAppScan(uint32_t command, uint32_t parameter, const std::string& bundleId);
    // getScanSettingValueForExtApp: kinds 9, 10, 11, 12, 17, 19; 0 for any other.
    long getScanSettingValueForExtApp(int kind);
    // copyScanSettingStringValueForExtApp: kind 18; nothing for others or when unset.
    std::optional<std::string> copyScanSettingStringValueForExtApp(int kind);
    // saveScannerInfoToExtAppPlist: for a caller of callerUid (ScannerInfoFile's rules).
    uint32_t saveScannerInfoToExtAppPlist(const std::string& path, uint32_t callerUid);
    void clearLaunchedExtAppInfo() { m_strAppBundleID.clear(); }
    HandOffJob handOffJob() override;
    void setLaunchedAppBundleID(const std::string& bundleId) override { m_strAppBundleID = bundleId; }
    void setAbsoluteError(bool on) override { m_bAbsoluteErr = on; }
    long scanSettingValueForExtApp(int kind) override { return getScanSettingValueForExtApp(kind); }
    std::optional<std::string> scanSettingStringForExtApp(int kind) override
    {
        return copyScanSettingStringValueForExtApp(kind);
    }
    // --- end events and hand-off ---
    // --- OCR and searchable PDF ---
    // Main thread. The scan start's OCR step: resets the link, launches the helper, briefs
    // it and starts the PDF-for-OCR thread; false when the helper could not be launched
    // (the scan goes on without OCR).
    bool startOCRForScan(uint32_t scanType);
    // The finish's OCR branch: while the OCR side still works, the finish is held (the
    // thread's end posts 'vosf'/'vofs' to run it again); true when held. fromFinishScan
    // with its three flags, else doScanFinish.
    bool holdFinishForOCR(bool fromFinishScan, bool discard, bool imfrValidate, bool launchApp);
    // After the OCR side: a cancel or the errors 160/161 put the plain files back or report
    // the error; true when that ends the finish.
    bool endFinishAfterOCRError();
    // The OCR side wrote the result files itself (nothing to move over them).
    bool searchableResultsWritten() const;
    // The handlers of 'Comp', 'ThEr', 'InEr' and 'Stop'.
    void DoSearchablePDFFinish();
    void DoCreatThreadError();
    void DoSearchablePDFError();
    void DoCancelSearchablePDF();
    // Reports the job's OCR error code to the user and ends the searchable part.
    void OCRErrorOccurred(uint32_t code);
    // --- end OCR and searchable PDF ---
    // --- Wi-Fi ---
    // Search and auto-connect of Wi-Fi scanners. Main thread: an auto-connect is started and
    // stopped only there (a call from another thread is moved there), so its timers always
    // run on the main loop.
    // The finder and the timer factory; tests install a scripted finder and virtual timers
    // before the first search. Without a finder every finder call answers 0xF0000001.
    void setWifiScannerFinder(std::unique_ptr<QVWifiScannerFinder> finder);
    void setWifiTimerFactory(QVRepeatingTimerFactory factory);
    // Teardown, first of all: the timers stop, announcements end, the Wi-Fi object's link goes.
    void ShutDownWifi();
    QVWifiScannerFinder* wifiScannerFinder() { return m_pPCWifiDevFinder.get(); }
    // Finder wrappers: 0, the finder's code, or 0xF0000001 without a finder (or address).
    uint32_t startSearchWifiScanner(int32_t kind, const std::optional<std::string>& address, double interval,
                                    int32_t count, bool clear);
    uint32_t getWifiScannerList(platform::PlistArray* out);
    uint32_t deleteSearchWifiScanner();
    // Power-on announcements on the reception port; the registration's result.
    uint32_t setScannerCanConnectCallBackWithPort(uint16_t port);
    void setWifiLogInfo();
    // The slot-1 Wi-Fi scanner's Wi-Fi mode (0, 1) and signal intensity; -1 when unknown.
    int32_t getWifiScannerWifiMode();
    int32_t getWifiScannerIntensity();
    // Closes the framework's control connection of the slot-1 Wi-Fi scanner.
    void closeWifiConnection();
    // record: an auto-connect record (WifiScannerRecords.h); type 0 stored scanner, 1 waiting
    // for an occupied scanner, 2 the setup tool's scanner. 0, or 0xF0000001 without record.
    uint32_t doTryAutoConnectWifiScanner(const std::optional<UserInfo>& record, bool first, int32_t type);
    void doStopAutoConnectWifiScanner();
    // The list timer's tick (every second) with its record.
    uint32_t getSpecifyIPAndMacAdressToConnect(UserInfo record);
    // A search for the record's scanner at its stored address; 0xF0000001 without one.
    uint32_t sendBroadCast(const std::optional<UserInfo>& record);
    // For other threads (the system-power callback): start with the stored record, stop.
    static void classMethodStartAutoConnectWifiScanner();
    static void classMethodStopAutoConnectWifiScanner();
    // A scanner announced itself (any thread; handled on the main thread).
    void QVWifiDeviceCanConnectNotificationCallback(const std::string& address, const std::string& macAddress);
    // Network reachability: 1 reachable, 0 not reachable, other values change nothing.
    void updateInterfaceWithReachability(int status);
    void wifiConnectmobileOccupyChangeIcon();
    void wifiConnectmobileOccupyChangeQvCloudIcon();
    // Seconds between broadcasts while auto-connect waits for an occupied scanner.
    static int32_t mobileBroadcastInterval();
    // Connect (true, with the scanner's password) or disconnect a Wi-Fi scanner described
    // by a scanner dictionary; main thread. 0, 0xF0000001 for a missing or unknown scanner,
    // a missing or over-long password, 0xD0010002 in the several-scanners state, or the
    // open's code (0x20005 wrong password, ...).
    uint32_t deviceChangeForWifi(bool connect, const std::optional<UserInfo>& scanner,
                                 const std::optional<std::string>& password);
    // The connect of deviceChangeForWifi for the Wi-Fi list and the coordinator: a first
    // pairing's key is derived on the key worker meanwhile and the connect made again with
    // it. done gets the result on the main thread, at once when nothing is derived. Another
    // Wi-Fi scanner open in slot 1 is disconnected first; 0 only once this one is open there.
    void connectWifiScanner(const std::optional<UserInfo>& scanner, const std::optional<std::string>& password,
                            std::function<void(uint32_t)> done);
    // The password of the connected scanner (mac) is in the keychain's cache now: the copy
    // kept for a later wait goes, the cache serves it.
    void forgetWifiPasswordCopyOnceCached(const std::string& mac);
    // The connection events of the open Wi-Fi scanner (any thread; handled on the main thread).
    void QVWifiDeviceConnectCallback(const UserInfo& scanner, int event);
    // The object factory of Wi-Fi scanners; tests install a scripted one.
    void setWifiDeviceFactory(QVWifiDeviceFactory factory) { m_makeWifiDevice = std::move(factory); }
    QVWifiDeviceLink* wifiDeviceLink() { return m_wifiLink.get(); }
    // The framework's finder the Wi-Fi objects share (the application's finder's); null in
    // tests with a scripted finder. m_bIsNetWorkCutOff.
    platform::QvSvcPCWIFIDeviceFinder* wifiDeviceFinder() override;
    bool isNetWorkCutOff() override { return m_bIsNetWorkCutOff; }

private:
    uint32_t StartAutoConnect(const UserInfo& record, bool first, int32_t type);
    uint32_t WifiTickEnd(const UserInfo& record, uint32_t result);
    std::unique_ptr<QVRepeatingTimer> MakeWifiTimer(double seconds, const UserInfo& record);
    bool OnMainThread() const;
    void ResetWifiOccupancy(int status);
    void WifiDeviceEvent(const UserInfo& scanner, int event);
    uint32_t WifiConnect(const UserInfo& scanner, const std::string& password, int type);
    // Whether slot 1 holds a Wi-Fi scanner open; this one (a side without a MAC address matches).
    bool WifiSlotOpen();
    bool WifiSlotHolds(const UserInfo& scanner);
    // A first pairing's key, derived on the key worker (a second or more of scrypt); then
    // runs on the main thread.
    // dropped, if given, runs instead of then when a later derivation or connect took over.
    void DeriveWifiKey(const std::string& mac, const std::string& password, uint8_t cost, std::function<void()> then,
                       std::function<void()> dropped = nullptr);
    // connectWifiScanner with the rounds of derivation on the worker still allowed.
    void ConnectWifiScanner(const std::optional<UserInfo>& scanner, std::shared_ptr<std::string> password,
                            std::function<void(uint32_t)> done, int rounds);
    // Releases the slot-1 Wi-Fi object (with its framework connection) and clears the slot's bookkeeping.
    void ReleaseWifiSlot();
    // The USB attach's Wi-Fi steps: an arriving sheet-fed scanner stops the search and
    // disconnects a Wi-Fi scanner; once slot 1 is empty after a USB event the search restarts.
    void StopWifiForUsbArrival(uint16_t productId);
    void RestartWifiAfterUsb(uint16_t productId);
    // An open Wi-Fi scanner handed to the cloud service.
    uint32_t WifiCloudHandOver(uint8_t hardwareType);

    QVWifiDeviceFactory m_makeWifiDevice;
    std::unique_ptr<QVWifiDeviceLink> m_wifiLink; // reaches m_kT900WifiDevCtl
    std::string m_strWifiPassword; // of the connected scanner, for a wait after it was taken over
    // Reconnects after lost connections in a row wait ever longer (1 s, doubling to a minute),
    // so a peer that breaks every connection cannot keep the host reserving anew. Clock times
    // in milliseconds.
    int m_wifiLossesInARow = 0;
    int64_t m_wifiReconnectNotBeforeMs = 0;
    int64_t m_wifiConnectedAtMs = -1;
    // Failed auto-connects in a row (a refused or broken handshake) wait ever longer as well;
    // a connect that succeeds, or a start the user asks for, begins afresh.
    int m_wifiFailedConnectsInARow = 0;
    int64_t m_wifiRetryNotBeforeMs = 0;
    // Addresses whose connect failed for a scanner answering from several (lower-case MAC
    // address to addresses): tried after the others, so a claim cannot keep the scanner away.
    std::map<std::string, std::set<std::string>> m_wifiRefusedAt;
    void ResetWifiConnectBackOff();
    // Where each scanner connected in this run (lower-case MAC address to address): there it
    // proved the kept key, so a claim from elsewhere does not take its place in the list.
    std::map<std::string, std::string> m_wifiProvenAt;
    // Set by the auto-connect tick and by connectWifiScanner around their connect: a key to
    // derive goes to the key worker instead of holding the main thread, and this runs (the
    // tick, or the connect, again) once it is there.
    std::function<void()> m_wifiKeyRetry;
    std::function<void()> m_wifiKeyDropped; // with it: runs when a later one took the derivation over
    enum class WifiKeyState { None, Deriving, Ready, Failed };
    WifiKeyState m_wifiKeyState = WifiKeyState::None;
    std::string m_strWifiKeyMac;               // the scanner of m_wifiKeyState
    platform::QvWifiScannerKey m_wifiFreshKey; // when Ready; used (and wiped) by its next connect
    uint64_t m_wifiKeyGeneration = 0; // counts derivations: only the latest one's key is taken
    std::unique_ptr<SerialWorker> m_wifiKeyWorker;

    std::unique_ptr<QVWifiScannerFinder> m_pPCWifiDevFinder;
    QVRepeatingTimerFactory m_makeWifiTimer;
    // The scanners with a stored password, as the keychain last answered: a search asks it
    // again without waiting, and the finder gets the answer when it comes.
    std::vector<std::string> m_keychainPairedScanners;
    bool m_askingKeychainForPaired = false;
    void AskKeychainForPairedScanners();
    // The paired scanners and where each proved its key, to the finder.
    void PairedScannersToFinder();

public:
    // --- end Wi-Fi ---
    // --- menus, device changes and power ---
    // Device-setting bridges (QVScanControllerPower.cpp). Main thread; each device call runs
    // under the device's lock. A hardware type of 0 matches any open device of the classes.
    // wait false: no wait for a lock another holds, 0xE0020002 and nothing sent instead.
    uint32_t ResetPowerOffTimer(uint8_t hardwareType, bool wait = true);
    // getBatteryInfo:BatteryPower: — 0 with the outputs untouched when no kT300 reports.
    uint32_t getBatteryInfo(uint32_t* state, uint32_t* level);
    uint32_t setBatteryShouldSave(bool flag, uint32_t minutes, uint8_t hardwareType, bool wait = true);
    uint32_t setDeviceShouldSleep(bool flag, uint32_t minutes, uint8_t hardwareType, bool wait = true);
    // Reads property 36 of the slot-1 object into m_ucPowerVal (0 when unreadable).
    void getDevicePower();
    // getManipulateCount1..3: — property 33..35 of the slot-1 object.
    uint32_t getManipulateCount(int which, int32_t* count);
    // resetManipulateCount2/3 — 25 when the device went away while the consumables window was open.
    uint32_t resetManipulateCount(int which);
    // System power (QVScanControllerSystemPower.cpp). The messages of the power handling:
    static constexpr uint32_t kMessageCanSystemSleep = 0xE0000270;
    static constexpr uint32_t kMessageSystemWillSleep = 0xE0000280;
    static constexpr uint32_t kMessageSystemWillNotSleep = 0xE0000290;
    static constexpr uint32_t kMessageSystemHasPoweredOn = 0xE0000300;
    // The system-power thread (and continueScan on the main thread): handles one message
    // under g_Lock; false when sleep is refused (a scan runs). It never waits for the main
    // thread: reports to the UI coordinator and detaches are posted there.
    bool SystemPowerCallback(uint32_t messageType);
    // The wake part: a Wi-Fi scanner released, USB scanners checked, kT900/kT300 refreshed.
    void WakeChecks();
    // The kT900/kT300 hardware-status refresh after wake, under its device lock.
    QVResult HardwareStatusRefresh(class QVDevCtlJ3960* device);
    // checkCanDeviceSleep and checkDoReleaseDeviceSleep from the published snapshots, for
    // the system-power thread (any thread).
    bool checkCanDeviceSleepNow();
    bool checkDoReleaseDeviceSleepNow();
    // Main thread: the system-power thread on logind (empty address: the system bus); false
    // without logind. Stopped before the devices go.
    bool startSystemPower(const QString& busAddress = {});
    void stopSystemPower();
    class QVSystemPower* systemPower() { return m_systemPower.get(); }
    struct SystemPowerDeleter {
        void operator()(class QVSystemPower* power) const;
    };
    // Stopped by stopSystemPower before the device objects go (the main controller's teardown).
    std::unique_ptr<class QVSystemPower, SystemPowerDeleter> m_systemPower;
    // Firmware-update tool check (QVScanControllerFirmware.cpp). Main thread.
    std::optional<std::filesystem::path> getKyrQvFirmwareUpdatePlistPath();
    bool isLaunchFirmupdateTool(uint16_t productId) override;
    bool isUpdateFirmVersion(uint16_t productId);
    bool canKT300FirmUpdate();
    // Starts the tool with its one argument and does not watch it; false when it is not
    // installed, the product has no argument or its slot is empty.
    bool launchFirmupdateToolResult(uint16_t productId);
    void launchFirmupdateTool(uint16_t productId) override { launchFirmupdateToolResult(productId); }
    // The setup wizard's property list (the application delegate's); null: there is none.
    std::function<std::optional<std::filesystem::path>()> m_wizardPlistPath;
    // The tool, a sibling application; empty: "KyrQvFirmwareUpdate.app" in the resources.
    std::filesystem::path m_firmwareToolBundle;
    // --- end menus, device changes and power ---
    // --- power and firmware ---
    // Releases slot 1 or 2 from the system-power thread (g_Lock held): a Wi-Fi scanner with
    // its connection closed. The UI coordinator learns it on the main thread.
    void PowerReleaseSlot(int slot);
    // Tells the coordinator the Wi-Fi scanner is gone, named after the auto-connect record.
    void ReportWifiReleased(int type, int status);
    // --- end power and firmware ---

    // ---- the record, in the design's order ----
    std::unique_ptr<QVIOServiceClient> m_ioServiceClient;
    QVScanSettingsForExtApp m_ScanSettingsForExtApp;
    QVUIControllerServices* m_pUIController = nullptr; // not owned
    std::unique_ptr<QVUSBDriver> m_usbDriver;
    std::unique_ptr<QVUSBDriver> m_usbDriver2;
    std::function<void()> m_sysPowerRunLoop; // stops the system-power thread's loop
    std::atomic<QVDevCtl*> m_DeviceCtl{nullptr};  // slot 1; written on the main thread under g_Lock
    std::atomic<QVDevCtl*> m_DeviceCtl2{nullptr}; // slot 2; likewise
    // The per-class objects, owned; each is held as its base so one attach serves them all.
    std::unique_ptr<QVDevCtl> m_7342DevCtl;   // QVDevCtl7342
    std::unique_ptr<QVDevCtl> m_J840DevCtl;   // QVDevCtlJ840
    std::unique_ptr<QVDevCtl> m_J620DevCtl;   // QVDevCtlJ620
    std::unique_ptr<QVDevCtl> m_J2460DevCtl;  // QVDevCtlJ2460
    std::unique_ptr<QVDevCtl> m_J2460iDevCtl; // QVDevCtlJ2460i
    std::unique_ptr<QVDevCtl> m_J2180DevCtl;  // QVDevCtlJ2180
    std::unique_ptr<QVDevCtl> m_W730DevCtl;   // QVDevCtlW730
    std::atomic<bool> m_bCurrentUser{true};
    QVPdfContext* m_pdfContext = nullptr; // owned by the page output
    std::filesystem::path m_urlThumbNail;
    std::filesystem::path m_urlThumbNailForErrWnd;
    bool m_bThumbNailBlank = false;
    int32_t m_s32FNameNum = 0;
    std::atomic<uint32_t> m_ulPDFSimilarSize{0};
    uint64_t m_ulPDFSimilarDiskSize = 0;
    QVPreOnePDFInfo m_PreOnePDFInfo;
    std::vector<std::filesystem::path> m_aFileURL;
    QVBizCardPropInfo m_BizCardPropInfo;
    QV_SCANNING_SETTING m_ScanningSettingForQVCrop;
    std::atomic<int32_t> m_iTimerScanFlag{0};
    int32_t m_enumScanMode = 0;
    bool m_bCheckTurnedPage_Kavik = false;
    bool m_bCheckReflection_Kavik = false;
    int32_t m_iTimerScanStopFlag = 0;
    bool m_bHW400StopButtonClicked = false;
    bool m_bIsCameraDetect = false;
    bool m_bIsMobileOccupyOfWifi = false;
    bool m_bIsToolOccupyOfWifi = false;
    bool m_bIsQvCloudToolOccupyOfWiFi = false;
    std::string m_strConnectedMacAdress;
    std::unique_ptr<QVRepeatingTimer> m_timerSendBroadCast;
    std::unique_ptr<QVRepeatingTimer> m_timerGetWifiList;
    int32_t m_iGetWifiListCount = 0;
    int32_t m_iAutoConnectWifiStatus = 0;
    std::atomic<uint32_t> m_uiQvCloudDevLocationID{0};
    std::atomic<uint8_t> m_ucHardWareType{0}; // DEFAULT_DEVICE_TYPE until the stored type is read
    uint32_t m_lastScanType = 0;
    uint32_t m_nowScanType = 0;
    int32_t m_sCropReport = 0;
    int32_t m_siExtAppOrder = 0;
    bool m_bExtAppScan = false;
    std::atomic<uint32_t> m_lastQVReturn{0};
    uint32_t m_u32PageCnt = 0;
    std::vector<std::filesystem::path> m_ArrayFilesURL;
    // The result PDFs the job placed, by name: the device and inode of the file written.
    // Guarded by g_OCRResultLock.
    std::map<std::filesystem::path, std::pair<dev_t, ino_t>> m_placedResultFiles;
    // The save folder that stopped the job by going away or refusing a new file, with its
    // failure (-43, -5000): the error window says so and where the pages will be kept.
    // Guarded by g_OCRResultLock; cleared with the job's lists.
    struct SaveFolderFault {
        std::filesystem::path folder;
        int32_t rc = 0;
    };
    std::optional<SaveFolderFault> m_saveFolderFault;
    // Image thread: a front page kept after its save folder went away; the back of its
    // sheet, kept too, stops the job with this code.
    std::atomic<uint32_t> m_folderLostAtFront{0};
    std::optional<SaveFolderFault> saveFolderFault() const;
    std::atomic<bool> m_bScanCanceled{false};
    int32_t m_ulScannedPaperCount = 0;
    bool m_bAbsoluteErr = false;
    std::atomic<bool> m_bScanOrProcessing{false};
    std::atomic<bool> m_IsDeviceConnected{false};
    uint8_t m_ucPowerVal = 0;
    bool m_bLastDoubleScan = false;
    std::atomic<bool> m_bTallovexHasBigPage{false};
    std::vector<std::filesystem::path> m_arrBizTempFile;
    int32_t m_nExtAppIndex = 0;
    std::unique_ptr<QVDevCtl> m_J860DevCtl;       // QVDevCtlJ860
    std::unique_ptr<QVDevCtl> m_J3960DevCtl;      // QVDevCtlJ3960
    std::unique_ptr<QVDevCtl> m_kT900WifiDevCtl;  // QVDevCtlkT900Wifi
    bool m_bCombineIMFRFileErr = false;
    QVSheetImageArray m_arrSheetImage; // guarded inside; device threads append
    std::atomic<int32_t> m_IMFRStartIndex{0};
    std::atomic<int32_t> m_IMFRScanCount{0};
    bool m_bDoSearchablePDFEnd = false;
    bool m_bLongPageSizeScan = false;
    bool m_bBookModeScan = false;
    bool m_bIsEScanModeScan = false;
    int32_t m_siStartScanMode = 0;
    QV_PAGE_IMG m_faceCompress;
    QV_PAGE_IMG m_backCompress;
    std::atomic<int32_t> m_nIMFRSaveImageError{0};
    std::atomic<bool> m_bPDFMakeThreadLock{false};
    uint32_t m_PowerNotifyPort = 0;
    void* m_PowerNotify = nullptr;   // the system-power registration
    void* m_runLoopSource = nullptr; // its source
    uint32_t m_u32ScanFileSize = 0;
    bool m_bActiveScan = false;
    int32_t m_nActiveAppID = 0;
    std::string m_strAppBundleID;
    std::atomic<int32_t> m_iScanFinishFlag{0};
    QvImgPtr m_pImgPreviousFace;                      // the kept A3 half
    std::optional<ImageDescription> m_hPreviousFace;  // its description
    std::atomic<int32_t> m_iContinueScanWndOpenning{0}; // read by the button-detector thread
    bool m_bAllWhitePageErr = false;
    int32_t m_iSupportCustSize = 0;
    bool m_bCustSizeAlertOpened = false;
    int32_t m_iScanButtonClickedStatusJ2180 = 0;
    bool m_bIsDeviceSleep = false;
    std::atomic<uint32_t> m_uiConnectingDeviceLocationID{0};
    std::atomic<uint32_t> m_uiConnectingDeviceLocationID2{0};
    bool m_bIsNeedDoDeviceChangeByManyScanner = false;
    bool m_bIsNeedShowDeviceSleepingAlert = false;
    bool m_bIsNeedDoDeviceChangeBySwitchHandler = false;
    int16_t m_siSearchPDFError = 0;
    bool m_bIsDevicePowerOff = false;
    QVExtAppManagerSettings m_extApp_ManagerSettings;
    std::atomic<bool> m_bFinishSearchablePDF{true};
    settings::QVExtAppConfigController m_ctrlExtAppConfig;
    std::unique_ptr<QVButtonDetector> m_threadButtonDetector;
    std::atomic<bool> m_bButtonDetectorThreadActive{false};
    std::atomic<uint32_t> m_uiScannedPaperCount{0};
    platform::PlistDictionary m_dicPDFCreator;
    std::string m_strMutableComment;
    bool m_bManipulateWndDeviceTurnOff = false;
    std::atomic<int32_t> m_bIsMultiDevError{0};
    bool m_bCroped = false;
    std::vector<uint32_t> m_arrLcocationIDError;          // main thread only
    mutable std::mutex m_missingFirmwareLock;
    std::string m_strMissingFirmwareFile; // guarded by m_missingFirmwareLock
    std::vector<uint32_t> m_arrLcocationIDOtherUsedError; // main thread only
    int32_t m_nW730ImgIndex = 0;
    int32_t m_nCropAppCommand = 0;
    bool m_bQuitCropDoFinishScan = false;
    bool m_bCropHasOpened = false;
    bool m_bNotSupportCustSizeErr = false;
    std::atomic<bool> m_bCreatePDFThreadCancel{false};
    std::atomic<bool> m_bCreatePDFThreadFinish{false};
    std::vector<QV_PDF_OCR_INFO> m_arrPDFInfoForOCR; // guarded by g_OCRResultLock
    std::atomic<int32_t> m_iNotificationForOCR{0}; // read by the PDF-for-OCR thread at its end
    bool m_bOCRForDelete = false;
    bool m_bOCRForIMFRValidate = false;
    bool m_bOCRForLaunchApp = false;
    QVOCRProcess* m_ocrProcess = nullptr;   // owned; made with the OCR helper link
    QVCropProcess* m_cropProcess = nullptr; // owned; made with the crop process
    uint32_t m_u32PageCntForBook = 0;
    std::vector<std::filesystem::path> m_ArrayFilesURLForCut;
    std::vector<std::filesystem::path> m_ArrayFilesURLForBook;
    std::vector<std::filesystem::path> m_aFileURLForCut;
    std::vector<std::filesystem::path> m_aFileURLForBook;
    QVPdfContext* m_pdfContextForBook = nullptr;
    uint32_t m_ulPDFSimilarSizeForBook = 0;
    uint32_t m_u32ScanFileSizeForBook = 0;
    std::atomic<bool> m_bDoBatchStarting{false};
    QV_A3_PAGESIZE_PROPERTY m_A3PageSizeProperty{};
    bool m_bDeviceNotConnectBySleep = false;
    std::atomic<int32_t> m_iFaceOrBackErr{0};
    bool m_bDevOtherUsedErrOccur = false;
    std::optional<std::string> m_strCSVFile;
    bool m_bIsCropWndOpened = false;
    bool m_bIsUSBInit = false;
    std::unique_ptr<std::mutex> m_connectDevicelock;
    QNetworkInformation* m_internetReach = nullptr; // not owned: Qt's process-wide instance
    std::atomic<bool> m_bIsNetWorkCutOff{false};
    std::atomic<bool> m_bContinueScan{false};
    bool m_bErrorContinueScan = false;
    bool m_bLanguagePackageExist = true;
    bool m_bBasePackageErrorShowed = false;
    bool m_bLanguagePackageErrorShowed = false;
    // The result files are with the application's launch: the finish goes on when it has
    // answered, and a second finish meanwhile waits for nothing. Main thread.
    bool m_bHandingOff = false;

private:
    friend class QVButtonDetector;
    // The slot a device object sits in (1, 2), or 0.
    int SlotOf(const QVDevCtl* device);
    // Releases the object in slot (1 or 2): ReleaseDevice, registry entry gone, location cleared.
    void ReleaseSlot(int slot);
    void RecomputeDeviceConnected();
    // Main thread: asks the UI coordinator for its monitor status and republishes the snapshot.
    int RefreshMonitorStatus();
    std::unique_ptr<QVDevCtl>& OwnerOf(QVDeviceClass deviceClass);
    uint32_t PostScanClick(QVDevCtl* device, uint32_t code);
    // The parts of deviceChange:usbObject:.
    uint32_t DeviceArrival(QVUSBDriver* driver);
    uint32_t DeviceRemoval(QVUSBDriver* driver);
    uint32_t ErrorEnd(uint32_t code, uint16_t productId);
    uint32_t FinalEnd(uint16_t productId);
    // hardwareType: the type to report; -1 for the product id's.
    uint32_t Report(bool added, uint16_t productId, int hardwareType = -1);
    // Posts task to the main thread without waiting (inline when there is no poster).
    void PostToMain(std::function<void()> task);
    // Writes the open result PDF on the save worker, then(written) on the main thread after;
    // without an open PDF then runs at once.
    void SaveOpenPdfThen(std::function<void(bool)> then);
    // Button thread: a scanner stalled too often; its detach runs on the main thread.
    void PostStalledDetach(QVDeviceRef ref);
    // Main thread: that detach, when the reference still names the device in its slot.
    void DetachStalled(QVDeviceRef ref);

    QVScanControllerEnvironment m_env;
    std::unique_ptr<QVSessionWatch> m_sessionWatch;
    std::atomic<int> m_iMonitorStatusSnapshot{0};
    std::atomic<int> m_iWindowTypeSnapshot{0};
    bool m_bPublished = false;
    std::unique_ptr<QVScanJobHandOff> m_jobHandOff;
    std::unique_ptr<SerialWorker> m_saveWorker; // writes the result PDF at the finish
    bool m_bResultSaving = false;               // main thread
    // The user chose to delete the job's pages while its result was being written: the
    // finish that was under way gives way to the discarding one once the write ends.
    bool m_bDiscardWhenSaved = false; // main thread
};

} // namespace qv
