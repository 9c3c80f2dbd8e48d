// The job's settings at the start of a scan: the property array built from the profile
// or the target application, the carrier-sheet record, the settings snapshot and its OCR
// fields, and the paper sizes the device classes ask for. Main thread.
#include <cstring>
#include <strings.h>

#include "core/lang/LanguageIds.h"
#include "core/services/UIControllerServices.h"
#include "scan/start/CarrierSheetSettings.h"
#include "scan/start/EScanSupport.h"
#include "scan/start/PaperSizes.h"
#include "scan/controller/QVScanController.h"
#include "scan/start/ScanPropertyArray.h"
#include "scan/start/ScanStartKeys.h"
#include "scan/start/ScanStartLog.h"
#include "scan/start/ScanStartSettings.h"
#include "scan/start/ScanningSettingSnapshot.h"
#include "settings/ConfigEnvironment.h"
#include "settings/ConfigKinds.h"
#include "settings/NConfigMethods.h"
#include "settings/QVMainConfig.h"
#include "settings/extapp/NExtAppConfigMethods.h"
#include "settings/lists/AppLists.h"

namespace qv {

using namespace scan::keys;
using settings::NConfigMethods;
using settings::NExtAppConfigMethods;

namespace {

// The job's part of the property array's input.
scan::QVScanPropertyInput JobPropertyInput(QVScanController& c, bool eScan)
{
    QVUIControllerServices* ui = c.m_pUIController;
    QVDevCtl* active = g_pobjActiveDeviceCtl;
    scan::QVScanPropertyInput in;
    const bool extApp = c.isExtAppJob();
    // The settings are read first and the job's own fields are assigned afterwards, so the job's
    // values stand whatever the read put there.
    scan::ReadScanPropertySettings(extApp, c.m_ucHardWareType, &in);
    in.hardwareType = c.m_ucHardWareType;
    in.langId = settings::CurrentLangId();
    in.eScan = eScan;
    long cardMode = 0;
    // Key 17 is "CardMode" of the application's settings. The index test comes first, so without a
    // linked application the key is not read and card mode stays off.
    in.cardMode = c.m_nExtAppIndex != 0 && NExtAppConfigMethods::GetConfig(17, &cardMode) == 0 && cardMode == 1;
    in.linked = c.m_nExtAppIndex != 0;
    in.quickMenu = ui && ui->quickMenuOn();
    in.bookModeScan = c.m_bBookModeScan;
    // m_bScanCanceled marks a job held by an error window; a start that finds it set resumes that
    // job.
    in.resumed = c.m_bScanCanceled;
    in.longPress = active && active->m_bButtonPressed;
    in.longPageSizeScan = c.m_bLongPageSizeScan;
    in.cameraDetect = c.m_bIsCameraDetect;
    in.deviceSupportsEScan = scan::IsDeviceSupportEScan(active);
    // Without a coordinator the multi-feed window counts as needed, while the other coordinator
    // questions answer no and the first-connect type becomes -1.
    in.needMultiFeedWindow = !ui || ui->isNeedOpenMultiFeedWindow();
    in.preCorrectionForEScan = ui && ui->isPreCorrectionEnableForEScan();
    in.firstConnectType = ui ? ui->readIntValueFromMainConfigWithKey(kMainFirstConnect) : -1;
    in.cardCompressValid = c.m_BizCardPropInfo.CARD_MODE_VALID == 1;
    in.cardCompressLevel = c.m_BizCardPropInfo.COMPRESS_LEVEL;
    return in;
}

uint32_t MakeArray(QVScanController& c, QV_PROP* props, uint32_t scanType, uint8_t* count, bool eScan)
{
    // Shared by both modes, which differ here in the eScan flag alone. The outcome is copied to
    // the controller after success, so a failed build leaves the controller's fields as they were.
    const scan::QVScanPropertyInput in = JobPropertyInput(c, eScan);
    scan::QVScanPropertyOutcome out;
    const QVResult rc = scan::MakeScanPropertyArray(in, static_cast<int>(scanType), props, count, &out);
    if (rc != 0)
        return rc;
    c.m_ScanSettingsForExtApp.iColorMode = out.colorMode;
    // setScanningSettingsForQVCrop later takes its resolution from this field, so the array has to
    // be built before the snapshot.
    c.m_ScanSettingsForExtApp.iResolution = out.resolution;
    c.m_ScanSettingsForExtApp.iPageSizeCode = static_cast<int32_t>(out.pageSizeCode);
    c.m_ScanSettingsForExtApp.iScanSide = out.scanSide;
    c.m_bLongPageSizeScan = out.longPageSizeScan;
    c.m_iSupportCustSize = out.supportCustSize;
    // An outcome without a scan mode leaves both the mode and the page-turn check as the job
    // already had them.
    if (out.scanMode) {
        c.m_enumScanMode = *out.scanMode;
        c.m_bCheckTurnedPage_Kavik = out.checkTurnedPage;
    }
    if (out.prepareTurnCamera)
        c.startPageTurnCamera();
    // These values go into the open settings store before ScanStart::Run takes its snapshot, so
    // the store must be open when the array is built.
    if (out.cardSplitPages) {
        NConfigMethods::SetConfig(kFileSplit, 1L);
        NConfigMethods::SetConfig(kSplitPageNumber, out.cardSplitPageNumber);
    }
    return 0;
}

} // namespace

uint32_t QVScanController::makePropertyArray(QV_PROP* props, uint32_t scanType, uint8_t* count)
{
    return MakeArray(*this, props, scanType, count, false);
}

uint32_t QVScanController::makeEScanPropertyArray(QV_PROP* props, uint32_t scanType, uint8_t* count)
{
    return MakeArray(*this, props, scanType, count, true);
}

void QVScanController::makeA3CarrierSheetProperty()
{
    // The choice travels through the page-combining domain: it is collected, chosen and written
    // there, and ChangeLocalPaperSizeParam then builds m_A3PageSizeProperty from what the domain
    // holds. A failed write is therefore logged but does not stop the record from being built.
    const bool extApp = isExtAppJob();
    scan::QVCarrierSheetSources sources = scan::ReadCarrierSheetSources(extApp);
    // The value is dereferenced only after the optional and the coordinator have been checked.
    // Without a coordinator the application's separate size is not accepted.
    sources.extSeparateAccepted =
        sources.extSeparate && m_pUIController && m_pUIController->isExtAppCSSepaPageSizeEnabled(*sources.extSeparate);
    const scan::QVCarrierSheetSettings chosen = scan::ChooseCarrierSheetSettings(sources);
    settings::QVMainConfig main;
    const platform::PlistValue* customPages = nullptr;
    // When the main configuration cannot be opened, customPages stays null and the custom sizes
    // already in the domain are kept.
    if (main.openConfig(m_ucHardWareType) == 0)
        customPages = main.readObjectValueForKey(kMainCSCustomPagesizes);
    if (scan::WriteCurrentCarrierSheetSettings(chosen, customPages, false) != 0)
        QV_SCAN_START_LOG(0, "writeCurrentCarrierSheetSettings failed: the record is built from what the domain holds");
    // Closed after the write, because customPages is a bare pointer obtained from this
    // configuration.
    main.closeConfig();
    const QVResult opened = scan::ChangeLocalPaperSizeParam(&m_A3PageSizeProperty);
    if (opened != 0 && m_pUIController) {
        // kParamErr leads to ending the application after a help message; any other open error is
        // shown as an alert. Nothing is returned, so the caller does not learn of either.
        if (static_cast<int32_t>(opened) == kParamErr) {
            m_pUIController->showMessageWithHelp("KyrQvMon", "FailToGetDataFile", opened, "AlertFailToGetDataFileURL");
            m_pUIController->setAppExitError(true);
            m_pUIController->terminateApplication();
        } else {
            m_pUIController->msgAlert("Open configuration failed!", "General Error Occured!", 0);
        }
    }
}

void QVScanController::setScanningSettingsForQVCrop(const QV_PROP* props, uint8_t count)
{
    const bool extApp = isExtAppJob();
    scan::QVSnapshotInput in;
    scan::ReadSnapshotSettings(extApp, m_ucHardWareType, &in);
    in.bookModeScan = m_bBookModeScan;
    // False for both modes; setEScanSettingsForQVCrop marks the eScan case after this function has
    // filled the snapshot.
    in.eScan = false;
    in.resolutionSetting = m_ScanSettingsForExtApp.iResolution;
    // The document organizer, or the quick menu, receives the scan.
    bool organize = m_pUIController && m_pUIController->quickMenuOn();
    if (!organize) {
        // The receiving application is looked up in order of precedence: the one that registered
        // the scan, then the automatically linked one, then the profile's choice.
        const long app = m_bExtAppScan && m_pUIController ? m_pUIController->registerApplicationID()
                         : m_bActiveScan                   ? m_nActiveAppID
                                                           : scan::ProfileInt(settings::kApplicationID);
        std::optional<std::string> bundle;
        settings::GetExtensionAppListConfigByCommandId(app, settings::kExtAppFieldBundle, &bundle);
        organize = bundle && strcasecmp(bundle->c_str(), "com.kyr.quorvane.Organizer") == 0;
    }
    in.selectedOrganize = organize;
    scan::FillScanningSettingFromProperties(props, count, in, &m_ScanningSettingForQVCrop);
}

void QVScanController::setEScanSettingsForQVCrop(const QV_PROP* props, uint8_t count)
{
    setScanningSettingsForQVCrop(props, count);
    // Set after the shared fill, which runs with eScan false; the other way round the fill could
    // overwrite the mark.
    m_ScanningSettingForQVCrop.iEScanMode = 1;
}

int QVScanController::getOCRLanguageIDAndSetOCRInfoForCrop()
{
    QVUIControllerServices* ui = m_pUIController;
    const bool extApp = isExtAppJob();
    scan::QVOcrSettings s = scan::ReadOcrSettings(extApp);
    // Once a missing package has been reported for this job, the language choice is told so
    // through this flag. ScanStart::Run sets both members when it shows its OCR windows, and a new
    // job clears them.
    s.packageErrorShown = m_bBasePackageErrorShowed || m_bLanguagePackageErrorShowed;
    s.appLanguage = settings::CurrentLangId();
    s.englishVersion = settings::ConfigEnv().isEnglishLanguageVersion && settings::ConfigEnv().isEnglishLanguageVersion();
    scan::QVOcrLanguageFacts facts;
    // The language choice asks its questions through these callbacks, so it needs no access to the
    // coordinator. Without one, no package is installed, no language is a marker language, and a
    // language stands for its own engine id.
    facts.packageInstalled = [ui](int lang) { return ui && ui->isOCRLanguagePackageInstalled(lang); };
    facts.supportsMarker = [ui](int lang) { return ui && ui->isMarkerOCRLanguage(lang); };
    facts.engineId = [ui](int lang) { return ui ? ui->ocrEngineLanguageId(lang) : lang; };
    facts.resourceLanguage = getResourceLanguageID(s.appLanguage);
    facts.osLanguage = getCurrentOSLanguageID();
    const scan::QVOcrChoice choice = scan::FillScanningSettingOcr(s, facts, m_ucHardWareType, &m_ScanningSettingForQVCrop);
    // The flag is only lowered here; ResetNewJob raises it again. ScanStart::Run reads it after
    // the scan window opens to refuse the scan.
    if (!choice.languagePackageExist)
        m_bLanguagePackageExist = false;
    return choice.language;
}

uint32_t QVScanController::paperSizeWidthHeight(double* width, double* height, uint32_t pageSizeCode,
                                                 uint8_t hardwareType)
{
    return scan::PaperSizeFromSettings(pageSizeCode, hardwareType, width, height);
}

uint32_t QVScanController::getPaperSizeCodeOfSheetImageIndex(size_t index)
{
    const std::shared_ptr<QV_SHEET_IMG> sheet = m_arrSheetImage.At(index);
    if (!sheet)
        return 0;
    // The family comes from the sheet's own hardware type, not from the connected device, so a
    // sheet is judged by the scanner type recorded with it.
    return scan::ProfilePageSizeCode(static_cast<uint8_t>(sheet->ulHardWareType));
}

} // namespace qv
