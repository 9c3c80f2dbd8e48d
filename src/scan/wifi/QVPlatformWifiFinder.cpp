/*
 * Passes the scan controller's finder calls on to the one Wi-Fi framework finder it owns, adding
 * no checks, locking or state of its own, and hands result codes back unchanged.
 */
#include "scan/wifi/QVPlatformWifiFinder.h"

namespace qv {

QVPlatformWifiFinder::QVPlatformWifiFinder(platform::QvWifiSettings settings) : m_finder(std::move(settings)) {}

// The stop runs in the destructor body because m_finder, a member, is still alive there and is
// destroyed only after it.
QVPlatformWifiFinder::~QVPlatformWifiFinder()
{
    // No announcement may arrive once the controller lets go of its finder.
    m_finder.stopScannerPowerOnNotification();
}

uint32_t QVPlatformWifiFinder::searchScanner(int kind, const std::string& address, double interval, int count,
                                             bool clear)
{
    return m_finder.searchScanner(kind, address, interval, count, clear);
}

void QVPlatformWifiFinder::setPairedScanners(const std::vector<std::string>& macAddresses,
                                             const std::map<std::string, std::string>& connectedAt)
{
    m_finder.setPairedScanners(macAddresses, connectedAt);
}

uint32_t QVPlatformWifiFinder::getSearchScanner(platform::PlistArray& out)
{
    return m_finder.getSearchScanner(&out);
}

void QVPlatformWifiFinder::deleteSearchScanner()
{
    m_finder.deleteSearchScanner();
}

// Only hands over port and callback; the controller calls startScannerPowerOnNotification
// separately, and only when this returned 0. Its callback captures the controller's bare pointer,
// so the controller must outlive the notifications.
uint32_t QVPlatformWifiFinder::setScannerPowerOnNotification(uint16_t port, PowerOnCallback callback)
{
    return m_finder.setScannerPowerOnNotificationWithPort(port, std::move(callback));
}

uint32_t QVPlatformWifiFinder::startScannerPowerOnNotification()
{
    return m_finder.startScannerPowerOnNotification();
}

void QVPlatformWifiFinder::stopScannerPowerOnNotification()
{
    m_finder.stopScannerPowerOnNotification();
}

void QVPlatformWifiFinder::setLogInfo(const std::string& file, int level, int maxFileKBSize)
{
    // The size turns unsigned here, so a negative one would wrap: -1 becomes 4294967295. The
    // controller passes 2048.
    m_finder.setLogInfo(file, level, uint32_t(maxFileKBSize));
}

} // namespace qv
