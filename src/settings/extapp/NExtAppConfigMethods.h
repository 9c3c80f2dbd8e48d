// The static reader of an extension application's information file: one file open at a
// time in a process-wide dictionary, used while working with the extension application
// of the current profile and for labels.
// Threads: main thread only.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/ResultCodes.h"
#include "platform/plist/PlistValue.h"

namespace qv::settings {

// "Application Type" of the registry record being read; set by the caller before
// OpenConfig, cleared by CloseConfig.
extern int gIntApplicationType;

class NExtAppConfigMethods {
public:
    // What is loaded, taken whole so that it can be put back after a failed switch.
    struct LoadedState {
        std::optional<platform::PlistDictionary> dict;
        bool searchablePdfConverter = false;
        int applicationType = 0;
    };
    static LoadedState CopyLoaded();
    static void RestoreLoaded(LoadedState state);

    static QVResult OpenConfig(const std::filesystem::path& infoFile, bool eScan);
    static void CloseConfig();
    static QVResult GetConfig(int key, long* out);
    // nullopt when nothing is loaded or the key holds no string.
    static std::optional<std::string> GetConfig(int key);
    static std::string GetKeyString(short key);
    static std::string GetKeyStringForOldType(long oldKey);
    static std::string GetOldKeyString(short oldKey);
    // The display label of an extension application; 0 or 4097.
    static QVResult GetLabel(const std::string& appLocation, const std::string& infoPath, std::string* label,
                             bool absolutePath);
    static QVResult ConvertConfigValue(int key, const platform::PlistValue* number, long* out);
    static QVResult VerifyValidateConfig(int key, const platform::PlistValue* value);
    static QVResult VerifyValidateConfigForEScan(int key, const platform::PlistValue* value);
    static QVResult VerifyValidateOldConfig(int oldKey, const platform::PlistValue* value);
    static QVResult CreateScanningKey(const platform::PlistValue* scanning, platform::PlistDictionary* out,
                                      bool createFolder, bool skipSaveFolderCheck, bool eScan);
    // The loaded dictionary; null when closed.
    static const platform::PlistDictionary* Loaded();
};

} // namespace qv::settings
