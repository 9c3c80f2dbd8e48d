// Automatic profiles of known applications.
#include "core/util/TextCompare.h"
#include "settings/AutomaticProfiles.h"

#include <vector>

#include "core/apps/BundlePaths.h"
#include "settings/NConfigInternal.h"
#include "settings/extapp/ExtAppConstants.h"
#include "settings/extapp/ExtAppServices.h"

namespace qv::settings {

using namespace detail;
namespace fs = std::filesystem;

namespace {

// The maker's applications and the tools that come with a profile of their own. The
// bundle identifiers are this installation's; paths are tried before the look-up.
struct KnownApp {
    const char* bundleId;
    // Tried in order; the first usable one wins.
    std::vector<const char*> paths; // absolute, or relative to the folder that holds the bundle
    std::vector<const char*> infoFiles;
    // Key and value pairs, written to the new profile in this order.
    std::vector<std::pair<uint32_t, int32_t>> settings;
    bool businessCardSize = false;
};

// Built on the first call and kept for the life of the process, so the returned reference stays
// valid.
const std::vector<KnownApp>& OfficeApps()
{
    static const std::vector<KnownApp> apps = {
        {kBundleScanToFolder, {kScanToFolderAppPath}, {kQuorvaneInfoFile}, {{7, 5}}},
        {kBundleScanToEmail, {kScanToEmailAppPath}, {kQuorvaneInfoFile}, {{7, 1}}},
        {kBundleScanToPrint, {kScanToPrintAppPath}, {kQuorvaneInfoFile}, {{12, 0}, {14, 0}, {7, 5}}},
        {kBundleTallovex, {kTallovexAppPath}, {kQuorvaneInfoFile}, {{7, 5}, {8, 1}}},
    };
    return apps;
}

const std::vector<KnownApp>& ToolApps()
{
    static const std::vector<KnownApp> apps = {
        {kBundleLexmoraScanToWord, {"/Applications/Lexmora Reader for Quorvane/Tools/Scan to Word.app"},
         {kLexmoraInfoFile, kLexmoraOlderInfoFile}, {{7, 5}}},
        {kBundleLexmoraScanToExcel, {"/Applications/Lexmora Reader for Quorvane/Tools/Scan to Excel.app"},
         {kLexmoraInfoFile, kLexmoraOlderInfoFile}, {{7, 5}}},
        {kBundleLexmoraScanToPowerPoint,
         {"/Applications/Lexmora Reader for Quorvane/Tools/Scan to PowerPoint.app"},
         {kLexmoraInfoFile, kLexmoraOlderInfoFile}, {{7, 5}}},
        {kBundleCardvio, {kCardvioAppPath, kCardvioOlderAppPath},
         {kCardvioInfoFile}, {{8, 2}, {9, 2}, {36, 1}, {7, 5}}, true},
    };
    return apps;
}

// The photo viewers that get a profile, by their command id in the viewer list.
constexpr long kPhotoViewers[] = {56, 58};

// "Application Command" of the registry record of bundleId; nullopt when not registered.
std::optional<long> RegisteredCommand(const std::string& bundleId)
{
    // Looks the bundle up in the extension-application list, ignoring letter case. A matching row
    // whose command is missing or not a number yields 0, which still counts as registered; only a
    // bundle without a row gives nullopt.
    const PlistValue* list = NConfigMethods::GetConfigObject(kExtensionAppList, gPropertyListJ2XXX);
    if (!list || !list->array())
        return std::nullopt;
    for (const PlistValue& r : *list->array()) {
        const PlistValue* b = r.find("Application Bundle");
        if (b && b->string() && EqualNoCase(*b->string(), bundleId)) {
            const PlistValue* c = r.find("Application Command");
            return c && c->isNumber() ? static_cast<long>(c->integer().value_or(0)) : 0L;
        }
    }
    return std::nullopt;
}

// Finds the application on disk. A path starting with a slash is taken as it is, another one is
// resolved by MainAppFolderFile, and each must be accepted for this bundle identifier. The general
// look-up by identifier runs only when no listed path fits.
std::optional<fs::path> Locate(const KnownApp& app)
{
    for (const char* p : app.paths) {
        fs::path candidate = p[0] == '/' ? fs::path(p) : MainAppFolderFile(p);
        if (ConfigEnv().isUsableAppAtPath(candidate, app.bundleId))
            return candidate;
    }
    return ConfigEnv().findApplication(app.bundleId);
}

// Appends a profile named label with the application id and settings; false when refused.
bool AppendProfile(uint8_t t, const std::string& label, long commandId,
                   const std::vector<std::pair<uint32_t, int32_t>>& settings)
{
    // The count before the insertion is also the new profile's index: with 4 profiles the new one
    // gets index 4. At the limit nothing is added, so the applications handled last are the ones
    // left out.
    const long n = NConfigMethods::GetConfigSettingCount();
    if (n >= kMaxProfileCount)
        return false;
    NConfigMethods::AddConfigSettingAtIndex(t, n, label);
    // Success is judged by the count having grown by exactly one. Without this check the settings
    // below could be written to an index that has no profile.
    if (NConfigMethods::GetConfigSettingCount() != n + 1)
        return false;
    for (auto [key, value] : settings)
        NConfigMethods::SetConfigAtIndex(n, key, static_cast<long>(value));
    NConfigMethods::SetConfigAtIndex(n, kApplicationID, commandId);
    return true;
}

// Adds a profile only if the application is found on disk, is registered and yields a label;
// otherwise it is passed over silently and the caller goes on with the next one.
void AddKnownApp(uint8_t t, const KnownApp& app)
{
    auto path = Locate(app);
    auto command = RegisteredCommand(app.bundleId);
    if (!path || !command)
        return;
    std::optional<std::string> label;
    // The information files are tried in table order, and the first that gives a label ends the
    // search.
    for (const char* info : app.infoFiles)
        if ((label = ConfigEnv().appLabel(*path, info)))
            break;
    if (!label)
        return;
    auto settings = app.settings;
    if (app.businessCardSize) {
        // Stored codes: the setters take popup positions, so convert through the primitive.
        const bool overhead = NConfigMethods::IsOverheadCurrent();
        const long n = NConfigMethods::GetConfigSettingCount();
        if (!AppendProfile(t, *label, *command, settings))
            return;
        PlistValue* p = &(*NConfigMethods::GetConfigObject(kScanningSettings, gPropertyList)->array())[static_cast<size_t>(n - 1)];
        SetRawInt(p, overhead ? kPageSizeCodeW730 : kPageSizeCode, overhead ? 11 : 8);
        return;
    }
    AppendProfile(t, *label, *command, settings);
}

} // namespace

// Appends in a fixed order: the maker's applications, the bundle's list, the tools, then the photo
// viewers. Since each profile goes to the end, this is also their order in the store, and it
// decides who gets the last free places.
void AddFirstResetProfiles(uint8_t t)
{
    for (const KnownApp& app : OfficeApps())
        AddKnownApp(t, app);
    for (const QVBundleListEntry& e : ConfigEnv().bundleListEntries("Contents/ExtAppList.plist")) {
        // An entry that could not be opened is reported and skipped; the rest of the list is still
        // handled.
        if (!e.opened) {
            QV_CONFIG_CONSOLE(kQVErrConfigGeneral, "tallovex openConfig in ResetConfig of QVMonitorConfig failed");
            continue;
        }
        auto command = RegisteredCommand(e.bundleId);
        // Unlike autoAddProfile, this looks at needAddProfile alone, not at needUpdateProfile.
        if (e.needAddProfile == 0 || !e.appPath || !command)
            continue;
        auto label = ConfigEnv().appLabel(*e.appPath, e.infoPath);
        if (!label)
            continue;
        std::vector<std::pair<uint32_t, int32_t>> settings;
        // These suffix tests are case-sensitive, although the registry look-up above is not. A
        // bundle that matches none of them gets a profile with just its application id set.
        if (e.bundleId.ends_with("ScantoNotevault2"))
            settings = {{7, 5}, {18, 1}};
        else if (e.bundleId.ends_with("ScantoNotevault1"))
            settings = {{18, 2}, {7, 5}};
        else if (e.bundleId.ends_with("ScantoGDoc"))
            settings = {{18, 1}, {7, 5}};
        AppendProfile(t, *label, *command, settings);
    }
    for (const KnownApp& app : ToolApps())
        AddKnownApp(t, app);
    // In this mode the photo viewers get no profile.
    if (gIsEScanMode)
        return;
    const PlistValue* viewers = NConfigMethods::GetConfigObject(kPredefineAppList, gPropertyListJ2XXX);
    for (long commandId : kPhotoViewers) {
        // Viewers are found the way the viewer list finds them, by their row.
        std::optional<QVFoundViewer> found = ExtAppServices().findViewer(commandId);
        if (!found || !viewers || !viewers->array())
            continue;
        const fs::path path = found->location;
        // The row is matched by location, not by command id, because it supplies the display name.
        // Comparing as paths ignores doubled slashes: "/Applications//A.app" equals
        // "/Applications/A.app".
        for (const PlistValue& r : *viewers->array()) {
            const PlistValue* loc = r.find("Application Location");
            const PlistValue* name = r.find("Application Name");
            if (!loc || !loc->string() || fs::path(*loc->string()) != path || !name || !name->string())
                continue;
            // Display names here are free text ("Image Viewer 1.2"): only a bundle suffix goes.
            std::string label = *name->string();
            // "Viewer.app" becomes "Viewer", while a name that is just ".app" stays, so the label
            // never ends up empty here. Cutting at the last dot instead would shorten "Image
            // Viewer 1.2" to "Image Viewer 1".
            if (label.size() > 4 && label.ends_with(".app"))
                label.resize(label.size() - 4);
            AppendProfile(t, label, commandId, {{7, 5}});
            // One profile per viewer, even if further rows name the same location.
            break;
        }
    }
}

// Gives each listed bundle its profile once. Bundles already handled are remembered in the
// first-launch list, so a profile the user deleted later is not added again by the next run. An
// entry that cannot be opened sets the error result but does not stop the loop.
QVResult autoAddProfile(uint8_t t, const char* listFile, const char* listKey)
{
    (void)listKey; // the list readers take the entries from "Extension App List"
    QVResult result = 0;
    for (const QVBundleListEntry& e : ConfigEnv().bundleListEntries(listFile)) {
        if (!e.opened) {
            result = kQVErrConfigGeneral;
            continue;
        }
        if (e.needAddProfile == 0 || e.needUpdateProfile == 0)
            continue;
        const PlistValue* done = NConfigMethods::GetConfigObject(kFirstLaunchList, gPropertyList);
        bool listed = false;
        if (done && done->array())
            for (const PlistValue& b : *done->array())
                listed = listed || (b.string() && EqualNoCase(*b.string(), e.bundleId));
        // A nonzero return leaves the bundle off the first-launch list, so a later run tries it
        // again; the function's result does not show it.
        if (listed || ConfigEnv().addExtensionApp2Profile(t, e.bundleId) != 0)
            continue;
        // Starts a new array when the store has none yet, or holds another type under this key.
        PlistValue list = done && done->array() ? *done : PlistValue::MakeArray();
        list.array()->push_back(PlistValue(e.bundleId));
        NConfigMethods::SetConfigObject(kFirstLaunchList, std::move(list), gPropertyList);
        // Saved after each bundle, so those already done stay recorded if a later one is
        // interrupted.
        NConfigMethods::SaveConfig(kFirstLaunchList);
    }
    return result;
}

// The second list is processed even when the first reports an error.
QVResult AutoAddBundleListProfiles(uint8_t t)
{
    autoAddProfile(t, "Contents/ExtAppList.plist", "Extension App List");
    return autoAddProfile(t, "Contents/ExtAppList2.plist", "Extension App List");
}

} // namespace qv::settings
