// The UI coordinator's OCR services: the scan controller's OCR link as the scan start sees
// it, the language packages, the engine set-up for the coming scan and the check that an
// engine serves the scan's OCR. The engine itself runs in the OCR helper; here "the engine
// is ready" means the language's data is installed and whole. Main thread.
#include "app/QVUIController.h"

#include "core/lang/LanguageIds.h"
#include "core/log/ConsoleLog.h"
#include "core/log/EventLog.h"
#include "platform/ocr/OcrLanguages.h"
#include "scan/QVOCRProcess.h"
#include "scan/QVScanController.h"
#include "settings/NConfigMethods.h"

namespace qv::app {

namespace {

constexpr int kNoOCREngine = 151;
constexpr int kEnglish = 10;

QVOCRProcess* Link()
{
    QVScanController* c = g_pScanController.load();
    return c ? c->m_ocrProcess : nullptr;
}

// The language a scan's OCR uses, with the fallbacks: the interface language's resource
// language, then English.
int ScanLanguage(const QV_SCANNING_SETTING& s)
{
    int language = platform::getLanguageIDbyLibOcrID(s.iOCRLanguageID);
    if (s.iIsDoMarkerOCR != 1 && s.iIsDoSearchablePDF != 1)
        language = getResourceLanguageID(LANG_ID);
    if (!platform::isLanguagePackInstall(language))
        language = getResourceLanguageID(LANG_ID);
    if (!platform::isLanguagePackInstall(language))
        language = kEnglish;
    return language;
}

// The engine bits of the installed languages: bit 0 the Japanese engine, bit 1 the others.
bool EngineServes(int language)
{
    return platform::isLanguagePackInstall(language);
}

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
    (void)initOCREnginResult();
}

int QVUIController::initOCREnginResult()
{
    QVScanController* c = g_pScanController.load();
    const int language = ScanLanguage(c ? c->m_ScanningSettingForQVCrop : QV_SCANNING_SETTING{});
    const int libId = platform::getLibOcrIDbyLanguageID(language);
    if (libId == m_iLastOCRLanguage && libId != 0)
        return 0;
    // The engine is loaded again only for a new language: its data must be whole.
    const std::string name = platform::TesseractLanguageForLibOcrID(libId);
    const bool ready = !name.empty() && platform::IsTraineddataFile(platform::TessdataFolder() / (name + ".traineddata"));
    if (!ready) {
        ConsoleLogPrint(uint16_t(__LINE__), __FILE__, __func__, 0,
                        "[QvSvcOCRInitLibrary]:Initial Engine failed return error code 1");
        m_iLastOCRLanguage = 0;
        return 1;
    }
    m_iLastOCRLanguage = libId;
    return 0;
}

int QVUIController::checkOCREngineExistWithExtAppConfig(const settings::QVExtAppConfigController* config)
{
    (void)config; // the scan's snapshot already holds the application's own settings
    QVScanController* c = g_pScanController.load();
    const QV_SCANNING_SETTING s = c ? c->m_ScanningSettingForQVCrop : QV_SCANNING_SETTING{};
    const uint8_t hw = c ? uint8_t(c->m_ucHardWareType) : 0;
    long rotation = 0;
    if (settings::NConfigMethods::IsOpen())
        settings::NConfigMethods::GetConfig(14, &rotation);
    if (hw >= 40 && hw <= 149 && (s.iPaperType == 2 || (c && c->m_bBookModeScan)))
        rotation = 0;
    const bool searchable = s.iIsDoSearchablePDF == 1 && s.iFileFormat == 1;
    const bool marker = s.iIsDoMarkerOCR == 1;
    if (marker || searchable) {
        if (!platform::isOCRHandleModuleLoaded() && (platform::loadOCRHandleModule(), !platform::isOCRHandleModuleLoaded()))
            return kNoOCREngine;
        if (platform::languageCount() == 0)
            return kNoOCREngine;
        return EngineServes(ScanLanguage(s)) ? 0 : kNoOCREngine;
    }
    if (rotation == 0)
        return 0;
    // Automatic rotation reads the page's script: only these interface languages need it.
    static constexpr int kRotationLanguages[] = {1, 2, 3, 4, 16, 100, 201, 202, 300, 305, 309};
    const int system = getResourceLanguageID(LANG_ID);
    if (std::find(std::begin(kRotationLanguages), std::end(kRotationLanguages), system) == std::end(kRotationLanguages))
        return 0;
    return platform::languageCheckPakage() ? 0 : kNoOCREngine;
}

} // namespace qv::app
