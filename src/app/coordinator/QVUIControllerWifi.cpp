// The UI coordinator's Wi-Fi scanners: the stored list of scanners that may be reconnected,
// the scanner to reconnect automatically, the MAC addresses that ever connected, the
// keychain passwords (moved from IP-keyed items to MAC-keyed ones on first use; a refusal
// is remembered for the run), the auto-connect records for the scan job controller, the
// password sheet's end and the results of automatic connections. Main thread.
#include "app/coordinator/QVUIController.h"

#include <cstdio>
#include <memory>

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <string.h>

#include "app/coordinator/CoordinatorWindows.h"
#include "app/coordinator/QVWifiScanLink.h"
#include "core/ResultCodes.h"
#include "core/keychain/ScannerPasswords.h"
#include "core/log/ConsoleLog.h"
#include "platform/keychain/SecretStore.h"
#include "scan/controller/QVScanController.h"
#include "scan/wifi/WifiScannerRecords.h"
#include "settings/QVMainConfig.h"

namespace qv::app {

using platform::PlistArray;
using platform::PlistDictionary;
using platform::PlistValue;

namespace {

// Numbers under which the Wi-Fi settings are read and written. The auto-connect choice and the
// specified-IP choice are whole numbers, where only a missing or different value needs care; the
// other three hold objects whose shape is checked at each read.
constexpr long kKeyAutoConnect = 109;
// A dictionary with the one scanner to reconnect automatically, stored without the wrapper that
// the list of scanners uses.
constexpr long kKeyWifiInfo = 110;
constexpr long kKeySpecifiedIP = 113;
// An array of dictionaries, each with the scanner under kACScannerInfo and a 0 or 1 under
// kACSpecifiedIP. The newest entry stands last.
constexpr long kKeyConnectedScanners = 126;
// An array of plain MAC address strings. It is separate from the scanner list, so removing a
// scanner there leaves its address here.
constexpr long kKeyConnectedMacs = 128;
// The keychain's answers when the user did not let the password out.
constexpr int kKeychainAuthFailed = -25293;

void Log(const char* text)
{
    ConsoleLogPrint(0, __FILE__, "QVUIController(Wi-Fi)", 0, text);
}

// Tells a refusal from other keychain errors. A refusal stops the lookup and is remembered for the
// MAC address; another error, such as a missing item, lets the lookup go on to the older IP-keyed
// item.
bool Refused(int rc)
{
    return rc == kKeychainAuthFailed || rc == platform::kErrSecUserCanceled;
}

// A copy of a password for a result that comes later; wiped when the last holder goes.
std::shared_ptr<const std::string> SecretCopy(const std::string& password)
{
    // The deleter works on the string at its final size and wipes before freeing. explicit_bzero
    // is used because a plain memset just before delete may be optimised away.
    return std::shared_ptr<const std::string>(new std::string(password), [](std::string* s) {
        ::explicit_bzero(s->data(), s->size());
        delete s;
    });
}

// Gives an empty string when the dictionary has no MAC address, so callers test with empty() and
// need no null check.
std::string MacOf(const PlistDictionary& scanner)
{
    const std::string* mac = WifiString(scanner, kWifiMacAddress);
    return mac ? *mac : std::string();
}

// The settings opened for the active hardware type; closed when it goes.
class OpenMainConfig {
public:
    // An open result of 0 means success. Callers check ok() before they read, and copy whatever
    // they return, because the values they point at belong to settings that close at the end of
    // the scope.
    explicit OpenMainConfig(int hardwareType) { m_open = m_config.openConfig(hardwareType) == 0; }
    ~OpenMainConfig() { m_config.closeConfig(); }
    bool ok() const { return m_open; }
    settings::QVMainConfig* operator->() { return &m_config; }

private:
    settings::QVMainConfig m_config;
    bool m_open = false;
};

} // namespace

// A port set from outside wins over the coordinator's own link. The own link is built on the first
// call that finds a scan controller and is then reused; until then the result is null and each
// caller must handle that.
WifiScanPort* QVUIController::WifiScan()
{
    if (m_pWifiScan)
        return m_pWifiScan;
    if (!m_ownWifiScan)
        if (QVScanController* scan = g_pScanController)
            m_ownWifiScan = std::make_unique<QVWifiScanLink>(*scan);
    return m_ownWifiScan.get();
}

// Remembers that the user refused this scanner's password, so WifiPasswordLookup answers without
// the keychain from then on. The list is held in memory only and is made on first use.
void QVUIController::setDisconnectMacAddress(const std::optional<std::string>& mac)
{
    if (!mac)
        return;
    if (!m_arrDisconnectMacAddress)
        m_arrDisconnectMacAddress.emplace();
    // Keeps the list free of duplicates. Addresses are compared as exact text, as they are in the
    // lookup and in deleteDisconnectMacAddress.
    for (const auto& m : *m_arrDisconnectMacAddress)
        if (m == *mac)
            return;
    m_arrDisconnectMacAddress->push_back(*mac);
}

// Forgets a refusal, after which the next WifiPasswordLookup for this address asks the keychain
// again.
void QVUIController::deleteDisconnectMacAddress(const std::optional<std::string>& mac)
{
    if (mac && m_arrDisconnectMacAddress)
        std::erase(*m_arrDisconnectMacAddress, *mac);
}

// Looks under the MAC address first, then under the IP address. No value means refused or not
// answered yet, and pending, when given, is set to true only for the latter. An empty string means
// that no usable password exists. The function does not reset pending, so the caller starts it at
// false, and the caller also wipes a returned password.
std::optional<std::string> QVUIController::WifiPasswordLookup(const std::string& mac, const std::string& ip,
                                                              bool* pending)
{
    // An earlier refusal ends the lookup before the keychain is touched, so the user is not asked
    // again for the same scanner.
    if (m_arrDisconnectMacAddress)
        for (const auto& m : *m_arrDisconnectMacAddress)
            if (m == mac)
                return std::nullopt;
    // Read for the connect that asks and wiped by it: no cached copy stays while no scanner
    // is connected with it.
    std::string password;
    int rc = readPassword(&password, &mac, &mac);
    // An answer still to come is no refusal: the address stays off the refused list, so a later
    // call can read the password.
    if (rc == kKeychainPending) {
        if (pending)
            *pending = true;
        return std::nullopt;
    }
    if (Refused(rc)) {
        setDisconnectMacAddress(mac);
        return std::nullopt;
    }
    // A password of exactly kMaxWifiPasswordLength bytes is still accepted. A longer one is wiped
    // and reported as an empty string, so callers go on as with a scanner that has no password
    // instead of leaving it out.
    if (rc == 0) {
        if (password.size() <= kMaxWifiPasswordLength)
            return std::optional<std::string>(std::move(password));
        ::explicit_bzero(password.data(), password.size());
        return std::string();
    }
    // Older versions kept the password under the scanner's address: move it to the MAC.
    rc = readPassword(&password, &ip, &ip);
    if (rc == kKeychainPending) {
        if (pending)
            *pending = true;
        return std::nullopt;
    }
    // The refusal concerns the IP-keyed item, yet it is stored under the MAC address, because that
    // is what the check at the top compares.
    if (Refused(rc)) {
        setDisconnectMacAddress(mac);
        return std::nullopt;
    }
    if (rc != 0 || password.size() > kMaxWifiPasswordLength) {
        ::explicit_bzero(password.data(), password.size());
        return std::string();
    }
    if (deletePassword(&ip, &ip) != 0)
        Log("deletePassword keychain failed.");
    if (savePassword(&password, &mac, &mac) != 0)
        Log("savePassword after deletePassword keychain failed.");
    // The password is returned whether or not the move succeeded, so the connect that asked can
    // still use it.
    return std::optional<std::string>(std::move(password));
}

// Gives the address of the scanner stored for automatic reconnection, or no value when the
// settings do not open, nothing is stored or the entry has no address.
std::optional<std::string> QVUIController::getWifiAutoConnectedIPFromV10L10()
{
    OpenMainConfig config(getScanIntValueWithType(1));
    if (!config.ok())
        return std::nullopt;
    const PlistValue* info = config->readObjectValueForKey(kKeyWifiInfo);
    const std::string* ip = info && info->dictionary() ? WifiString(*info->dictionary(), kWifiIp) : nullptr;
    return ip ? std::optional<std::string>(*ip) : std::nullopt;
}

std::optional<PlistArray> QVUIController::getWifiConnectedMacAddressFromV10L10()
{
    OpenMainConfig config(getScanIntValueWithType(1));
    if (!config.ok())
        return std::nullopt;
    const PlistValue* macs = config->readObjectValueForKey(kKeyConnectedMacs);
    // A missing value, one of another type and an empty array all give no value, so a returned
    // array has at least one entry.
    if (!macs || !macs->array() || macs->array()->empty())
        return std::nullopt;
    return *macs->array();
}

// Adds the address to the stored array by reading a copy, appending and writing the whole array
// back. Nothing is written when the address is already there.
void QVUIController::saveWifiConnectedMacAddressToV10L10(const std::optional<std::string>& mac)
{
    if (!mac) {
        Log("saveWifiConnectedMacAddressToV10L10: no MAC address");
        return;
    }
    OpenMainConfig config(getScanIntValueWithType(1));
    if (!config.ok())
        return;
    // Stays empty when the stored value is missing or is not an array; the save below then
    // replaces it with a new array of one address.
    PlistArray macs;
    if (const PlistValue* v = config->readObjectValueForKey(kKeyConnectedMacs); v && v->array())
        macs = *v->array();
    for (const auto& m : macs)
        if (m.string() && SameMacAddress(*m.string(), *mac))
            return;
    macs.push_back(*mac);
    PlistValue value(std::move(macs));
    config->saveObjectConfigValue(&value, kKeyConnectedMacs);
}

// Stores the scanner of a device change as the one to reconnect, or with no value removes the
// stored scanner. A device change without scanner information leaves the stored one in place.
void QVUIController::setAutoConnectScannerInfo(const std::optional<UserInfo>& deviceChange)
{
    OpenMainConfig config(getScanIntValueWithType(1));
    if (!config.ok()) {
        Log("setAutoConnectScannerInfo_Failed to open QVMainConfig.");
        return;
    }
    if (!deviceChange) {
        config->removeObjectConfigValue(kKeyWifiInfo); // "Specified IP" stays as it is
        return;
    }
    if (const PlistDictionary* scanner = WifiDict(*deviceChange, kDIScannerInfo)) {
        PlistValue value(*scanner);
        config->saveObjectConfigValue(&value, kKeyWifiInfo);
    }
    // Mode 2 turns the specified-IP choice on. Other modes leave it untouched, so this method does
    // not turn it off.
    if (WifiInt(*deviceChange, kWiacMode) == 2)
        config->saveConfigValue(1, kKeySpecifiedIP);
}

// Replaces the scanner's entry in the stored list, or just drops it when remove is true. The old
// entry is erased first and the new one appended, so a scanner appears once and the latest
// connected stands last. For example, saving A into A, B, C gives B, C, A.
void QVUIController::setEnabledScannerListWithConnectedInfo(const std::optional<UserInfo>& scanner, int specifiedIP,
                                                            bool remove)
{
    if (!scanner)
        return;
    const std::string mac = MacOf(*scanner);
    {
        // The inner block closes these settings before saveWifiConnectedMacAddressToV10L10 opens
        // them again for its own change.
        OpenMainConfig config(getScanIntValueWithType(1));
        if (!config.ok()) {
            Log("setEnabledScannerListWithConnectedInfo_Failed to create QVMainConfig.");
        } else {
            PlistArray list;
            if (const PlistValue* v = config->readObjectValueForKey(kKeyConnectedScanners); v && v->array())
                list = *v->array();
            // Every entry of the same scanner goes (letter case of the MAC address aside).
            std::erase_if(list, [&](const PlistValue& entry) {
                // An entry that is not a dictionary or lacks scanner information does not match
                // and stays in the list.
                const PlistDictionary* e = entry.dictionary();
                const PlistDictionary* s = e ? WifiDict(*e, kACScannerInfo) : nullptr;
                return s && SameMacAddress(MacOf(*s), mac);
            });
            if (!remove)
                list.push_back(PlistDictionary{{kACScannerInfo, *scanner}, {kACSpecifiedIP, specifiedIP}});
            PlistValue value(std::move(list));
            config->saveObjectConfigValue(&value, kKeyConnectedScanners);
        }
    }
    if (!remove)
        saveWifiConnectedMacAddressToV10L10(mac);
}

// Updates the stored details of a known scanner in place, for instance after its address changed.
// Its position and its specified-IP flag are kept, unlike in
// setEnabledScannerListWithConnectedInfo. A scanner that is not in the list is not added, but its
// MAC address is still recorded.
void QVUIController::modifyEnabledScannerListInfo(const std::optional<UserInfo>& scanner)
{
    if (!scanner)
        return;
    const std::string mac = MacOf(*scanner);
    {
        OpenMainConfig config(getScanIntValueWithType(1));
        const PlistValue* v = config.ok() ? config->readObjectValueForKey(kKeyConnectedScanners) : nullptr;
        if (v && v->array()) {
            PlistArray list = *v->array();
            for (auto& entry : list) {
                PlistDictionary* e = entry.dictionary();
                const PlistDictionary* s = e ? WifiDict(*e, kACScannerInfo) : nullptr;
                if (s && SameMacAddress(MacOf(*s), mac)) {
                    (*e)[kACScannerInfo] = *scanner;
                    PlistValue value(std::move(list));
                    config->saveObjectConfigValue(&value, kKeyConnectedScanners);
                    // The loop must end here: the list it walks over has just been moved into
                    // value, and e and s point into it.
                    break;
                }
            }
        }
    }
    saveWifiConnectedMacAddressToV10L10(mac);
}

// Builds auto-connect records from the stored list, each with its password. The caller therefore
// receives passwords in plain form and has to wipe them. No value means either that the settings
// did not open or that no scanner could be used.
std::optional<PlistArray> QVUIController::getEnabledScannerList()
{
    OpenMainConfig config(getScanIntValueWithType(1));
    if (!config.ok()) {
        Log("getEnabledScannerList to open QVMainConfig.");
        return std::nullopt;
    }
    PlistArray stored;
    if (const PlistValue* v = config->readObjectValueForKey(kKeyConnectedScanners); v && v->array())
        stored = *v->array();
    PlistArray records;
    // Walks backwards because new entries are appended: a stored B, C, A gives the records A, C,
    // B, with the latest connected scanner first.
    for (auto it = stored.rbegin(); it != stored.rend(); ++it) {
        const PlistDictionary* e = it->dictionary();
        const PlistDictionary* scanner = e ? WifiDict(*e, kACScannerInfo) : nullptr;
        const std::string* ip = scanner ? WifiString(*scanner, kWifiIp) : nullptr;
        if (!ip)
            continue;
        std::optional<std::string> password = std::string();
        // The keychain is asked only for scanners marked as having a password; others get an empty
        // one. No pending flag is passed, so a scanner whose password has not arrived yet is left
        // out of this result, just like a refused one.
        if (WifiInt(*scanner, kWifiPasswordExist).value_or(0) != 0)
            password = WifiPasswordLookup(MacOf(*scanner), *ip);
        if (!password)
            continue; // the user refused: leave the scanner out
        // A missing flag, or a value other than 1, counts as 0.
        const int specifiedIP = WifiInt(*e, kACSpecifiedIP) == 1 ? 1 : 0;
        records.push_back(MakeAutoConnectRecord(*scanner, *password, specifiedIP, 1));
        ::explicit_bzero(password->data(), password->size());
    }
    if (records.empty())
        return std::nullopt;
    return records;
}

// Maps MAC addresses to IP addresses for the stored scanners without touching the keychain, so it
// cannot make the user face a question. The map is empty when the settings do not open.
std::map<std::string, std::string> QVUIController::getStoredScannerAddresses()
{
    std::map<std::string, std::string> addresses;
    OpenMainConfig config(getScanIntValueWithType(1));
    const PlistValue* v = config.ok() ? config->readObjectValueForKey(kKeyConnectedScanners) : nullptr;
    if (v && v->array())
        for (const PlistValue& entry : *v->array()) {
            const PlistDictionary* e = entry.dictionary();
            const PlistDictionary* scanner = e ? WifiDict(*e, kACScannerInfo) : nullptr;
            const std::string* ip = scanner ? WifiString(*scanner, kWifiIp) : nullptr;
            const std::string mac = scanner ? MacOf(*scanner) : std::string();
            // If two entries carry the same MAC text, the later one, which is the newer, decides
            // the address.
            if (ip && !mac.empty())
                addresses[mac] = *ip;
        }
    return addresses;
}

// Gives the MAC and IP address of the scanner to reconnect, again without a password lookup. Both
// must be present; a half-filled entry gives no value.
std::optional<std::pair<std::string, std::string>> QVUIController::getAutoConnectScannerAddress()
{
    OpenMainConfig config(getScanIntValueWithType(1));
    const PlistValue* info = config.ok() ? config->readObjectValueForKey(kKeyWifiInfo) : nullptr;
    const PlistDictionary* scanner = info ? info->dictionary() : nullptr;
    const std::string* ip = scanner ? WifiString(*scanner, kWifiIp) : nullptr;
    const std::string mac = scanner ? MacOf(*scanner) : std::string();
    if (!ip || mac.empty())
        return std::nullopt;
    return std::make_pair(mac, *ip);
}

std::optional<UserInfo> QVUIController::getAutoConnectInfo()
{
    OpenMainConfig config(getScanIntValueWithType(1));
    if (!config.ok()) {
        Log("createAutoConnectInfo_Failed to open QVMainConfig.");
        return std::nullopt;
    }
    const long autoConnect = config->readIntValueForKey(kKeyAutoConnect);
    // Here an unsaved choice means off: -1 gives 0, and only a stored 1 gives 1, while the
    // auto-connect choice treats -1 as on.
    const long specifiedIP = config->readIntValueForKey(kKeySpecifiedIP);
    // A choice never saved reads as -1 and means on, as the Wi-Fi window's check box shows it.
    UserInfo record{{kACAutoConnect, autoConnect != 0 ? 1 : 0},
                    {kACSpecifiedIP, specifiedIP == 1 ? 1 : 0}};
    const PlistValue* info = config->readObjectValueForKey(kKeyWifiInfo);
    const PlistDictionary* scanner = info ? info->dictionary() : nullptr;
    const std::string* ip = scanner ? WifiString(*scanner, kWifiIp) : nullptr;
    if (!ip)
        return record;
    std::optional<std::string> password = std::string();
    bool pending = false;
    if (WifiInt(*scanner, kWifiPasswordExist).value_or(0) != 0)
        password = WifiPasswordLookup(MacOf(*scanner), *ip, &pending);
    // This test must come before the one for a missing password, because a pending lookup also
    // returns no value and would otherwise be taken for a refusal.
    if (pending)
        return std::nullopt; // asked again once the keychain answers
    if (!password) {
        // The real scanner is withheld after a refusal, and the record carries a placeholder
        // address with an empty password.
        record[kACScannerInfo] = PlistDictionary{{kWifiIp, "0.0.0.0"}};
        record[kACPassword] = std::string();
        return record;
    }
    record[kACScannerInfo] = *scanner;
    // A password the keychain holds goes into no record, which many hold and drop: the connect
    // that wants it reads it again (ReadRecordPassword) and wipes it.
    if (!password->empty()) {
        ::explicit_bzero(password->data(), password->size());
        // Wiping leaves the length unchanged, so without this the record would carry a string of
        // zero bytes instead of an empty one.
        password->clear();
        record[kACPasswordInKeychain] = 1;
    }
    // Empty in every case by now; kACPasswordInKeychain tells a scanner with a kept password from
    // one without.
    record[kACPassword] = std::move(*password);
    return record;
}

// Turns the setup tool's property list into an auto-connect record. An empty dictionary means that
// there is no readable file, while no value means that the file exists but lacks the scanner's
// name or MAC address. The IP address and the password are optional.
std::optional<UserInfo> QVUIController::getWifiToolPlistScannerInfo()
{
    auto path = wizardPlistPathHandler ? wizardPlistPathHandler() : std::nullopt;
    PlistValue wizard;
    if (!path || platform::ReadPlistFile(*path, wizard) != platform::PlistFileError::None || !wizard.dictionary())
        return UserInfo{};
    const PlistDictionary& w = *wizard.dictionary();
    const std::string* name = WifiString(w, "Wifi_ScannerName");
    const std::string* mac = WifiString(w, "Wifi_MACaddr");
    if (!name || !mac)
        return std::nullopt;
    PlistDictionary scanner{{kWifiName, *name}, {kWifiMacAddress, *mac}};
    if (const std::string* ip = WifiString(w, "Wifi_IPaddr"))
        scanner[kWifiIp] = *ip;
    std::string password;
    // Without a decryption handler, or when it fails, the password stays empty and the record is
    // made all the same.
    if (const std::string* scrambled = WifiString(w, "Wifi_Password"); scrambled && pswDecryptionHandler)
        password = pswDecryptionHandler(*scrambled).value_or(std::string());
    if (password.size() > kMaxWifiPasswordLength)
        password.clear();
    return MakeAutoConnectRecord(scanner, password, 0, 1);
}

// Refreshes the coordinator's own list and returns a reference to it. The next call clears that
// same list, so a caller that needs the result for longer must copy it.
const PlistArray& QVUIController::getWifiScannerListByScanController()
{
    if (!m_arrWifiScannerList)
        m_arrWifiScannerList.emplace();
    // Cleared before the scan controller is asked, so a failure leaves an empty list and not the
    // scanners of an earlier search.
    m_arrWifiScannerList->clear();
    PlistArray found;
    WifiScanPort* scan = WifiScan();
    if (!scan || scan->getWifiScannerList(&found) != 0)
        Log("Failed to getWifiScannerList");
    else
        m_arrWifiScannerList->insert(m_arrWifiScannerList->end(), found.begin(), found.end());
    return *m_arrWifiScannerList;
}

uint32_t QVUIController::startSearchWifiScanner(int kind, const std::optional<std::string>& address, double interval,
                                                int count, bool clear)
{
    WifiScanPort* scan = WifiScan();
    return scan ? scan->startSearchWifiScanner(kind, address, interval, count, clear) : kQVErrGeneral;
}

void QVUIController::doStopAutoConnectWifiScanner()
{
    if (WifiScanPort* scan = WifiScan())
        scan->doStopAutoConnectWifiScanner();
}

// The callback is handed on to the port. Without a port it is called at once, before this method
// returns, with kQVErrGeneral, so callers must be ready for a result during the call.
void QVUIController::connectToSpecialDevice(const std::optional<UserInfo>& scanner,
                                            const std::optional<std::string>& password,
                                            std::function<void(uint32_t)> done)
{
    if (WifiScanPort* scan = WifiScan())
        scan->connectWifi(scanner, password, std::move(done));
    else if (done)
        done(kQVErrGeneral);
}

uint32_t QVUIController::disconnectWithSpecialDevice(const std::optional<UserInfo>& scanner)
{
    WifiScanPort* scan = WifiScan();
    return scan ? scan->deviceChangeForWifi(false, scanner, std::nullopt) : kQVErrGeneral;
}

void QVUIController::setScannerInfo(const std::optional<UserInfo>& scanner)
{
    m_dictScannerInfo = scanner;
    // The two status values go into the coordinator's copy only; the dictionary passed in and the
    // stored settings do not change. Passing no value clears the copy.
    if (m_dictScannerInfo) {
        (*m_dictScannerInfo)["ConnectStatus1"] = 1;
        (*m_dictScannerInfo)[kWifiDeviceStatus] = 4;
    }
}

// Returns kKeychainPending when the store was handed over, which is the good case here and does
// not yet mean that the password is kept. kErrSecNotAvailable means that it could not be handed
// over and that no result will follow.
int QVUIController::saveWifiPassword(const std::string& password, const std::string& mac)
{
    // The main thread does not wait for the keychain, which may be asking the user for the
    // keyring's password: the store is made on its own thread, and its result comes back here.
    const bool handed = savePasswordLater(password, mac, mac, [self = QPointer<QVUIController>(this), mac](int rc) {
        // The result arrives on the storing thread and is queued to the application object's
        // thread. When the application object is already gone, the result is dropped.
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app,
                [self, mac, rc] {
                    // Tested only after the change of thread, since the coordinator may have been
                    // destroyed while the keychain was working or the call was queued.
                    if (!self)
                        return;
                    if (rc != 0)
                        Log("Failed to save password of the scanner.");
                    else if (WifiScanPort* scan = self->WifiScan())
                        scan->wifiPasswordKept(mac);
                },
                Qt::QueuedConnection);
    });
    return handed ? kKeychainPending : platform::kErrSecNotAvailable;
}

