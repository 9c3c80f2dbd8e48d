/*
 * Finds the updater program, checks that it can be run and launches it as an independent process.
 * The path is worked out afresh on each call, so a changed preference takes effect without a
 * restart.
 */
#include "app/coordinator/OnlineUpdater.h"

#include <QProcess>
#include <QString>

#include <unistd.h>

#include "core/log/ConsoleLog.h"
#include "settings/PreferencesDomain.h"

namespace qv::app {

std::filesystem::path OnlineUpdaterPath()
{
    // A value that is missing, not a string or empty falls through to the default beside the
    // executable.
    if (const std::optional<platform::PlistValue> v = settings::PreferencesDomain::Application().Copy(kOnlineUpdaterKey))
        if (const std::string* s = v->string(); s && !s->empty())
            return *s;
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    // An empty path is not absolute, so a failed link read ends as not installed.
    return ec ? std::filesystem::path() : self.parent_path() / "quorvane-online-update";
}

bool IsOnlineUpdaterInstalled()
{
    const std::filesystem::path p = OnlineUpdaterPath();
    std::error_code ec;
    // Only an absolute path: a bare name would be looked up on PATH.
    return p.is_absolute() && std::filesystem::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
}

bool StartOnlineUpdater()
{
    if (!IsOnlineUpdaterInstalled())
        return false;
    // True means only that the process was launched; its outcome is not awaited.
    const bool started = QProcess::startDetached(QString::fromStdString(OnlineUpdaterPath().string()), {});
    if (!started)
        ConsoleLogPrint(uint16_t(__LINE__), __FILE__, __func__, 0, "The online updater did not start.");
    return started;
}

} // namespace qv::app
