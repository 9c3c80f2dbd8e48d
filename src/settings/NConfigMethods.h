// The per-user settings store of the two device families: the sheet-fed family
// (gPropertyListJ2XXX, which also holds every shared key) and the overhead scanner
// (gPropertyListW730, device type 40). Callers open the store, read or change values by key
// number (ConfigKinds.h), save what they changed and close it again; every open reads the
// stored values afresh from the application's preferences domain.
//
// Threads: every function runs on the main thread, except GetConfigForShareKey, which any
// thread may call (the image thread reads the compression rates with it).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/ResultCodes.h"
#include "platform/plist/PlistValue.h"
#include "settings/ConfigKinds.h"

namespace qv::settings {

using platform::PlistValue;
using platform::PlistArray;
using platform::PlistDictionary;

// The family dictionaries; null while the store is closed. gPropertyList is the current one.
extern PlistValue* gPropertyListJ2XXX;
extern PlistValue* gPropertyListW730;
extern PlistValue* gPropertyList;
// The store was opened for the eScan settings.
extern bool gIsEScanMode;
// The next family reset is a first reset (adds the automatic profiles).
extern bool gbNeedAddDefaultSetting;
// Format version of the stored values being read.
extern int V1010_PLIST_VERSION;

class NConfigMethods {
public:
    // ---- open, close, family
    static QVResult OpenConfig(uint8_t deviceType, bool eScanMode);
    static void CloseConfig();
    static void ChangeConfigWithDevice(uint8_t deviceType);
    static bool IsPreferenceFolderAccessible();
    // The application's identifier, which names its preferences domain.
    static void CopyRreferenceID(std::optional<std::string>* out);
    static bool IsOpen() { return gPropertyList != nullptr; }
    static bool IsOverheadCurrent() { return gPropertyList && gPropertyList == gPropertyListW730; }

    static std::optional<std::string> GetKeyString(short key) { return settings::GetKeyString(key); }
    static std::optional<std::string> GetKeyString(short key, unsigned char deviceType)
    {
        return settings::GetKeyString(key, deviceType);
    }

    // ---- routed access (selected profile, Quick Menu, eScan, shared keys); memory only.
    // Outputs are left untouched when nothing is read.
    static void GetConfig(uint32_t key, long* out);
    static void GetConfig(uint32_t key, std::optional<std::string>* out);
    static void SetConfig(uint32_t key, long value);
    static void SetConfig(uint32_t key, std::string_view value);
    static void SetConfigWithDevice(uint32_t key, long value, uint8_t deviceType);
    static void SetConfigWithDevice(uint32_t key, std::string_view value, uint8_t deviceType);
    // Any thread: an int key above 56 at the sheet-fed family's top level, from a snapshot
    // that the main thread refreshes; *out = 0 when absent, untouched when closed or for a
    // key of 56 or less.
    static void GetConfigForShareKey(uint32_t key, long* out);
    static void GetProfileSettingSpecificKeyValue(uint32_t key, long* out, int unused = 0);
    static void GetFileFormatConfig(long* out);

    // ---- primitives on one dictionary; keys 26/27 convert between stored code and popup position
    static void GetConfig(uint32_t key, long* out, const PlistValue* d);
    static void GetConfig(uint32_t key, std::optional<std::string>* out, const PlistValue* d);
    static void SetConfig(uint32_t key, long value, PlistValue* d);
    static void SetConfig(uint32_t key, std::string_view value, PlistValue* d);
    // Any value (arrays, dictionaries) under a key's stored name; nullptr when absent.
    static const PlistValue* GetConfigObject(uint32_t key, const PlistValue* d);
    static PlistValue* GetConfigObject(uint32_t key, PlistValue* d);
    static void SetConfigObject(uint32_t key, PlistValue value, PlistValue* d);
    static void RemoveConfig(uint32_t key, PlistValue* d);

    // ---- saving (these write the preferences)
    static QVResult SaveConfig();
    static QVResult SaveConfig(uint32_t key);
    static QVResult SaveConfigWithDevice(uint8_t deviceType);
    static QVResult SaveConfigWithDevice(uint32_t key, uint32_t inDictionary, uint8_t deviceType);
    static QVResult SaveStatusWndConfig();
    // key := value inside the stored dictionary `container` of the current family.
    static QVResult SaveConfigSettingWithDevice(std::string_view key, std::string_view container,
                                                const PlistValue& value);
    // The same inside element `index` of the stored array `container`.
    static QVResult SaveConfigSettingWithDevice(std::string_view key, std::string_view container, int index,
                                                const PlistValue& value);
    // The current family dictionary as an XML property list; -50 when closed or no path.
    static int32_t WriteGPropertyListToFile(const std::filesystem::path& file);

    // ---- values kept directly in the preferences (store open or not)
    static QVResult SetDeviceType(uint8_t type);
    static QVResult GetDeviceType(uint8_t* type);
    static QVResult SetCropReport(long value);
    static QVResult GetCropReport(long* value);

    // ---- reading, migration, verification (inside OpenConfig)
    static QVResult ReadConfig(uint8_t deviceType);
    static QVResult ReadConfigWithDevice(uint8_t deviceType);
    static QVResult ReadConfig(const PlistValue& stored, PlistValue* target);
    static QVResult VerifyValidateConfig();
    static QVResult VerifyValidateConfig(PlistValue* d);
    static QVResult VerifyValidateConfigForEScan(PlistValue* d);
    static QVResult VerifyValidateConfigList();

    // ---- defaults and reset
    static QVResult ResetConfig(uint8_t deviceType, PlistValue* d);
    static QVResult ResetConfig(uint8_t deviceType);
    static QVResult ResetConfigForEScan(uint8_t deviceType, PlistValue* d);
    static QVResult ResetResolutions(uint8_t deviceType);
    static QVResult ResetShareConfig(PlistValue* target, const PlistValue* source);
    static long getOrganizerCommandID();

    // ---- profiles of the current family (0 = top level, 1..K-1 = "Scanning Settings")
    static long GetConfigSettingCount();
    static QVResult GetConfigSettingIndex(long* index);
    static QVResult SetConfigSettingIndex(long index);
    static QVResult GetConfigRepeatSettingIndex(std::string_view name, long* index);
    static QVResult GetConfigAtIndex(long n, uint32_t key, std::optional<std::string>* value);
    static QVResult GetConfigAtIndex(long n, uint32_t key, long* value);
    static QVResult SetConfigAtIndex(long n, uint32_t key, std::string_view value);
    static QVResult SetConfigAtIndex(long n, uint32_t key, long value);
    static QVResult AddConfigSettingAtIndex(uint8_t deviceType, long n, std::string_view name);
    static QVResult InsertConfigSettingAtIndex(long n, const PlistValue& profile);
    static QVResult DeleteConfigSettingAtIndex(long n);
    static QVResult ReplaceConfigSettingAtIndex(long a, long b);
    static QVResult MoveConfigSettingAtIndex(long a, long b);
    static QVResult AddProfileSettings();
    static QVResult AddProfileSettingsForDeviceType(uint8_t deviceType);
    static int addPreAppProfile(uint8_t deviceType, long commandId);
    static bool addExtensionAppProfile(uint8_t deviceType, std::optional<std::string_view> bundleId);
};

} // namespace qv::settings
