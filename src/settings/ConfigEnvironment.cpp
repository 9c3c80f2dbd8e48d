// The default services of the settings store.
#include "settings/ConfigEnvironment.h"

#include "core/lang/LanguageIds.h"
#include "core/log/Log.h"
#include "core/services/ScanControllerServices.h"
#include "core/services/ShellGlobals.h"
#include "platform/folders/Folders.h"
#include "settings/lists/ListServices.h"

namespace qv::settings {
namespace {

NConfigEnvironment MakeDefaults()
{
    NConfigEnvironment e;
    e.getLangId = [] { return LANG_ID.load(); };
    e.setLangId = [](int v) { LANG_ID = v; };
    e.isEnglishLanguageVersion = [] { return g_bIsEnglishLanguageVersion; };
    e.defaultDeviceType = [] { return uint8_t{32}; };
    e.defaultDeviceType2 = [] { return uint8_t{0}; };
    e.homeFolder = []() -> std::optional<std::string> {
        std::string home;
        if (CreateUserHomeFolderPath(&home) != 0 || home.empty())
            return std::nullopt;
        return home;
    };
    e.resourceLanguageID = [](int langId) { return getResourceLanguageID(langId); };
    e.ocrParamFlags = [] { return g_pScanControllerServices ? g_pScanControllerServices->ocrParamFlags() : 0u; };
    e.getPredefApps = [] { return QVPredefApps{}; };
    e.setPredefQMListConfig = [](uint8_t) {};
    e.createExtAppList = [](const platform::PlistValue&) { return std::optional<platform::PlistValue>{}; };
    e.getQuickMenuModeWithSelectDevice = [](long*, long*, int) { return kQVErrConfigGeneral; };
    e.getEScanQuickMenuModeWithSelectDevice = [](long*, int) { return kQVErrConfigGeneral; };
    e.verifyFamilyLists = [](bool) {};
    e.saveQMConfig = [](uint32_t, const platform::PlistValue&) { return kQVErrConfigGeneral; };
    e.listedAppSupportFormat = [](long) { return 0L; };
    e.addAutomaticProfiles = [](uint8_t) {};
    e.extAppLabel = [](const platform::PlistValue&) { return std::optional<std::string>{}; };
    e.autoAddProfiles = [](uint8_t) { return QVResult{0}; };
    e.preferencesUnavailable = [](QVResult) {};
    e.console = [](const char* file, const char* function, int line, QVResult code, const std::string& text) {
        ConsoleLogPrint(static_cast<uint16_t>(line), file, function, code, text.c_str());
        if (dwTrcOnOffFlg & kTrcGateText)
            WriteLog(3, function, kLogKindHex, code, text.c_str());
    };
    InstallSettingsListServices(e);
    return e;
}

NConfigEnvironment& Env()
{
    static NConfigEnvironment env = MakeDefaults();
    return env;
}

} // namespace

NConfigEnvironment& ConfigEnv()
{
    return Env();
}

void ResetConfigEnvironment()
{
    Env() = MakeDefaults();
}

int CurrentLangId()
{
    return Env().getLangId();
}

} // namespace qv::settings
