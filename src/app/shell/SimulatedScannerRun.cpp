#include "app/shell/SimulatedScannerRun.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <system_error>
#include <sys/stat.h>
#include <unistd.h>

#include "app/coordinator/CoordinatorWiring.h"
#include "app/coordinator/DeviceNames.h"
#include "app/coordinator/QVUIController.h"
#include "app/coordinator/ResultCodeToUIError.h"
#include "app/shell/WizardFile.h"
#include "core/Localization.h"
#include "core/keychain/ScannerPasswords.h"
#include "app/windows/ErrorWindowPort.h"
#include "app/windows/QVMonitorWndController.h"
#include "app/windows/WindowTypeCode.h"
#include "core/log/ConsoleLog.h"
#include "core/product/HostId.h"
#include "core/product/TextScrambler.h"
#include "platform/folders/Folders.h"
#include "scan/controller/QVScanController.h"
#include "scan/wifi/QVPlatformWifiFinder.h"
#include "scan/wifi/WifiSearchSettings.h"
#include "settings/ConfigKinds.h"
#include "settings/NConfigMethods.h"
#include "sim/demo/SimulatedRun.h"

namespace qv::app {
namespace {

namespace fs = std::filesystem;

constexpr int kPollMs = 250;
// How long after a page turn the run waits for the scan it asks for (the camera judges the
// page still for a moment first).
constexpr int kTurnWaitPolls = 15000 / kPollMs;
// How long the IR LED has been on before a hand turns the page: past the camera's pause for
// a scan (7.7 s at most), so that it watches again.
constexpr int kLedOnPolls = 8000 / kPollMs;

// The files of ours in folder: in a shared save folder, what others put there meanwhile
// (a link, a file of theirs at a name the scan might take) is never named as the scan's.
// The current profile's save folder, read while no scan holds the settings open.
fs::path ProfileSaveFolder(uint8_t deviceType)
{
    if (settings::NConfigMethods::IsOpen() || settings::NConfigMethods::OpenConfig(deviceType, false) != 0)
        return {};
    std::optional<std::string> folder;
    settings::NConfigMethods::GetConfig(settings::kSaveFolder, &folder);
    settings::NConfigMethods::CloseConfig();
    return folder ? fs::path(*folder) : fs::path();
}

// The overhead scanner's run scans its book page by page: the continue-scan mode that waits
// for page turns and the glossy-paper check (a reflection test before each page). The
// profile's keys, as its settings window stores them.
constexpr uint32_t kPaperType = 30, kPreCorrection = 32, kContinueScan = 37;
constexpr uint32_t kHW400ContinueScanMode = 49, kHW400ContinueScanSetting = 50;
constexpr int kMainCheckGlazePaper = 99;

void SetBookRoad(uint8_t deviceType, QVUIController& ui, std::optional<long> paperType,
                 const std::vector<std::pair<uint32_t, long>>& keys)
{
    using settings::NConfigMethods;
    if (NConfigMethods::IsOpen() || NConfigMethods::OpenConfig(deviceType, false) != 0)
        return;
    // A fresh profile scans with one of the quick menu's fixed presets, which neither continue
    // nor watch for page turns: the quick menu goes off, as its check box in the settings
    // window does, and the keys below go into the profile the scan then reads.
    ui.setQuickMenu(false, ui.quickMenuPreset());
    NConfigMethods::SetConfig(settings::kQuickmenuMode, 0L);
    NConfigMethods::SetConfig(kContinueScan, 1L);
    NConfigMethods::SetConfig(kHW400ContinueScanSetting, 1L);
    NConfigMethods::SetConfig(kHW400ContinueScanMode, 1L); // page turns, not a timer
    if (paperType) {
        NConfigMethods::SetConfig(kPaperType, *paperType);
        // The pages as corrected, with no look at them first: that look is the separate
        // image-confirmation program's, which a run does not have.
        NConfigMethods::SetConfig(kPreCorrection, 0L);
    }
    for (const auto& [key, value] : keys)
        NConfigMethods::SetConfig(key, value);
    NConfigMethods::SaveConfig();
    NConfigMethods::CloseConfig();
    ui.saveIntValueForMainConfigValue(1, kMainCheckGlazePaper);
}

// The host id start-up takes: the wizard file's, else the machine's (which start-up then
// writes there).
uint64_t WizardHostId(const platform::PlistDictionary& wizard)
{
    if (const std::string* text = WizardText(wizard, "Wifi_ManagerID", 64))
        if (const uint64_t id = HostIdFromText(*text); id != 0)
            return id;
    return getHostId();
}

// The wizard file as the set-up wizard leaves it for a scanner it set up.
bool NameScannerInWizardFile(platform::PlistDictionary wizard, const sim::SimWifiIdentity& scanner, std::string* error)
{
    std::string scrambled;
    const auto file = getWizardPlistPath();
    if (!file || !platform::EnsureFolder(WizardFolder()) ||
        !ScrambleText(scanner.password, WifiPasswordScrambleKey(), scrambled)) {
        *error = "the set-up wizard's file cannot be written";
        return false;
    }
    wizard["Wifi_ManagerID"] = HostIdText(scanner.hostId);
    if (!wizard.count("Wifi_ManagerID_Additional"))
        wizard["Wifi_ManagerID_Additional"] = "0000000000000000";
    wizard["Wifi_IPaddr"] = scanner.address;
    wizard["Wifi_MACaddr"] = scanner.mac;
    wizard["Wifi_ScannerName"] = scanner.name;
    wizard["Wifi_Password"] = scrambled;
    if (!WriteWizardFile(*file, wizard)) {
        *error = "the set-up wizard's file " + file->string() + " cannot be written";
        return false;
    }
    return true;
}

} // namespace

std::unique_ptr<SimulatedScannerRun> SimulatedScannerRun::Create(const std::string& model, std::string* error,
                                                                 int sheets)
{
    sim::SimulatedRunSheets hopper;
    if (sheets > 0)
        hopper.count = sheets;
    auto run = sim::SimulatedRun::Create(model, error, hopper);
    if (!run)
        return nullptr;
    return std::unique_ptr<SimulatedScannerRun>(new SimulatedScannerRun(std::move(run)));
}

std::string SimulatedScannerRun::HelpText()
{
    // The run's short name, then the model's name as the application shows it.
    std::string text = "Simulated scanners for --simulated <model>, each with the name the application shows:\n";
    for (const std::string& model : sim::SimulatedRun::Models()) {
        std::string line = "  " + model;
        line.resize(std::max<size_t>(line.size() + 1, 14), ' ');
        line += CreateProductName(sim::SimulatedRun::HardwareType(model)).value_or("");
        if (sim::SimulatedRun::OffersEScan(model))
            line += "  (eScan firmware)";
        text += line + "\n";
    }
    return text;
}

SimulatedScannerRun::SimulatedScannerRun(std::unique_ptr<sim::SimulatedRun> run) : m_run(std::move(run))
{
    m_timer.setInterval(kPollMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { Poll(); });
}

SimulatedScannerRun::~SimulatedScannerRun()
{
    // What the scanner still holds, as its plug-in line told what it held at first: a run
    // ended mid-scan tells how far the scanner got.
    if (m_plugged) {
        if (m_run->IsBook())
            std::printf("Simulated scanner %s ended with %d pages of its book not scanned\n", m_run->Model().c_str(),
                        m_run->SheetsLeft());
        else
            std::printf("Simulated scanner %s ended with %d sheets in its hopper\n", m_run->Model().c_str(),
                        m_run->SheetsLeft());
        std::fflush(stdout);
    }
    // The simulated Wi-Fi scanner goes with the run: nothing is left to look for it.
    const sim::SimWifiIdentity* scanner = m_run ? m_run->Wifi() : nullptr;
    if (!scanner)
        return;
    deletePassword(&scanner->mac, &scanner->mac);
    const auto file = getWizardPlistPath();
    auto wizard = file ? ReadWizardFile(*file) : std::nullopt;
    const std::string* mac = wizard ? WizardText(*wizard, "Wifi_MACaddr", 64) : nullptr;
    if (!mac || *mac != scanner->mac)
        return;
    for (const char* key : {"Wifi_IPaddr", "Wifi_MACaddr", "Wifi_ScannerName", "Wifi_Password"})
        wizard->erase(key);
    WriteWizardFile(*file, *wizard);
}

bool SimulatedScannerRun::Install(std::string* error, const std::function<bool()>& keepWaiting)
{
    if (!m_run->Wifi())
        return m_run->Install(error);
    const auto file = getWizardPlistPath();
    const platform::PlistDictionary wizard = file ? ReadWizardFile(*file).value_or(platform::PlistDictionary{})
                                                  : platform::PlistDictionary{};
    m_run->SetWifiHost(WizardHostId(wizard));
    if (!m_run->Install(error, keepWaiting))
        return false;
    const sim::SimWifiIdentity& scanner = *m_run->Wifi();
    std::printf("Simulated Wi-Fi scanner %s at %s (MAC %s): the set-up wizard's file names it\n",
                scanner.name.c_str(), scanner.address.c_str(), scanner.mac.c_str());
    std::fflush(stdout);
    const bool named = NameScannerInWizardFile(wizard, scanner, error);
    m_run->ForgetWifiPassword();
    return named;
}

void SimulatedScannerRun::PointWifiSearch(QVScanController& scan) const
{
    const sim::SimWifiIdentity* scanner = m_run->Wifi();
    if (!scanner)
        return;
    // The scanner listens on its own loopback address, not on 127.0.0.1, which a simulated
    // run's searches go to otherwise.
    platform::QvWifiSettings settings = WifiDiscoverySettings(true);
    settings.broadcastAddress = scanner->address;
    scan.setWifiScannerFinder(std::make_unique<QVPlatformWifiFinder>(settings));
}

void SimulatedScannerRun::Start(CoordinatorWiring& road)
{
    m_road = &road;
    // The scanner goes in once its sheets are drawn (they are drawn on the run's own thread).
    m_timer.start();
}

void SimulatedScannerRun::PressAgain()
{
    if (!m_road || !m_finished)
        return;
    m_pressed = m_sawScan = m_finished = false;
    m_idlePolls = m_pollsSinceTurn = m_ledOnPolls = 0;
    m_turnedWithLeft = -1;
    m_timer.start();
}

void SimulatedScannerRun::PlugIn()
{
    if (m_run->IsBook())
        std::printf("Simulated scanner %s plugged in with a book of %d pages on its table\n", m_run->Model().c_str(),
                    m_run->SheetsLeft());
    else
        std::printf("Simulated scanner %s plugged in with %d sheets in its hopper\n", m_run->Model().c_str(),
                    m_run->SheetsLeft());
    std::fflush(stdout);
    m_run->Plug();
    m_plugged = true;
}

void SimulatedScannerRun::Poll()
{
    if (!m_plugged) {
        if (m_run->SheetsReady())
            PlugIn();
        return;
    }
    QVScanController& scan = m_road->scan();
    if (!m_pressed) {
        // The button poll marks the scanner as connected: from then on a press is seen.
        if (!scan.isAnyDeviceConnecting())
            return;
        if (m_run->IsBook())
            SetBookRoad(scan.hardWareType(), m_road->ui(), m_paperType, m_profileKeys);
        m_saveFolder = ProfileSaveFolder(scan.hardWareType());
        m_before = SavedFilesIn(m_saveFolder);
        m_pressed = true;
        std::printf("Pressing the scanner's button\n");
        std::fflush(stdout);
        m_run->PressButton();
        return;
    }
    ReportJobError();
    AnswerNotice();
    if (scan.m_bScanOrProcessing) {
        m_sawScan = true;
        m_idlePolls = 0;
        AnswerContinueWindow();
        AnswerCropModeWindow();
        AnswerCropMessage();
        if (ErrorWindowOpen())
            Finish();
        return;
    }
    // The finish runs on the main loop after the job ends: give it a moment.
    if (++m_idlePolls < (m_sawScan ? 4 : 120))
        return;
    Finish();
}

void SimulatedScannerRun::Finish()
{
    m_timer.stop();
    PrintNewFiles();
    m_finished = true;
}

// An error that stops the scan opens the error window, where the scan waits for the user's
// Continue or Stop for as long as it takes. The run names the error and what was written so
// far and ends there; the window stays open with the pages it holds, for the user to decide.
bool SimulatedScannerRun::ErrorWindowOpen()
{
    QVUIController& ui = m_road->ui();
    auto* window = ui.isErrorWindowOpenning() ? dynamic_cast<ErrorWindowPort*>(ui.getWindowController(kWindowError))
                                              : nullptr;
    if (!window)
        return false;
    const int uiError = window->getErrorCode();
    const std::string key = ErrorMessageKey(uiError);
    // The heading as the window shows it, its code or name filled in.
    std::string text = window->heading();
    if (text.empty())
        text = FindLocalizedString(key).value_or("");
    std::printf("The scan stopped with error %d (%s)%s%s; the scanner reported 0x%08X. Its error window waits for "
                "Continue or Stop\n",
                uiError, key.c_str(), text.empty() ? "" : ": ", text.c_str(), unsigned(m_road->scan().m_lastQVReturn));
    std::fflush(stdout);
    return true;
}

// A model that asks after its sheets whether the scan goes on (the portable one does by
// default, the overhead scanner always) waits in the continue-scan window. A book's next
// page comes by turning it: a hand sweeps across the book once per scanned page, and the
// camera asks for the scan. Once the hopper is empty or the book's last page is scanned
// there is nothing to continue with, and an offscreen run has no one to click: the run
// presses Finish, as the window's button does.
void SimulatedScannerRun::AnswerContinueWindow()
{
    QVUIController& ui = m_road->ui();
    if (!ui.isContinueScanWindowOpenning())
        return;
    const int left = m_run->SheetsLeft();
    const char* why = m_run->IsBook() ? "The book's last page is scanned: finishing the scan in its continue-scan window\n"
                                      : "The scanner's hopper is empty: finishing the scan in its continue-scan window\n";
    if (left > 0) {
        if (!m_run->IsBook())
            return;
        if (left != m_turnedWithLeft) {
            // The camera sees a hand only under the IR LED, which the scanner switches on again
            // a while after its lamp, and once its pause for the scan is over: the hand waits
            // for both, as a user waits for the scanner.
            m_ledOnPolls = m_run->Camera()->World().Scene().irLed ? m_ledOnPolls + 1 : 0;
            if (m_run->Turning() || m_ledOnPolls < kLedOnPolls)
                return;
            m_turnedWithLeft = left;
            m_pollsSinceTurn = 0;
            std::printf("Turning the book's page (%d left)\n", left);
            std::fflush(stdout);
            m_run->TurnPage();
            return;
        }
        // A turn the camera did not take for one would leave the run waiting for ever: the
        // pages scanned so far are finished instead.
        if (m_run->Turning() || ++m_pollsSinceTurn < kTurnWaitPolls)
            return;
        why = "The turned page started no scan: finishing the scan with the pages scanned\n";
    }
    std::fputs(why, stdout);
    std::fflush(stdout);
    ui.closeContinueScanWindow();
    m_road->scan().setSheetIMGStatusWhenContinueScan();
    ui.doCropBySetting(false, false, true);
}

// A job that ended with an error is reported with the code it ended with, as it happens: the
// windows that follow may go on scanning.
void SimulatedScannerRun::ReportJobError()
{
    const auto& e = m_road->ui().lastJobError();
    if (!e || (m_jobError && m_jobError->uiError == e->uiError && m_jobError->code == e->code))
        return;
    m_jobError = *e;
    std::printf("The scan job ended with error %d (code 0x%08X)\n", e->uiError, unsigned(e->code));
    std::fflush(stdout);
}

// After a job's error a notice may wait for its OK (the glossy-paper warning, after which the
// scan goes on without the check); an offscreen run has no one to click it.
void SimulatedScannerRun::AnswerNotice()
{
    if (!m_jobError)
        return;
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible())
        return;
    std::printf("Closing the notice: %s\n", box->text().toStdString().c_str());
    std::fflush(stdout);
    if (QAbstractButton* ok = box->defaultButton() ? box->defaultButton() : box->buttons().value(0))
        ok->click();
    else
        box->accept();
}

