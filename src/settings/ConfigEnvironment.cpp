// The default services of the settings store.
#include "settings/ConfigEnvironment.h"

#include "core/Localization.h"
#include "core/apps/Applications.h"
#include "core/lang/LanguageIds.h"
#include "settings/AutomaticProfiles.h"
#include "core/log/Log.h"
#include "core/services/ScanControllerServices.h"
#include "core/services/ShellGlobals.h"
#include "settings/lists/ListServices.h"

namespace qv::settings {
namespace {

// Fills every service with a default that works before the shell installs its own. Globals are
// read inside the lambdas, at call time, so later changes to them are seen without rebuilding the
// environment.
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
        // A failed look-up and an empty path both count as having no home folder.
        if (CreateUserHomeFolderPath(&home) != 0 || home.empty())
            return std::nullopt;
        return home;
    };
    e.resourceLanguageID = [](int langId) { return getResourceLanguageID(langId); };
    e.ocrParamFlags = [] { return g_pScanControllerServices ? g_pScanControllerServices->ocrParamFlags() : 0u; };
    // From here to listedAppSupportFormat the defaults do no work: they return empty values or 0,
    // or the general error where the caller expects a result code.
    e.getPredefApps = [] { return QVPredefApps{}; };
    e.setPredefQMListConfig = [](uint8_t) {};
    e.createExtAppList = [](const platform::PlistValue&) { return std::optional<platform::PlistValue>{}; };
    e.getQuickMenuModeWithSelectDevice = [](long*, long*, int) { return kQVErrConfigGeneral; };
    e.getEScanQuickMenuModeWithSelectDevice = [](long*, int) { return kQVErrConfigGeneral; };
    e.verifyFamilyLists = [](bool) {};
    e.saveQMConfig = [](uint32_t, const platform::PlistValue&) { return kQVErrConfigGeneral; };
    e.listedAppSupportFormat = [](long) { return 0L; };
    // The profile code calls back into ConfigEnv() for its look-ups, so replacing those services
    // changes what it finds.
    e.addAutomaticProfiles = [](uint8_t t) { AddFirstResetProfiles(t); };
    e.autoAddProfiles = [](uint8_t t) { return AutoAddBundleListProfiles(t); };
    e.isUsableAppAtPath = [](const std::filesystem::path& app, const std::string& bundleId) {
        // With an error code, exists returns false instead of throwing, for example on an
        // unreadable folder.
        std::error_code ec;
        const std::string path = app.string();
        return std::filesystem::exists(app, ec) && IsFindExtAppByPath(&path, &bundleId);
    };
    // Until the shell installs its message box, the failure goes to the console.
    e.preferencesUnavailable = [](QVResult code) {
        std::string text = LocalizedString("FailToGetDataFile");
        // The placeholder is four characters long, hence the 4; a translation without it is
        // printed unchanged.
        if (auto at = text.find("%08x"); at != std::string::npos)
            text.replace(at, 4, ResultCodeKey(code)); // never used as a format: the text is data
        ConsoleLogPrint(static_cast<uint16_t>(__LINE__), __FILE__, "OpenConfig", code, text.c_str());
    };
    e.console = [](const char* file, const char* function, int line, QVResult code, const std::string& text) {
        ConsoleLogPrint(static_cast<uint16_t>(line), file, function, code, text.c_str());
        // The console gets each message, the log only those let through by the trace gate.
        if (dwTrcOnOffFlg & kTrcGateText)
            WriteLog(3, function, kLogKindHex, code, text.c_str());
    };
    // Runs last, so a service it sets replaces the default assigned above.
    InstallSettingsListServices(e);
    return e;
}

NConfigEnvironment& Env()
{
    // Built on first use, which spares callers any dependence on the start-up order of globals.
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
    // Assigns into the same object: references from ConfigEnv() stay valid, but services installed
    // since are lost.
    Env() = MakeDefaults();
}

int CurrentLangId()
{
    return Env().getLangId();
}

} // namespace qv::settings
