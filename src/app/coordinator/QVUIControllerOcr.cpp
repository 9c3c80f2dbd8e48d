// The UI coordinator's OCR services: the scan controller's OCR link as the scan start sees
// it, the language packages, the engine set-up for the coming scan and the check that an
// engine serves the scan's OCR. The engine itself runs in the OCR helper; here it is loaded
// once per language, so that data that would not load is found before a scan. Main thread.
#include "app/coordinator/QVUIController.h"

#include <algorithm>

#include "app/coordinator/OnlineUpdater.h"
#include "app/coordinator/ScanJobPort.h"
#include "app/windows/MessageBoxes.h"
#include "core/Localization.h"
#include "core/lang/LanguageIds.h"
#include "core/log/ConsoleLog.h"
#include "core/log/EventLog.h"
#include "platform/ocr/OcrEngine.h"
#include "platform/ocr/OcrLanguages.h"
#include "scan/ocr/QVOCRProcess.h"
#include "scan/controller/QVScanController.h"
#include "scan/start/ScanStartSettings.h"
#include "scan/start/ScanningSettingSnapshot.h"
#include "settings/ConfigKinds.h"
#include "settings/NConfigMethods.h"
#include "settings/extapp/QVExtAppConfigController.h"
#include "settings/lists/AppLists.h"

