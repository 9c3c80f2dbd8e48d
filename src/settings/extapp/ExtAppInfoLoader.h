// Loading an extension application's information file into the flat dictionary both
// readers answer from, and reading values back by key number. The file is another
// application's: it is checked for size, type and form before anything is taken from it.
// Threads: main thread (the services it calls are the main thread's).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/ResultCodes.h"
#include "platform/plist/PlistValue.h"

namespace qv::settings {

struct ExtAppLoadOptions {
    bool objectReader = false; // QVExtAppConfigController's larger key set and rules
    bool eScan = false;        // the stricter checks of eScan mode
    int applicationType = 0;   // "Application Type" of the registry record being read
};

// Reads a property-list file of another application (a regular file of at most 1 MiB).
QVResult ReadOutsidePlist(const std::filesystem::path& file, platform::PlistValue& out);

// True when a component of the path names the searchable-PDF converter.
bool IsSearchablePdfConverterPath(const std::filesystem::path& file);

// Loads the file; out is replaced only on success. 0, 4096 or 4097.
QVResult LoadExtAppInfoFile(const std::filesystem::path& file, const ExtAppLoadOptions& options,
                            platform::PlistDictionary& out);

// The accepted scan settings of a "Scanning" dictionary (null: 4096).
QVResult CreateScanningKey(const platform::PlistValue* scanning, platform::PlistDictionary* out, bool createFolder,
                           bool skipSaveFolderCheck, bool eScan, int applicationType = 0);

// Reading a loaded dictionary by key number: *out = 0 first; keys 9, 10, 50 and 51 come
// back converted for the popups. 4097 when nothing is loaded or the key is absent.
QVResult ExtAppGetIntConfig(const platform::PlistDictionary* dict, int key, bool objectReader, long* out);
// The string under the key; for the save folder of the searchable-PDF converter, the
// folder its own settings file names, created when missing.
std::optional<std::string> ExtAppGetStringConfig(const platform::PlistDictionary* dict, int key, bool objectReader,
                                                 bool isBGOCR);

} // namespace qv::settings
