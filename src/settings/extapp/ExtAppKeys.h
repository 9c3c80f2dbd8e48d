// The one key numbering of extension-application information files (0..81), the older
// key numbering, and the conversion and checks of each scan setting. Shared by the static
// reader NExtAppConfigMethods and the per-file reader QVExtAppConfigController.
// Threads: any thread (no shared state).
#pragma once

#include <optional>
#include <string>

#include "core/ResultCodes.h"
#include "platform/plist/PlistValue.h"

namespace qv::settings {

// Key numbers the code refers to by name.
enum ExtAppKey : short {
    kExtSaveFolder = 0,
    kExtScanMode = 1,
    kExtColorMode = 2,
    kExtFormat = 3,
    kExtPaperSize = 9,
    kExtPaperSizeW730 = 10,
    kExtSearchableLang = 20,
    kExtMarkerOCR = 21,
    kExtMarkerMode = 22,
    kExtMarkerIndex = 23,
    kExtFileNameFormat = 27,
    kExtFileName = 28,
    kExtFileCounterDigits = 29,
    kExtScanSettingFile = 39,
    kExtRemoveScanMode = 46,
    kExtCarrierSpreadSize = 50,
    kExtCarrierSeparateSize = 51,
    kExtLastScanKey = 51,
    kExtScanning = 53,
    kExtLanguages = 54,
    kExtApplication = 55,
    kExtSettingFile = 59,
    kExtUseAppSetting = 60,
    kExtLaunch = 63,
    kExtLabel = 64,
    kExtHideAppList = 66,
    kExtAutoConnect = 70,
    kExtNeedAENotify = 71,
    kExtAENotifyBundleID = 72,
    kExtOCRValidity = 75,
    kExtLaunchBundle = 76,
    kExtLaunchBundleID = 77,
    kExtNeedManagerPlist = 78,
    kExtNeedAddProfile = 79,
    kExtNeedUpdateProfile = 80,
    kExtActiveSettingIndex = 81,
};

// The key string of a number as the file and the loaded dictionary use it; empty for a
// number without a key. The static reader knows 0..77 without 71 and 72.
std::string ExtAppKeyString(int key, bool objectReader);
// The key under which a value is held once loaded ("SettingFileInScanning" for 39).
std::string ExtAppLoadedKey(int key, bool objectReader);
// Older format: the file's key and the loaded key of an older number; empty when none.
std::string ExtAppOldKeyString(int oldKey);
std::string ExtAppKeyStringForOldType(int oldKey);

// The conversion column: 4097 for a key above 51, a value that is no number or is refused.
QVResult ExtAppConvertConfigValue(int key, const platform::PlistValue* number, long* out);
// The accepted column after conversion (strings for 0 and 28, numbers elsewhere).
QVResult ExtAppVerifyValidateConfig(int key, const platform::PlistValue* value, int applicationType);
// The accepted column and then the stricter eScan column.
QVResult ExtAppVerifyValidateConfigForEScan(int key, const platform::PlistValue* value, int applicationType);
// The older format's accepted column; the object reader accepts "QTbl" 0..1 only.
QVResult ExtAppVerifyValidateOldConfig(int oldKey, const platform::PlistValue* value, bool objectReader);

// 0 or 4097. The save folder passes at once for an application of type 1.
QVResult checkSaveFolderIsValide(const std::string& path, int applicationType);
QVResult checkFileNameIsValide(const std::string& name);
// A settings-file name that names a file directly inside its folder: not empty, at most
// 255 bytes, no "/" or NUL, not starting with "." (so neither "." nor "..").
bool IsPlainFileName(const std::string& name);

// Expands a leading "~" to the home folder.
std::string ExpandTilde(const std::string& path);
// Trims white space and newlines at both ends.
std::string TrimWhiteSpace(const std::string& s);

} // namespace qv::settings

namespace qv::settings {
// Characters (not bytes) of a UTF-8 text, and its first n characters.
size_t Utf8Length(const std::string& s);
std::string Utf8Prefix(const std::string& s, size_t n);
} // namespace qv::settings
