/*
 * Turns an id, a name, a path or a MIME type into an ApplicationRecord. Lookups by id and name
 * walk the desktop entries through ForEachDesktopFile, in folder order, and let
 * RecordFromDesktopFile accept or refuse each candidate; a name that no entry bears falls back to
 * PATH. A path or a MIME type leads straight to one file, and desktop entries reached that way
 * pass through the same RecordFromDesktopFile checks. The file keeps no state of its own: within a
 * scan batch the listing of entries comes from ApplicationScanBatch, otherwise the folders are
 * read again on each lookup.
 */
#include "platform/launch/ApplicationFinder.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <unordered_set>

#include "platform/folders/Folders.h"
#include "platform/launch/ApplicationScanBatch.h"
#include "platform/launch/DataFolders.h"
#include "platform/launch/ExecLine.h"
#include "platform/launch/GlibHandles.h"
#include "platform/plist/PlistValue.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;

// An empty variable counts as unset, so PATH="" still searches the fallback folders.
std::string EnvOr(const char* var, const std::string& fallback)
{
    const char* v = std::getenv(var);
    return v && *v ? std::string(v) : fallback;
}

// The regular-file test comes first because access() with X_OK also succeeds on a folder that may
// be entered.
bool IsExecutableFile(const fs::path& p)
{
    std::error_code ec;
    return fs::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
}

bool IsBundleFolder(const fs::path& p)
{
    std::error_code ec;
    return fs::is_directory(p, ec) && fs::is_regular_file(p / "Contents/Info.plist", ec);
}

// An unreadable property list, an absent key and a value that is not a string all give an empty
// string; callers cannot tell them apart.
std::string BundleInfoString(const fs::path& bundle, const char* key)
{
    PlistValue info;
    if (ReadPlistFile(bundle / "Contents/Info.plist", info) != PlistFileError::None)
        return {};
    const PlistValue* v = info.find(key);
    return v && v->string() ? *v->string() : std::string();
}

// A record from a desktop entry, read by GIO: false when the entry is no application, is
// hidden, its TryExec program is missing, it names no runnable command (unless the bus
// starts it) or it lies in a Trash folder.
bool RecordFromDesktopFile(const fs::path& file, const std::string& id, ApplicationRecord& out,
                           const std::string* wantName = nullptr)
{
    if (IsInTrash(file))
        return false;
    GObjectPtr<GDesktopAppInfo> info(g_desktop_app_info_new_from_filename(file.c_str()));
    if (!info || g_desktop_app_info_get_is_hidden(info.get()))
        return false;
    GAppInfo* app = G_APP_INFO(info.get());
    const char* shown = g_app_info_get_name(app);
    std::string name = shown ? shown : "";
    // The name the user sees, or the entry's own (unlocalised) name.
    if (wantName && name != *wantName && TakeString(g_desktop_app_info_get_string(info.get(), "Name")) != *wantName)
        return false;
    std::vector<std::string> exec;
    fs::path program;
    auto args = SplitExecLine(TakeString(g_desktop_app_info_get_string(info.get(), "Exec")));
    if (args && !args->empty()) {
        // exec[0] becomes the program FindExecutable resolved, so a launch does not search PATH
        // again; the other words stay as they were split.
        program = FindExecutable(args->front());
        if (program.empty() || IsInTrash(program))
            return false;
        exec = std::move(*args);
        // A command line that cannot be split is refused even when the bus could start the entry.
        // One that splits into no words passes only with DBusActivatable, which leaves exec empty
        // and makes path the desktop file itself.
        exec[0] = program.string();
    } else if (!args || !g_desktop_app_info_get_boolean(info.get(), "DBusActivatable")) {
        return false;
    }
    // Written only once the checks have passed: a refused entry leaves the caller's record
    // untouched, and a reused record keeps no field from an earlier find.
    out = ApplicationRecord{};
    out.id = id;
    out.name = std::move(name);
    out.path = program.empty() ? file : program;
    out.desktopFile = file;
    out.exec = std::move(exec);
    if (GIcon* icon = g_app_info_get_icon(app))
        out.icon = TakeString(g_icon_to_string(icon));
    out.version = TakeString(g_desktop_app_info_get_string(info.get(), "X-AppVersion"));
    return true;
}

ApplicationRecord RecordFromExecutable(const fs::path& program)
{
    ApplicationRecord r;
    r.name = program.filename().string();
    r.path = program;
    r.exec = {program.string()};
    return r;
}

