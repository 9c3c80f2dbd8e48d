// The refresh of the extension-application registry: the product line's own tools, the
// outside applications the system knows, the bundle's list and the registration files;
// and the validation of the registry in the open store.
#include <algorithm>
#include <strings.h>
#include <unistd.h>

#include "core/apps/Applications.h"
#include "core/apps/BundlePaths.h"
#include "platform/folders/Folders.h"
#include "platform/launch/ApplicationScanBatch.h"
#include "settings/extapp/ExtAppConstants.h"
#include "settings/extapp/ExtAppInfoLoader.h"
#include "settings/extapp/ExtAppKeys.h"
#include "settings/extapp/ExtAppRegistry.h"
#include "settings/extapp/ExtAppServices.h"
#include "settings/lists/AppLists.h"
#include "settings/lists/ListsInternal.h"
#include "settings/lists/ListsLog.h"

namespace qv::settings {

using namespace lists;
using platform::PlistArray;
using platform::PlistValue;
namespace fs = std::filesystem;

namespace {

const char* const kRegistrationSubfolder = "KYR/Quorvane/Quorvane Manager/Extension";

// A symbolic link does not count, because symlink_status looks at the link itself. A path that
// cannot be examined gives false through ec instead of an exception.
bool IsRegularFile(const fs::path& p)
{
    std::error_code ec;
    return fs::is_regular_file(fs::symlink_status(p, ec));
}

bool HasExtension(const fs::path& p, const char* ext) { return p.extension() == ext; }

// The file name less its last `count` extensions; empty when it has fewer.
std::string Stem(const fs::path& p, int count)
{
    std::string name = p.filename().string();
    // Each round cuts the name at its last dot: "com.acme.tool.reg.plist" with count 2 gives
    // "com.acme.tool". "tool.plist" with count 2 gives an empty string, since "tool" has no dot
    // left to cut at. A dot in first place does not start an extension.
    for (int i = 0; i < count; ++i) {
        size_t dot = name.rfind('.');
        if (dot == std::string::npos || dot == 0)
            return {};
        name.resize(dot);
    }
    return name;
}

// Identifiers match whatever their letter case: "com.Acme.Tool" and "com.acme.tool" are one
// application here.
bool SameId(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

std::optional<fs::path> Found(const std::string& bundleId)
{
    return ExtAppServices().findApplication(bundleId, nullptr);
}

// A readable registration file; nullopt when it cannot be read or parsed.
std::optional<PlistValue> ReadRegistration(const std::string& path)
{
    PlistValue v;
    // A file that parses but whose root is not a dictionary counts as unreadable too, so callers
    // can look up keys at once.
    if (ReadOutsidePlist(path, v) != kQVSuccess || !v.isDictionary())
        return std::nullopt;
    return v;
}

int64_t FileVersion(const PlistValue& registration)
{
    // A missing "Info" or "FileVersion", or a value of another type, counts as version 0 and loses
    // to a positive one. Text is read by its leading number: "12b" gives 12 and "beta" gives 0.
    const PlistValue* info = registration.find("Info");
    const PlistValue* v = info ? info->find("FileVersion") : nullptr;
    if (!v)
        return 0;
    if (v->isNumber())
        return v->integer().value_or(0);
    if (v->isString())
        return std::atoll(v->string()->c_str());
    return 0;
}

// The registration files of one folder; the user folder deletes files whose application
// is gone.
std::vector<QVRegistrationCandidate> CollectFolder(const fs::path& folder, bool user)
{
    // A folder that is missing or cannot be opened sets ec and gives an empty list.
    std::vector<QVRegistrationCandidate> out;
    std::error_code ec;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (IsRegularFile(entry.path()) && HasExtension(entry.path(), ".plist"))
            files.push_back(entry.path());
    // Directory iteration has no defined order. Sorting makes the result, and with it the choice
    // between two files of equal version, the same on each run.
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        // A file is named after the identifier plus two extensions. A name with fewer is passed
        // over, not deleted, even in the user folder.
        std::string bundleId = Stem(file, 2);
        if (bundleId.empty())
            continue;
        std::string app;
        // The recorded "AppPath" is used only when the application there carries the identifier
        // from the file name; otherwise app stays empty and the look-up by identifier decides. An
        // unreadable file goes that way too, so it can still become a candidate here.
        if (std::optional<PlistValue> reg = ReadRegistration(file.string())) {
            const PlistValue* launch = reg->find("Launch");
            const PlistValue* path = launch ? launch->find("AppPath") : nullptr;
            if (path && path->isString()) {
                std::optional<std::string> id = BundleIdentifierOfApp(*path->string());
                if (id && strcasecmp(id->c_str(), bundleId.c_str()) == 0)
                    app = *path->string();
            }
        }
        if (app.empty()) {
            std::optional<fs::path> found = Found(bundleId);
            if (found && PathExists(*found)) {
                app = found->string();
            } else {
                // Files of the local folder are skipped but left in place. fs::remove also returns
                // false when the file is already gone, which is logged the same way.
                if (user && !fs::remove(file, ec))
                    QV_CONSOLE("autoAddExtApp_Failed to delete path.");
                continue;
            }
        }
        out.push_back({bundleId, app, file.string()});
    }
    return out;
}

// Registers a built-in tool from the first information path that works.
bool RegisterFrom(const char* bundleId, const std::string& location, std::initializer_list<const char*> infos,
                  int position)
{
    // AddExternAppByID takes pointers to strings, hence the copies. The information paths are
    // relative to location, and their order is the order of preference, since the first success
    // ends the loop.
    std::string id = bundleId;
    for (const char* info : infos) {
        std::string i = info;
        if (AddExternAppByID(&id, &i, &location, position, false) == kQVSuccess)
            return true;
    }
    return false;
}

} // namespace

fs::path LocalRegistrationFolder() { return platform::LocalApplicationSupportFolder() / kRegistrationSubfolder; }
fs::path UserRegistrationFolder() { return platform::ApplicationSupportFolder() / kRegistrationSubfolder; }

std::string CreateExAppListPlistPath() { return BundleFile("Contents/ExtAppList.plist").string(); }
std::string createExAppListPlistPath2(const std::string& relative) { return BundleFile(relative).string(); }

std::optional<fs::path> createPathOfExtAppInPlist(long index, const std::string& relative)
{
    PlistValue file;
    if (ReadOutsidePlist(createExAppListPlistPath2(relative), file) != kQVSuccess)
        return std::nullopt;
    const PlistValue* list = file.find("Extension App List");
    // A negative index, or one at or past the end of the list, gives nullopt, which keeps the
    // subscript below in range.
    if (!list || !list->isArray() || index < 0 || index >= static_cast<long>(list->array()->size()))
        return std::nullopt;
    const PlistValue& e = (*list->array())[index];
    auto id = StringField(&e, "Application Bundle");
    auto loc = StringField(&e, "Application Location");
    auto info = StringField(&e, "Application Infoplist");
    if (!id || !loc || !info)
        return std::nullopt;
    return fs::path(*loc + kQuorvaneInfoFile);
}

// Puts each .bak file in the place of its application's registration files. The order matters: the
// .bak files are listed first, then the .plist files of those applications are deleted, and only
// then are the backups copied. Deleting after copying would remove the fresh copies.
void arrangeUserPlists()
{
    const fs::path folder = UserRegistrationFolder();
    std::error_code ec;
    std::vector<fs::path> baks;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (IsRegularFile(entry.path()) && HasExtension(entry.path(), ".bak"))
            baks.push_back(entry.path());
    std::vector<std::string> ids;
    // Three extensions come off a .bak name and two off a .plist name, so
    // "com.acme.tool.reg.plist.bak" and "com.acme.tool.old.plist" both give "com.acme.tool", and
    // the second file is deleted. A .bak name with fewer extensions gives no identifier and
    // deletes nothing, but is still copied.
    for (const fs::path& b : baks)
        if (std::string id = Stem(b, 3); !id.empty())
            ids.push_back(id);
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const fs::path& p = entry.path();
        if (IsRegularFile(p) && HasExtension(p, ".plist") &&
            std::find(ids.begin(), ids.end(), Stem(p, 2)) != ids.end() && !fs::remove(p, ec))
            QV_CONSOLE("arrangeUserPlists_Failed to delete path.");
    }
    for (const fs::path& b : baks) {
        fs::path target = b;
        // Without an argument this drops just the last extension: "com.acme.tool.reg.plist.bak"
        // becomes "com.acme.tool.reg.plist".
        target.replace_extension();
        if (!fs::copy_file(b, target, fs::copy_options::overwrite_existing, ec)) {
            QV_CONSOLE("arrangeUserPlists_Failed_Failed to copy file.");
            // The .bak file stays when its copy fails, so that a later refresh can try again.
            continue;
        }
        if (!fs::remove(b, ec))
            QV_CONSOLE("arrangeUserPlists_Failed to delete .bak file.");
    }
}

