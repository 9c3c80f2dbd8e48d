// The crop editor, an outside helper program that the continue-scan window starts on the
// exchange file of one page: started as our child with the file's path as its only
// argument, checked up to five times a second apart until it is seen running, then
// watched every 2 seconds until it ends. The checks run on main-loop timers of the
// injectable clock, so the window never blocks. Main thread.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>

#include "ui/scan/ClockTimer.h"

namespace qv::ui {

class CropEditorProcess final {
public:
    // The crop editor in the application's resources.
    static std::filesystem::path Program();

    // Starts program on file unless an editor runs; false when it cannot be started
    // (logged). started runs once the editor is seen running, ended once it has ended;
    // an editor never seen running is logged and reports neither.
    bool launch(const std::filesystem::path& program, const std::filesystem::path& file,
                std::function<void()> started, std::function<void()> ended);
    // The editor we started has not ended.
    bool isRunning() const;

private:
    void CheckStarted();
    void Watch();

    pid_t m_pid = 0;
    int m_checks = 0;
    ClockTimer m_timer;
    std::function<void()> m_started, m_ended;
};

} // namespace qv::ui
