/*
 * Starts an outside program on one file and follows it by process id from a timer. launch spawns
 * it and calls CheckStarted, which repeats until the process is seen and then hands the same timer
 * to Watch, so one of the two polls at a time.
 */
#include "ui/scan/CropEditorProcess.h"

#include <cstring>
#include <string>

#include "core/apps/BundlePaths.h"
#include "core/log/ConsoleLog.h"
#include "platform/launch/ProcessLauncher.h"

namespace qv::ui {
namespace {

using namespace std::chrono_literals;

constexpr int kLaunchChecks = 5;
constexpr auto kCheckPeriod = 1000ms;
constexpr auto kWatchPeriod = 2000ms;

void Log(int code, const std::string& text)
{
    ConsoleLogPrint(uint16_t(__LINE__), __FILE__, "CropEditor", uint32_t(code), text.c_str());
}

} // namespace

std::filesystem::path CropEditorProcess::Program()
{
    return BundleFile("Contents/Resources/QVCrop.app/Contents/MacOS/QVCrop");
}

bool CropEditorProcess::isRunning() const { return m_pid > 0 && platform::IsProcessRunning(m_pid); }

bool CropEditorProcess::launch(const std::filesystem::path& program, const std::filesystem::path& file,
                               std::function<void()> started, std::function<void()> ended)
{
    if (isRunning()) {
        Log(0, "the crop editor is running");
        return false;
    }
    std::error_code ec;
    if (!std::filesystem::is_regular_file(program, ec)) {
        Log(0, "the crop editor is not installed: " + program.string());
        return false;
    }
    // The timer may still be watching an earlier editor, since isRunning can turn false up to 2
    // seconds before Watch notices.
    m_timer.stop();
    pid_t pid = 0;
    if (const int rc = platform::SpawnProcess({program.string(), file.string()}, &pid); rc != 0) {
        Log(rc, "Fail to launch the crop editor, " + std::string(std::strerror(-rc)));
        return false;
    }
    m_pid = pid;
    m_checks = 0;
    m_started = std::move(started);
    m_ended = std::move(ended);
    // The first check is made at once, so started can run before launch returns.
    CheckStarted();
    return true;
}

void CropEditorProcess::CheckStarted()
{
    if (isRunning()) {
        m_timer.start(kWatchPeriod, true, [this] { Watch(); });
        if (m_started)
            m_started();
        return;
    }
    // The first check is immediate and four more follow a second apart, so this gives up about 4
    // seconds after the launch.
    if (++m_checks >= kLaunchChecks) {
        m_timer.stop();
        Log(0, "Fail to launch the crop editor");
        return;
    }
    m_timer.start(kCheckPeriod, false, [this] { CheckStarted(); });
}

void CropEditorProcess::Watch()
{
    if (isRunning())
        return;
    m_timer.stop();
    // Cleared before ended runs, so isRunning is false inside the callback and a process id reused
    // later is not taken for the editor.
    m_pid = 0;
    if (m_ended)
        m_ended();
}

} // namespace qv::ui