// The desktop entries of one applications folder, in order, with their ids.
std::vector<ApplicationScanBatch::Entry> FolderEntries(const fs::path& folder)
{
    std::error_code ec;
    std::vector<fs::path> files;
    // The error code keeps a folder that does not exist from throwing; it just gives no entries.
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->path().extension() == ".desktop")
            files.push_back(it->path());
    // Directory order is unspecified, so sorting makes the winner of a shared id the same on each
    // run: a/b.desktop and a-b.desktop both give the id "a-b", and a/b.desktop sorts first.
    std::sort(files.begin(), files.end());
    std::vector<ApplicationScanBatch::Entry> out;
    for (fs::path& f : files) {
        // Only the last extension goes: kde/org.example.Viewer.desktop becomes
        // "kde/org.example.Viewer", then "kde-org.example.Viewer".
        std::string id = f.lexically_relative(folder).replace_extension().string();
        std::replace(id.begin(), id.end(), '/', '-');
        out.push_back({std::move(f), std::move(id)});
    }
    return out;
}

// Every desktop entry of the applications folders, with its id; the first of an id wins.
std::vector<ApplicationScanBatch::Entry> DesktopFiles()
{
    std::vector<ApplicationScanBatch::Entry> out;
    std::unordered_set<std::string> seen;
    for (const fs::path& folder : ApplicationFolders())
        for (ApplicationScanBatch::Entry& e : FolderEntries(folder))
            if (seen.insert(e.id).second)
                out.push_back(std::move(e));
    return out;
}

// Visits the entries as DesktopFiles lists them until visit says true. Within a batch the
// batch's listing; else folder by folder, so that a hit in the user's folder reads no other.
template <typename Visit>
bool ForEachDesktopFile(Visit visit)
{
    if (const auto* listing = ApplicationScanBatch::Listing(DesktopFiles)) {
        for (const ApplicationScanBatch::Entry& e : *listing)
            if (visit(e.file, e.id))
                return true;
        return false;
    }
    // An id is marked as seen before its entry is visited, so an entry that visit refuses, such as
    // a hidden one in the user's folder, still masks the same id in later folders. This matches
    // what DesktopFiles does for a batch.
    std::unordered_set<std::string> seen;
    for (const fs::path& folder : ApplicationFolders())
        for (const ApplicationScanBatch::Entry& e : FolderEntries(folder))
            if (seen.insert(e.id).second && visit(e.file, e.id))
                return true;
    return false;
}

} // namespace

std::vector<fs::path> ApplicationFolders()
{
    std::vector<fs::path> out;
    for (const fs::path& d : DataFolders())
        out.push_back(d / "applications");
    return out;
}

bool IsInTrash(const fs::path& path)
{
    // Made absolute and resolved first, so that a relative path or a symbolic link into the trash
    // is recognised; the last parts of the path need not exist.
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
    fs::path trash = fs::weakly_canonical(DataHomeFolder() / "Trash", ec);
    // Seen from Trash, a path inside it reads "files/a" and one beside it "../applications/a";
    // Trash itself gives "." and counts as inside.
    auto rel = p.lexically_relative(trash);
    if (!rel.empty() && *rel.begin() != "..")
        return true;
    // With user id 1000, /mnt/disk/.Trash-1000/files/a matches on its third folder name, while
    // another user's .Trash-1001 does not.
    std::string perUser = ".Trash-" + std::to_string(::getuid());
    for (const auto& part : p)
        if (part == ".Trash" || part == perUser)
            return true;
    return false;
}

fs::path FindExecutable(const std::string& command)
{
    if (command.empty())
        return {};
    // A command with a slash is taken as a path, relative to the working directory unless
    // absolute, and PATH is not consulted.
    if (command.find('/') != std::string::npos)
        return IsExecutableFile(command) ? fs::path(command) : fs::path();
    for (const std::string& dir : SplitList(EnvOr("PATH", "/usr/local/bin:/usr/bin:/bin"))) {
        fs::path candidate = fs::path(dir) / command;
        if (IsExecutableFile(candidate))
            return candidate;
    }
    return {};
}

int FindApplicationById(const std::string& id, ApplicationRecord& out)
{
    if (id.empty())
        return kLaunchParamErr;
    // The id is compared before the file is parsed, so entries with other ids are never opened.
    bool found = ForEachDesktopFile([&](const fs::path& f, const std::string& fid) {
        return fid == id && RecordFromDesktopFile(f, fid, out);
    });
    return found ? 0 : kLaunchApplicationNotFound;
}

int FindApplicationByName(const std::string& name, ApplicationRecord& out)
{
    if (name.empty())
        return kLaunchParamErr;
    bool found = ForEachDesktopFile(
        [&](const fs::path& f, const std::string& fid) { return RecordFromDesktopFile(f, fid, out, &name); });
    if (found)
        return 0;
    // A name with a slash is not tried here, since FindExecutable would take it as a path rather
    // than search PATH.
    if (name.find('/') == std::string::npos) {
        fs::path program = FindExecutable(name);
        if (!program.empty() && !IsInTrash(program)) {
            out = RecordFromExecutable(program);
            return 0;
        }
    }
    return kLaunchApplicationNotFound;
}

