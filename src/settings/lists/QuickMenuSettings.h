// The stored Quick Menu mode and its readers, the three fixed Quick Menu presets, the
// eScan settings read and written directly in the preferences, the direct save of the OCR
// language and the manager settings handed to the Quick Menu helper and to extension
// applications.
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/ResultCodes.h"
#include "platform/plist/PlistValue.h"

namespace qv::settings {

// These read and write the stored preferences, whether the store is open or not.
QVResult GetQuickMenuModeWithSelectDevice(long* mode, long* index, long overhead);
QVResult GetQuickMenuModeWithSelectDevice(long* mode, long overhead);
QVResult GetQuickMenuModeWithDeviceType(long* mode, long* index, long deviceType);
QVResult GetEScanQuickMenuModeWithSelectDevice(long* mode, long overhead);
QVResult SetQuickMenuMode(unsigned char on, long index);
QVResult GetQuickMenuMode(unsigned char* on, long* index);
// The default preset of a device type.
long DefaultQuickMenuIndex(long deviceType);

// Presets 2..4 of the open store.
void GetQMPredefSettingListValue(unsigned long preset, unsigned long key, long* out);
void GetQMPredefSettingListStringValue(unsigned long preset, unsigned long key, std::optional<std::string>* out);
void SetQMPredefToQMCustom(unsigned long preset);

// The stored eScan settings; only an overhead argument of exactly 1 selects the overhead copy.
std::optional<platform::PlistValue> CreateEScanSettingsDictionaryFromV10L10(unsigned char overhead, bool qm);
QVResult SaveEScanSettingsToV10L10(unsigned char overhead, bool qm, const platform::PlistValue* settings);
QVResult SaveConfigForEScan(unsigned char overhead, bool qm, unsigned long key, long value);
QVResult SaveConfigForEScan(unsigned char overhead, bool qm, unsigned long key, const std::string& value);
QVResult GetConfigForEScan(unsigned char overhead, bool qm, unsigned long key, long* value);
QVResult GetConfigForEScan(unsigned char overhead, bool qm, unsigned long key, std::optional<std::string>* value);

QVResult SavePDFOcrLag();
QVResult GetManagerSettings(platform::PlistValue* settings, bool qm);

} // namespace qv::settings
