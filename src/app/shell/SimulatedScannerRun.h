// The run command's "--simulated <model>": a simulated scanner stands in for libusb, its
// button is pressed once the scanner is ready, and the files the scan writes into the save
// folder are printed, so a new user sees the whole road without hardware. Main thread.
#pragma once

#include <QObject>
#include <QTimer>

#include "app/coordinator/QVUIController.h"

#include <sys/types.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qv::sim {
class SimulatedRun;
}

namespace qv {
class QVScanController;
}

namespace qv::app {

class CoordinatorWiring;

// A saved file's identity and time: a file put in place of another under the same name
// differs in one of them.
struct SavedFileStamp {
    dev_t device;
    ino_t inode;
    std::time_t seconds;
    long nanoseconds;
    bool operator==(const SavedFileStamp&) const = default;
};
// Our own regular files in folder, by name.
std::map<std::filesystem::path, SavedFileStamp> SavedFilesIn(const std::filesystem::path& folder);
// Our files in folder that are new or not the ones `before` saw under their names.
std::vector<std::filesystem::path> FilesWrittenSince(const std::map<std::filesystem::path, SavedFileStamp>& before,
                                                     const std::filesystem::path& folder);

class SimulatedScannerRun : public QObject {
public:
    // Null and a message when there is no such model; sheets: how many are in the hopper
    // (0: the run command's few).
    static std::unique_ptr<SimulatedScannerRun> Create(const std::string& model, std::string* error, int sheets = 0);
    // What "--simulated help" prints: every model, one a line.
    static std::string HelpText();
    ~SimulatedScannerRun() override;

    // Before the scan job controller starts: the simulated bus becomes the process's bus. A
    // Wi-Fi model's scanner is switched on and the set-up wizard's file names it (address,
    // MAC, name and its password, which start-up moves into the keychain), as the wizard
    // leaves a scanner it set up, so start-up connects it; the run takes both out of the
    // wizard file and the keychain when it ends. False and a message when the scanner did
    // not start. keepWaiting is asked while a Wi-Fi scanner starts: false gives up (false,
    // and no message).
    bool Install(std::string* error, const std::function<bool()>& keepWaiting = {});
    // After the controller's construct, before the launch: a Wi-Fi model's searches go to its
    // scanner's own loopback address, where it listens, so that the scanner list finds it.
    // Nothing for a USB model.
    void PointWifiSearch(QVScanController& scan) const;
    // After start-up: plugs the scanner in once its sheets are drawn, and watches for it to
    // be ready.
    void Start(CoordinatorWiring& road);
    // The scan has ended and the files it wrote are named.
    bool Finished() const { return m_finished; }
    // After Finished: the button is pressed again and the scan it starts is seen through
    // as the first was (its windows answered, its files named), for a run that scans
    // more than once in one launch.
    void PressAgain();
    // The simulated scanner and its world (a test shortens the overhead scanner's page).
    sim::SimulatedRun& Run() { return *m_run; }
    // A book scanner's profile scans this paper type (0 cut paper, 1 several documents, 2
    // book pages); before Start. Without it the profile's own.
    void SetPaperType(long type) { m_paperType = type; }
    // A key the book scanner's profile gets after the run's own, as its settings window
    // stores it (a test divides the book or turns the pre-correction back on); before Start.
    void SetProfileKey(uint32_t key, long value) { m_profileKeys.emplace_back(key, value); }

private:
    explicit SimulatedScannerRun(std::unique_ptr<sim::SimulatedRun> run);
    void Poll();
    void PlugIn();
    void AnswerContinueWindow();
    void AnswerCropModeWindow();
    void AnswerCropMessage();
    void ClickIn(int kind, const char* button, const char* why);
    bool ErrorWindowOpen();
    void ReportJobError();
    void AnswerNotice();
    void PrintNewFiles();
    void Finish();

    std::unique_ptr<sim::SimulatedRun> m_run;
    CoordinatorWiring* m_road = nullptr;
    QTimer m_timer;
    bool m_plugged = false;
    bool m_pressed = false;
    bool m_sawScan = false;
    bool m_finished = false;
    int m_idlePolls = 0;
    int m_turnedWithLeft = -1; // a book's page was turned with this many pages left
    int m_pollsSinceTurn = 0;
    int m_ledOnPolls = 0; // polls in a row that found the book scanner's IR LED on
    std::optional<QVUIController::JobError> m_jobError; // the last one reported
    std::optional<long> m_paperType;
    std::vector<std::pair<uint32_t, long>> m_profileKeys;
    std::filesystem::path m_saveFolder;
    std::map<std::filesystem::path, SavedFileStamp> m_before;
};

} // namespace qv::app
