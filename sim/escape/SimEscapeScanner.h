// A simulated escape-code scanner on the virtual USB bus: the device model of a
// SimEscapeModel behind the bulk pipes of a SimDevice. The model decides every transfer;
// a failed transfer stalls the pipe and an unplug pulls the scanner off the bus.
#pragma once

#include "sim/escape/SimEscapeModel.h"
#include "sim/usb/SimDevice.h"

namespace qv::sim {

class SimEscapeScanner : public SimDevice {
public:
    // productId 0x1156 (J620) or 0x117F (J620M); the J2460 ids give their product texts,
    // 0x1200 and 0x1447 the J2180 and J2180i with their own commands (SimJ2180Part).
    explicit SimEscapeScanner(uint16_t productId);

    // Any thread: the device's model, for its state, faults and transcript.
    SimEscapeModel& Model() { return m_model; }

    uint32_t OnBulkWrite(uint8_t endpoint, const uint8_t* data, uint32_t length, uint32_t* transferred,
                         uint32_t timeoutMs) override;
    uint32_t OnBulkRead(uint8_t endpoint, uint8_t* buffer, uint32_t capacity, uint32_t* transferred,
                        uint32_t timeoutMs) override;

protected:
    // Plugged in again: the scanner was off and starts from power-on.
    void OnPowerUp() override { m_model.PowerCycle(); }

private:
    // Lets the base carry out a bus fault (stall or unplug) on this transfer.
    uint32_t BusFault(SimEscapeModel::Outcome::Kind kind, Direction direction);

    SimEscapeModel m_model;
};

} // namespace qv::sim
