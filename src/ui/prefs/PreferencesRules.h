// The rules of the preferences window apart from its widgets: which categories a connected
// scanner shows, the popup items of the two power delays and the reception port's range.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv::ui {

enum class PreferenceCategory { AutoLinkage, StatusDisplay, Power, Detection, Network };

// One row of the category list: its view and its title key.
struct QVPreferenceItem {
    PreferenceCategory category;
    std::string title;
};

inline constexpr long kReceptionPortMin = 53220;
inline constexpr long kReceptionPortMax = 65535;
inline constexpr int kSleepItemOff = 4;

// t: the device type of the connected scanners (a hardware type or a pair code);
// cloudMode: the coordinator's cloud-mode answer is not 0.
std::vector<QVPreferenceItem> PreferenceCategories(uint8_t t, bool cloudMode);
// The portable battery model, alone or paired with the overhead scanner.
bool ShowsBatteryPowerOff(uint8_t t);
// Settings 97 (on/off) and 98 (minutes) as the power-off popup's item, and back.
int SleepItemFor(long powerOn, long minutes);
long SleepMinutesOfItem(int item);
// Setting 127 (minutes, 0 never) as the battery popup's item, and back.
int BatteryItemFor(long minutes);
long BatteryMinutesOfItem(int item);
bool PortInRange(long port);
// The stored reception port as the field shows it.
long ShownPort(long stored);

} // namespace qv::ui