namespace qv::app {

namespace {

namespace fs = std::filesystem;
using settings::NConfigMethods;

constexpr int kNoOCREngine = 151;
constexpr int kEnglish = 10;
constexpr int kNoMemory = 4097;
// Profile keys and the extension applications' own.
constexpr uint32_t kMukiHosei = 14, kPDFSearchable = 23, kPaperType = 30;
constexpr int kExtAppFormat = 3, kExtAppRotation = 7, kExtAppPaperType = 11, kExtAppSearchable = 18;

QVOCRProcess* Link()
{
    QVScanController* c = g_pScanController.load();
    return c ? c->m_ocrProcess : nullptr;
}

void Log(const std::string& text) { ConsoleLogPrint(uint16_t(__LINE__), __FILE__, "initOCREngin", 0, text.c_str()); }

// getUseMarkerAndOCRLagForScan:siOCRLag: — the scan's marker-OCR switch and OCR language
// (the target's settings, with the language's own fall-backs). Needs the open store.
scan::QVOcrChoice MarkerAndLanguage(QVScanController* c)
{
    scan::QVOcrSettings s = scan::ReadOcrSettings(c && c->isExtAppJob());
    s.appLanguage = LANG_ID;
    scan::QVOcrLanguageFacts facts;
    facts.packageInstalled = [](int lang) { return platform::isLanguagePackInstall(lang); };
    facts.supportsMarker = [](int lang) { return platform::languageMarkerOCRWithID(lang) != 0; };
    facts.engineId = [](int lang) { return platform::getLibOcrIDbyLanguageID(lang); };
    facts.resourceLanguage = getResourceLanguageID(LANG_ID);
    facts.osLanguage = getCurrentOSLanguageID();
    return scan::ChooseMarkerAndOcrLanguage(s, facts);
}

// The engine set in use; 0 while the OCR library (the tessdata folder) is missing.
int EngineBits()
{
    platform::loadOCRHandleModule();
    return platform::isOCRHandleModuleLoaded() ? platform::QvSvcGetEngineIDInUse() : 0;
}

// Whether an engine of the set serves the language: East Asian languages one of bits 0
// and 2, the other OCR languages bit 1; languages without OCR need none.
int LanguageCheck(int language)
{
    const int bits = EngineBits();
    if (language >= 1 && language <= 4)
        return bits & (1 << 0 | 1 << 2) ? 0 : kNoOCREngine;
    const bool other = (language >= 10 && language <= 17) || language == 100 || (language >= 200 && language <= 202) ||
                       (language >= 300 && language <= 310 && language != 303);
    if (other)
        return bits & (1 << 1) ? 0 : kNoOCREngine;
    return 0;
}

// initEngine: the engine itself runs in the OCR helper; here it is loaded once for the
// language, so that data that would not load is found before the scan. 0 without the library.
int InitEngine(bool marker, bool searchable, int libOcrId)
{
    (void)marker;
    (void)searchable;
    platform::loadOCRHandleModule();
    if (!platform::isOCRHandleModuleLoaded())
        return 0;
    const std::string name = platform::TesseractLanguageForLibOcrID(libOcrId);
    platform::OcrEngine engine;
    const int rc = name.empty() ? platform::kOcrErrLanguage : engine.Init(name, platform::TessdataFolder());
    if (rc != 0)
        Log("[QvSvcOCRInitLibrary]:Initial Engine failed return error code " + std::to_string(rc));
    return rc;
}

// Closes the store at the end of the scope when it was opened for it.
struct StoreOpenedHere {
    bool opened = false;
    ~StoreOpenedHere()
    {
        if (opened)
            NConfigMethods::CloseConfig();
    }
};

} // namespace

bool QVUIController::isOCRProcessRunning()
{
    QVOCRProcess* link = Link();
    return link && link->getProcessID() != 0 && link->getOCRProcessThreadActive();
}

int QVUIController::getOCRCanceledMode()
{
    QVOCRProcess* link = Link();
    return link ? link->getOCRCanceledMode() : 0;
}

bool QVUIController::checkIsDoOCR()
{
    QVOCRProcess* link = Link();
    return link && link->checkIsDoOCR();
}

bool QVUIController::launchOCRProcessForScan(int scanType)
{
    QVScanController* c = g_pScanController.load();
    return c && c->startOCRForScan(uint32_t(scanType));
}

void QVUIController::cancelOCR(int mode)
{
    if (QVOCRProcess* link = Link())
        link->cancelOCR(mode);
}

bool QVUIController::languageCheckPakage() { return platform::languageCheckPakage(); }

bool QVUIController::isOCRLanguagePackageInstalled(int languageId) { return platform::isLanguagePackInstall(languageId); }

bool QVUIController::isMarkerOCRLanguage(int languageId) { return platform::languageMarkerOCRWithID(languageId) != 0; }

int QVUIController::ocrEngineLanguageId(int languageId) { return platform::getLibOcrIDbyLanguageID(languageId); }

void QVUIController::initOCREngin()
{
    (void)ocrEngineSetUp(EngineLoad::OnWorker);
}

int QVUIController::initOCREnginResult(bool loadEngine)
{
    return ocrEngineSetUp(loadEngine ? EngineLoad::Now : EngineLoad::None);
}

void QVUIController::waitForWorker()
{
    if (m_worker)
        m_worker->Wait();
}

int QVUIController::ocrEngineSetUp(EngineLoad load)
{
    QVScanController* c = g_pScanController.load();
    const uint8_t hw = c ? uint8_t(c->m_ucHardWareType) : uint8_t(m_scan.hardWareType());
    const bool eScan = c && c->m_bIsEScanModeScan;
    StoreOpenedHere store;
    if (!NConfigMethods::IsOpen()) {
        if (const QVResult rc = NConfigMethods::OpenConfig(hw, eScan)) {
            Log("function:[QVUIController initOCREngin], NConfigMethods::OpenConfig(m_ucHardWareType) failed, error "
                "code = " + std::to_string(int32_t(rc)));
            return int(rc);
        }
        store.opened = true;
    }
    long appId = 0;
    if (c && c->isActiveScan())
        appId = c->getActiveAppID();
    else if (m_bRegisterByExtApp)
        appId = m_iRegisterExtAppID;
    else
        NConfigMethods::GetConfig(settings::kApplicationID, &appId);
    const long position = settings::GetAppListPopupButtonIndex(appId);
    long searchable = 0;
    NConfigMethods::GetConfig(kPDFSearchable, &searchable);
    const long P = settings::GetAppListCount(true), E = settings::GetExtensionAppListCount();
    if (position > P && position <= P + E) {
        const long e = position - P;
        const auto location = settings::GetExtensionAppListConfigString(e, settings::kExtAppFieldLocation);
        const auto plist = settings::GetExtensionAppListConfigString(e, settings::kExtAppFieldPlistLocation);
        fs::path file;
        if (location && plist) {
            file = fs::path(*location) / fs::path(*plist).relative_path();
        } else if (auto installed =
                       settings::GetExtensionAppListConfigString(e, settings::kExtAppFieldPlistInstallLocation)) {
            file = *installed;
        } else {
            Log("function:[QVUIController initOCREngin], strTempPath == nil");
            return kNoMemory;
        }
        settings::QVExtAppConfigController config;
        config.setEScanMode(eScan);
        if (const QVResult rc = config.openConfig(file)) {
            Log("function:[QVUIController initOCREngin], [ctrlExtAppConfig openConfig:urlExtAppPlistPath] failed, "
                "error code = " + std::to_string(int32_t(rc)));
            return int(rc);
        }
        int v = 0;
        if (config.getIntConfig(kExtAppSearchable, &v) == 0)
            searchable = v;
    }
    const scan::QVOcrChoice choice = MarkerAndLanguage(c);
    int language = choice.language;
    if (!choice.marker && searchable == 0)
        language = getCurrentOSLanguageID();
    if (!platform::isLanguagePackInstall(language))
        language = getResourceLanguageID(LANG_ID);
    if (!platform::isLanguagePackInstall(language))
        language = kEnglish;
    const int libId = platform::getLibOcrIDbyLanguageID(language);
    // The engine is loaded again only for a new language.
    if (libId == m_iLastOCRLanguage || load == EngineLoad::None)
        return 0;
    if (load == EngineLoad::Now) {
        const int rc = InitEngine(choice.marker, searchable != 0, libId);
        m_iLastOCRLanguage = rc == 0 ? libId : 0;
        return rc;
    }
    // Taken as loaded until the worker says otherwise, so the next scan of the language
    // does not queue it again; a failed load clears it and the next scan tries again.
    platform::loadOCRHandleModule();
    if (!platform::isOCRHandleModuleLoaded())
        return 0;
    m_iLastOCRLanguage = libId;
    if (!m_worker)
        m_worker = std::make_unique<SerialWorker>(
            [this](std::function<void()> f) { QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection); });
    const std::string name = platform::TesseractLanguageForLibOcrID(libId);
    const fs::path tessdata = platform::TessdataFolder();
    auto rc = std::make_shared<int>(0);
    m_worker->Run(
        [name, tessdata, rc] {
            platform::OcrEngine engine;
            *rc = name.empty() ? platform::kOcrErrLanguage : engine.Init(name, tessdata);
            if (*rc != 0)
                Log("[QvSvcOCRInitLibrary]:Initial Engine failed return error code " + std::to_string(*rc));
        },
        [this, libId, rc] {
            if (*rc != 0 && m_iLastOCRLanguage == libId)
                m_iLastOCRLanguage = 0;
        });
    return 0;
}

