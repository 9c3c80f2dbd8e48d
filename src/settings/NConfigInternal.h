// Helpers shared by the source files of the settings store; not for other layers.
#pragma once

#include <optional>
#include <string>

#include "core/log/TraceScope.h"
#include "settings/ConfigEnvironment.h"
#include "settings/NConfigMethods.h"
#include "settings/PreferencesDomain.h"

namespace qv::settings::detail {

// The stored name of a key ("" for a number that names nothing).
std::string KeyName(uint32_t key);
// True for a key that lives in the sheet-fed dictionary whatever family is current.
inline bool IsSharedKey(uint32_t key)
{
    return key > 56 && !IsInDeviceSettingsDictionary(key);
}

// The UI coordinator's state (answers as if no coordinator when none is published).
bool RegisteredByExtApp();
bool QuickMenuOn();
int QuickMenuPreset();
int ReadMainConfigInt(int key);
// The coordinator accepts the application for eScan mode (all do when none is published).
bool EScanAppAccepted(long commandId);

// Profile n of a family dictionary: 0 the top level, n > 0 element n-1 of "Scanning
// Settings"; nullptr when missing or not a dictionary.
PlistValue* ProfileDict(PlistValue* family, long n);
// Number of elements of "Scanning Settings" + 1.
long ProfileCount(const PlistValue* family);
// The raw int under a key's name; nullopt when absent or not a 32-bit number.
std::optional<int32_t> RawInt(const PlistValue* d, uint32_t key);
void SetRawInt(PlistValue* d, uint32_t key, int32_t value);

// The family's device type used for defaults: the sheet-fed type of the open, or 40.
uint8_t FamilyDeviceType(const PlistValue* family);
void SetSheetFedDeviceType(uint8_t t);
// The sheet-fed device type from DEFAULT_DEVICE_TYPE2 (32 when it names none).
uint8_t DeviceTypeFromDefault2();

// Profile default of one key for device type t (keys 1 and 0 start at 0).
std::optional<PlistValue> DefaultProfileValue(uint32_t key, uint8_t t);
// Default of a required top-level key (57..90) for device type t.
int32_t DefaultTopLevelValue(uint32_t key, uint8_t t);

// Makes the snapshot of the sheet-fed top-level int keys match the dictionary (main thread).
void RefreshShareSnapshot();

// Writes both families; createOverhead also starts the overhead family's stored dictionary.
QVResult SaveWholeStore(bool createOverhead);

// The Preferences folder cannot be used: message, termination request, 0xC0000003.
QVResult PreferencesFailure();

void Console(const char* file, const char* function, int line, QVResult code, const std::string& text);
#define QV_CONFIG_CONSOLE(code, text) ::qv::settings::detail::Console(__FILE__, __func__, __LINE__, (code), (text))

// "Enter Function" and "Exit Function" lines under the trace mask.
using qv::TraceScope;

// Restores gPropertyList when it goes out of scope.
class CurrentFamilyGuard {
public:
    CurrentFamilyGuard() : m_saved(gPropertyList) {}
    ~CurrentFamilyGuard() { gPropertyList = m_saved; }
    CurrentFamilyGuard(const CurrentFamilyGuard&) = delete;
    CurrentFamilyGuard& operator=(const CurrentFamilyGuard&) = delete;

private:
    PlistValue* m_saved;
};

} // namespace qv::settings::detail
