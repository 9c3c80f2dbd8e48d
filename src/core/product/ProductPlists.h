// Readers of the product's own property lists: the image-processing switches in the
// bundle, a diagnostic switch in the application's information file, the defaults file
// and the cloud-service switch of the local domain. Any thread.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/plist/PlistValue.h"

namespace qv {

// "DoUSM" of the bundle's "Contents/Resources/QVImg.plist"; 0 when the file or key is missing.
uint8_t getDoUSMMode();
// True when the application's "Contents/Info.plist" has the key "DeviceOccupy" at all.
bool getMobileDebugMode();
// True when "DeviceOccupy" exists with a non-zero value.
bool getMobileOccupyStatus();
// An integer key of the application's "Contents/Info.plist"; 0 when the file or the key
// is missing or is no number.
int64_t getInfoPlistInteger(const char* key);
// The whole "KYR/Quorvane/Manager/QVDefault.plist" of the local domain; nullopt when the
// folder cannot be had or the file is missing or unreadable.
std::optional<platform::PlistDictionary> getDictionaryOfQVDefaultPlist();
// isPreCorrectionEnableForEScan: the defaults file holds "eScanCheckCorrectImage" as the
// integer 1.
bool IsPreCorrectionEnableForEScan();
// 1 when "KYR/Quorvane/Manager/Config/Manager.plist" has "DisableQvCloud" exactly 1, else 0.
int IsQvCloudDisabledInPlist();

// Reads "KYR/Quorvane/Manager/Config/Manager.plist" of the local domain; false when missing.
bool ReadManagerConfigPlist(platform::PlistValue& out);

} // namespace qv
