/*
 * Reads, builds and cleans the dictionaries that stand for Wi-Fi scanners and connection records.
 * The typed reads give null or nullopt for a missing key or a wrong type, and the other functions
 * build on them. Passwords follow a cycle: HeldRecord empties one that the keychain also holds,
 * ReadRecordPassword fetches it back for a connect, and WipeRecordPasswords overwrites the bytes
 * before the memory is released.
 */
#include "scan/wifi/WifiScannerRecords.h"

#include <string.h>

#include "core/keychain/ScannerPasswords.h"

namespace qv {

using platform::PlistDictionary;

const std::string* WifiString(const PlistDictionary& d, std::string_view key)
{
    auto it = d.find(key);
    return it == d.end() ? nullptr : it->second.string();
}

std::string WifiScannerName(const PlistDictionary* scanner)
{
    const std::string* name = scanner ? WifiString(*scanner, kWifiName) : nullptr;
    return name ? *name : std::string();
}

std::optional<int64_t> WifiInt(const PlistDictionary& d, std::string_view key)
{
    auto it = d.find(key);
    if (it == d.end())
        return std::nullopt;
    // Booleans are tested ahead of numbers so that a flag stored as true or false reads as 1 or 0.
    if (it->second.isBoolean())
        return *it->second.boolean() ? 1 : 0;
    return it->second.isNumber() ? it->second.integer() : std::nullopt;
}

const PlistDictionary* WifiDict(const PlistDictionary& d, std::string_view key)
{
    auto it = d.find(key);
    return it == d.end() ? nullptr : it->second.dictionary();
}

bool SameMacAddress(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Only the letters A to Z are folded, so separators must agree: "AA:0B" equals "aa:0b" but
        // not "AA-0B".
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

std::string LowerMac(std::string_view mac)
{
    std::string out(mac);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

int WifiHardwareType(std::string_view productId)
{
    // The comparison is exact, including the two trailing blanks; the same name without them gives
    // -1.
    if (productId == kWifiProductKT900)
        return 16;
    if (productId == kWifiProductKT300)
        return 32;
    return -1;
}

uint16_t WifiUsbProductId(int hardwareType)
{
    return hardwareType == 16 ? 0x132B : hardwareType == 32 ? 0x13F4 : 0;
}

void NormaliseForDisabledCloud(PlistDictionary& scanner, bool cloudToolOccupied)
{
    if (WifiInt(scanner, kWifiCloudStatus) == kWifiCloudServing)
        scanner[kWifiCloudStatus] = 0;
    // An absent status equals neither 7 nor 8, so the key is not added to a record that lacks it.
    const auto status = WifiInt(scanner, kWifiDeviceStatus);
    if (status == 7 || (status == 8 && !cloudToolOccupied))
        scanner[kWifiDeviceStatus] = 1;
}

void WipeRecordPasswords(PlistDictionary& record)
{
    for (const char* key : {kACPassword, kWiacPassword})
        if (const std::string* password = WifiString(record, key))
            // The record itself is not const: only the accessor is.
            ::explicit_bzero(const_cast<char*>(password->data()), password->size());
}

std::shared_ptr<const PlistDictionary> HeldRecord(PlistDictionary record)
{
    if (WifiInt(record, kACPasswordInKeychain).value_or(0) != 0 && WifiString(record, kACPassword)) {
        // Wiping zeroes the characters but keeps the length. The empty string set next is what
        // tells ReadRecordPassword to fetch the password again; zeroed text would pass for a
        // present one.
        WipeRecordPasswords(record);
        record[kACPassword] = std::string();
    }
    // The deleter runs when the last shared holder lets go, so no holder has to wipe the record
    // itself.
    return std::shared_ptr<const PlistDictionary>(new PlistDictionary(std::move(record)), [](PlistDictionary* r) {
        WipeRecordPasswords(*r);
        delete r;
    });
}

bool ReadRecordPassword(PlistDictionary& record)
{
    const std::string* current = WifiString(record, kACPassword);
    // Without the keychain flag the record counts as complete, even if its password is empty.
    if (WifiInt(record, kACPasswordInKeychain).value_or(0) == 0 || (current && !current->empty()))
        return true;
    const PlistDictionary* scanner = WifiDict(record, kACScannerInfo);
    const std::string* mac = scanner ? WifiString(*scanner, kWifiMacAddress) : nullptr;
    if (!mac)
        return false;
    std::string password;
    const int rc = readPassword(&password, mac, mac);
    if (rc != 0) {
        ::explicit_bzero(password.data(), password.size());
        return false;
    }
    // Wipes the old value before the assignment replaces it.
    WipeRecordPasswords(record);
    record[kACPassword] = std::move(password);
    ::explicit_bzero(password.data(), password.size()); // in case it was copied, not moved
    return true;
}

PlistDictionary MakeAutoConnectRecord(const PlistDictionary& scanner, const std::string& password, int specifiedIP,
                                      int autoConnect)
{
    return {{kACScannerInfo, scanner},
            {kACPassword, password},
            {kACSpecifiedIP, specifiedIP},
            {kACAutoConnect, autoConnect}};
}

PlistDictionary MakeWifiDeviceChange(int hardwareType, bool connect, int status, const std::string& name)
{
    return {{kDIHardwareType, hardwareType}, {kDIDeviceConnect, connect}, {kDIStatus, status}, {kDINetworkName, name}};
}

} // namespace qv
