// Fakes of the scan job controller and UI coordinator services that the core services
// ask; installed for one test and removed again.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <set>

#include "core/services/ScanControllerServices.h"
#include "core/services/UIControllerServices.h"

namespace qv::test {

// Registers itself in the global pointer when built and sets that pointer to null when destroyed,
// so only one should live at a time and it has to outlive the code that asks it. A test steers the
// answers through the public fields.
class FakeScanController : public QVScanControllerServices {
public:
    FakeScanController() { g_pScanControllerServices = this; }
    ~FakeScanController() override { g_pScanControllerServices = nullptr; }

    uint8_t hardWareType() override { return type; }
    int getDeviceType(int) override { return -1; }
    bool isActiveScan() override { return false; }
    bool finishSearchablePDF() override { return false; }
    QVExtAppManagerSettings extAppManagerSettings() override { return {}; }
    uint32_t ocrParamFlags() override { return 0; }
    bool isLanguagePackInstall(int id) override { return installedPacks.count(id) != 0; }
    // Only the one index set in sdkIndex has a language; others give 0, and so does every index
    // until a test sets the pair.
    int getLanguageIDByLanguageSDKID(int index) override { return sdkIndex == index ? sdkId : 0; }
    int slot1ConnectType() override { return connectType; }
    bool ocrLibraryLoaded() override { return ocrLoaded; }
    int freeOCRLibrary() override
    {
        // Counts the call but leaves ocrLoaded alone, so ocrLibraryLoaded keeps its answer until
        // the test changes it.
        ++freeCalls;
        return freeResult;
    }

    uint8_t type = 0;
    int connectType = 0;
    std::set<int> installedPacks;
    int sdkIndex = -1, sdkId = 0;
    bool ocrLoaded = false;
    int freeResult = 0, freeCalls = 0;
};

// Registers through g_pUIController in the same way. Settings saved here are discarded, and the
// integer reads give -1.
class FakeUIController : public QVUIControllerServices {
public:
    FakeUIController() { g_pUIController = this; }
    ~FakeUIController() override { g_pUIController = nullptr; }

    int getScanIntValueWithType(int) override { return -1; }
    void setWindowTypeWhenWindowOpen(int) override {}
    int readIntValueFromMainConfigWithKey(int) override { return -1; }
    void saveIntValueForMainConfigValue(int, int) override {}
    bool isRegisterByExtApp() override { return false; }
    long checkAppWhetherSupportEScan(long) override { return 0; }
    int getQvCloudMode() override { return 0; }
    bool quickMenuOn() override { return false; }
    int quickMenuPreset() override { return 0; }
    void setAppExitError(bool) override {}
    int32_t latestCustomPageID(bool) override { return 0; }
    void setLatestCustomPageID(bool, int32_t) override {}
    // Counting instead of ending keeps the test process alive.
    void terminateApplication() override { ++terminateCalls; }
    void checkApplicationSettingStatus(const UserInfo& info) override
    {
        // The call may come from another thread. All three values are set under the lock before
        // the notification, so a waiter that sees the flag also sees the matching info and thread.
        std::lock_guard lock(mutex);
        settingStatusInfo = info;
        settingStatusCalled = true;
        settingStatusThread = std::this_thread::get_id();
        cv.notify_all();
    }

    int terminateCalls = 0;
    std::mutex mutex;
    std::condition_variable cv;
    UserInfo settingStatusInfo;       // guarded by mutex
    // Waiters have to test this flag, since a notification sent before they wait is lost. It is
    // never cleared here, and a later call overwrites the info.
    bool settingStatusCalled = false; // guarded by mutex
    std::thread::id settingStatusThread; // guarded by mutex
};

} // namespace qv::test