int QVUIController::checkOCREngineExistWithExtAppConfig(const settings::QVExtAppConfigController* config)
{
    QVScanController* c = g_pScanController.load();
    const uint8_t hw = c ? uint8_t(c->m_ucHardWareType) : uint8_t(m_scan.hardWareType());
    long appId = 0;
    NConfigMethods::GetConfig(settings::kApplicationID, &appId);
    const bool extApp = c ? c->isExtAppJob() : appId >= 200 && appId <= 299;
    long paperType = 0, format = 0, searchable = 0, rotation = 0;
    NConfigMethods::GetConfig(kPaperType, &paperType);
    NConfigMethods::GetConfig(kPDFSearchable, &searchable);
    NConfigMethods::GetConfig(kMukiHosei, &rotation);
    if (extApp && config) {
        NConfigMethods::GetConfig(settings::kFileFormat, &format);
        // A setting the application's file does not hold keeps the profile's.
        const auto read = [config](int key, long* out) {
            int v = 0;
            if (config->getIntConfig(key, &v) == 0)
                *out = v;
        };
        read(kExtAppPaperType, &paperType);
        read(kExtAppFormat, &format);
        read(kExtAppSearchable, &searchable);
        read(kExtAppRotation, &rotation);
    } else {
        NConfigMethods::GetFileFormatConfig(&format);
    }
    const scan::QVOcrChoice choice = MarkerAndLanguage(c);
    if (hw >= 40 && hw <= 149 && (paperType == 2 || (c && c->m_bBookModeScan)))
        rotation = 0;
    // Searchable text exists only in a PDF.
    if (format != 1)
        searchable = 0;
    if (choice.marker || searchable != 0) {
        platform::loadOCRHandleModule();
        if (!platform::isOCRHandleModuleLoaded() || platform::languageCount() == 0)
            return kNoOCREngine;
        return LanguageCheck(choice.language);
    }
    if (rotation == 0)
        return 0;
    // Automatic rotation reads the page's script: only these system languages need an engine.
    static constexpr int kRotationLanguages[] = {1, 2, 3, 4, 16, 100, 201, 202, 300, 305, 309};
    const int system = getCurrentOSLanguageID();
    if (std::find(std::begin(kRotationLanguages), std::end(kRotationLanguages), system) == std::end(kRotationLanguages))
        return 0;
    if (platform::isLanguagePackInstall(system))
        return LanguageCheck(system);
    const int resource = getResourceLanguageID(LANG_ID);
    if (platform::isLanguagePackInstall(resource))
        return LanguageCheck(resource);
    return EngineBits() & (1 << 1) ? 0 : kNoOCREngine;
}

void QVUIController::launchOnlineUpdate()
{
    if (StartOnlineUpdater())
        return;
    const auto title = FindLocalizedString("KyrQvMon");
    MsgNotify(title ? *title : std::string("Quorvane Manager"), LocalizedString("ZudiDudaviZevorudNotExist"));
}

} // namespace qv::app
