/*
 * Answers the Wi-Fi window's requests by passing them to the UI coordinator and the scan job
 * controller, both taken from process-wide pointers. Most calls go straight through. The scanner
 * list is the exception: it is corrected here for the scanner this computer holds. Passwords are
 * read and deleted through the keychain functions directly but saved through the coordinator.
 */
#include "ui/prefs/CoordinatorWifiHost.h"

#include <memory>

#include "app/coordinator/QVUIController.h"
#include "app/windows/HelpPages.h"
#include "core/Localization.h"
#include "core/keychain/ScannerPasswords.h"
#include "core/services/ShellGlobals.h"
#include "drivers/cmdblock/QVDevCtlJ3960.h"
#include "scan/controller/QVScanController.h"
#include "scan/wifi/WifiScannerRecords.h"

namespace qv::ui {
namespace {

// Every search of the list: a search of stored addresses, three sends half a second apart.
constexpr int kSearchMode = 2;
constexpr double kSendInterval = 0.5;
constexpr int kSendCount = 3;

} // namespace

CoordinatorWifiHost* CoordinatorWifiHost::Published()
{
    // The cast yields null both when no controller is published and when the published one is of
    // another type.
    auto* ui = dynamic_cast<app::QVUIController*>(g_pUIController);
    QVScanController* scan = g_pScanController.load();
    if (!ui || !scan)
        return nullptr;
    // One host is kept and rebuilt when either pointer has changed. The rebuild destroys the
    // earlier host, so callers should ask again rather than store the result.
    static std::unique_ptr<CoordinatorWifiHost> host;
    if (!host || host->m_ui != ui || host->m_scan != scan)
        host.reset(new CoordinatorWifiHost(ui, scan));
    return host.get();
}

uint32_t CoordinatorWifiHost::startSearch(const std::string& address, bool clear)
{
    return m_ui->startSearchWifiScanner(kSearchMode, address, kSendInterval, kSendCount, clear);
}

std::optional<platform::PlistArray> CoordinatorWifiHost::scannerList()
{
    platform::PlistArray list = m_ui->getWifiScannerListByScanController();
    // A scanner reserved by this computer answers the search as held by a host; the list
    // shows it as the one connected here, as the coordinator's record of it says.
    const std::optional<UserInfo> connected = m_ui->getScannerInfo();
    const std::string* mac = connected ? WifiString(*connected, kWifiMacAddress) : nullptr;
    // The list is corrected only when a connected scanner has a MAC address and the connect kind
    // is 2; otherwise it is returned as received. Entries that are not dictionaries or have no MAC
    // address are passed over, and every entry that matches is changed, as the loop does not stop
    // at the first.
    if (mac && connectKind() == 2)
        for (platform::PlistValue& v : list)
            if (platform::PlistDictionary* d = v.dictionary())
                if (const std::string* m = WifiString(*d, kWifiMacAddress); m && SameMacAddress(*m, *mac)) {
                    (*d)["ConnectStatus1"] = 1;
                    (*d)[kWifiDeviceStatus] = 4;
                }
    return list;
}

std::optional<UserInfo> CoordinatorWifiHost::connectedScanner() { return m_ui->getScannerInfo(); }
int CoordinatorWifiHost::activeHardwareType() { return m_ui->getScanIntValueWithType(1); }
int CoordinatorWifiHost::connectKind() { return m_scan->getScannnerConnectStatusUSBorWIFI(); }
int CoordinatorWifiHost::signalLevel() { return m_scan->getWifiScannerIntensity(); }
int CoordinatorWifiHost::wifiMode() { return m_scan->getWifiScannerWifiMode(); }
// Any nonzero mode counts as cloud mode.
bool CoordinatorWifiHost::cloudMode() { return m_ui->getQvCloudMode() != 0; }
bool CoordinatorWifiHost::cloudDisabled() { return g_iDisableQvCloud.load() != 0; }
uint64_t CoordinatorWifiHost::hostId() { return g_uiHostID; }
bool CoordinatorWifiHost::mobileOccupied() { return m_scan->isMobileOccupy(); }
void CoordinatorWifiHost::windowOpened(int windowType) { m_ui->setWindowTypeWhenWindowOpen(windowType); }

void CoordinatorWifiHost::windowClosed()
{
    // The counterpart of windowOpened comes last, after the status notification and the icon
    // update.
    m_ui->statusEndNotify();
    m_ui->updateDockIcon();
    m_ui->setWindowTypeWhenWindowClose();
}

void CoordinatorWifiHost::mobileOccupyChangeIcon() { m_scan->wifiConnectmobileOccupyChangeIcon(); }
void CoordinatorWifiHost::stopAutoConnect() { m_ui->doStopAutoConnectWifiScanner(); }
// The connection data comes from the coordinator, but the attempt is made by the scan controller.
void CoordinatorWifiHost::tryAutoConnect() { m_scan->doTryAutoConnectWifiScanner(m_ui->getAutoConnectInfo(), false, 0); }

void CoordinatorWifiHost::setEnabledScanner(const UserInfo& scanner, int specifiedIP, bool remove)
{
    m_ui->setEnabledScannerListWithConnectedInfo(scanner, specifiedIP, remove);
}

void CoordinatorWifiHost::addDeviceByController()
{
    // When the check fails nothing is added, and the caller is not told.
    if (m_scan->checkCanDeviceAdd())
        m_scan->needAddDeviceByController();
}

void CoordinatorWifiHost::openHelp(const std::string& key)
{
    // The key is localized first, so the help page located can differ by language.
    const std::string page = LocalizedString(key);
    app::LocateHelpPage(&page, nullptr);
}

void CoordinatorWifiHost::connect(const UserInfo& scanner, const std::optional<std::string>& password,
                                  std::function<void(uint32_t)> done)
{
    // The result arrives through done, unlike disconnect, which returns its code directly. done is
    // moved from and must not be used here afterwards.
    m_ui->connectToSpecialDevice(scanner, password, std::move(done));
}

uint32_t CoordinatorWifiHost::disconnect(const UserInfo& scanner) { return m_ui->disconnectWithSpecialDevice(scanner); }

// The account fills both name arguments, as it does in deletePassword; the two must stay alike to
// address the same entry.
int CoordinatorWifiHost::copyPassword(std::string* password, const std::string& account)
{
    // For the connect that wants it: the caller wipes it, and no cached copy stays behind.
    return qv::readPassword(password, &account, &account);
}

int CoordinatorWifiHost::savePassword(const std::string& password, const std::string& account)
{
    return m_ui->saveWifiPassword(password, account);
}

// The qv:: prefix is required: inside the class the plain name finds this one-argument member and
// hides the keychain function.
int CoordinatorWifiHost::deletePassword(const std::string& account) { return qv::deletePassword(&account, &account); }

void CoordinatorWifiHost::passwordSheetEnded(int returnCode, const UserInfo& scanner, const std::string& password)
{
    // Scanner and password travel as one braced argument, so their order must match the fields of
    // the type the coordinator expects.
    m_ui->wndPCWifiPSWDidEnd(returnCode, {scanner, password, 0});
}

} // namespace qv::ui
