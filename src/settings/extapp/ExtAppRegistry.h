// The registry of extension applications ("Extension App List"): registering one
// application, the refresh from the built-in knowledge, the bundle's list and the
// registration files, the derived list for eScan mode, hidden applications and the
// validation of the registry when the store is verified. Registration files and the
// information files they name are other applications' files: checked before use.
// Threads: main thread only.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/ResultCodes.h"
#include "platform/plist/PlistValue.h"
#include "settings/ConfigEnvironment.h"

namespace qv::settings {

inline constexpr int kMaxRegistrationsPerRefresh = 50;

QVResult SetExtensionAppList(const std::string* bundleId, const std::string* infoPath, const std::string* location,
                             int position, bool absolutePath);
QVResult AddExternAppByID(const std::string* bundleId, const std::string* infoPath, const std::string* location,
                          int position, bool absolutePath);
// True when the location exists, the information file opens and its launch bundles are
// installed; *out is then the location.
bool CreateExtAppURL(const std::string& bundleId, const std::string& location, const std::string& infoPath,
                     std::filesystem::path* out, bool absolutePath);

// The next command id after the remembered one that no record of the list uses; 0 when
// every id is taken.
long NextCommandId(const platform::PlistArray& list, long previous);

QVResult AddExtAppList();
QVResult AddExtAppList(bool withEScanList);
QVResult AddExtAppListForEscan();
QVResult autoAddExtApp(int start, int* next);
void arrangeUserPlists();
void checkExtAppExistFromStartedIndex(int start);

struct QVRegistrationCandidate {
    std::string bundleId;
    std::string appLocation;
    std::string plistPath;
};
void departOldAppsAndNewApps(const std::vector<QVRegistrationCandidate>& candidates,
                             std::vector<QVRegistrationCandidate>* oldApps,
                             std::vector<QVRegistrationCandidate>* newApps, int start);

// The list less the records whose registration file marks them hidden.
platform::PlistValue createExtAppList(const platform::PlistValue& list);
QVResult VerifyValidateExAppList();

// Paths of the bundle's own lists.
std::string CreateExAppListPlistPath();
std::string createExAppListPlistPath2(const std::string& relative);
std::optional<std::filesystem::path> createPathOfExtAppInPlist(long index, const std::string& relative);

// The registration folders of the local and the user domain.
std::filesystem::path LocalRegistrationFolder();
std::filesystem::path UserRegistrationFolder();

// The label of a registry record (its information file), for the automatic profiles.
std::optional<std::string> ExtAppRecordLabel(const platform::PlistValue& record);

// The entries of a bundle list file ("Contents/ExtAppList.plist"), each with its
// application when installed and the profile switches of its information file.
std::vector<QVBundleListEntry> BundleListEntries(const std::string& listFile);
// Adds the profile of the registered extension application bundleId to the current
// family (store open): 0, also when it is labelless, already there or the list is full;
// 0xF0000001 when it is not registered.
QVResult addExtensionApp2Profile(uint8_t deviceType, const std::string& bundleId);

} // namespace qv::settings
