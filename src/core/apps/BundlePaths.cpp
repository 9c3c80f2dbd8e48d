/*
 * Maps bundle-style relative paths onto the flat resources folder by taking off the leading bundle
 * folders and joining the rest. MainAppFolderFile, GetDylibPath and CreatePicturePath build on
 * BundleFile, so the mapping rule lives in one place. The functions build names without checking
 * that a file is there.
 */
#include "core/apps/BundlePaths.h"

#include "core/ResultCodes.h"
#include "platform/folders/Folders.h"

namespace qv {
namespace {

const char* PictureFolder(uint8_t type)
{
    switch (type) {
    case 0: case 1: case 2: return "RTWM/";
    case 10: case 11: case 12: case 13: return "J840M/";
    case 16: return "kT900/";
    case 20: case 21: return "J620M/";
    case 22: case 23: return "J2460/";
    case 30: return "J2180/";
    case 31: return "J2180i/";
    case 32: return "kT300/";
    case 40: return "W730/";
    default: return "J860/";
    }
}

} // namespace

std::filesystem::path BundleFile(std::string_view relative)
{
    // The longer prefix has to be tried first. "Contents/Resources/QVImg.plist" then becomes
    // "QVImg.plist", where "Contents/" alone would leave "Resources/QVImg.plist". The break keeps
    // it to one prefix per path.
    for (std::string_view prefix : {"Contents/Resources/", "Contents/"})
        if (relative.substr(0, prefix.size()) == prefix) {
            relative.remove_prefix(prefix.size());
            break;
        }
    return platform::ResourcesFolder() / relative;
}

int GetQVMainAppFolderURL(std::filesystem::path* url)
{
    std::filesystem::path folder = platform::ResourcesFolder();
    if (url && folder.is_absolute())
        *url = std::move(folder);
    return 0;
}

std::filesystem::path MainAppFolderFile(std::string_view relative)
{
    constexpr std::string_view kBundle = "Quorvane Manager.app/";
    if (relative.substr(0, kBundle.size()) == kBundle)
        return BundleFile(relative.substr(kBundle.size()));
    return platform::ResourcesFolder() / relative;
}

int GetDylibPath(const std::string* relativePath, std::string* path)
{
    if (!relativePath || !path)
        return kParamErr;
    *path = BundleFile(*relativePath).string();
    return 0;
}

std::optional<std::string> CreatePicturePath(uint8_t hardwareType, const std::string* fileName, bool perModel)
{
    if (!fileName)
        return std::nullopt;
    std::string rel = "Contents/Resources/Pictures/";
    if (perModel)
        rel += PictureFolder(hardwareType);
    // With type 16, perModel and "a.png", rel is "Contents/Resources/Pictures/kT900/a.png", and
    // BundleFile drops the first two folders.
    rel += *fileName;
    return BundleFile(rel).string();
}

} // namespace qv
