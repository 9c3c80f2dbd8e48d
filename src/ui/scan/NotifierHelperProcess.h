// One notifier helper program as its bridge runs it: started as our child with the
// manager's preferences domain as its argument, known to be up once that child owns the
// helper's bus name, and ended with SIGTERM and a bounded wait. The launch never blocks:
// its checks run on main-loop timers of the injectable clock, and whatever is handed over
// before the helper is up waits for its name (or for the last check, after which it is sent
// anyway and may be lost). Main thread.
#pragma once

#include <sys/types.h>

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/scan/ClockTimer.h"

class QDBusServiceWatcher;

namespace qv::ui {

class NotifierHelperProcess final : public QObject {
public:
    struct LaunchPlan {
        std::string executable;                 // the program's name beside our own executable
        std::string busName;                    // the name the helper owns once it is up
        std::chrono::milliseconds firstWait{0}; // before the first check
        const char* notLaunchedText = "";       // logged after the fifth failed check
    };
    explicit NotifierHelperProcess(LaunchPlan plan);
    ~NotifierHelperProcess() override;

    // The program started (default: beside our own executable).
    void setProgram(std::string path) { m_program = std::move(path); }
    const std::string& program() const { return m_program; }

    // Starts the helper unless it runs; a failure to start is logged.
    void launch();
    // The child we started has not ended.
    bool isRunning();
    // The child owns the helper's name.
    bool isReady() const { return m_ready; }
    // The child we started; 0 when none runs.
    pid_t pid();
    // Runs send now when the helper is up, else once it is (or once the checks gave up).
    void whenReady(std::function<void()> send);
    // Ends the helper and waits for it; harmless when none runs.
    void close();

private:
    void Check();
    void NameAppeared();
    void Flush();

    LaunchPlan m_plan;
    std::string m_program;
    pid_t m_child = 0;
    bool m_ready = false;
    int m_checks = 0;
    ClockTimer m_checkTimer;
    std::unique_ptr<QDBusServiceWatcher> m_watcher;
    std::vector<std::function<void()>> m_waiting;
};

} // namespace qv::ui
