/*
 * Finds, adds and removes this program's own login item. The program's path comes from the running
 * executable, the current items from the platform, and SaveStartupInfoLst applies the change to
 * them one entry at a time. Both register calls end there and differ in the remove flag.
 */
#include "core/apps/LoginItemSettings.h"

#include <strings.h>

#include <filesystem>

#include "core/ResultCodes.h"
#include "core/apps/BundlePaths.h"
#include "platform/folders/Folders.h"

namespace qv {
namespace {

std::string OwnPath()
{
    // The error_code form does not throw. A failed read gives an empty path, which
    // FindCurrentAppStartupInfo matches to nothing and SaveStartupInfoLst refuses with kParamErr.
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).string();
}

} // namespace

bool FindCurrentAppStartupInfo(int* status)
{
    std::vector<platform::LoginItem> items;
    bool read = platform::ReadLoginItems(items);
    if (status)
        *status = read ? 0 : kLoginItemsFailed;
    if (!read)
        return false;
    std::string own = OwnPath();
    for (const auto& item : items)
        if (!own.empty() && strcasecmp(item.path.c_str(), own.c_str()) == 0)
            return true;
    return false;
}

int SaveStartupInfoLst(const std::vector<platform::LoginItem>* items, const std::string* appPath,
                       const std::string* appName, bool remove)
{
    if (!items || !appPath || !appName || appPath->empty())
        return kParamErr;
    for (const auto& item : *items) {
        // Adding goes by file name so that an entry for a copy elsewhere is replaced: "/opt/a/qv"
        // goes when "/usr/bin/qv" is added. Removing needs the exact path, case included.
        bool names = remove ? item.path == *appPath
                            : std::filesystem::path(item.path).filename() == *appName;
        if (names && !platform::RemoveLoginItem(item))
            return kLoginItemsFailed;
    }
    if (!remove && !platform::AddLoginItem(*appPath, *appName, false))
        return kLoginItemsFailed;
    return 0;
}

int SaveQuorvaneRegistInfo(bool remove)
{
    std::vector<platform::LoginItem> items;
    if (!platform::ReadLoginItems(items))
        return kLoginItemsFailed;
    std::string path = OwnPath();
    std::string name = std::filesystem::path(path).filename().string();
    return SaveStartupInfoLst(&items, &path, &name, remove);
}

int RegistQuorvane()
{
    return SaveQuorvaneRegistInfo(false);
}

int UnRegistQuorvane()
{
    return SaveQuorvaneRegistInfo(true);
}

} // namespace qv
