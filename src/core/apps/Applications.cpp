/*
 * Looks up applications, reads their details and starts them by way of the platform's finder and
 * launcher. Look-ups by identifier or name go through QVFindApplicationForInfo, which the version
 * and display-name checks share, while the launching functions resolve a path with
 * ApplicationAtPath first. Null pointers are checked before use, and output arguments are written
 * only on success. At the end of the program the OCR library is freed here before termination is
 * requested.
 */
#include "core/apps/Applications.h"

#include "core/Localization.h"
#include "core/ResultCodes.h"
#include "core/services/ScanControllerServices.h"
#include "core/services/UIControllerServices.h"
#include "core/log/ConsoleLog.h"
#include "platform/launch/IconLookup.h"
#include "platform/launch/ProcessLauncher.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// The same value as kCFObjectErr; it fits the short that QVGetInfoPlistFromAppURL returns.
constexpr short kCannotRead = -4960;

std::string BundleString(const platform::PlistValue& info, const char* key)
{
    const platform::PlistValue* v = info.find(key);
    return v && v->string() ? *v->string() : std::string();
}

} // namespace

// A non-empty identifier decides alone: when it finds nothing, the name is not tried. Whatever
// error the finder gives, the caller gets kApplicationNotFound.
int QVFindApplicationForInfo(uint32_t creator, const std::string* bundleId, const std::string* name,
                             platform::ApplicationRecord* ref, fs::path* url)
{
    (void)creator;
    bool byId = bundleId && !bundleId->empty();
    bool byName = name && !name->empty();
    if (!byId && !byName)
        return kParamErr;
    platform::ApplicationRecord found;
    int rc = byId ? platform::FindApplicationById(*bundleId, found) : platform::FindApplicationByName(*name, found);
    if (rc != 0)
        return kApplicationNotFound;
    // Filled before ref, because the move below empties found. The desktop file is preferred, so
    // url need not be the path of the program.
    if (url)
        *url = found.desktopFile.empty() ? found.path : found.desktopFile;
    if (ref)
        *ref = std::move(found);
    return 0;
}

// Tests the path and up to three parents. For "/opt/X/Contents/Linux/prog" the rounds try prog,
// Linux, Contents and then "/opt/X", which holds Contents/Info.plist and is returned. The
// error_code overloads make an unreadable folder count as no match instead of throwing.
fs::path ApplicationFolder(const platform::ApplicationRecord& app)
{
    std::error_code ec;
    fs::path p = app.path;
    // The program itself, or its folder, up to a bundle's "Contents/<kind>/program".
    for (int up = 0; up < 4 && !p.empty(); ++up) {
        if (fs::is_directory(p, ec) && fs::is_regular_file(p / "Contents/Info.plist", ec))
            return p;
        // The root is its own parent, so the climb ends here.
        if (p == p.parent_path())
            break;
        p = p.parent_path();
    }
    return app.path;
}

// Whatever cannot be compared counts as true: a null argument, no application for the identifier,
// or a version missing on either side. With 1.9 at the path and 1.10 installed the result is
// false, since 9 is below 10.
bool IsFindExtAppByPath(const std::string* appPath, const std::string* bundleId)
{
    if (!appPath || !bundleId)
        return true;
    platform::ApplicationRecord installed;
    if (QVFindApplicationForInfo(0, bundleId, nullptr, &installed, nullptr) != 0)
        return true;
    std::string atPath = platform::ApplicationVersionAtPath(*appPath);
    if (atPath.empty() || installed.version.empty())
        return true;
    // Numeric per component: "10.0" is newer than "2.0".
    return platform::CompareVersions(atPath, installed.version) >= 0;
}

bool CheckAppIsPreApp(const std::string* displayName, const std::string* bundleId)
{
    if (!displayName)
        return false;
    platform::ApplicationRecord app;
    fs::path url;
    if (QVFindApplicationForInfo(0, bundleId, nullptr, &app, &url) != 0)
        return false;
    std::string name = app.name;
    if (name.empty()) {
        platform::PlistValue info;
        if (QVGetInfoPlistFromAppURL(&info, &app.path) == 0)
            name = BundleString(info, "CFBundleName");
    }
    // The localised name replaces the one found above, but only after the look-up succeeded, so an
    // application that is not installed still gives false.
    if (bundleId && *bundleId == kPellucidPDFBundleId)
        name = LocalizedString("DisplayNameForPellucidPDF");
    return !name.empty() && name == *displayName;
}

