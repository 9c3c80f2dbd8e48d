// What the kT900 and kT300 add to the command-block encoding, as plain functions over
// bytes and values: the 32-byte hardware status, the USB-information page, the kT300's
// page table, the batch-mode, power-off and battery-save values, the serial-number text,
// the time-zone bytes of the first-read date and the EEPROM fix-up table.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "drivers/cmdblock/CmdBlockRecords.h"

namespace qv::cmdblock {

inline constexpr uint16_t kProductKT900 = 0x132B;
inline constexpr uint16_t kProductKT300 = 0x13F4;
inline constexpr uint32_t kJ3960HardwareStatusSize = 32;
inline constexpr uint32_t kUsbInfoPageSize = 144;
inline constexpr uint32_t kDeviceIdReplySize = 12;
inline constexpr uint32_t kJ3960EepromSize = 512;

// How the hardware status is read: the model, the process-wide cloud switch (0 read the
// bits, 1 clear them, other values leave them alone) and the application's "DeviceOccupy"
// override of the occupied bit (nullopt: none).
struct J3960StatusContext {
    bool kT300 = false;
    int disableCloud = 0;
    std::optional<bool> occupyOverride;
};
// Fills only what arrived; the record keeps the caller's values otherwise.
void DecodeJ3960HardwareStatus(std::span<const uint8_t> reply, const J3960StatusContext& context,
                               QV3960_HARDWARE_STATUS* status);
// The battery state of a status: 1 on mains, 3 on battery, 4 on battery and charging.
uint32_t BatteryState(const QV3960_HARDWARE_STATUS& status);

// The USB-information page: bus version and power, and whether the device takes the
// first-read date with its time zone. Fills only what arrived.
void DecodeUsbInfoPage(std::span<const uint8_t> page, J3960_DEVICE_STATUS* status, bool* gmtDateSupport);

// The kT300 window of a page-size code in 1/1200 inch (width, length); false for a code
// the device does not take. Custom sizes are inches.
bool KT300PageSize(uint32_t code, uint16_t xRes, double custWidth, double custLength, uint32_t* width,
                   uint32_t* length);

// The value of the batch-mode page: the kT300 and a kT900 of firmware "0G01" or later
// know the switch kinds; older kT900 firmware knows on and off only.
uint8_t BatchModeValue(bool on, bool switching, bool kT300, std::span<const char, 4> firmware);

// Automatic power-off: the device value and unit for minutes, keeping the device's time
// (current) for minutes it cannot take.
void PowerOffValue(bool disable, uint32_t minutes, uint8_t current, bool kT300, uint8_t* value, uint8_t* unit);
// Battery save: the device value for minutes, keeping current for minutes it cannot take.
uint8_t BatterySaveValue(bool disable, uint32_t minutes, uint8_t current, bool kT300);

// The serial-number text of a GET DEVICE ID answer (12 bytes), NUL-terminated.
void SerialText(std::span<const uint8_t, kDeviceIdReplySize> reply, char (&text)[11]);

// The four bytes the first-read date carries for a time zone east of GMT by offsetEast
// seconds: the negated offset, least significant byte first.
std::array<uint8_t, 4> GmtOffsetBytes(int32_t offsetEast);
// True when the firmware revision, as text, is above "0H00" ignoring case.
bool FirmwareAboveGmtLimit(std::span<const char, 4> firmware);

// The A3 carrier-sheet length test of the J3960 family (lines at the given resolution).
bool IsA3CarrierLengthJ3960(uint32_t lines, uint32_t resolution);

// The first line of the fix-up table whose key is key: 0 with the values filled, 1 when
// none matches. Lines starting with ';' and lines that do not hold a key and nine
// hexadecimal numbers are skipped.
int FixupTableLookup(std::string_view table, CSVDeviceInfo* record);

} // namespace qv::cmdblock
