// The simulated camera's side of the sensor-register tunnel: the iris control of its camera
// terminal carries marker bytes that select a register write or read. Written from the
// camera's view: it checks every request's set-up packet and walks its marker states.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

namespace qv::sim {

class SimCameraTunnel {
public:
    struct Request {
        uint8_t requestType;
        uint8_t request;
        uint16_t value;
        uint16_t index;
        uint16_t length;
        uint16_t data;  // the value sent (SET) or answered (GET)
    };

    // One control request; false stalls it (wrong set-up packet or length).
    bool Transfer(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index, uint8_t* data,
                  uint16_t length);

    uint8_t Register(int reg) const;
    void SetRegister(int reg, uint8_t value);
    // Every register back to its power-on value (the sensor lost its settings).
    void ResetRegisters();
    // Requests seen, in order, and requests that broke the marker sequence.
    std::vector<Request> Requests() const;
    void ClearRequests();
    int SequenceErrors() const;
    // The next n-th request (1 = the next one) stalls.
    void FailRequest(int n);

private:
    enum class Step { Idle, Armed, ArmedChecked, WantWriteAddr, WantWriteValue, WantReadAddr, ReadReady, Done };
    uint16_t Get();
    void Set(uint8_t v);

    mutable std::mutex m_lock;  // guards everything below
    std::array<uint8_t, 256> m_regs{};
    Step m_step = Step::Idle;
    int m_addr = 0;
    std::vector<Request> m_requests;
    int m_errors = 0;
    int m_failIn = 0;
};

} // namespace qv::sim
