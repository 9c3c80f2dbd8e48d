// What the settings store asks of the rest of the system, as replaceable function objects:
// the application shell's start-up values, the language of the program, the application
// look-up of the core services and the lists that the later parts of the store keep
// (viewer list, Quick Menu presets, extension-application registry, custom sizes). Each
// member has a working default; the subsystems that own a service install theirs at
// start-up and tests install fakes. Main thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/ResultCodes.h"
#include "platform/plist/PlistValue.h"

namespace qv::settings {

struct QVPredefApps {
    QVResult result = 0;
    long defaultViewerId = 0; // 0: no viewer installed
};

// One entry of a bundle list of extension applications ("Contents/ExtAppList.plist"), with
// what its information file says about automatic profiles.
struct QVBundleListEntry {
    std::string bundleId;
    std::optional<std::filesystem::path> appPath; // nullopt: the application is not installed
    std::string infoPath;                         // its information file, relative to appPath
    bool opened = false;                          // the information file could be read
    long needAddProfile = 0;                      // "NeedAddProfile"
    long needUpdateProfile = 0;                   // "NeedUpdateProfile"
};

struct NConfigEnvironment {
    // The application language as a classic language code (0 English, 11 Japanese ...).
    std::function<int()> getLangId;
    std::function<void(int)> setLangId;
    // g_bIsEnglishLanguageVersion.
    std::function<bool()> isEnglishLanguageVersion;
    // DEFAULT_DEVICE_TYPE and DEFAULT_DEVICE_TYPE2.
    std::function<uint8_t()> defaultDeviceType;
    std::function<uint8_t()> defaultDeviceType2;
    // The user's home folder; nullopt when it cannot be found.
    std::function<std::optional<std::string>()> homeFolder;
    // The program's language id for a classic language code.
    std::function<int(int langId)> resourceLanguageID;
    // The OCR framework's capability flag word (bits 0 and 2 are read).
    std::function<uint32_t()> ocrParamFlags;

    // Rebuilds the viewer list ("Predefine App List") of the current family and answers the
    // default viewer's command id.
    std::function<QVPredefApps()> getPredefApps;
    // Builds the Quick Menu presets ("Quorvane QMPreSettings") of the current family.
    std::function<void(uint8_t deviceType)> setPredefQMListConfig;
    // The refreshed extension-application list for a stored one; nullopt: none.
    std::function<std::optional<platform::PlistValue>(const platform::PlistValue& stored)> createExtAppList;
    // The stored Quick Menu mode and index of a family (0 sheet-fed, 1 overhead).
    std::function<QVResult(long* mode, long* index, int family)> getQuickMenuModeWithSelectDevice;
    std::function<QVResult(long* mode, int family)> getEScanQuickMenuModeWithSelectDevice;
    // Verifies the custom sizes, application lists and registry of the current family.
    std::function<void(bool overheadFamily)> verifyFamilyLists;
    // Saves one key of the Quick Menu settings dictionary d.
    std::function<QVResult(uint32_t key, const platform::PlistValue& d)> saveQMConfig;
    // "Support Format" (1 or 2) of the listed application with this command id; 0 otherwise.
    std::function<long(long commandId)> listedAppSupportFormat;
    // The first-reset profiles of known installed applications for the current family.
    std::function<void(uint8_t deviceType)> addAutomaticProfiles;
    // The label of a registered extension application (its registry record); nullopt: none.
    std::function<std::optional<std::string>(const platform::PlistValue& record)> extAppLabel;
    // The profiles of the bundle's extension-application lists that ask for one.
    std::function<QVResult(uint8_t deviceType)> autoAddProfiles;
    // The entries of a bundle list file ("Contents/ExtAppList.plist"); empty when missing.
    std::function<std::vector<QVBundleListEntry>(const std::string& listFile)> bundleListEntries;
    // The folder of an application by bundle identifier (never one in a Trash folder).
    std::function<std::optional<std::filesystem::path>(const std::string& bundleId)> findApplication;
    // The application at path exists and is not older than the one found for bundleId.
    std::function<bool(const std::filesystem::path& app, const std::string& bundleId)> isUsableAppAtPath;
    // The label in the information file infoPath of the application at app.
    std::function<std::optional<std::string>(const std::filesystem::path& app, const std::string& infoPath)> appLabel;
    // Adds the profile of a registered extension application asking for one; 0 on success.
    std::function<QVResult(uint8_t deviceType, const std::string& bundleId)> addExtensionApp2Profile;

    // The Preferences folder or the settings file cannot be read or written: a message with
    // help; a caller that cannot go on without them then asks the application to terminate.
    std::function<void(QVResult code)> preferencesUnavailable;
    // A console line of the store.
    std::function<void(const char* file, const char* function, int line, QVResult code, const std::string& text)>
        console;
};

// The environment in use; reset to the defaults by ResetConfigEnvironment().
NConfigEnvironment& ConfigEnv();
void ResetConfigEnvironment();

// LANG_ID through the environment.
int CurrentLangId();

} // namespace qv::settings
