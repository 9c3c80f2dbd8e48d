// The set-up wizard's property list "KyrQvWizard.plist", the shared memory of the helper
// chain, and the decisions start-up takes from it: host id, reception port, the wizard's
// connect mode, the firmware decision and the Wi-Fi password it may carry. The file is
// written by other programs: every value is checked for type and length before use.
// Plain functions; main thread.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/plist/PlistValue.h"

class QObject;

namespace qv::app {

// The folder "KYR/Quorvane/Quorvane Manager/Wizard" under the user's Application Support folder.
std::filesystem::path WizardFolder();
// getWizardPlistPath: the wizard file in WizardFolder.
std::optional<std::filesystem::path> getWizardPlistPath();
// The wizard file as a dictionary; nullopt when it is absent, unreadable or no dictionary.
std::optional<platform::PlistDictionary> ReadWizardFile(const std::filesystem::path& file);
bool WriteWizardFile(const std::filesystem::path& file, const platform::PlistDictionary& d);

// Typed reads of an entry: nullopt for a missing key or another type.
std::optional<int64_t> WizardInt(const platform::PlistDictionary& d, const char* key);
const std::string* WizardText(const platform::PlistDictionary& d, const char* key, size_t maxBytes = 256);

// Reception port (setting 114): outside 53220..65535 it becomes 53220.
long ReceptionPort(long stored);

// A host-id text read as a hexadecimal number (an optional "0x"); 0 when it is none.
uint64_t HostIdFromText(const std::string& text);
// The id text of a host id: 16 upper-case hexadecimal digits.
std::string HostIdText(uint64_t id);

// The wizard's connect mode: 1 with "Wifi_IPaddr", 2 with only "Wifi_MACaddr" while the
// manager knows no Wi-Fi scanner of its own, else 0.
int WizardConnectMode(const platform::PlistDictionary& wizard, bool managerKnowsWifiScanner);

// The firmware decision of the launch.
struct FirmwareDecision {
    bool due = false;
    std::string argument;        // "ForceFirmwareUpdate" for the tool; empty: "DeviceType16"
    bool removeForceKey = false; // "ForceFirmwareUpdate" is removed from the wizard file
};
// state: the firmware tool's state file (empty when absent); firstDeviceType: the first
// connected device's type; isUpdate(productId): whether a newer firmware exists.
FirmwareDecision DecideFirmwareUpdate(const platform::PlistDictionary& wizard, const platform::PlistDictionary& state,
                                      std::time_t now, int firstDeviceType,
                                      const std::function<bool(uint16_t productId)>& isUpdate);
// "CheckedDate_FirmUp" ("yyyyMMddHH", local time) as a time; nullopt when malformed.
std::optional<std::time_t> ParseCheckedDate(const std::string& text);

// The longest Wi-Fi password the wizard file may carry (WPA's 63 characters).
inline constexpr size_t kMaxWizardPasswordLength = 63;
// The clear password of the scrambled "Wifi_Password"; nullopt when it is no text, longer
// than the bound, or does not unscramble.
std::optional<std::string> getPSWDecryption(const std::string& scrambled);

// The wizard file's "Wifi_Password" for this launch, and the scanner's MAC address it is kept
// under (empty when the file names none).
struct WizardPassword {
    std::string password;
    std::string mac;
};
// The clear password of the file; nullopt when there was none or it is unusable, which is
// then removed from *wizard (*fileChanged set: the caller rewrites the file).
std::optional<WizardPassword> TakeWizardPassword(platform::PlistDictionary& wizard, bool* fileChanged);
// Stores the password under its MAC address with store (0: stored) on a worker thread, as a
// new keyring may wait for the desktop's prompt; done(stored) then runs on context's thread.
void StoreWizardPasswordInBackground(QObject* context, WizardPassword password,
                                     std::function<int(const std::string& password, const std::string& mac)> store,
                                     std::function<void(bool stored)> done);

// Moves the wizard file's "Wifi_Password" into the keychain under the scanner's MAC
// address and removes it from *wizard (the caller rewrites the file at once). The clear
// password, or nullopt when there was none or it was refused. When the keychain cannot
// store it, the file keeps it and the clear password serves this launch.
std::optional<std::string> MoveWizardPasswordToKeychain(platform::PlistDictionary& wizard, bool* fileChanged);

} // namespace qv::app
