#include "settings/lists/ViewerDiscovery.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/apps/Applications.h"
#include "core/apps/BundlePaths.h"
#include "platform/folders/Folders.h"
#include "platform/plist/PlistValue.h"
#include "settings/extapp/ExtAppServices.h"

namespace qv::settings {

namespace fs = std::filesystem;

namespace {

std::string Env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

std::vector<fs::path> SplitPaths(const std::string& list, const char* fallback)
{
    std::vector<fs::path> out;
    std::stringstream ss(list.empty() ? fallback : list);
    for (std::string item; std::getline(ss, item, ':');)
        if (!item.empty() && item[0] == '/')
            out.emplace_back(item);
    return out;
}

// The desktop's default application id for a MIME type, from the mimeapps.list files in
// their order of precedence.
std::optional<std::string> DefaultApplicationForType(const std::string& type)
{
    std::vector<fs::path> files;
    fs::path config = Env("XDG_CONFIG_HOME").empty() ? platform::HomeFolder() / ".config" : fs::path(Env("XDG_CONFIG_HOME"));
    files.push_back(config / "mimeapps.list");
    for (const fs::path& d : SplitPaths(Env("XDG_CONFIG_DIRS"), "/etc/xdg"))
        files.push_back(d / "mimeapps.list");
    fs::path data = Env("XDG_DATA_HOME").empty() ? platform::HomeFolder() / ".local/share" : fs::path(Env("XDG_DATA_HOME"));
    files.push_back(data / "applications/mimeapps.list");
    for (const fs::path& d : SplitPaths(Env("XDG_DATA_DIRS"), "/usr/local/share:/usr/share"))
        files.push_back(d / "applications/mimeapps.list");
    for (const fs::path& f : files) {
        std::ifstream in(f);
        bool inDefaults = false;
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line[0] == '[') {
                inDefaults = line.rfind("[Default Applications]", 0) == 0;
                continue;
            }
            if (!inDefaults || line.rfind(type + "=", 0) != 0)
                continue;
            std::string first = line.substr(type.size() + 1);
            first = first.substr(0, first.find(';'));
            if (first.size() > 8 && first.compare(first.size() - 8, 8, ".desktop") == 0)
                first.resize(first.size() - 8);
            if (!first.empty())
                return first;
        }
    }
    return std::nullopt;
}

std::optional<std::string> LookupOf(long commandId)
{
    platform::PlistValue rows;
    if (platform::ReadPlistFile(BundleFile("Contents/Resources/PredefinedViewers.plist"), rows) !=
        platform::PlistFileError::None)
        return std::nullopt;
    const platform::PlistValue* v = rows.find(std::to_string(commandId));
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

std::optional<QVFoundViewer> FindViewer(long commandId)
{
    std::optional<std::string> lookup = LookupOf(commandId);
    if (!lookup)
        return std::nullopt;
    std::string id = *lookup;
    if (id.rfind("mime:", 0) == 0) {
        std::optional<std::string> app = DefaultApplicationForType(id.substr(5));
        if (!app)
            return std::nullopt;
        id = *app;
    }
    platform::ApplicationRecord found;
    fs::path url;
    if (QVFindApplicationForInfo(0, &id, nullptr, &found, &url) != 0)
        return std::nullopt;
    return QVFoundViewer{found.name, url.string(), found.version, found.id};
}

} // namespace qv::settings
