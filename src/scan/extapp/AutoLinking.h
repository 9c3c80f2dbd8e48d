// Automatic linking: a scan goes to the extension application that is in front when its
// registry entry asks for it ("AutoConnect"). The walk over the stored registry also notes
// the first card-mode application of the job. Main thread.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "core/ResultCodes.h"
#include "platform/plist/PlistValue.h"

namespace qv::scan {

// The executable of the application in front; nullopt when the desktop does not say.
using FrontmostSource = std::function<std::optional<std::filesystem::path>()>;
// The X11 answer by default; tests install their own (null restores the default).
void SetFrontmostApplicationSource(FrontmostSource source);
// The current answer; without one, automatic linking is off and a log line says so.
std::optional<std::filesystem::path> FrontmostApplicationPath();

struct QVAutoLinkResult {
    QVResult result = 0;        // 0, or 0 with failed set for an incomplete entry
    bool failed = false;        // an entry lacks its location or settings path
    int extAppIndex = 0;        // 1-based position in the registry of the linked application; 0 none
    long activeAppID = 0;       // its command id
    bool cardNoted = false;     // a card-mode application was noted in this walk
    long cardCompression = 0;   // its "Compression"
};

// The walk: entries in order; each entry's settings file is opened (eScan flag as given)
// for "CardMode", "Compression" and "AutoConnect"; the walk ends after the last entry, or
// once a link is found and a card-mode application is noted (cardAlreadyNoted counts).
// frontmost null: nothing links, card mode is still noted.
QVAutoLinkResult WalkExtensionAppList(const platform::PlistArray& list, const std::filesystem::path* frontmost,
                                      bool eScan, bool cardAlreadyNoted);

// The settings-file path of a registry entry: its location followed by its settings path,
// or else its full settings path; nullopt when a part is missing.
std::optional<std::filesystem::path> ExtAppEntrySettingsFile(const platform::PlistValue& entry);

} // namespace qv::scan
