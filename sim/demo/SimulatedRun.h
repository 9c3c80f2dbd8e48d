// The run command's simulated scanner: a first-generation scanner with a few rendered
// duplex sheets in its hopper, on a virtual USB bus that stands in for libusb, so a new
// user sees the whole road from the scanner's button to a PDF without hardware.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/usb/VirtualUsbBus.h"
#include "sim/cmdblock/SimCmdBlockScanner.h"

namespace qv::sim {

// What is in the hopper: sheets rendered at the resolution the scan will ask for (a
// scanner's first connection sets its profiles to the normal resolution, 150 dpi).
struct SimulatedRunSheets {
    int count = 3;
    uint32_t dpi = 150;
};

class SimulatedRun {
public:
    // The models the run command offers, for its usage text.
    static const char* ModelNames();
    // A run for model ("zk-7342", "zk-7342w3", "zk-7342m"); null and a message for another.
    static std::unique_ptr<SimulatedRun> Create(std::string_view model, std::string* error,
                                                SimulatedRunSheets sheets = {});
    // The sheets a run puts in the hopper (a benchmark refills the hopper with them).
    static std::vector<SimSheet> RenderSheets(SimulatedRunSheets sheets);
    // Gives the process its real bus back.
    ~SimulatedRun();
    SimulatedRun(const SimulatedRun&) = delete;
    SimulatedRun& operator=(const SimulatedRun&) = delete;

    // Makes the virtual bus the process's bus; before anything watches the bus.
    void Install();
    // Plugs the scanner in: the watcher sees its arrival. Once only.
    void Plug();
    // Presses the scanner's button; the next poll of the host sees it.
    void PressButton();
    // Puts more sheets into the hopper (a run that scans more than once).
    void LoadSheets(SimulatedRunSheets sheets);
    // Sheets left in the hopper.
    int SheetsLeft() const;
    const std::string& Model() const { return m_model; }
    // The scanner's device side: faults to script and what the host sent.
    SimCmdBlockModel& Scanner() { return m_scanner->Model(); }

private:
    SimulatedRun(std::string model, uint8_t hardwareType, SimulatedRunSheets sheets);

    std::string m_model;
    platform::usb::VirtualUsbBus m_bus;
    std::shared_ptr<SimCmdBlockScanner> m_scanner;
    bool m_installed = false;
    bool m_plugged = false;
};

} // namespace qv::sim
