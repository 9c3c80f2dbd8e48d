// The application lists of the settings store: the pre-installed viewers found on the
// computer ("Predefine App List"), the applications the user lists by hand ("Application
// List") and the extension-application registry ("Extension App List"), all kept in the
// sheet-fed family dictionary whatever family is current, and the application popup that
// maps positions to command ids (viewers, then extension applications, then listed ones).
// Record numbers n are 1-based.
// Threads: main thread only, like the rest of the store.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/ResultCodes.h"
#include "platform/plist/PlistValue.h"

namespace qv::settings {

enum AppListField : short {
    kAppFieldName = 0,
    kAppFieldLocation = 1,
    kAppFieldCommand = 2,
    kAppFieldSupportFormat = 3,
    kAppFieldDescription = 4,
};

enum ExtAppListField : short {
    kExtAppFieldBundle = 0,
    kExtAppFieldPlistLocation = 1,
    kExtAppFieldPlistInstallLocation = 2,
    kExtAppFieldLocation = 3,
    kExtAppFieldCommand = 4,
    kExtAppFieldType = 5,
};

// Command-id ranges.
inline constexpr long kViewerIdFirst = 50, kViewerIdLast = 99;
inline constexpr long kListedIdFirst = 100, kListedIdLast = 199;
inline constexpr long kExtAppIdFirst = 200, kExtAppIdLast = 299;
inline constexpr int kMaxListedApps = 10;
inline constexpr int kMaxExtApps = 100;

std::optional<std::string> GetAppListKeyString(short field);
std::optional<std::string> GetExAppListKeyString(short field);

// Popup positions and command ids.
long GetAppListPopupButtonIndex(long commandId);
QVResult GetAppLocationByID(long position, std::optional<std::string>* out);
bool IsExtensionApp(int value);
QVResult checkExtAppQuorvaneInfoPlist(long n);
// The full path of extension record n's information file; nullopt when a part is missing.
std::optional<std::string> ExtAppInfoFilePath(const platform::PlistValue& record);

// Viewer list (predefined) and listed applications.
int GetAppListCount(bool predefined);
void GetAppListConfig(long n, short field, long* out, bool predefined);
std::optional<std::string> GetAppListConfigString(long n, short field, bool predefined);
void DeleteAppListItem(long n, bool predefined);
void SetAppListConfig(long n, const std::string* name, const std::string* location, long supportFormat,
                      const std::string* description, long commandId, bool predefined);
void SetPredefAppListConfig(long n, long commandId, const std::string* name, const std::string* location);
QVResult GetPredefApps(short* defaultViewer);
// A viewer row left out of the list as the same application as an earlier row: that row's
// command id; 0 for any other id.
long ListedViewerFor(long commandId);
int GetPreAppCountWithoutPhoto();
QVResult VerifyValidateAppList(bool predefined);
// "Support Format" of the listed application with this command id (1 or 2), else 0.
long ListedAppSupportFormat(long commandId);

// Extension-application registry in the open store.
int GetExtensionAppListCount();
void GetExtensionAppListConfig(long n, short field, long* out);
std::optional<std::string> GetExtensionAppListConfigString(long n, short field);
void DeleteExAppListItem(long n);
int GetExtAppCountWithout3rd();
// From the stored preferences: the string field of the record with this command id.
void GetExtensionAppListConfigByCommandId(long commandId, short field, std::optional<std::string>* out);

// Array-valued settings and savers.
std::optional<platform::PlistArray> GetArrayForKey(uint32_t key);
QVResult AddConfigInArray(uint32_t key, const std::string* value);
QVResult SaveApplicationID();
QVResult SaveQMConfig(uint32_t key, const platform::PlistValue* values);
void SetPredefQMListConfig(uint8_t deviceType);

} // namespace qv::settings
