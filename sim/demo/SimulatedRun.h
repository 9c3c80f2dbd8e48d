// The run command's simulated scanner: a scanner of any family that has a simulator, with a
// few rendered sheets in its hopper, on a virtual USB bus that stands in for libusb, so a
// new user sees the whole road from the scanner's button to a PDF without hardware.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/usb/VirtualUsbBus.h"
#include "sim/camera/SimCamera.h"
#include "sim/cmdblock/SimCmdBlockScanner.h"
#include "sim/cmdblock/SimW730Model.h"
#include "sim/demo/SimWifiProcess.h"
#include "sim/escape/SimEscapeScanner.h"

namespace qv::sim {

struct BookOnTable;
struct SheetsAtTheSlot;

// What is in the hopper: sheets rendered at the resolution the scan will ask for (a
// scanner's first connection sets its profiles to the normal resolution, 150 dpi).
struct SimulatedRunSheets {
    int count = 3;
    uint32_t dpi = 150;
    // Real words printed large on each face instead of word-like marks (for text recognition).
    std::vector<std::string> printedLines;
};

class SimulatedRun {
public:
    // The models the run command offers, and the same as one line for its usage text.
    static std::vector<std::string> Models();
    static const std::string& ModelNames();
    // Whether the model's firmware offers eScan (its device information says so).
    static bool OffersEScan(std::string_view model);
    // The hardware type the scan job controller gives the model; -1 for another name.
    static int HardwareType(std::string_view model);
    // A run for one of Models() or a simulated model not offered yet; null and a message
    // for another.
    static std::unique_ptr<SimulatedRun> Create(std::string_view model, std::string* error,
                                                SimulatedRunSheets sheets = {});
    // The sheets a first-generation run puts in the hopper (a benchmark refills the hopper
    // with them).
    static std::vector<SimSheet> RenderSheets(SimulatedRunSheets sheets);
    // The sheets of a command-block model's hopper as its run draws them (the simulated
    // Wi-Fi scanner's process fills its hopper with its model's); none for another model.
    static std::vector<SimSheet> RenderSheets(std::string_view model, SimulatedRunSheets sheets);
    // Gives the process its real bus back.
    ~SimulatedRun();
    SimulatedRun(const SimulatedRun&) = delete;
    SimulatedRun& operator=(const SimulatedRun&) = delete;

    // Makes the virtual bus the process's bus (and a book scanner's simulated camera the
    // process's camera); before anything watches the bus. A Wi-Fi
    // model's scanner is switched on here, on loopback, for the host SetWifiHost named
    // (the host looks for it as it starts); false and a message when it did not start.
    // keepWaiting is asked while the Wi-Fi scanner starts: false gives up (false, no message).
    bool Install(std::string* error = nullptr, const std::function<bool()>& keepWaiting = {});
    // A Wi-Fi model: the scanner was set up for this host id (before Install).
    void SetWifiHost(uint64_t hostId) { m_wifiIdentity.hostId = hostId; }
    // A Wi-Fi model's address, MAC, name and password; null for a USB model.
    const SimWifiIdentity* Wifi() const { return m_wifiModel ? &m_wifiIdentity : nullptr; }
    // Wipes the Wi-Fi model's password once the host was told it: the application's process
    // keeps no copy of its own beside the keychain's.
    void ForgetWifiPassword();
    // Plugs the scanner in, once its sheets are in the hopper: the watcher sees its arrival.
    // Nothing while it is plugged in; after Unplug it is plugged in again and starts afresh,
    // as a scanner that was off (an escape-code model from power-on).
    void Plug();
    // Pulls a USB model's scanner out (its open transfers fail as on a pulled cable); the
    // watcher sees its removal. Nothing for a Wi-Fi model or one not plugged in.
    void Unplug();
    // Presses the scanner's button; the next poll of the host sees it.
    void PressButton();
    // Puts more sheets into the hopper (a run that scans more than once); they are in when
    // the call returns. The run's first sheets are drawn on a thread of its own: what reads or
    // feeds the hopper here waits for them.
    void LoadSheets(SimulatedRunSheets sheets);
    // The first sheets are in the hopper: Plug, PressButton and SheetsLeft do not wait.
    bool SheetsReady() const { return m_sheetsReady.load(); }
    // Sheets left in the hopper; for a book scanner, pages of the book not scanned yet.
    int SheetsLeft() const;
    // An overhead book scanner: an open book of `count` pages lies on its table, and its
    // camera sees the book, so a hand turning a page asks for the next scan.
    bool IsBook() const { return m_camera != nullptr; }
    // A hand sweeps across the book and turns its page (about a second of camera time, on a
    // thread of the run's own); nothing while a sweep is under way.
    void TurnPage();
    bool Turning() const { return m_turning.load(); }
    // A shorter book, its page ending `lines` down at 300 dpi (a quick page for a test).
    void SetBookLines(uint32_t lines);
    // The book scanner's camera and its view (null for the other models).
    SimCamera* Camera() { return m_camera.get(); }
    const std::string& Model() const { return m_model; }
    // The scanner's device side: faults to script and what the host sent (USB command-block
    // models; EscapeScanner for the escape-code ones, null for the others).
    SimCmdBlockModel& Scanner() { return m_scanner->Model(); }
    SimEscapeModel* EscapeScanner() { return m_escape ? &m_escape->Model() : nullptr; }
    // The transfers the scanner refused, whichever its family.
    std::vector<std::string> ProtocolErrors() const;

private:
    SimulatedRun(std::string model, SimulatedRunSheets sheets);
    const SimW730Model& Book() const { return static_cast<const SimW730Model&>(m_scanner->Model()); }
    void LoadFirstSheets(SimulatedRunSheets sheets);
    void LoadRendered(SimulatedRunSheets sheets);
    void WaitForSheets() const;

    std::string m_model;
    platform::usb::VirtualUsbBus m_bus;
    std::shared_ptr<SimCmdBlockScanner> m_scanner;
    std::shared_ptr<SimEscapeScanner> m_escape; // an escape-code model instead
    // A book scanner's camera, sharing the book and the IR LED with the scanner.
    std::shared_ptr<SimCameraWorld> m_world;
    std::unique_ptr<SimCamera> m_camera;
    std::shared_ptr<BookOnTable> m_table; // the book the scanner sees
    std::shared_ptr<SheetsAtTheSlot> m_hand; // a slot-fed escape-code model's sheets, one at a time
    int m_bookPages = 0;
    uint32_t m_bookScansBefore = 0; // the scanner's page counter when the book was laid down
    std::thread m_sweep;
    std::atomic<bool> m_turning{false};
    bool m_wifiModel = false;                  // a Wi-Fi model instead: its own process
    SimWifiIdentity m_wifiIdentity;
    SimulatedRunSheets m_wifiSheets;
    std::unique_ptr<SimWifiProcess> m_wifi;
    bool m_installed = false;
    bool m_plugged = false;
    uint32_t m_location = 0; // where a USB model is plugged in
    mutable std::mutex m_renderLock; // guards m_render
    mutable std::thread m_render;    // drawing the first sheets
    std::atomic<bool> m_sheetsReady{true};
    std::atomic<bool> m_stopDrawing{false}; // the run ends: the first sheets are not wanted
};

} // namespace qv::sim
