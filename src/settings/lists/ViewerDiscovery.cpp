#include "settings/lists/ViewerDiscovery.h"

#include <cstdlib>
#include <map>
#include <mutex>

#include "core/apps/Applications.h"
#include "core/apps/BundlePaths.h"
#include "platform/launch/ApplicationFinder.h"
#include "platform/plist/PlistValue.h"
#include "settings/extapp/ExtAppServices.h"

namespace qv::settings {

namespace fs = std::filesystem;

namespace {

// The viewer table ships with the application: read once per bundle folder, not at every
// lookup (a store open looks up every viewer many times).
const platform::PlistValue* ViewerTable()
{
    static std::mutex mutex;
    static std::map<fs::path, platform::PlistValue> tables; // guarded by mutex; never shrinks
    const fs::path file = BundleFile("Contents/Resources/PredefinedViewers.plist");
    std::lock_guard lock(mutex);
    if (auto it = tables.find(file); it != tables.end())
        return &it->second;
    platform::PlistValue rows;
    if (platform::ReadPlistFile(file, rows) != platform::PlistFileError::None)
        return nullptr; // looked for again next time: it may not be there yet
    return &tables.emplace(file, std::move(rows)).first->second;
}

std::optional<std::string> LookupOf(long commandId)
{
    const platform::PlistValue* rows = ViewerTable();
    if (!rows)
        return std::nullopt;
    const platform::PlistValue* v = rows->find(std::to_string(commandId));
    if (!v || !v->isString() || v->string()->empty())
        return std::nullopt;
    return *v->string();
}

} // namespace

const std::vector<QVViewerRow>& ViewerRows()
{
    static const std::vector<QVViewerRow> rows = {
        {57, true, false}, {51, true, false}, {52, true, false}, {53, true, false},
        {54, false, false}, {55, true, false}, {56, false, true}, {58, false, true},
    };
    return rows;
}

namespace {

// When the desktop's applications last changed: the applications folders (an entry added,
// removed or replaced), the user's default-application list and our table of viewers.
std::vector<std::pair<fs::path, fs::file_time_type>> ApplicationsStamp()
{
    std::vector<fs::path> watched = platform::ApplicationFolders();
    watched.push_back(BundleFile("Contents/Resources/PredefinedViewers.plist"));
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    if (config && *config)
        watched.push_back(fs::path(config) / "mimeapps.list");
    else if (home && *home)
        watched.push_back(fs::path(home) / ".config/mimeapps.list");
    std::vector<std::pair<fs::path, fs::file_time_type>> stamp;
    for (fs::path& p : watched) {
        std::error_code ec;
        const fs::file_time_type t = fs::last_write_time(p, ec);
        stamp.emplace_back(std::move(p), ec ? fs::file_time_type::min() : t);
    }
    return stamp;
}

std::optional<QVFoundViewer> LookUpViewer(long commandId)
{
    std::optional<std::string> lookup = LookupOf(commandId);
    if (!lookup)
        return std::nullopt;
    std::string id = *lookup;
    if (id.rfind("mime:", 0) == 0) {
        platform::ApplicationRecord app;
        if (platform::DefaultApplicationForType(id.substr(5), app) != 0)
            return std::nullopt;
        id = app.id;
    }
    platform::ApplicationRecord found;
    fs::path url;
    if (QVFindApplicationForInfo(0, &id, nullptr, &found, &url) != 0)
        return std::nullopt;
    return QVFoundViewer{found.name, url.string(), found.version, found.id};
}

} // namespace

std::optional<QVFoundViewer> FindViewer(long commandId)
{
    // A look-up walks every desktop entry; the answers hold until the applications change.
    static std::mutex mutex;
    static std::vector<std::pair<fs::path, fs::file_time_type>> stamp;  // guarded by mutex
    static std::map<long, std::optional<QVFoundViewer>> found;         // guarded by mutex
    std::lock_guard lock(mutex);
    auto now = ApplicationsStamp();
    if (now != stamp) {
        found.clear();
        stamp = std::move(now);
    }
    if (auto it = found.find(commandId); it != found.end())
        return it->second;
    return found.emplace(commandId, LookUpViewer(commandId)).first->second;
}

} // namespace qv::settings