// Drops the records from start on whose application or registration file is gone. Earlier records
// are not examined: autoAddExtApp passes the position that follows the applications AddExtAppList
// has just placed.
void checkExtAppExistFromStartedIndex(int start)
{
    Prefs().Synchronize();
    std::optional<PlistValue> stored = Prefs().Copy("Extension App List");
    if (!stored || !stored->isArray())
        return;
    PlistArray& list = *stored->array();
    bool changed = false;
    // Going from the end, an erase shifts only records already examined. An empty list starts at
    // -1 and skips the loop, and a negative start is taken as 0.
    for (long i = static_cast<long>(list.size()) - 1; i >= std::max(start, 0); --i) {
        std::optional<std::string> id = StringField(&list[i], "Application Bundle");
        std::optional<std::string> abs = StringField(&list[i], "Application Plist Install Location");
        std::optional<std::string> loc = StringField(&list[i], "Application Location");
        // An application folder that is not a desktop entry is still installed where
        // its record says, when the folder there holds the same identifier.
        std::optional<std::string> atLocation = loc ? BundleIdentifierOfApp(*loc) : std::nullopt;
        const bool installed = id && ((atLocation && SameId(*atLocation, *id)) || Found(*id));
        // A record that names an installed plist needs that file as well as the application. A
        // record without an identifier cannot be matched and goes too.
        if (!installed || (abs && !PathExists(*abs))) {
            list.erase(list.begin() + i);
            changed = true;
        }
    }
    if (changed) {
        Prefs().Set("Extension App List", PlistValue(list));
        Prefs().Synchronize();
    }
}

