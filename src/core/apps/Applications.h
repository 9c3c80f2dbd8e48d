// Finding, comparing and launching the applications the system hands scan results to,
// through the desktop entries and PATH (platform/launch). An application in a Trash folder
// is never found. Main thread unless noted.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/launch/ApplicationFinder.h"
#include "platform/plist/PlistValue.h"

namespace qv {

// The PDF converter whose display name is this application's "DisplayNameForPellucidPDF".
inline constexpr const char* kPellucidPDFBundleId = "com.kyr.PellucidPDF";

// Looks an application up by bundle identifier, else by name (creator codes do not exist
// here and are not used). 0 with *ref and *url (either may be null); -10814 when none is
// found (never one in the Trash); -50 when neither id nor name is given.
int QVFindApplicationForInfo(uint32_t creator, const std::string* bundleId, const std::string* name,
                             platform::ApplicationRecord* ref, std::filesystem::path* url);
// The folder of an application the look-up found: the bundle folder (one that holds
// "Contents/Info.plist") its program lies in, else the program itself. Extension
// applications keep their information files in that folder.
std::filesystem::path ApplicationFolder(const platform::ApplicationRecord& app);
// False only when the application at appPath and the one found for bundleId both state a
// version and the first is the lower one (dotted numbers compared numerically).
bool IsFindExtAppByPath(const std::string* appPath, const std::string* bundleId);
// True when the display name of the application found for bundleId equals displayName.
bool CheckAppIsPreApp(const std::string* displayName, const std::string* bundleId);
// Reads "<app>/Contents/Info.plist"; -50 for a null argument, -4960 when unreadable.
short QVGetInfoPlistFromAppURL(platform::PlistValue* plist, const std::filesystem::path* appURL);

// Opens the existing ones of documents with app; -50 for a null argument or when no
// document exists, -10814 when app is no application, else the launch's result.
int LauchApplication(const std::filesystem::path* app, const std::vector<std::string>* documents, bool flag);
// Launches an extension application's settings application with argument as its only
// argument (none when null); 1 when app is no application, -50 for a null app. On success
// the application delegate watches it (checkApplicationSettingStatus, which returns at once).
short LauchAppSetting(const std::filesystem::path* app, bool flag, const std::string* argument);
// Opens app without documents; -50 for a null app.
int RegistScan2xxx(const std::filesystem::path* app, bool flag);

// The icon file of the application, file or folder at path; false when none is found.
bool GetApplicationIconRef(const std::string* path, std::filesystem::path* icon);

// Frees the OCR library when it is loaded. Main thread, at the end.
void QVFreeEngine();
// QVFreeEngine, then asks the application to terminate.
void QVTerminateAppWithEngine();

} // namespace qv
