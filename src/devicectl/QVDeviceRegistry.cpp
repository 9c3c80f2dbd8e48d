/*
 * Hands out slot-and-generation references to devices and turns them back into pointers only while
 * the attachment they name is in place. Attach stamps the slot, Detach clears it, and Resolve
 * compares stamps, all under one mutex.
 */
#include "devicectl/QVDeviceRegistry.h"

namespace qv {

platform::PlistValue DeviceRefToValue(QVDeviceRef ref)
{
    // The slot sits above the 32-bit generation: slot 2 with generation 5 becomes 0x200000005.
    return platform::PlistValue(int64_t(uint64_t(ref.slot) << 32 | ref.generation));
}

std::optional<QVDeviceRef> DeviceRefFromValue(const platform::PlistValue* value)
{
    if (!value || !value->isInteger())
        return std::nullopt;
    const int64_t v = *value->integer();
    // Only bits 0 to 39 can be set by DeviceRefToValue. The slot's range is not checked here; a
    // slot of 7 passes and Resolve answers nullptr for it.
    if (v < 0 || (v >> 40) != 0)
        return std::nullopt;
    return QVDeviceRef{uint8_t(v >> 32), uint32_t(v)};
}

QVDeviceRef QVDeviceRegistry::Attach(uint8_t slot, QVDevCtl* device)
{
    if (slot < 1 || slot > kSlots || !device)
        return {};
    std::lock_guard lock(m_mutex);
    // Both slots draw from one counter, so replacing a device makes references to the previous one
    // stale.
    if (++m_nextGeneration == 0)
        ++m_nextGeneration; // 0 stays "no device" even after the counter wraps
    m_slots[slot - 1] = {device, m_nextGeneration};
    return {slot, m_nextGeneration};
}

void QVDeviceRegistry::Detach(uint8_t slot)
{
    if (slot < 1 || slot > kSlots)
        return;
    std::lock_guard lock(m_mutex);
    m_slots[slot - 1] = {};
}

QVDevCtl* QVDeviceRegistry::Resolve(QVDeviceRef ref) const
{
    if (ref.slot < 1 || ref.slot > kSlots || ref.generation == 0)
        return nullptr;
    std::lock_guard lock(m_mutex);
    const Slot& s = m_slots[ref.slot - 1];
    return s.generation == ref.generation ? s.device : nullptr;
}

QVDeviceRef QVDeviceRegistry::Current(uint8_t slot) const
{
    if (slot < 1 || slot > kSlots)
        return {};
    std::lock_guard lock(m_mutex);
    const Slot& s = m_slots[slot - 1];
    return s.device ? QVDeviceRef{slot, s.generation} : QVDeviceRef{};
}

QVDeviceRef QVDeviceRegistry::RefOf(const QVDevCtl* device) const
{
    if (!device)
        return {};
    std::lock_guard lock(m_mutex);
    for (uint8_t i = 0; i < kSlots; ++i)
        if (m_slots[i].device == device)
            return {uint8_t(i + 1), m_slots[i].generation};
    return {};
}

QVDeviceRegistry& DeviceRegistry()
{
    static QVDeviceRegistry registry;
    return registry;
}

} // namespace qv