short QVGetInfoPlistFromAppURL(platform::PlistValue* plist, const fs::path* appURL)
{
    if (!plist || !appURL)
        return kParamErr;
    platform::PlistValue info;
    if (platform::ReadPlistFile(*appURL / "Contents/Info.plist", info) != platform::PlistFileError::None)
        return kCannotRead;
    *plist = std::move(info);
    return 0;
}

int LauchApplication(const fs::path* app, const std::vector<std::string>* documents, bool flag)
{
    (void)flag;
    if (!app || !documents)
        return kParamErr;
    std::vector<std::string> existing;
    for (const std::string& d : *documents) {
        std::error_code ec;
        // With an error_code, a path that cannot be examined counts as missing and is dropped like
        // a deleted file.
        if (fs::exists(d, ec))
            existing.push_back(d);
    }
    // With no document left the application is not started at all; RegistScan2xxx is the way to
    // open it without any.
    if (existing.empty())
        return kParamErr;
    platform::ApplicationRecord record;
    if (platform::ApplicationAtPath(*app, record) != 0)
        return kApplicationNotFound;
    return platform::LaunchApplicationWithDocuments(record, existing);
}

short LauchAppSetting(const fs::path* app, bool flag, const std::string* argument)
{
    (void)flag;
    if (!app)
        return kParamErr;
    platform::ApplicationRecord record;
    if (platform::ApplicationAtPath(*app, record) != 0)
        return 1;
    std::vector<std::string> args;
    // Null adds no argument, while an empty string is still passed on as one.
    if (argument)
        args.push_back(*argument);
    pid_t pid = 0;
    if (int rc = platform::LaunchApplicationWithArguments(record, args, &pid))
        return static_cast<short>(rc);
    UserInfo info;
    // The process id is split into two 32-bit halves. For a valid pid the high one is 0, so 4321
    // becomes 0 and 4321.
    info["NSApplicationProcessSerialNumberHigh"] = static_cast<int64_t>(static_cast<uint64_t>(pid) >> 32);
    info["NSApplicationProcessSerialNumberLow"] = static_cast<int64_t>(static_cast<uint32_t>(pid));
    info["NSApplicationPath"] = app->string();
    // The delegate's watch returns at once and hears of the end from the launcher's watcher
    // of our children: no thread of ours outlives what it reaches.
    if (g_pUIController)
        g_pUIController->checkApplicationSettingStatus(info);
    return 0;
}

int RegistScan2xxx(const fs::path* app, bool flag)
{
    (void)flag;
    if (!app)
        return kParamErr;
    platform::ApplicationRecord record;
    if (platform::ApplicationAtPath(*app, record) != 0)
        return kApplicationNotFound;
    return platform::LaunchApplicationWithDocuments(record, {});
}

// An application's own icon goes before the icon for the file type. When the application names an
// icon that has no file, the result is false and the file type is not tried. *icon is left alone
// on false.
bool GetApplicationIconRef(const std::string* path, fs::path* icon)
{
    if (!path || !icon)
        return false;
    fs::path file;
    platform::ApplicationRecord app;
    if (platform::ApplicationAtPath(*path, app) == 0 && !app.icon.empty())
        file = platform::FindIconFile(app.icon);
    else
        file = platform::FindFileIconFile(*path);
    if (file.empty())
        return false;
    *icon = file;
    return true;
}

void QVFreeEngine()
{
    QVScanControllerServices* sc = g_pScanControllerServices;
    if (!sc || !sc->ocrLibraryLoaded())
        return;
    // A failure is only logged, so QVTerminateAppWithEngine goes on to request termination either
    // way.
    if (int rc = sc->freeOCRLibrary())
        ConsoleLogPrint(__LINE__, __FILE__, __func__, rc,
            ("QvSvcOCRFreeLibrary failed return error code " + std::to_string(rc)).c_str());
}

void QVTerminateAppWithEngine()
{
    QVFreeEngine();
    if (g_pUIController)
        g_pUIController->terminateApplication();
}

} // namespace qv
