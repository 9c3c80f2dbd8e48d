/*
 * Answers control requests as a small state machine that hides a register file behind marker
 * bytes. Transfer checks the set-up packet, then hands the value to Set or takes the answer from
 * Get, both of which rely on the lock it holds. A write is SET 255, GET, SET 250, SET address, SET
 * value, SET 254. A read is SET 255, GET, SET 249, SET address, GET value, SET 254.
 */
#include "sim/camera/SimCameraTunnel.h"

namespace qv::sim {
namespace {
// The camera terminal's iris control on entity 1 of interface 0.
constexpr uint8_t kSetType = 0x21, kGetType = 0xA1, kSetCur = 0x01, kGetCur = 0x81;
// The entity sits in the high byte of the index and the interface in the low byte.
constexpr uint16_t kIrisSelector = 0x0900, kTerminal = 0x0100;
constexpr uint8_t kStart = 255, kWrite = 250, kRead = 249, kEnd = 254;
} // namespace

bool SimCameraTunnel::Transfer(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index, uint8_t* data,
                               uint16_t length) {
    std::lock_guard lock(m_lock);
    // With 3, two requests pass and the third stalls; the count then rests at 0. The stalled
    // request is neither logged nor counted as an error, and the step stays put.
    if (m_failIn > 0 && --m_failIn == 0) return false;
    const bool set = requestType == kSetType && request == kSetCur;
    const bool get = requestType == kGetType && request == kGetCur;
    if ((!set && !get) || value != kIrisSelector || index != kTerminal || length != 2 || !data) {
        ++m_errors;
        return false;
    }
    uint16_t v = 0;
    if (set) {
        // Low byte first: 0x34, 0x12 is logged as 0x1234, while the state machine sees just 0x34.
        v = static_cast<uint16_t>(data[0] | (data[1] << 8));
        Set(static_cast<uint8_t>(v));
    } else {
        v = Get();
        data[0] = static_cast<uint8_t>(v);
        data[1] = static_cast<uint8_t>(v >> 8);
    }
    // A value that breaks the marker order is still logged and accepted; it shows up in m_errors
    // alone.
    m_requests.push_back({requestType, request, value, index, length, v});
    return true;
}

// A GET answers the register during a read and the marker state otherwise; it also paces
// the sequence: the one after the start marker confirms it.
uint16_t SimCameraTunnel::Get() {
    switch (m_step) {
    case Step::Armed: m_step = Step::ArmedChecked; return kStart;
    case Step::ReadReady: m_step = Step::Done; return m_regs[static_cast<size_t>(m_addr)];
    default: return static_cast<uint16_t>(m_step);
    }
}

void SimCameraTunnel::Set(uint8_t v) {
    // A start marker begins a new sequence wherever a marker may come (an address or a
    // value of 255 is data).
    const bool dataExpected = m_step == Step::WantWriteAddr || m_step == Step::WantWriteValue || m_step == Step::WantReadAddr;
    if (v == kStart && !dataExpected) {
        m_step = Step::Armed;
        return;
    }
    switch (m_step) {
    // Reached only through the GET after the start marker, so 250 or 249 sent straight after 255
    // counts as an error.
    case Step::ArmedChecked:
        if (v == kWrite) m_step = Step::WantWriteAddr;
        else if (v == kRead) m_step = Step::WantReadAddr;
        else break;
        return;
    case Step::WantWriteAddr: m_addr = v; m_step = Step::WantWriteValue; return;
    // m_addr came from one byte, so it stays within the 256 registers.
    case Step::WantWriteValue: m_regs[static_cast<size_t>(m_addr)] = v; m_step = Step::Done; return;
    case Step::WantReadAddr: m_addr = v; m_step = Step::ReadReady; return;
    case Step::Done:
        if (v == kEnd) {
            m_step = Step::Idle;
            return;
        }
        break;
    default: break;
    }
    ++m_errors;
    m_step = Step::Idle;
}

uint8_t SimCameraTunnel::Register(int reg) const {
    std::lock_guard lock(m_lock);
    return m_regs[static_cast<size_t>(reg & 0xFF)];
}

void SimCameraTunnel::SetRegister(int reg, uint8_t value) {
    std::lock_guard lock(m_lock);
    m_regs[static_cast<size_t>(reg & 0xFF)] = value;
}

void SimCameraTunnel::ResetRegisters() {
    std::lock_guard lock(m_lock);
    // The marker step, the request log and the error count survive a reset.
    m_regs.fill(0);
}

std::vector<SimCameraTunnel::Request> SimCameraTunnel::Requests() const {
    std::lock_guard lock(m_lock);
    return m_requests;
}

void SimCameraTunnel::ClearRequests() {
    std::lock_guard lock(m_lock);
    m_requests.clear();
}

int SimCameraTunnel::SequenceErrors() const {
    std::lock_guard lock(m_lock);
    return m_errors;
}

void SimCameraTunnel::FailRequest(int n) {
    std::lock_guard lock(m_lock);
    m_failIn = n;
}

} // namespace qv::sim
