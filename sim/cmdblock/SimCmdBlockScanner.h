// A simulated command-block scanner on the virtual USB bus: the device model of a
// SimCmdBlockModel (or a later family's model) behind the bulk pipes of a SimDevice, so
// transport faults (stall, time-out, unplug) and protocol faults can both be scripted.
#pragma once

#include <memory>

#include "sim/cmdblock/SimCmdBlockModel.h"
#include "sim/usb/SimDevice.h"

namespace qv::sim {

class SimCmdBlockScanner : public SimDevice {
public:
    // A first-generation scanner; hardwareType 0, 1 or 2.
    explicit SimCmdBlockScanner(uint8_t hardwareType);
    // A scanner of another family with its own model.
    SimCmdBlockScanner(uint16_t productId, std::unique_ptr<SimCmdBlockModel> model);

    // Any thread: the device's model, for its state and scripted faults.
    SimCmdBlockModel& Model() { return *m_model; }

protected:
    void OnCommand(const uint8_t* data, uint32_t length) override;

private:
    std::unique_ptr<SimCmdBlockModel> m_model;
};

} // namespace qv::sim