// Splits the candidates, in their given order, into those with a record at start or later and the
// rest. An application whose only record lies before start therefore counts as new.
void departOldAppsAndNewApps(const std::vector<QVRegistrationCandidate>& candidates,
                             std::vector<QVRegistrationCandidate>* oldApps,
                             std::vector<QVRegistrationCandidate>* newApps, int start)
{
    std::optional<PlistValue> stored = Prefs().Copy("Extension App List");
    std::vector<std::string> known;
    if (stored && stored->isArray())
        for (size_t i = std::max(start, 0); i < stored->array()->size(); ++i)
            if (auto id = StringField(&(*stored->array())[i], "Application Bundle"))
                known.push_back(*id);
    for (const QVRegistrationCandidate& c : candidates) {
        bool old = std::any_of(known.begin(), known.end(), [&](const std::string& k) { return SameId(k, c.bundleId); });
        (old ? oldApps : newApps)->push_back(c);
    }
}

// Registers the applications of the registration files from position start on. It prunes the
// registry, gathers both folders, keeps one file for each application, and registers the
// applications already known before the new ones, which so get the later positions.
QVResult autoAddExtApp(int start, int* next)
{
    const fs::path local = LocalRegistrationFolder(), user = UserRegistrationFolder();
    if (local.empty() || user.empty())
        return kExtAppConfigFailed;
    const bool hasLocal = PathExists(local), hasUser = PathExists(user);
    // With neither folder present the registry is left as it is, without pruning. *next is not
    // written on this path or the one above, so a caller must give it a value first.
    if (!hasLocal && !hasUser)
        return kQVSuccess;
    int position = start;
    checkExtAppExistFromStartedIndex(start);

    std::vector<QVRegistrationCandidate> locals = hasLocal ? CollectFolder(local, false) : std::vector<QVRegistrationCandidate>{};
    std::vector<QVRegistrationCandidate> users;
    if (hasUser) {
        // This must come before the folder is collected, so that files restored from .bak are
        // among those read.
        arrangeUserPlists();
        users = CollectFolder(user, true);
    }
    // A readable user registration replaces every local one of the same application.
    std::vector<QVRegistrationCandidate> candidates;
    // An unreadable user file is dropped here and so does not displace a local registration of the
    // same application.
    std::vector<QVRegistrationCandidate> readableUsers;
    for (const auto& u : users)
        if (ReadRegistration(u.plistPath))
            readableUsers.push_back(u);
    for (const auto& l : locals)
        if (std::none_of(readableUsers.begin(), readableUsers.end(),
                         [&](const QVRegistrationCandidate& u) { return SameId(u.bundleId, l.bundleId); }))
            candidates.push_back(l);
    candidates.insert(candidates.end(), readableUsers.begin(), readableUsers.end());

    // Of two registrations of one application the higher "FileVersion" wins, the earlier on a tie.
    std::vector<std::pair<QVRegistrationCandidate, int64_t>> chosen;
    for (const auto& c : candidates) {
        std::optional<PlistValue> reg = ReadRegistration(c.plistPath);
        if (!reg)
            continue;
        // The strict comparison below keeps the first of equals: versions 3, 5 and 5, in that
        // order, leave the first file with 5.
        int64_t version = FileVersion(*reg);
        auto same = std::find_if(chosen.begin(), chosen.end(), [&](const auto& e) { return SameId(e.first.bundleId, c.bundleId); });
        if (same == chosen.end())
            chosen.emplace_back(c, version);
        else if (version > same->second)
            *same = {c, version};
    }
    std::vector<QVRegistrationCandidate> sorted;
    for (auto& [c, v] : chosen)
        sorted.push_back(c);
    // Ordering by identifier makes the positions independent of the folder a registration came
    // from.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        return strcasecmp(a.bundleId.c_str(), b.bundleId.c_str()) < 0;
    });
    std::vector<QVRegistrationCandidate> oldApps, newApps;
    departOldAppsAndNewApps(sorted, &oldApps, &newApps, start);
    oldApps.insert(oldApps.end(), newApps.begin(), newApps.end());

    QVResult result = kQVSuccess;
    for (const auto& c : oldApps) {
        // The limit counts successes, not attempts: with start 12 the loop stops once position
        // reaches 62, after 50 registrations.
        if (position - start >= kMaxRegistrationsPerRefresh)
            break;
        result = AddExternAppByID(&c.bundleId, &c.plistPath, &c.appLocation, position, true);
        // The recorded location failed. A null location makes AddExternAppByID look the
        // application up by its identifier, with the same registration file.
        if (result != kQVSuccess)
            result = AddExternAppByID(&c.bundleId, &c.plistPath, nullptr, position, true);
        if (result == kQVSuccess)
            ++position;
    }
    if (next)
        *next = position;
    return result;
}

