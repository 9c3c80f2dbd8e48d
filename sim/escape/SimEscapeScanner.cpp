// The simulated escape-code scanner on the virtual bus; see SimEscapeScanner.h.
#include "sim/escape/SimEscapeScanner.h"

#include <algorithm>

namespace qv::sim {

namespace {

constexpr uint32_t kUsbAborted = 0xE00002EB;

} // namespace

SimEscapeScanner::SimEscapeScanner(uint16_t productId) : SimDevice(productId), m_model(productId) {}

// An abort returns its code without touching the base. Any other failure is armed as a scripted
// fault, then a zero-length transfer in the same direction lets the base act on it and supply the
// return code.
uint32_t SimEscapeScanner::BusFault(SimEscapeModel::Outcome::Kind kind, Direction direction)
{
    if (kind == SimEscapeModel::Outcome::Kind::kAbort)
        return kUsbAborted;
    ScriptFault({kind == SimEscapeModel::Outcome::Kind::kUnplug ? FaultKind::kUnplug : FaultKind::kStall, direction});
    uint8_t scratch = 0;
    uint32_t moved = 0;
    // The calls name SimDevice explicitly, since the overrides here would ask the model for a
    // second outcome. The local count keeps the caller's transferred count out of the failure
    // path.
    return direction == Direction::kOut ? SimDevice::OnBulkWrite(0, &scratch, 0, &moved, 0)
                                        : SimDevice::OnBulkRead(0, &scratch, 0, &moved, 0);
}

uint32_t SimEscapeScanner::OnBulkWrite(uint8_t, const uint8_t* data, uint32_t length, uint32_t* transferred,
                                       uint32_t)
{
    auto outcome = m_model.OnHostWrite({data, length});
    if (outcome.kind != SimEscapeModel::Outcome::Kind::kDone)
        return BusFault(outcome.kind, Direction::kOut);
    *transferred = length;
    return 0;
}

uint32_t SimEscapeScanner::OnBulkRead(uint8_t, uint8_t* buffer, uint32_t capacity, uint32_t* transferred, uint32_t)
{
    auto outcome = m_model.OnHostRead(capacity);
    if (outcome.kind != SimEscapeModel::Outcome::Kind::kDone)
        return BusFault(outcome.kind, Direction::kIn);
    // A reply longer than the host's buffer is cut to capacity, and the rest is dropped with the
    // local outcome.
    const uint32_t n = std::min<uint32_t>(capacity, uint32_t(outcome.bytes.size()));
    std::copy_n(outcome.bytes.begin(), n, buffer);
    *transferred = n;
    return 0;
}

} // namespace qv::sim
