// The event handlers' port over the application's own objects: the UI coordinator, the
// scan job controller and the command dispatcher. What other topics own (the welcome
// wizard's file, the end of a launched application, the OCR helper, reopening the quick
// menu) is reached through hooks that those topics set; until set, each does the part
// that is the coordinator's. Main thread.
#pragma once

#include <functional>

#include "app/events/AppEventPort.h"

namespace qv {
class QVScanController;
}

namespace qv::app {

class CommandDispatcher;
class QVUIController;

class CoordinatorEventPort final : public AppEventPort {
public:
    CoordinatorEventPort(QVUIController& ui, QVScanController& scan, CommandDispatcher& dispatcher);
    ~CoordinatorEventPort() override;
    CoordinatorEventPort(const CoordinatorEventPort&) = delete;
    CoordinatorEventPort& operator=(const CoordinatorEventPort&) = delete;

    std::function<void(std::optional<int32_t>)> onWelcomeEnded;
    std::function<pid_t()> welcomeTask;
    std::function<std::filesystem::path()> welcomeProgramPath;
    std::function<void()> onApplicationEnded;
    std::function<void()> onReopenQuickMenu;
    std::function<pid_t()> ocrHelper;
    std::function<void(bool)> onOcrEnded;
    std::function<void(const platform::PlistDictionary&)> onOcrPage;
    std::function<void()> onOpenPreferences;

    void welcomeWizardEnded(std::optional<int32_t> wizardCheck) override;
    pid_t welcomeProcess() override { return welcomeTask ? welcomeTask() : 0; }
    std::filesystem::path welcomeProgram() override { return welcomeProgramPath ? welcomeProgramPath() : std::filesystem::path(); }
    uint32_t registerMainWindow(const std::string& bundleId) override;
    uint32_t releaseMainWindow(const std::string& bundleId) override;
    bool isRegisterByExtApp() override;
    uint32_t doExtAppScan(uint32_t command, uint32_t parameter, const std::string& bundleId) override;
    uint32_t saveScannerInfo(const std::string& path, uint32_t callerUid) override;
    int monitorStatus() override;
    uint32_t checkOcrLanguage(int languageIndex) override;
    int extAppWaiting() override;
    pid_t launchingProcess() override;
    std::string launchedAppBundleID() override;
    void noteApplicationDidTerminate() override;
    pid_t quickMenuProcess() override;
    void setCropResult(std::optional<int64_t> returnCode, std::optional<int64_t> modified) override;
    // --- image confirmation ---
    pid_t imageConfirmProcess() override;
    std::filesystem::path imageConfirmProgram() override;
    // --- end image confirmation ---
    void openPreferencesWindow(int linkID) override;
    pid_t deviceMessageProcess() override;
    pid_t checkScanMessageProcess() override;
    void reopenQuickMenu() override;
    void quickMenuClosed(const std::optional<platform::PlistDictionary>& closeData) override;
    bool checkCanScan() override;
    void checkScanMessageClosed() override;
    ConnectionState connectionState() override;
    pid_t ocrHelperProcess() override;
    void ocrProcessEnded(bool failed) override;
    void ocrPageResult(const platform::PlistDictionary& params) override;
    std::optional<std::string> residentAppToNotify() override;

private:
    QVUIController& m_ui;
    QVScanController& m_scan;
    CommandDispatcher& m_dispatcher;
};

} // namespace qv::app
