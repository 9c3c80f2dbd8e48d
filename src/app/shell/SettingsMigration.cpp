/*
 * Works out which keys an older settings domain needs changed, then writes them. MigrationChanges
 * only computes, from the stored version, and doUpdateV10L10Plist does the reading, writing and
 * synchronising. The steps are cumulative: version 6309 gets both, 6320 only the second, 6330 just
 * the version key.
 */
#include "app/shell/SettingsMigration.h"

#include "core/log/ConsoleLog.h"
#include "settings/ConfigKinds.h"
#include "settings/PreferencesDomain.h"

namespace qv::app {
namespace {

// A missing key or one that is no number gives 0, so a domain without a version counts as the
// oldest. A real is cut to its whole part.
int64_t IntOr0(const platform::PlistDictionary& d, const char* key)
{
    auto it = d.find(key);
    if (it == d.end())
        return 0;
    if (auto i = it->second.integer())
        return *i;
    if (auto r = it->second.real())
        return int64_t(*r);
    return 0;
}

} // namespace

platform::PlistDictionary MigrationChanges(const platform::PlistDictionary& domain)
{
    platform::PlistDictionary out;
    if (!domain.empty()) {
        const int64_t v = IntOr0(domain, "Plist New Version");
        if (v <= 6309) {
            auto wifi = domain.find("Wifi Info");
            auto ip = domain.find("Specified IP");
            // The old single connection becomes a list of one entry, and only when automatic
            // connection was on and both its parts are stored.
            if (IntOr0(domain, "Auto Connect Wifi") == 1 && wifi != domain.end() && ip != domain.end()) {
                platform::PlistDictionary entry{{"AutoConnectInfo_ScannerInfo", wifi->second},
                                                {"AutoConnectInfo_SpecifiedIP", ip->second}};
                out["Wifi Connected Scanner"] = platform::PlistArray{platform::PlistValue(std::move(entry))};
            }
        }
        if (v <= 6329) {
            out["EScan Quickmenu Mode"] = int64_t(v == 6325 ? 0 : 1);
            if (auto name = settings::GetKeyString(settings::kSettingsFor, settings::kDeviceTypeW730)) {
                auto family = domain.find(*name);
                if (family != domain.end() && family->second.isDictionary()) {
                    // Writing a key replaces its whole value, so the device's dictionary is copied
                    // and changed; its other settings would be lost otherwise.
                    platform::PlistValue copy = family->second;
                    copy.set("EScan Quickmenu Mode", int64_t(1));
                    out[*name] = std::move(copy);
                }
            }
            static constexpr int64_t kRates[5] = {788, 450, 389, 286, 0};
            for (int i = 0; i < 5; ++i) {
                const std::string key = "Compress Rate " + std::to_string(i + 1);
                // Only rates already stored are replaced, whatever their value: "Compress Rate 2"
                // becomes 450. Absent ones are not added.
                if (domain.count(key))
                    out[key] = kRates[i];
            }
        }
    }
    out["Plist New Version"] = int64_t(kMigratedPlistVersion);
    return out;
}

void doUpdateV10L10Plist(settings::PreferencesDomain& domain)
{
    // Reloaded first, so that the changes are worked out from what is stored now.
    domain.Reload();
    platform::PlistValue all = domain.CopyAll();
    const platform::PlistDictionary empty;
    // Contents that are no dictionary are treated as an empty domain.
    const platform::PlistDictionary* d = all.dictionary();
    for (auto& [key, value] : MigrationChanges(d ? *d : empty))
        domain.Set(key, std::move(value));
    if (!domain.Synchronize())
        ConsoleLogPrint(uint16_t(__LINE__), __FILE__, "doUpdateV10L10Plist", 0, "The settings could not be migrated");
}

} // namespace qv::app
