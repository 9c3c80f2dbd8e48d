// Folders of the shading cache files, on the platform's Application Support folders.
#include "drivers/overhead/ShadingCacheFolders.h"

#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/folders/Folders.h"

namespace qv::overhead {

namespace {

void Store(const std::filesystem::path& folder, char* buffer, int size)
{
    const std::string text = folder.string();
    // A path is stored whole or not at all, with its ending zero: 770 bytes fit a 771-byte buffer,
    // 771 do not.
    if (size > 0 && text.size() <= size_t(size - 1))
        std::memcpy(buffer, text.c_str(), text.size() + 1);
}

} // namespace

void GetSHDPath(char* localPath, int localSize, char* userPath, int userSize)
{
    if (localPath && localSize > 0)
        std::memset(localPath, 0, size_t(localSize));
    if (userPath && userSize > 0)
        std::memset(userPath, 0, size_t(userSize));
    std::error_code ec;
    const std::filesystem::path local = platform::LocalApplicationSupportFolder() / "Quorvane";
    // The error-code overload makes a failed look-up count as a missing folder instead of
    // throwing.
    if (localPath && std::filesystem::is_directory(local, ec))
        Store(local, localPath, localSize);
    const std::filesystem::path user = platform::ApplicationSupportFolder() / "Quorvane";
    // The null test comes first, so a caller without a user buffer does not cause the folder to be
    // created.
    if (userPath && platform::EnsureFolder(user))
        Store(user, userPath, userSize);
}

} // namespace qv::overhead
