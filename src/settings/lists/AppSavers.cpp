// Viewer discovery, the Quick Menu presets built on it, and the two savers of the
// application choice.
#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include "core/log/Log.h"
#include "core/apps/Applications.h"
#include "settings/ConfigEnvironment.h"
#include "settings/extapp/ExtAppServices.h"
#include "settings/lists/AppLists.h"
#include "settings/lists/ListsInternal.h"
#include "settings/lists/ListsLog.h"
#include "settings/lists/QuickMenuSettings.h"
#include "settings/lists/ViewerDiscovery.h"

namespace qv::settings {

using namespace lists;
using detail::KeyName;
using platform::PlistArray;
using platform::PlistValue;

namespace {

void Trace(const char* function, const char* text)
{
    // Text is written only while the text bit of the trace flags is on.
    if (dwTrcOnOffFlg & kTrcGateText)
        WriteLog(0, function, 0, 0, text);
}

// The rows left out of the viewer list because an earlier row found the same application,
// with the command id of that earlier row (a profile may still hold the left-out id).
std::mutex gSameViewerMutex;
std::map<long, long> gSameViewer; // guarded by gSameViewerMutex

} // namespace

long ListedViewerFor(long commandId)
{
    // The lock covers the lookup because GetPredefApps replaces the whole map. 0 can stand for
    // "none", as viewer ids start at 50.
    std::lock_guard lock(gSameViewerMutex);
    const auto it = gSameViewer.find(commandId);
    return it == gSameViewer.end() ? 0 : it->second;
}

QVResult GetPredefApps(short* defaultViewer)
{
    const char* fn = "NConfigMethods::GetPredefApps()";
    Trace(fn, "Enter Function");
    short def = 0;
    if (defaultViewer)
        *defaultViewer = 0;
    // The old list goes first because the rows are then put in from position 1: if five were
    // stored and three are found now, the old fourth and fifth would otherwise remain.
    if (gPropertyListJ2XXX)
        NConfigMethods::RemoveConfig(kPredefineAppList, gPropertyListJ2XXX);
    long position = 1;
    // Collected locally and moved into the shared map only at the end, so an early error return
    // leaves the previous map in place.
    std::map<long, long> same;
    std::vector<std::pair<std::string, long>> listed; // location, command id
    for (const QVViewerRow& row : ViewerRows()) {
        if (row.photo && gIsEScanMode)
            continue;
        // Only the leading digits of the version count in the test below: "4.9" reads as 4 and is
        // left out, "5.0" as 5 and is kept, and an empty version reads as 0.
        std::optional<QVFoundViewer> found = ExtAppServices().findViewer(row.commandId);
        // The older photo application is listed only from version 5 on.
        if (found && row.commandId == 56 && (found->id.empty() || std::atoi(found->version.c_str()) <= 4))
            found.reset();
        if (!found)
            continue;
        // A viewer without a location ends the whole search. Rows already added stay in the list,
        // and *defaultViewer stays 0.
        if (found->location.empty()) {
            Trace(fn, "Exit Function");
            return kQVErrConfigGeneral;
        }
        // The desktop's default for two file types is often one application: list it once.
        const auto earlier = std::find_if(listed.begin(), listed.end(),
                                          [&](const auto& l) { return l.first == found->location; });
        if (earlier != listed.end()) {
            // If rows 50 and 57 lead to the same location, 57 is not listed and the map records 57
            // as standing for 50.
            same[row.commandId] = earlier->second;
            continue;
        }
        listed.emplace_back(found->location, row.commandId);
        // The first listed candidate wins. A duplicate row has already been skipped and cannot
        // become the default.
        if (row.defaultCandidate && def == 0)
            def = static_cast<short>(row.commandId);
        std::string name = row.commandId == 57 ? ExtAppServices().localized("DisplayNameForPellucidPDF") : found->name;
        // The position rises only for rows that are added, which keeps the list free of gaps; a
        // position beyond the next free place would be refused.
        SetPredefAppListConfig(position++, row.commandId, &name, &found->location);
    }
    {
        std::lock_guard lock(gSameViewerMutex);
        gSameViewer = std::move(same);
    }
    if (defaultViewer)
        *defaultViewer = def;
    Trace(fn, "Exit Function");
    return kQVSuccess;
}

void SetPredefQMListConfig(uint8_t deviceType)
{
    if (!gPropertyList)
        return;
    short viewer = 0;
    // Runs the viewer search again and so rewrites the viewer list too. If the search fails,
    // viewer is still 0 and the presets are built with that.
    GetPredefApps(&viewer);
    static const int kResolution[] = {5, 1, 3};
    PlistArray presets;
    // Gives three presets, in this order, that differ only in their resolution value.
    for (int r : kResolution) {
        PlistValue d = PlistValue::MakeDictionary();
        // The reset has to come before the two values below, so that it cannot overwrite them.
        NConfigMethods::ResetConfig(deviceType, &d);
        NConfigMethods::SetConfig(kResolutions, r, &d);
        NConfigMethods::SetConfig(kApplicationID, viewer, &d);
        presets.push_back(std::move(d));
    }
    NConfigMethods::SetConfigObject(kQMPreSettings, PlistValue(std::move(presets)), gPropertyList);
}

QVResult SaveApplicationID()
{
    if (!NConfigMethods::IsPreferenceFolderAccessible()) {
        // The failure code is fetched before the application is told to terminate.
        QVResult r = detail::PreferencesFailure();
        QVTerminateAppWithEngine();
        return r;
    }
    if (!gPropertyList)
        return kQVErrConfigGeneral;
    long app = 0;
    NConfigMethods::GetConfig(kApplicationID, &app);
    const bool overhead = NConfigMethods::IsOverheadCurrent();
    if (gIsEScanMode) {
        // This mode saves a whole settings dictionary, so the current one is fetched and only the
        // application id in it is replaced.
        std::optional<PlistValue> d = CreateEScanSettingsDictionaryFromV10L10(overhead ? 1 : 0, false);
        if (!d)
            return kQVErrConfigGeneral;
        d->set(KeyName(kApplicationID), PlistValue(static_cast<int>(app)));
        return SaveEScanSettingsToV10L10(overhead ? 1 : 0, false, &*d);
    }
    // The profile the routed reads use: an index past the list stands for profile 0.
    long profile = 0;
    NConfigMethods::GetConfigSettingIndex(&profile);
    if (profile < 0)
        return kQVErrConfigGeneral;
    // Profile 0 is the plain setting outside the profile array. The others are numbered from 1
    // while the array starts at 0, so profile 3 is saved to element 2.
    if (profile == 0)
        return NConfigMethods::SaveConfig(kApplicationID);
    return NConfigMethods::SaveConfigSettingWithDevice(KeyName(kApplicationID), KeyName(kScanningSettings),
                                                       static_cast<int>(profile - 1),
                                                       PlistValue(static_cast<int>(app)));
}

QVResult SaveQMConfig(uint32_t key, const PlistValue* values)
{
    const char* fn = "NConfigMethods::SaveQMConfig(QV_ConfigKind keyKind, CFDictionaryRef inDict)";
    Trace(fn, "Enter Function");
    const std::string name = KeyName(key);
    // Only the entry named by the key is taken from the dictionary. A null dictionary, a key
    // without a name and an absent entry all end in kQVErrConfigGeneral.
    const PlistValue* v = values && !name.empty() ? values->find(name) : nullptr;
    QVResult r = v ? NConfigMethods::SaveConfigSettingWithDevice(name, KeyName(kQuickmenuSettings), *v)
                   : kQVErrConfigGeneral;
    Trace(fn, "Exit Function");
    return r;
}

} // namespace qv::settings
