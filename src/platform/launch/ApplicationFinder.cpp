#include "platform/launch/ApplicationFinder.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "platform/folders/Folders.h"
#include "platform/launch/DataFolders.h"
#include "platform/launch/DesktopEntry.h"
#include "platform/plist/PlistValue.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;

std::string EnvOr(const char* var, const std::string& fallback)
{
    const char* v = std::getenv(var);
    return v && *v ? std::string(v) : fallback;
}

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

std::string BundleInfoString(const fs::path& bundle, const char* key)
{
    PlistValue info;
    if (ReadPlistFile(bundle / "Contents/Info.plist", info) != PlistFileError::None)
        return {};
    const PlistValue* v = info.find(key);
    return v && v->string() ? *v->string() : std::string();
}

// A record from a desktop entry; false when it is hidden, names no runnable command or
// lies in a Trash folder.
bool RecordFromDesktopFile(const fs::path& file, const std::string& id, ApplicationRecord& out)
{
    auto entry = DesktopEntry::Load(file);
    if (!entry || entry->boolean("Hidden") || (entry->has("Type") && entry->value("Type") != "Application"))
        return false;
    auto exec = entry->execArguments();
    if (!exec)
        return false;
    fs::path program = FindExecutable((*exec)[0]);
    if (program.empty() || IsInTrash(file) || IsInTrash(program))
        return false;
    out = ApplicationRecord{};
    out.id = id;
    out.name = entry->value("Name");
    out.path = program;
    out.desktopFile = file;
    out.exec = std::move(*exec);
    out.exec[0] = program.string();
    out.icon = entry->value("Icon");
    out.version = entry->value("X-AppVersion");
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

// Every desktop entry of the applications folders, with its id; the first of an id wins.
template <typename Visit>
bool ForEachDesktopFile(Visit visit)
{
    std::vector<std::string> seen;
    for (const fs::path& folder : ApplicationFolders()) {
        std::error_code ec;
        std::vector<fs::path> files;
        for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec))
            if (it->path().extension() == ".desktop")
                files.push_back(it->path());
        std::sort(files.begin(), files.end());
        for (const fs::path& f : files) {
            std::string id = f.lexically_relative(folder).replace_extension().string();
            std::replace(id.begin(), id.end(), '/', '-');
            if (std::find(seen.begin(), seen.end(), id) != seen.end())
                continue;
            seen.push_back(id);
            if (visit(f, id))
                return true;
        }
    }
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
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
    fs::path trash = fs::weakly_canonical(DataHomeFolder() / "Trash", ec);
    auto rel = p.lexically_relative(trash);
    if (!rel.empty() && *rel.begin() != "..")
        return true;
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
    bool found = ForEachDesktopFile([&](const fs::path& f, const std::string& fid) {
        return fid == id && RecordFromDesktopFile(f, fid, out);
    });
    return found ? 0 : kLaunchApplicationNotFound;
}

int FindApplicationByName(const std::string& name, ApplicationRecord& out)
{
    if (name.empty())
        return kLaunchParamErr;
    bool found = ForEachDesktopFile([&](const fs::path& f, const std::string& fid) {
        auto entry = DesktopEntry::Load(f);
        return entry && entry->value("Name") == name && RecordFromDesktopFile(f, fid, out);
    });
    if (found)
        return 0;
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
    if (IsInTrash(path))
        return kLaunchApplicationNotFound;
    if (path.extension() == ".desktop")
        return RecordFromDesktopFile(path, path.stem().string(), out) ? 0 : kLaunchApplicationNotFound;
    if (IsBundleFolder(path)) {
        // A bundle folder runs the executable its information file names.
        fs::path program = path / BundleInfoString(path, "CFBundleExecutable");
        if (!IsExecutableFile(program))
            return kLaunchApplicationNotFound;
        out = RecordFromExecutable(program);
        out.id = BundleInfoString(path, "CFBundleIdentifier");
        out.name = BundleInfoString(path, "CFBundleName");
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

std::string ApplicationVersionAtPath(const fs::path& path)
{
    if (path.extension() == ".desktop") {
        auto entry = DesktopEntry::Load(path);
        return entry ? entry->value("X-AppVersion") : std::string();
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
            while (digits.size() > 1 && digits.front() == '0')
                digits.remove_prefix(1);
            return std::pair{digits, c.substr(d)};
        };
        auto [da, ta] = split(ca);
        auto [db, tb] = split(cb);
        if (da.size() != db.size())
            return da.size() < db.size() ? -1 : 1;
        if (int c = da.compare(db))
            return c < 0 ? -1 : 1;
        if (int c = ta.compare(tb))
            return c < 0 ? -1 : 1;
        i = ie + 1;
        j = je + 1;
    }
    return 0;
}

} // namespace qv::platform