void QVUIController::StorePassword(const UserInfo& scanner, const std::string& password)
{
    const std::string mac = MacOf(scanner);
    // An empty MAC address would give the keychain item no usable key, so it is turned into an
    // error without a store. Any result but kKeychainPending is logged here; a failure that comes
    // later is logged by the callback in saveWifiPassword.
    if (const int rc = mac.empty() ? kParamErr : saveWifiPassword(password, mac); rc != kKeychainPending)
        Log("Failed to save password of the scanner.");
}

// Handles the closed password sheet according to its connect type: 1 and 2 try an automatic
// connection, 0 connects directly, and other types only store the password. A cancelled sheet or a
// password that is too long goes straight to the closing steps.
void QVUIController::wndPCWifiPSWDidEnd(int returnCode, const PCWifiPasswordSheet& sheet)
{
    // The closing steps, to be run once when the sheet is finished for good. For type 0 they run
    // from the connect's callback, for the rest at the end of this method. It is captured by value
    // there because this method has returned by then.
    auto ended = [this] {
        setWindowTypeWhenWindowClose();
        statusEndNotify();
        updateDockIcon();
    };
    // A typed password longer than a scanner takes never reaches it nor the keychain.
    if (returnCode == 1 && sheet.password.size() <= kMaxWifiPasswordLength) {
        WifiScanPort* scan = WifiScan();
        if (sheet.connectType == 1 || sheet.connectType == 2) {
            // Kept only once the scanner proved the key with it (the auto-connect stores it
            // then): a wrong password typed here is never kept.
            if (scan) {
                // The specified-IP flag follows the connect type: type 1 gives 0 and type 2 gives
                // 1.
                PlistDictionary record =
                    MakeAutoConnectRecord(sheet.scanner, sheet.password, sheet.connectType == 1 ? 0 : 1, 1);
                record[kACStoreOnConnect] = 1;
                scan->doTryAutoConnectWifiScanner(record, true, 0);
                WipeRecordPasswords(record);
            }
        } else if (sheet.connectType == 0) {
            // The sheet's end waits for the connect's result, which a first pairing gives later.
            auto password = SecretCopy(sheet.password);
            // The callback keeps its own copy of the scanner and a shared copy of the password,
            // because the sheet is only a reference and may be gone when the result comes.
            connectToSpecialDevice(sheet.scanner, sheet.password, [this, scanner = sheet.scanner, password,
                                                                   ended](uint32_t rc) {
                if (rc == 0) {
                    StorePassword(scanner, *password);
                } else if (rc == kWifiErrWrongPasswordOption || rc == kWifiErrWrongPassword) {
                    // When the sheet opens again, the closing steps are skipped, as the new round
                    // brings its own call of this method. If it cannot open, they run below.
                    if (m_pWifiPasswordSheet && m_pWifiPasswordSheet->runAgain(scanner))
                        return; // the sheet asks again and ends here once more
                    Log("wndPCWifiPSWDidEnd_Failed to create wndCtrlPCWifiIPSW.");
                } else if (rc == kWifiErrNotSupported) {
                    // One more attempt with the same scanner and password. Its result is not
                    // examined and the password is not stored; the closing steps run either way.
                    connectToSpecialDevice(scanner, *password, [ended](uint32_t) { ended(); });
                    return;
                } else {
                    char text[80];
                    std::snprintf(text, sizeof text, "wndPCWifiPSWDidEnd_connectToSpecialDevice_errCode = %d.",
                                  int(rc));
                    Log(text);
                }
                ended();
            });
            // Leaves before the last line, which would otherwise run the closing steps while the
            // connect is still under way.
            return;
        } else {
            StorePassword(sheet.scanner, sheet.password);
        }
    }
    ended();
}