int ApplicationAtPath(const fs::path& path, ApplicationRecord& out)
{
    if (path.empty())
        return kLaunchParamErr;
    // Tested before the kinds are told apart, so that it covers bundle folders and plain
    // executables too.
    if (IsInTrash(path))
        return kLaunchApplicationNotFound;
    // Comes before the executable test, as a desktop file may itself carry the execute permission
    // and would then be taken for a program.
    if (path.extension() == ".desktop")
        return RecordFromDesktopFile(path, path.stem().string(), out) ? 0 : kLaunchApplicationNotFound;
    if (IsBundleFolder(path)) {
        // A bundle folder runs the executable its information file names.
        fs::path program = path / BundleInfoString(path, "CFBundleExecutable");
        // Also catches a bundle that names no executable: the joined path is then the folder
        // itself, which is no regular file.
        if (!IsExecutableFile(program))
            return kLaunchApplicationNotFound;
        out = RecordFromExecutable(program);
        out.id = BundleInfoString(path, "CFBundleIdentifier");
        out.name = BundleInfoString(path, "CFBundleName");
        // path names the bundle folder while exec keeps the program inside it.
        out.path = path;
        out.version = BundleInfoString(path, "CFBundleVersion");
        return 0;
    }
    if (IsExecutableFile(path)) {
        out = RecordFromExecutable(path);
        return 0;
    }
    return kLaunchApplicationNotFound;
}

int DefaultApplicationForType(const std::string& mimeType, ApplicationRecord& out)
{
    if (mimeType.empty())
        return kLaunchParamErr;
    // GIO weighs the desktop's own lists, the associations added and removed, and the
    // entries that declare the type, as every desktop does.
    GObjectPtr<GAppInfo> app(g_app_info_get_default_for_type(mimeType.c_str(), FALSE));
    if (!app || !G_IS_DESKTOP_APP_INFO(app.get()))
        return kLaunchApplicationNotFound;
    const char* file = g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(app.get()));
    std::string id = g_app_info_get_id(app.get()) ? g_app_info_get_id(app.get()) : "";
    // ".desktop" is 8 characters long; the strict comparison keeps an id of just that suffix from
    // becoming empty.
    if (id.size() > 8 && id.compare(id.size() - 8, 8, ".desktop") == 0)
        id.resize(id.size() - 8);
    // GIO's choice is read again from its file, so a default whose program is missing or in the
    // trash is reported as not found.
    return file && RecordFromDesktopFile(file, id, out) ? 0 : kLaunchApplicationNotFound;
}

std::string ApplicationVersionAtPath(const fs::path& path)
{
    if (path.extension() == ".desktop") {
        // Reads the key directly instead of building a record, so an entry that is hidden or has
        // no runnable program still states its version.
        GKeyFilePtr keys = LoadKeyFile(path.c_str());
        return keys ? TakeString(g_key_file_get_string(keys.get(), G_KEY_FILE_DESKTOP_GROUP, "X-AppVersion", nullptr))
                    : std::string();
    }
    return IsBundleFolder(path) ? BundleInfoString(path, "CFBundleVersion") : std::string();
}

int CompareVersions(const std::string& a, const std::string& b)
{
    size_t i = 0, j = 0;
    while (i < a.size() || j < b.size()) {
        size_t ie = std::min(a.find('.', i), a.size()), je = std::min(b.find('.', j), b.size());
        std::string_view ca = i < a.size() ? std::string_view(a).substr(i, ie - i) : std::string_view("0");
        std::string_view cb = j < b.size() ? std::string_view(b).substr(j, je - j) : std::string_view("0");
        // Leading digits as a number (leading zeros ignored), the rest as text.
        auto split = [](std::string_view c) {
            size_t d = 0;
            while (d < c.size() && c[d] >= '0' && c[d] <= '9')
                ++d;
            std::string_view digits = c.substr(0, d);
            // Stops at one digit, so "00" becomes "0" and equals a missing component.
            while (digits.size() > 1 && digits.front() == '0')
                digits.remove_prefix(1);
            return std::pair{digits, c.substr(d)};
        };
        auto [da, ta] = split(ca);
        auto [db, tb] = split(cb);
        // Without leading zeros the longer run of digits is the larger number, and runs of equal
        // length order as text: "10" beats "9" by length, "12" beats "11" by text. Nothing is
        // converted to an integer, so no component can overflow.
        if (da.size() != db.size())
            return da.size() < db.size() ? -1 : 1;
        if (int c = da.compare(db))
            return c < 0 ? -1 : 1;
        // The tail counts only when the numbers are equal, and an empty tail sorts first: "1.2" is
        // below "1.2b", which is below "1.3".
        if (int c = ta.compare(tb))
            return c < 0 ? -1 : 1;
        i = ie + 1;
        j = je + 1;
    }
    return 0;
}

} // namespace qv::platform
