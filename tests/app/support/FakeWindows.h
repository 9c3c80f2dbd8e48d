// Windows for the coordinator's tests: each records what it is asked into a shared log
// under its own name and answers from plain fields. Made through the window factory.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/windows/AlertWindowPort.h"
#include "app/windows/ContinueScanWindowPort.h"
#include "app/windows/EScanMessageWindowPort.h"
#include "app/windows/ErrorWindowPort.h"
#include "app/windows/MessageNotifierPort.h"
#include "app/windows/MultiFeedWindowPort.h"
#include "app/windows/ScanWindowPort.h"
#include "app/windows/SettingsWindowPort.h"

namespace qv::test {

using Log = std::vector<std::string>;

// Turns a window port into a test double. Actions append "<name> <what>" to a log the test owns,
// so calls spread over several windows can be read back in one order, while most questions are
// answered from public fields the test may set beforehand. Openers in the derived fakes go through
// Opened(), so a single openResult decides whether any of them succeeds. FakeScanWindow carries a
// nested continue window writing to the same log, and FakeNotifier stands apart, keeping whole
// messages instead of log entries.
template <class Port>
class Recorded : public Port {
public:
    // Only the address of the log is kept, so the log must outlive the window.
    Recorded(Log& log, std::string name) : m_log(&log), m_name(std::move(name)) {}
    bool isWindowOpenning() const override { return open; }
    int openWindow() override { return Opened("open"); }
    // Logs and clears the flag even when the window is already closed, so a double close shows up
    // as two entries. childOpen is left as the test set it.
    void closeWindow() override
    {
        Note("close");
        open = false;
    }
    void setEnable(bool enable) override { Note(enable ? "enable" : "disable"); }
    bool isChildWindowOpenning() const override { return childOpen; }

