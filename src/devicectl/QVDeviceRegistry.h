// Stable references to attached devices. A device thread's report travels to the main
// thread as a slot and the generation of that slot's attachment, never as an address: by
// the time the main thread reads it the device may be gone, or another one may sit in the
// slot. The scan job controller registers each device it attaches and unregisters it before
// it frees it; the main thread resolves a reference and gets nothing for a stale one.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>

#include "platform/plist/PlistValue.h"

namespace qv {

class QVDevCtl;

struct QVDeviceRef {
    uint8_t slot = 0;        // 1 sheet-fed, 2 overhead
    uint32_t generation = 0; // 0: no device

    bool operator==(const QVDeviceRef&) const = default;
};

// The user-information key that carries a device reference in a command notification.
inline constexpr const char* kDevicePointerKey = "Device Pointer";
// A reference as a user-information value and back; nullopt for anything else.
platform::PlistValue DeviceRefToValue(QVDeviceRef ref);
std::optional<QVDeviceRef> DeviceRefFromValue(const platform::PlistValue* value);

class QVDeviceRegistry {
public:
    static constexpr uint8_t kSlots = 2;

    // Any thread: device now sits in slot (1 or 2); the answer is its reference, or a
    // reference with generation 0 for a bad slot or a null device.
    QVDeviceRef Attach(uint8_t slot, QVDevCtl* device);
    // Any thread: the slot is empty; references to what sat there no longer resolve.
    void Detach(uint8_t slot);
    // Any thread: the device of a current reference, nullptr for a stale or empty one. The
    // pointer stays good until the controller detaches the slot, which it does only on the
    // main thread or while holding its device lock.
    QVDevCtl* Resolve(QVDeviceRef ref) const;
    // Any thread: the reference of the device in slot now; generation 0 when empty.
    QVDeviceRef Current(uint8_t slot) const;
    // Any thread: the reference of device where it sits now; generation 0 when it sits nowhere.
    QVDeviceRef RefOf(const QVDevCtl* device) const;

private:
    struct Slot {
        QVDevCtl* device = nullptr;
        uint32_t generation = 0;
    };
    mutable std::mutex m_mutex;
    std::array<Slot, kSlots> m_slots{}; // guarded by m_mutex
    uint32_t m_nextGeneration = 0;      // guarded by m_mutex
};

// The process's registry, which the scan job controller fills.
QVDeviceRegistry& DeviceRegistry();

} // namespace qv
