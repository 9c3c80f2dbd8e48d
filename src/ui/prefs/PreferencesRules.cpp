/*
 * Decides which preference categories a device type gets and converts between stored values and
 * popup item indexes. Each pair of conversions must mirror the other, and values outside the known
 * ones fall to a default item.
 */
#include "ui/prefs/PreferencesRules.h"

namespace qv::ui {
namespace {

bool In(uint8_t t, int lo, int hi) { return t >= lo && t <= hi; }

} // namespace

std::vector<QVPreferenceItem> PreferenceCategories(uint8_t t, bool cloudMode)
{
    // These two are offered for every type; the rest are appended in display order.
    std::vector<QVPreferenceItem> items{{PreferenceCategory::AutoLinkage, "PrefeCategoryAutoLinkage"},
                                        {PreferenceCategory::StatusDisplay, "PrefeCategoryStatusDisplay"}};
    if (In(t, 16, 19) || In(t, 23, 29) || In(t, 32, 39) || t >= 40)
        items.push_back({PreferenceCategory::Power, "PrefeCategoryPower"});
    if (t >= 40)
        items.push_back({PreferenceCategory::Detection, "PrefeCategoryDetection"});
    // Cloud mode adds the network category for any type, so type 20 has two categories without it
    // and three with it.
    if (In(t, 16, 19) || In(t, 32, 39) || t == 156 || t == 172 || cloudMode)
        items.push_back({PreferenceCategory::Network, "PrefeCategoryNetwork"});
    return items;
}

bool ShowsBatteryPowerOff(uint8_t t) { return In(t, 32, 39) || t == 172; }

int SleepItemFor(long powerOn, long minutes)
{
    // Off is decided before the minutes are looked at, so a stored time does not matter then.
    if (powerOn == 0)
        return kSleepItemOff;
    switch (minutes) {
    case 60:
        return 0;
    case 120:
        return 1;
    case 480:
        return 3;
    // Item 2 stands for 240 minutes and also takes any unlisted time: a stored 90 is shown as item
    // 2 and converts back to 240.
    default:
        return 2;
    }
}

long SleepMinutesOfItem(int item)
{
    switch (item) {
    case 0:
        return 60;
    case 1:
        return 120;
    case 3:
        return 480;
    default:
        return 240;
    }
}

int BatteryItemFor(long minutes)
{
    switch (minutes) {
    case 1:
        return 0;
    case 3:
        return 1;
    case 10:
        return 3;
    case 15:
        return 4;
    case 60:
        return 5;
    case 0:
        return 6;
    // 5 minutes and any unlisted time land here; 7 gives item 2, which converts back to 5.
    default:
        return 2;
    }
}

long BatteryMinutesOfItem(int item)
{
    // Indexed by item, so the order must match BatteryItemFor: 10 minutes is item 3 there and
    // kMinutes[3] here. The last entry, 0, is a real choice and not an end mark.
    static constexpr long kMinutes[] = {1, 3, 5, 10, 15, 60, 0};
    return item >= 0 && item < 7 ? kMinutes[item] : 5;
}

bool PortInRange(long port) { return port >= kReceptionPortMin && port <= kReceptionPortMax; }

// A stored port outside the range is shown as the lowest allowed one; the stored value itself is
// not changed here.
long ShownPort(long stored) { return PortInRange(stored) ? stored : kReceptionPortMin; }

} // namespace qv::ui
