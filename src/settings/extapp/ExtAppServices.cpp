/*
 * Supplies the default function objects through which extension-application code reaches language,
 * page-size, look-up and viewer services. MakeDefaults fills the set once and ExtAppServices hands
 * out that one shared instance by reference, so a member replaced there takes effect for later
 * callers. BundleIdentifierOfApp stands apart from the set and reads an application's property
 * list straight from disk.
 */
#include "settings/extapp/ExtAppServices.h"

#include <sys/stat.h>

#include "core/Localization.h"
#include "core/apps/Applications.h"
#include "core/lang/LanguageIds.h"
#include "core/lang/PreferredLanguages.h"
#include "core/ResultCodes.h"
#include "platform/plist/PlistValue.h"
#include "settings/ConfigEnvironment.h"
#include "settings/PageSizeCodes.h"

namespace qv::settings {

namespace {

ExtAppHostServices MakeDefaults()
{
    ExtAppHostServices s;
    s.languageIdFromIndex = getConfigValueFromExtAppLanguageIndex;
    // The current language is read inside the lambda, on each call, so a change of language after
    // the set was built is still followed.
    s.paperSizeToPopupIndex = [](long v) { return convertPaperSizeFromPlistValueToPopupButtonIndex(v, CurrentLangId()); };
    s.paperSizeToPopupIndexW730 = [](long v) {
        return convertPaperSizeFromPlistValueToPopupButtonIndexForW730(v, CurrentLangId());
    };
    s.paperSizeForW730 = convertPaperSizeWhenSelectedExtAppForW730;
    s.carrierSheetPaperSize = convertA3CSPaperSizeFromPlistValueToConfigValueForExtApp;
    s.preferredLanguage = []() -> std::optional<std::string> {
        // An empty first entry gives nullopt even when other entries follow it.
        std::vector<std::string> all = PreferredLanguages();
        if (all.empty() || all.front().empty())
            return std::nullopt;
        return all.front();
    };
    s.convertLanguageString = [](const std::string& n) { return ConvertLanguageString(&n); };
    s.convertOldLanguageString = [](const std::string& n) { return ConvertOldLanguageString(&n); };
    s.findApplication = [](const std::string& bundleId, int* code) -> std::optional<std::filesystem::path> {
        platform::ApplicationRecord found;
        int rc = QVFindApplicationForInfo(0, &bundleId, nullptr, &found, nullptr);
        // The result is handed out before it is judged, so a caller learns the reason for a
        // nullopt; pass null when it is not wanted.
        if (code)
            *code = rc;
        if (rc != 0)
            return std::nullopt;
        return ApplicationFolder(found);
    };
    s.findViewer = FindViewer;
    s.localized = [](const std::string& key) { return LocalizedString(key); };
    return s;
}

} // namespace

ExtAppHostServices& ExtAppServices()
{
    static ExtAppHostServices services = MakeDefaults();
    return services;
}

std::optional<std::string> BundleIdentifierOfApp(const std::filesystem::path& app)
{
    std::filesystem::path info = app / "Contents" / "Info.plist";
    // The limit 1 << 20 is 1,048,576 bytes, and a file of exactly that size still passes. stat
    // follows links, so a link to a regular file is accepted.
    struct stat st {};
    // Another application's file: a regular file of sane size only.
    if (stat(info.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > (1 << 20))
        return std::nullopt;
    platform::PlistValue v;
    if (platform::ReadPlistFile(info, v) != platform::PlistFileError::None)
        return std::nullopt;
    const platform::PlistValue* id = v.find("CFBundleIdentifier");
    if (!id || !id->isString() || id->string()->empty())
        return std::nullopt;
    return *id->string();
}

} // namespace qv::settings