// The overhead scanner's pages, with the paper type left to the user, end in the choice
// between cut paper and book: the run clicks its Finish, as a user keeping the pages as the
// chosen handling leaves them would, and the results are combined into the save folder.
void SimulatedScannerRun::AnswerCropModeWindow()
{
    ClickIn(kWindowCropModeChoice, "m_btnFinish",
            "Finishing the scan in the crop-mode choice: the pages are combined as they are\n");
}

// A sheet on which no document was cut out holds the finished scan in the crop message until
// it is closed: the run presses its OK, and the files go on as the user's OK sends them.
void SimulatedScannerRun::AnswerCropMessage()
{
    // The crop message reports no window type of its own: the coordinator's kind 3 is it.
    constexpr int kCropMessage = 3;
    ClickIn(kCropMessage, "m_btnOK",
            "A sheet's documents were not all cut out: closing the crop message that says so\n");
}

// Clicks the button named `button` of the coordinator's window `kind` once it is open and
// the button is on, printing `why` first.
void SimulatedScannerRun::ClickIn(int kind, const char* button, const char* why)
{
    auto* window = dynamic_cast<QVMonitorWndController*>(m_road->ui().getWindowController(kind));
    if (!window || !window->isWindowOpenning() || !window->window())
        return;
    auto* b = window->window()->findChild<QPushButton*>(button);
    if (!b || !b->isEnabled())
        return;
    std::fputs(why, stdout);
    std::fflush(stdout);
    b->click();
}

