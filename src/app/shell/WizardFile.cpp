/*
 * Start-up reads the wizard's property list into a dictionary, and the decision functions then
 * work on that dictionary alone, without touching the disk. Host id, port, connect mode and
 * firmware decision are plain results, which leave the dictionary as it was. The password
 * functions instead edit the dictionary and report it through fileChanged, so the caller has to
 * write the file afterwards for the edit to last. The firmware decision likewise only asks for a
 * key's removal.
 */
#include "app/shell/WizardFile.h"

#include <cinttypes>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <vector>

#include <QObject>

#include "app/coordinator/AnswerOffMainThread.h"
#include "core/keychain/ScannerPasswords.h"
#include "core/log/ConsoleLog.h"
#include "core/product/TextScrambler.h"
#include "platform/folders/Folders.h"

namespace qv::app {

std::filesystem::path WizardFolder()
{
    return platform::ApplicationSupportFolder() / "KYR/Quorvane/Quorvane Manager/Wizard";
}

std::optional<std::filesystem::path> getWizardPlistPath()
{
    const std::filesystem::path support = platform::ApplicationSupportFolder();
    // Tested before WizardFolder appends to it: with an empty support folder the joined path would
    // be a non-empty relative one, and look usable.
    if (support.empty())
        return std::nullopt;
    return WizardFolder() / "KyrQvWizard.plist";
}

std::optional<platform::PlistDictionary> ReadWizardFile(const std::filesystem::path& file)
{
    platform::PlistValue v;
    if (platform::ReadPlistFile(file, v) != platform::PlistFileError::None || !v.isDictionary())
        return std::nullopt;
    return *v.dictionary();
}

bool WriteWizardFile(const std::filesystem::path& file, const platform::PlistDictionary& d)
{
    // Written at the start, on the main thread: the flush to the disk is made behind it.
    return platform::WritePlistFileAtomic(file, platform::PlistValue(d), nullptr, platform::kMaxPlistFileSize,
                                          platform::PlistFlush::InBackground) == platform::PlistFileError::None;
}

std::optional<int64_t> WizardInt(const platform::PlistDictionary& d, const char* key)
{
    auto it = d.find(key);
    if (it == d.end())
        return std::nullopt;
    return it->second.integer();
}

// Text longer than maxBytes counts as missing. The result is a pointer rather than a copy, so use
// it before the entry is erased.
const std::string* WizardText(const platform::PlistDictionary& d, const char* key, size_t maxBytes)
{
    auto it = d.find(key);
    if (it == d.end())
        return nullptr;
    const std::string* s = it->second.string();
    return s && s->size() <= maxBytes ? s : nullptr;
}

long ReceptionPort(long stored)
{
    return stored < 53220 || stored > 65535 ? 53220 : stored;
}

uint64_t HostIdFromText(const std::string& text)
{
    std::string_view t = text;
    if (t.size() >= 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X'))
        t.remove_prefix(2);
    // Sixteen hexadecimal digits fill 64 bits exactly, so the shift below cannot push a digit out.
    // Leading zeros count towards the sixteen, and a bare "0x" ends here as empty.
    if (t.empty() || t.size() > 16)
        return 0;
    uint64_t v = 0;
    for (char c : t) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return 0;
        // For "1F", v becomes 1, then 1 << 4 | 15 = 31.
        v = v << 4 | uint64_t(d);
    }
    return v;
}

std::string HostIdText(uint64_t id)
{
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016" PRIX64, id);
    return buf;
}

int WizardConnectMode(const platform::PlistDictionary& wizard, bool managerKnowsWifiScanner)
{
    // Presence alone decides, whatever the entry's type, and an address wins even when the manager
    // already knows a Wi-Fi scanner.
    if (wizard.count("Wifi_IPaddr"))
        return 1;
    if (wizard.count("Wifi_MACaddr") && !managerKnowsWifiScanner)
        return 2;
    return 0;
}

std::optional<std::time_t> ParseCheckedDate(const std::string& text)
{
    if (text.size() != 10)
        return std::nullopt;
    // With ten plain digits assured, the stoi calls below cannot throw and no field can be
    // negative.
    for (char c : text)
        if (c < '0' || c > '9')
            return std::nullopt;
    std::tm tm{};
    tm.tm_year = std::stoi(text.substr(0, 4)) - 1900;
    tm.tm_mon = std::stoi(text.substr(4, 2)) - 1;
    tm.tm_mday = std::stoi(text.substr(6, 2));
    tm.tm_hour = std::stoi(text.substr(8, 2));
    // Lets mktime work out whether daylight saving applied at that local time.
    tm.tm_isdst = -1;
    // Checked by hand because mktime does not refuse a month 13; it carries it into the next year.
    if (tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_hour > 23)
        return std::nullopt;
    const std::time_t t = std::mktime(&tm);
    if (t == std::time_t(-1))
        return std::nullopt;
    return t;
}

FirmwareDecision DecideFirmwareUpdate(const platform::PlistDictionary& wizard, const platform::PlistDictionary& state,
                                      std::time_t now, int firstDeviceType,
                                      const std::function<bool(uint16_t productId)>& isUpdate)
{
    FirmwareDecision d;
    if (WizardInt(wizard, "SkipFirmwareUpdateAll") == 1)
        return d;
    // A recorded battery error skips the once-a-day limit, so the update is considered again at
    // the next launch.
    if (WizardInt(state, "Err_Battery_FirmUp") != 1) {
        if (const std::string* checked = WizardText(state, "CheckedDate_FirmUp")) {
            if (auto t = ParseCheckedDate(*checked)) {
                const double age = std::difftime(now, *t);
                // A check less than 24 hours old ends the decision, and a force key stays in the
                // file for a later launch. A date in the future gives a negative age and does not
                // hold the update back.
                if (age >= 0 && age < 86400)
                    return d;
            }
        }
    }
    const std::string* force = WizardText(wizard, "ForceFirmwareUpdate");
    // The key works once: it suppresses this launch's update and is then removed, so later
    // launches decide normally.
    if (force && *force == "None") {
        d.removeForceKey = true;
        return d;
    }
    if (force && *force == "DeviceType16") {
        d.removeForceKey = true;
        d.due = true;
        d.argument = "DeviceType16";
        return d;
    }
    // Calling an empty std::function would throw. The forced cases above need no query and work
    // without one.
    if (!isUpdate)
        return d;
    if (isUpdate(firstDeviceType == 16 ? 0x132B : 0x13F4)) {
        d.due = true;
        if (firstDeviceType == 32)
            d.argument = "DeviceType32";
        return d;
    }
    // Asked only when the first query found nothing, and whatever the first device's type: type 32
    // with no update for 0x13F4 can still end as "DeviceType40".
    if (isUpdate(0x128E)) {
        d.due = true;
        d.argument = "DeviceType40";
    }
    return d;
}

std::optional<std::string> getPSWDecryption(const std::string& scrambled)
{
    // Three digits per character: anything longer than the bound is refused before it is decoded.
    if (scrambled.empty() || scrambled.size() > kMaxWizardPasswordLength * 3 || scrambled.size() % 3 != 0 ||
        scrambled.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const std::string key = WifiPasswordScrambleKey();
    // One byte beyond the longest password, zero-filled, leaves room for the terminator.
    std::vector<char> out(kMaxWizardPasswordLength + 1, '\0');
    if (Decryption(scrambled.c_str(), out.data(), out.size(), key.c_str(), kScrambleOffset) != 0)
        return std::nullopt;
    std::string clear(out.data(), ::strnlen(out.data(), kMaxWizardPasswordLength));
    std::fill(out.begin(), out.end(), '\0');
    return clear;
}

// A usable password is returned but its entry stays in the dictionary, with fileChanged false. The
// caller erases it once it is stored, so a failed store does not lose it.
std::optional<WizardPassword> TakeWizardPassword(platform::PlistDictionary& wizard, bool* fileChanged)
{
    *fileChanged = false;
    auto it = wizard.find("Wifi_Password");
    if (it == wizard.end())
        return std::nullopt;
    const std::string* scrambled = it->second.string();
    std::optional<std::string> clear = scrambled ? getPSWDecryption(*scrambled) : std::nullopt;
    if (!clear) {
        // Not a password we can use: it goes, so it is not read again at every launch.
        ConsoleLogPrint(uint16_t(__LINE__), __FILE__, "MoveWizardPasswordToKeychain", 0,
                        "The set-up wizard's Wi-Fi password is unreadable or too long: removed");
        wizard.erase(it);
        *fileChanged = true;
        return std::nullopt;
    }
    // A missing or overlong MAC address does not reject the password; it comes back with an empty
    // mac, which both storing functions treat as not storable.
    const std::string* mac = WizardText(wizard, "Wifi_MACaddr", 64);
    return WizardPassword{std::move(*clear), mac ? *mac : std::string()};
}

void StoreWizardPasswordInBackground(QObject* context, WizardPassword password,
                                     std::function<int(const std::string& password, const std::string& mac)> store,
                                     std::function<void(bool stored)> done)
{
    AnswerOffMainThread(
        context,
        [password = std::move(password), store = std::move(store)]() mutable {
            // Without a MAC address there is nothing to file the password under, so store is not
            // called and done receives false.
            const bool stored = !password.mac.empty() && store(password.password, password.mac) == 0;
            std::fill(password.password.begin(), password.password.end(), '\0');
            return stored;
        },
        std::move(done));
}

std::optional<std::string> MoveWizardPasswordToKeychain(platform::PlistDictionary& wizard, bool* fileChanged)
{
    std::optional<WizardPassword> taken = TakeWizardPassword(wizard, fileChanged);
    if (!taken)
        return std::nullopt;
    // Stores on the calling thread, unlike StoreWizardPasswordInBackground. The entry is erased
    // only after savePassword reports 0.
    if (!taken->mac.empty() && savePassword(&taken->password, &taken->mac, &taken->mac) == 0) {
        wizard.erase("Wifi_Password");
        *fileChanged = true;
    } else {
        ConsoleLogPrint(uint16_t(__LINE__), __FILE__, "MoveWizardPasswordToKeychain", 0,
                        "The keychain did not take the set-up wizard's Wi-Fi password: it stays in the file");
    }
    return taken->password;
}

} // namespace qv::app
