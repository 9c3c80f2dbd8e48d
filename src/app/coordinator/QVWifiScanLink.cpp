/*
 * Passes the coordinator's Wi-Fi requests straight on to the scan job controller, whose result
 * codes come back unchanged. The link keeps no state besides its reference to the controller, so
 * the order of search, connect and stop calls is entirely up to the caller and the controller.
 */
#include "app/coordinator/QVWifiScanLink.h"

#include "scan/controller/QVScanController.h"

namespace qv::app {

uint32_t QVWifiScanLink::getWifiScannerList(platform::PlistArray* out)
{
    return m_scan.getWifiScannerList(out);
}

uint32_t QVWifiScanLink::startSearchWifiScanner(int kind, const std::optional<std::string>& address, double interval,
                                                int count, bool clear)
{
    return m_scan.startSearchWifiScanner(kind, address, interval, count, clear);
}

void QVWifiScanLink::doStopAutoConnectWifiScanner()
{
    m_scan.doStopAutoConnectWifiScanner();
}

uint32_t QVWifiScanLink::doTryAutoConnectWifiScanner(const std::optional<UserInfo>& record, bool first, int type)
{
    return m_scan.doTryAutoConnectWifiScanner(record, first, type);
}

uint32_t QVWifiScanLink::deviceChangeForWifi(bool connect, const std::optional<UserInfo>& scanner,
                                             const std::optional<std::string>& password)
{
    return m_scan.deviceChangeForWifi(connect, scanner, password);
}

void QVWifiScanLink::connectWifi(const std::optional<UserInfo>& scanner, const std::optional<std::string>& password,
                                 std::function<void(uint32_t)> done)
{
    // The outcome arrives only through done, as this method returns nothing; the callback is moved
    // on and no copy stays here.
    m_scan.connectWifiScanner(scanner, password, std::move(done));
}

// The notice that a password was kept becomes a request to drop the controller's copy for that
// mac.
void QVWifiScanLink::wifiPasswordKept(const std::string& mac) { m_scan.forgetWifiPasswordCopyOnceCached(mac); }

} // namespace qv::app
