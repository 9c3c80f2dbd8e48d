// A scan job controller on the virtual USB bus, with a recording command bridge, a
// recording UI coordinator, a virtual clock and a fresh home. Tasks the controller hands
// to the main thread wait in a queue until the test drains it, as the main loop would.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/services/MonitorBridge.h"
#include "core/services/UIControllerServices.h"
#include "platform/clock/VirtualClock.h"
#include "platform/usb/VirtualUsbBus.h"
#include "scan/controller/QVScanController.h"
#include "sim/cmdblock/SimCmdBlockScanner.h"
#include "support/RecordingMonitorBridge.h"
#include "support/TempHome.h"

namespace qv::test {

using RecordingBridge = RecordingMonitorBridge;

class RecordingUI : public QVUIControllerServices {
public:
    RecordingUI() { g_pUIController = this; }
    ~RecordingUI() override { g_pUIController = nullptr; }

    struct Change {
        int type;
        bool connect;
        int status;
        bool operator==(const Change&) const = default;
    };
    int getScanIntValueWithType(int kind) override
    {
        return kind == 11 ? windowType : kind == 0 ? deviceListType : -1;
    }
    void setWindowTypeWhenWindowOpen(int type) override { windowType = type; }
    int readIntValueFromMainConfigWithKey(int) override { return -1; }
    void saveIntValueForMainConfigValue(int value, int key) override { saved.push_back({key, value}); }
    bool isRegisterByExtApp() override { return false; }
    long checkAppWhetherSupportEScan(long) override { return 0; }
    int getQvCloudMode() override { return cloudMode; }
    bool quickMenuOn() override { return false; }
    int quickMenuPreset() override { return 0; }
    void setAppExitError(bool on) override { exitError = on; }
    int32_t latestCustomPageID(bool) override { return 0; }
    void setLatestCustomPageID(bool, int32_t) override {}

    uint32_t deviceChange(int type, bool connect, int status) override
    {
        changes.push_back({type, connect, status});
        return 0;
    }
    int getMonitorStatus() override { return monitorStatus; }
    void setMonitorStatus(int status) override { monitorStatus = status; }
    bool appExitError() override { return exitError; }

    int windowType = 0;
    int deviceListType = 0;
    int monitorStatus = 0;
    int cloudMode = 0;
    bool exitError = false;
    std::vector<Change> changes;
    std::vector<std::pair<int, int>> saved; // key, value
};

// How often the threads of this process named name went to sleep and were woken again; -1
// when there is no such thread.
inline long ThreadWakeups(const std::string& name)
{
    long wakeups = -1;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        if (ReadFile(task.path() / "comm") != name + "\n")
            continue;
        const std::string status = ReadFile(task.path() / "status");
        const size_t at = status.find("\nvoluntary_ctxt_switches:");
        if (at != std::string::npos)
            wakeups = std::max(wakeups, 0L) + std::stol(status.substr(status.find(':', at) + 1));
    }
    return wakeups;
}

class ScanControllerTest : public ::testing::Test {
protected:
    // Builds and constructs the controller; the button thread only when asked.
    void Start(bool buttonThread = false, QVScanControllerEnvironment env = {})
    {
        env.postToMain = [this](std::function<void()> task) {
            std::lock_guard lock(m_taskMutex);
            m_tasks.push_back(std::move(task));
        };
        env.bus = &bus;
        env.watchSessionAndNetwork = false;
        env.startButtonDetector = buttonThread;
        controller = std::make_unique<QVScanController>(std::move(env));
        controller->m_pUIController = &ui;
        ASSERT_EQ(controller->construct(), 0u);
    }

    void TearDown() override { controller.reset(); }

    // Runs the tasks handed to the main thread, and those they hand on, on this thread.
    void Drain()
    {
        for (;;) {
            std::function<void()> task;
            {
                std::lock_guard lock(m_taskMutex);
                if (m_tasks.empty())
                    return;
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
            }
            task();
        }
    }
    // doScanFinish as the main loop runs it: the result PDF is written on the save worker,
    // and the rest of the finish comes back as a task for the main thread.
    void ScanFinish()
    {
        controller->doScanFinish();
        controller->waitForResultSave();
        Drain();
    }
    size_t PendingTasks()
    {
        std::lock_guard lock(m_taskMutex);
        return m_tasks.size();
    }

    // A first-generation scanner (hardware type 0..2) plugged at port.
    std::shared_ptr<sim::SimCmdBlockScanner> PlugFirstGeneration(uint8_t type, uint8_t port, uint32_t* location = nullptr)
    {
        auto scanner = std::make_shared<sim::SimCmdBlockScanner>(type);
        uint32_t at = scanner->PlugInto(bus, 1, {port});
        if (location)
            *location = at;
        return scanner;
    }

    // Waits (in real time, up to 10 s) until done holds.
    static bool WaitUntil(const std::function<bool()>& done)
    {
        for (int i = 0; i < 10000; ++i) {
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }

    TempHome home;
    platform::ScopedVirtualClock clock;
    platform::usb::VirtualUsbBus bus;
    RecordingBridge bridge;
    RecordingUI ui;
    std::unique_ptr<QVScanController> controller;

private:
    std::mutex m_taskMutex;
    std::deque<std::function<void()>> m_tasks; // guarded by m_taskMutex
};

} // namespace qv::test
