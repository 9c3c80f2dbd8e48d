/*
 * Finds an icon file by walking the data folders, and maps a file to its icon through GIO.
 * FindIconFile makes three passes over all the folders: hicolor, then the other themes, then
 * pixmaps; FindInTheme searches one theme for the first two. FindFileIconFile tries GIO's names
 * through FindIconFile in the order given and falls back to a generic name. Nothing is cached, so
 * each call reads the disk again.
 */
#include "platform/launch/IconLookup.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/folders/Folders.h"
#include "platform/launch/DataFolders.h"
#include "platform/launch/GlibHandles.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;

// The order is the preference: scalable first, then from large to small. Other size folders aren't
// searched.
const char* const kSizes[] = {"scalable", "512x512", "256x256", "128x128", "96x96",
                              "64x64",    "48x48",   "32x32",   "24x24",   "16x16"};
const char* const kExtensions[] = {".png", ".svg", ".xpm"};

fs::path FindInTheme(const fs::path& theme, const std::string& name)
{
    std::error_code ec;
    for (const char* size : kSizes) {
        fs::path sizeDir = theme / size;
        if (!fs::is_directory(sizeDir, ec))
            continue;
        std::vector<fs::path> contexts;
        for (auto& e : fs::directory_iterator(sizeDir, ec))
            contexts.push_back(e.path());
        // Directory order is unspecified; sorting makes the same file win each time. The context
        // outranks the extension, so actions/x.xpm is taken before apps/x.png of the same size.
        std::sort(contexts.begin(), contexts.end());
        for (const fs::path& ctx : contexts)
            for (const char* ext : kExtensions)
                if (fs::is_regular_file(ctx / (name + ext), ec))
                    return ctx / (name + ext);
    }
    return {};
}

} // namespace

fs::path FindIconFile(const std::string& iconName)
{
    std::error_code ec;
    if (iconName.empty())
        return {};
    if (fs::path(iconName).is_absolute())
        return fs::is_regular_file(iconName, ec) ? fs::path(iconName) : fs::path();
    // A theme name is one path component; anything else is no icon name.
    if (iconName.find('/') != std::string::npos || iconName == "." || iconName == "..")
        return {};
    auto bases = DataFolders();
    // The folder outranks the size here: a 16x16 icon in the user's data folder is taken before a
    // scalable one in /usr/share.
    for (const fs::path& base : bases)
        if (auto f = FindInTheme(base / "icons/hicolor", iconName); !f.empty())
            return f;
    // A folder without icons sets ec and yields an empty iteration, so the search moves on to the
    // next.
    for (const fs::path& base : bases) {
        std::vector<fs::path> themes;
        for (auto& e : fs::directory_iterator(base / "icons", ec))
            if (e.path().filename() != "hicolor")
                themes.push_back(e.path());
        std::sort(themes.begin(), themes.end());
        for (const fs::path& t : themes)
            if (auto f = FindInTheme(t, iconName); !f.empty())
                return f;
    }
    for (const fs::path& base : bases)
        for (const char* ext : kExtensions)
            if (fs::is_regular_file(base / "pixmaps" / (iconName + ext), ec))
                return base / "pixmaps" / (iconName + ext);
    return {};
}

fs::path FindFileIconFile(const fs::path& path)
{
    std::error_code ec;
    if (!fs::exists(path, ec))
        return {};
    GObjectPtr<GFile> file(g_file_new_for_path(path.c_str()));
    GObjectPtr<GFileInfo> info(
        g_file_query_info(file.get(), G_FILE_ATTRIBUTE_STANDARD_ICON, G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
    // The icon belongs to info and is only borrowed, so it gets no owning handle and must not be
    // used after info is gone.
    GIcon* icon = info ? g_file_info_get_icon(info.get()) : nullptr;
    if (icon && G_IS_THEMED_ICON(icon))
        for (const gchar* const* name = g_themed_icon_get_names(G_THEMED_ICON(icon)); *name; ++name)
            if (auto found = FindIconFile(*name); !found.empty())
                return found;
    // Without the MIME database GIO names only the most general kinds.
    return FindIconFile(fs::is_directory(path, ec) ? "folder" : "text-x-generic");
}

} // namespace qv::platform
