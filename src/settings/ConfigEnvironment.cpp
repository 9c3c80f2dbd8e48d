// The default services of the settings store.
#include "settings/ConfigEnvironment.h"

#include "platform/folders/Folders.h"
#include "settings/lists/ListServices.h"

namespace qv::settings {
namespace {

int g_langId = 11; // LANG_ID: Japanese until the bundle's "AppLanguage" sets it

NConfigEnvironment MakeDefaults()
{
    NConfigEnvironment e;
    e.getLangId = [] { return g_langId; };
    e.setLangId = [](int v) { g_langId = v; };
    e.isEnglishLanguageVersion = [] { return true; };
    e.defaultDeviceType = [] { return uint8_t{32}; };
    e.defaultDeviceType2 = [] { return uint8_t{0}; };
    e.homeFolder = []() -> std::optional<std::string> {
        auto home = platform::HomeFolder();
        if (home.empty())
            return std::nullopt;
        return home.string();
    };
    e.resourceLanguageID = [](int langId) -> int {
        switch (langId) {
        case 11: return 1;
        case 1: return 12;
        case 2: return 11;
        case 3: return 13;
        case 6: return 14;
        case 8: return 15;
        case 19: return 3;
        case 23: return 4;
        case 32: return 16;
        case 33: return 2;
        default: return 10;
        }
    };
    e.ocrParamFlags = [] { return uint32_t{0}; };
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
    e.console = [](const char*, int, QVResult, const std::string&) {};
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
    g_langId = 11;
    Env() = MakeDefaults();
}

int CurrentLangId()
{
    return Env().getLangId();
}

} // namespace qv::settings