// Acts on the result of an automatic connection. Information without a device is ignored, and a
// missing error code or mode reads as 0. Mode 2 marks an attempt with the setup tool's address,
// whose stored key is removed once it is used up.
void QVUIController::doWifiAutoConnected(const UserInfo& info)
{
    const PlistDictionary* device = WifiDict(info, kWiacDeviceInfo);
    if (!device)
        return;
    const uint32_t code = uint32_t(WifiInt(info, kWiacErrorCode).value_or(0));
    const int mode = int(WifiInt(info, kWiacMode).value_or(0));
    const std::string* password = WifiString(info, kWiacPassword);
    // Captures by reference, so it may be used only during this call. The callback below, which
    // can run later, captures this and the mode by value and repeats the check itself.
    auto deleteWizardKey = [&] {
        if (deleteWizardPlistKeyHandler)
            deleteWizardPlistKeyHandler();
    };
    switch (code) {
    case kWifiErrNotSupported:
        // The setup tool's address goes once the attempt has its result.
        connectToSpecialDevice(*device, password ? std::optional<std::string>(*password) : std::nullopt,
                               [this, mode](uint32_t) {
                                   if (mode == 2 && deleteWizardPlistKeyHandler)
                                       deleteWizardPlistKeyHandler();
                               });
        break;
    // The scanner is busy with another user: nothing is removed, so the setup tool's address
    // remains for a later attempt.
    case kWifiErrInUse:
        break;
    case kWifiErrWrongPasswordOption:
    case kWifiErrWrongPassword:
        if (openPSWMessageHandler)
            openPSWMessageHandler();
        else
            openPSWMessage();
        // The stored scanner stays, and so do the setup tool's scanner and the wizard's
        // address: a wrong password comes from a scanner that has not proved the key (or from
        // someone between), so it may ask for a password but not make the application forget.
        // A password typed now replaces the stored one once it connects.
        break;
    // Success, code 0, and the remaining errors both end here, so the setup tool's key goes in
    // either case.
    default:
        if (mode == 2)
            deleteWizardKey();
        break;
    }
}

void QVUIController::refreshWifiItem()
{
    if (m_w->wifiList)
        m_w->wifiList->refreshAction();
}

} // namespace qv::app