void SimulatedScannerRun::PrintNewFiles()
{
    if (const auto& e = m_road->ui().lastUnshownScanError())
        std::printf("The scan ended with error %d (%s)%s%s\n", e->uiError, e->messageKey.c_str(),
                    e->text.empty() ? "" : ": ", e->text.c_str());
    int found = 0;
    for (const fs::path& f : FilesWrittenSince(m_before, m_saveFolder)) {
        std::printf("Scanned into %s\n", f.c_str());
        ++found;
    }
    if (found == 0)
        std::printf("The scan wrote no file into %s; the log says why\n", m_saveFolder.c_str());
    std::printf("Still running; Ctrl-C ends it\n");
    std::fflush(stdout);
}

std::map<fs::path, SavedFileStamp> SavedFilesIn(const fs::path& folder)
{
    std::map<fs::path, SavedFileStamp> files;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        struct stat st {};
        if (lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid())
            files.emplace(it->path(), SavedFileStamp{st.st_dev, st.st_ino, st.st_mtim.tv_sec, st.st_mtim.tv_nsec});
    }
    return files;
}

std::vector<fs::path> FilesWrittenSince(const std::map<fs::path, SavedFileStamp>& before, const fs::path& folder)
{
    std::vector<fs::path> written;
    // A file the scan put in place of an older one of the same name (a rename that replaced
    // it) is the scan's too.
    for (const auto& [f, stamp] : SavedFilesIn(folder))
        if (auto was = before.find(f); was == before.end() || !(was->second == stamp))
            written.push_back(f);
    return written;
}

} // namespace qv::app