    // The open and close methods update this flag, but a test can also set it directly to start
    // with a window already up, without leaving a log entry.
    bool open = false;
    bool childOpen = false;
    // Zero means the open succeeds. With 5, openWindow() still logs "<name> open", leaves open
    // false and returns 5.
    int openResult = 0;

protected:
    void Note(const std::string& what) { m_log->push_back(m_name + " " + what); }
    // The entry is written before the result is looked at, so failed attempts are logged too. A
    // failure also clears open on a window that was already up.
    int Opened(const std::string& what)
    {
        Note(what);
        open = openResult == 0;
        return openResult;
    }

private:
    Log* m_log;
    std::string m_name;
};

using FakeWindow = Recorded<app::CoordinatedWindow>;

class FakeSettingsWindow : public Recorded<app::SettingsWindowPort> {
public:
    using Recorded::Recorded;
    // Does not go through closeWindow(), so no "close" entry follows and a test can tell saving
    // from a plain close.
    void saveAndCloseWindow() override
    {
        Note("saveAndClose");
        open = false;
    }
    void registerWindowSettingsWithApplication(int id) override { Note("register " + std::to_string(id)); }
    bool extAppSettingDlg() const override { return extApp; }
    std::string extAppName() const override { return appName; }
    void setExtAppSettingDlg(bool on) override { extApp = on; }
    void setLaunchedAppSetting(int64_t process) override { launched = process; }
    int64_t launchedAppSetting() const override { return launched; }
    long chosenExtAppRecord() const override { return record; }
    bool extApp = false;
    std::string appName;
    int64_t launched = 0;
    long record = 0;
};

class FakeErrorWindow : public Recorded<app::ErrorWindowPort> {
public:
    using Recorded::Recorded;
    // Only ui and raw reach the log: 3 and 7 give "<name> members 3 7". ui is also kept for
    // getErrorCode(), and closing the window does not reset it.
    void setErrorWindowMembers(int ui, long, int, uint32_t raw, const std::string&) override
    {
        Note("members " + std::to_string(ui) + " " + std::to_string(raw));
        code = ui;
    }
    int openErrorWindow() override { return Opened("openError"); }
    int openCautionWindow() override { return Opened("openCaution"); }
    int getErrorCode() override { return code; }
    int getLongScanHardWareType() override { return longScanType; }
    void continueScan() override { Note("continueScan"); }
    bool canContinueScan() override { return continueEnabled; }
    int code = 0, longScanType = 0;
    bool continueEnabled = false;
};

class FakeMultiFeedWindow : public Recorded<app::MultiFeedWindowPort> {
public:
    using Recorded::Recorded;
    int openWithSheets() override { return Opened("openWithSheets"); }
    void continueScanAction() override { Note("continueScanAction"); }
};

class FakeEScanNotice : public Recorded<app::EScanMessageWindowPort> {
public:
    using Recorded::Recorded;
    // The message itself is dropped; a test can see that the notice was opened, not what it said.
    int openWithMessage(const UserInfo&) override { return Opened("openWithMessage"); }
};

class FakeAlertWindow : public Recorded<app::AlertWindowPort> {
public:
    using Recorded::Recorded;
    int openWindowWithErrorCode(int code) override { return Opened("openWithErrorCode " + std::to_string(code)); }
};

class FakeContinueWindow : public Recorded<app::ContinueScanWindowPort> {
public:
    using Recorded::Recorded;
    // Logs the code alone, without the raw value that FakeErrorWindow adds, so expected entries
    // for the two differ.
    void setErrorWindowMembers(int code, long, int, uint32_t, const std::string&) override
    {
        Note("members " + std::to_string(code));
    }
    void updateLayout(bool) override { Note("updateLayout"); }
    void continueScan() override { Note("continueScan"); }
    void stopAction() override { Note("stopAction"); }
};

class FakeScanWindow : public Recorded<app::ScanWindowPort> {
public:
    // Written out rather than inherited because continueWindow has no default constructor and
    // needs the same log. Its entries start with "continue".
    FakeScanWindow(Log& log, std::string name) : Recorded(log, name), continueWindow(log, "continue") {}
    void setShowScanWnd(bool show) override { Note(show ? "show 1" : "show 0"); }
    int openWndNibFile() override { return 0; }
    // With isScan the result follows openResult. Otherwise the nested window is marked open
    // directly: the entry carries this window's name, its own open flag stays unchanged,
    // openResult is ignored and 0 is returned.
    int openWnd(int mode, bool isScan) override
    {
        if (isScan)
            return Opened("openWnd " + std::to_string(mode));
        Note("openWnd continue");
        continueWindow.open = true;
        return 0;
    }
    int updateLayout(int, bool) override { return 0; }
    void removeA3HalfSubViews() override {}
    // Points at a member, so the pointer is valid only while this scan window lives, and the
    // caller must not delete it.
    app::ContinueScanWindowPort* continueScanWindow() override { return &continueWindow; }
    void scanComplete(uint16_t pages) override { Note("scanComplete " + std::to_string(pages)); }
    void updateSheetCount() override { Note("updateSheetCount"); }
    void updateStatus(uint32_t) override { Note("updateStatus"); }
    void setScanningPreview(std::unique_ptr<QVScanPreview>) override { Note("preview"); }
    bool scanActionBeginning() override { return begun; }
    void setActionBeginning(bool b) override { begun = b; }
    void createAndSetNewScanPreview() override { Note("newPreview"); }
    void createAndSetNewScanPreviewForCountdown(int s) override { Note("countdownPage " + std::to_string(s)); }
    // Keeps the latest value without logging, so the number of draws cannot be read afterwards.
    void drawCountdownAnimation(double left) override { lastDrawn = left; }
    void cancelScanAction() override { Note("cancelScanAction"); }
    void setOriginalImageForW730(const std::string&) override {}
    void setScanWindowScanCancelStatus(bool) override {}
    bool isPreviewShowComplete() override { return true; }
    void resetScanWindowWhenStartScan() override {}
    void createAndSetNewScanPreviewForClass1() override {}
    FakeContinueWindow continueWindow;
    bool begun = false;
    // Starts at -1 so that a countdown drawn at 0 can be told from one that was never drawn.
    double lastDrawn = -1;
};

// Stores a copy of each message in arrival order and writes nothing to the shared log, so its
// order against window calls is not visible. close() leaves launched true.
class FakeNotifier : public app::MessageNotifierPort {
public:
    void launch() override { launched = true; }
    int openWithRecievedData(const UserInfo& message) override
    {
        messages.push_back(message);
        return 0;
    }
    void close() override {}
    bool launched = false;
    std::vector<UserInfo> messages;
};

} // namespace qv::test