// position is the registry index for the next application and moves on only after a success, so an
// absent application leaves no gap. The order of the blocks sets the order of the registry: own
// tools first, registration files last.
QVResult AddExtAppList()
{
    // The applications folders are listed once for all the look-ups of the refresh.
    platform::ApplicationScanBatch oneListing;
    fs::path mainFolder;
    GetQVMainAppFolderURL(&mainFolder);
    if (mainFolder.empty()) {
        QV_CONSOLE("Get Main application folder url failed!");
        return kQVSuccess;
    }
    int position = 0;
    // The tools that come with the application, else where the desktop finds them.
    for (const auto& [id, relative] : kOwnTools) {
        std::string location = MainAppFolderFile(relative).string();
        if (!PathExists(location))
            location = Found(id).value_or(fs::path()).string();
        if (!location.empty() && PathExists(location) && RegisterFrom(id, location, {kQuorvaneInfoFile}, position))
            ++position;
    }

    std::string tallovex = kBundleTallovex;
    if (RegisterFrom(kBundleTallovex, kTallovexAppPath, {kQuorvaneInfoFile}, position)) {
        ++position;
    } else if (auto found = Found(tallovex); found && RegisterFrom(kBundleTallovex, found->string(), {kQuorvaneInfoFile}, position)) {
        ++position;
    }

    PlistValue bundleList;
    if (platform::ReadPlistFile(CreateExAppListPlistPath(), bundleList) != platform::PlistFileError::None) {
        // An unreadable bundle list is logged and skipped; the applications below are still
        // registered.
        QV_CONSOLE("Get dictExtAppListPlist failed!");
    } else if (const PlistValue* entries = bundleList.find("Extension App List"); entries && entries->isArray()) {
        for (const PlistValue& e : *entries->array()) {
            auto id = StringField(&e, "Application Bundle");
            auto loc = StringField(&e, "Application Location");
            auto info = StringField(&e, "Application Infoplist");
            if (!id || !loc || !info) {
                QV_CONSOLE("Get strAppBundleID or strAppLocation or strAppInfoplist failed!");
                continue;
            }
            if (!CreateExtAppURL(*id, *loc, *info, nullptr, false))
                continue;
            // The document organizer goes to the front, and position still grows because the
            // others move back by one. With position 7 it takes index 0, the seven already placed
            // move to 1 to 7, and the next application is placed at 8.
            const bool organizer = *id == kBundleDocumentOrganizer;
            if (AddExternAppByID(&*id, &*info, &*loc, organizer ? 0 : position, false) == kQVSuccess)
                ++position;
        }
    }

    const std::string tools = "/Applications/Lexmora Reader for Quorvane/Tools/";
    const std::pair<const char*, const char*> lexmora[] = {
        {kBundleLexmoraScanToWord, "Scan to Word.app"},
        {kBundleLexmoraScanToExcel, "Scan to Excel.app"},
        {kBundleLexmoraScanToPowerPoint, "Scan to PowerPoint.app"},
        {kBundleLexmoraScanToPdf, "Scan to Searchable PDF.app"},
    };
    for (const auto& [id, app] : lexmora) {
        const std::string fixed = tools + app;
        const std::string bundleId = id;
        const bool powerPoint = bundleId == kBundleLexmoraScanToPowerPoint;
        std::optional<fs::path> found = Found(bundleId);
        const std::string foundPath = found ? found->string() : std::string();
        // The order of tries puts the information file before the place: kLexmoraInfoFile is tried
        // at the fixed and the found path before kLexmoraOlderInfoFile at either. The PowerPoint
        // tool is tried with kLexmoraInfoFile alone. An empty found path is passed over in the
        // loop below.
        std::vector<std::pair<std::string, const char*>> tries;
        const char* v2 = kLexmoraInfoFile;
        const char* v1 = kLexmoraOlderInfoFile;
        if (IsFindExtAppByPath(&fixed, &bundleId)) {
            tries = {{fixed, v2}, {foundPath, v2}};
            if (!powerPoint)
                tries.insert(tries.end(), {{fixed, v1}, {foundPath, v1}});
        } else {
            tries = {{foundPath, v2}};
            if (!powerPoint)
                tries.push_back({foundPath, v1});
        }
        for (const auto& [location, info] : tries)
            if (!location.empty() && RegisterFrom(id, location, {info}, position)) {
                ++position;
                break;
            }
    }

    const std::string cardvio = kBundleCardvio;
    const std::string first = kCardvioAppPath;
    const std::string older = kCardvioOlderAppPath;
    std::optional<fs::path> cardvioFound = Found(cardvio);
    // Three places are tried in turn: the first fixed path, the older fixed path, then wherever
    // the look-up found the application. done stops the later tries, so position moves on once at
    // most.
    bool done = IsFindExtAppByPath(&first, &cardvio) && RegisterFrom(kBundleCardvio, first, {kCardvioInfoFile}, position);
    if (!done && IsFindExtAppByPath(&older, &cardvio))
        done = RegisterFrom(kBundleCardvio, older, {kCardvioInfoFile}, position);
    if (!done && cardvioFound)
        done = RegisterFrom(kBundleCardvio, cardvioFound->string(), {kCardvioInfoFile}, position);
    if (done)
        ++position;

    int next = position;
    // Starting at position keeps the pruning in autoAddExtApp away from the records placed above.
    return autoAddExtApp(position, &next);
}

QVResult AddExtAppList(bool withEScanList)
{
    platform::ApplicationScanBatch oneListing;
    QVResult r = AddExtAppList();
    // The eScan list is filtered from the stored registry, so it is derived only after a refresh
    // that succeeded.
    if (r == kQVSuccess && withEScanList)
        AddExtAppListForEscan();
    return r;
}

} // namespace qv::settings
