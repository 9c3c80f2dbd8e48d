/*
 * Resolves path to one real executable and looks for it among the exe links of this user's
 * processes.
 */
#include "platform/launch/RunningPrograms.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <string>
#include <system_error>

#include "platform/launch/ApplicationFinder.h"

namespace qv::platform {
namespace fs = std::filesystem;

bool IsProgramRunning(const fs::path& path)
{
    fs::path program = path;
    ApplicationRecord app;
    // Only a record without a desktop entry replaces path, with the first element of its command.
    if (ApplicationAtPath(path, app) == 0 && !app.exec.empty() && app.desktopFile.empty())
        program = app.exec.front();
    std::error_code ec;
    // The exe links hold resolved paths, so an unresolved symbolic link here would not match.
    const fs::path wanted = fs::canonical(program, ec);
    if (ec)
        return false;
    const uid_t me = ::getuid();
    for (const fs::directory_entry& e : fs::directory_iterator("/proc", ec)) {
        const std::string pid = e.path().filename().string();
        if (pid.empty() || !std::isdigit(static_cast<unsigned char>(pid[0])))
            continue;
        struct stat st {};
        if (::stat(e.path().c_str(), &st) != 0 || st.st_uid != me)
            continue;
        // A process can end during the scan; its failed link read skips only that process.
        std::error_code linkError;
        const fs::path exe = fs::read_symlink(e.path() / "exe", linkError);
        if (!linkError && exe == wanted)
            return true;
    }
    return false;
}

} // namespace qv::platform
