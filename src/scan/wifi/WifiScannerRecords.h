// The dictionaries that describe Wi-Fi scanners as the search, the auto-connect and the UI
// coordinator pass them around: a found scanner ("Name", "ProductID", "MacAddress", "Ip",
// "HostID", "DeviceStatus", "DeviceQvCloudStatus"), an auto-connect record, a connection
// result and a Wi-Fi device change. The scanner part arrives from the network: every read
// here checks the value's type and answers "absent" otherwise. Any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/plist/PlistValue.h"

namespace qv {

// A found scanner.
inline constexpr const char* kWifiName = "Name";
inline constexpr const char* kWifiProductID = "ProductID";
inline constexpr const char* kWifiMacAddress = "MacAddress";
inline constexpr const char* kWifiIp = "Ip";
inline constexpr const char* kWifiHostID = "HostID";
inline constexpr const char* kWifiDeviceStatus = "DeviceStatus";
inline constexpr const char* kWifiCloudStatus = "DeviceQvCloudStatus";
inline constexpr const char* kWifiPasswordExist = "PassWordExist";
// An auto-connect record.
inline constexpr const char* kACScannerInfo = "AutoConnectInfo_ScannerInfo";
inline constexpr const char* kACPassword = "AutoConnectInfo_ScannerPSW";
inline constexpr const char* kACSpecifiedIP = "AutoConnectInfo_SpecifiedIP";
inline constexpr const char* kACAutoConnect = "AutoConnectInfo_AutoConnect";
// Set on a record whose password the keychain holds for its scanner: a record kept for later
// (an auto-connect's timers) keeps no copy of it, and the password is read again when wanted.
// Never stored.
inline constexpr const char* kACPasswordInKeychain = "AutoConnectInfo_PasswordInKeychain";
// Set on a record whose password the user typed: the auto-connect keeps it in the keychain
// once its scanner connected with it, and not before. Never stored.
inline constexpr const char* kACStoreOnConnect = "AutoConnectInfo_StoreOnConnect";
// The result of an automatic connection ('wiac').
inline constexpr const char* kWiacErrorCode = "Wifi_Auto_Connected_Error_Code";
inline constexpr const char* kWiacDeviceInfo = "Wifi_Auto_Connected_Device_Info";
inline constexpr const char* kWiacPassword = "Wifi_Auto_Connected_PassWord";
inline constexpr const char* kWiacMode = "Wifi_Auto_Connected_Mode";
// A Wi-Fi device change for the UI coordinator.
inline constexpr const char* kDIHardwareType = "DeviceInfo_HardwareType";
inline constexpr const char* kDIDeviceConnect = "DeviceInfo_DeviceConnect";
inline constexpr const char* kDIStatus = "DeviceInfo_Status";
inline constexpr const char* kDINetworkName = "DeviceInfo_NetworkQuorvaneName";
inline constexpr const char* kDIScannerInfo = "DeviceInfo_ScannerInfo";

// The Wi-Fi product ids: the model name and two blanks.
inline constexpr std::string_view kWifiProductKT900 = "Quorvane kT900  ";
inline constexpr std::string_view kWifiProductKT300 = "Quorvane kT300  ";

// A scanner's password is at most 63 characters; a longer one never goes to a scanner.
inline constexpr size_t kMaxWifiPasswordLength = 63;

// Results of a Wi-Fi connection that the auto-connect and the coordinator act on.
inline constexpr uint32_t kWifiErrWrongPasswordOption = 0x20004;
inline constexpr uint32_t kWifiErrWrongPassword = 0x20005;
inline constexpr uint32_t kWifiErrInUse = 0x20006;
inline constexpr uint32_t kWifiErrNotSupported = 0x30006;

// "DeviceQvCloudStatus" of a scanner that serves the cloud service.
inline constexpr int64_t kWifiCloudServing = 128;

// Typed reads; nullptr / nullopt for an absent key or another type.
const std::string* WifiString(const platform::PlistDictionary& d, std::string_view key);
std::optional<int64_t> WifiInt(const platform::PlistDictionary& d, std::string_view key);
const platform::PlistDictionary* WifiDict(const platform::PlistDictionary& d, std::string_view key);
// The scanner record's "Name"; empty without a record or a name.
std::string WifiScannerName(const platform::PlistDictionary* scanner);

// MAC addresses compare without regard to letter case.
bool SameMacAddress(std::string_view a, std::string_view b);
// The MAC address in lower case, one spelling for keys of maps.
std::string LowerMac(std::string_view mac);
// 16 for the kT900, 32 for the kT300, -1 for another product id.
int WifiHardwareType(std::string_view productId);
// The USB product id that serves the Wi-Fi type (0x132B, 0x13F4), 0 for another.
uint16_t WifiUsbProductId(int hardwareType);
// With the cloud service switched off a scanner is shown as a plain one: "DeviceQvCloudStatus"
// 128 becomes 0; "DeviceStatus" 7, and 8 unless the cloud tool is known to hold it, becomes 1.
void NormaliseForDisabledCloud(platform::PlistDictionary& scanner, bool cloudToolOccupied);

// Wipes in place the passwords a record carries (an auto-connect record's, a 'wiac' report's),
// so that its memory holds none once it goes.
void WipeRecordPasswords(platform::PlistDictionary& record);
// A record kept by a timer or a callback: its passwords are wiped when the last holder goes.
// A password the keychain holds (kACPasswordInKeychain) is not kept at all: see
// ReadRecordPassword.
std::shared_ptr<const platform::PlistDictionary> HeldRecord(platform::PlistDictionary record);
// The keychain's password into a record that HeldRecord kept without it, for the one connect
// that wants it (its caller wipes it after). False when the keychain has not answered (it
// asks the user) or holds none now: the record stays without one.
bool ReadRecordPassword(platform::PlistDictionary& record);

platform::PlistDictionary MakeAutoConnectRecord(const platform::PlistDictionary& scanner, const std::string& password,
                                                int specifiedIP, int autoConnect);
platform::PlistDictionary MakeWifiDeviceChange(int hardwareType, bool connect, int status, const std::string& name);

} // namespace qv
