/*
 * Passes the scan job controller's calls on to one Wi-Fi device object and adapts argument and
 * result types on the way. SetKeyDerivation only stores its settings; the next CreateDevice uses
 * them and then drops them, so it has to be called before each connect that wants them.
 * CloseConnection and CancelRead touch the device only while holding its semaphore and do nothing
 * when they cannot get it. The link keeps a mere reference to the device, so the device must
 * outlive it.
 */
#include "scan/wifi/QVkT900WifiLink.h"

#include <string.h>

#include <algorithm>
#include <cstring>

#include "drivers/cmdblock/QVDevCtlkT900Wifi.h"
#include "platform/clock/Clock.h"

namespace qv {

namespace {

constexpr QVResult kDeviceBusy = 0xE0020002;

// The device semaphore, retried every 3 ms while the scanner stays open; bounded, so the
// main thread never waits on a job that holds it for good.
bool LockWhileOpen(QVDevCtlkT900Wifi& device)
{
    // The sleeps add up to about 3 seconds (1000 times 3 ms). Only the busy code is retried;
    // another error ends the wait at once.
    for (int i = 0; i < 1000 && device.m_bDeviceCreated; ++i) {
        const QVResult r = device.LockDevice();
        if (r == 0)
            return true;
        if (r != kDeviceBusy)
            return false;
        platform::SleepMs(3);
    }
    return false;
}

} // namespace

QVDevCtl& QVkT900WifiLink::device()
{
    return m_device;
}

QVResult QVkT900WifiLink::Initialize(uint16_t productId, int hardwareType, QVUSBDriver* transport)
{
    m_device.setProductID(productId);
    m_device.setDevCtlType(uint16_t(hardwareType));
    return m_device.Initialize(transport);
}

QVResult QVkT900WifiLink::CreateDevice(const UserInfo& scanner, const std::string& password, int timeoutSeconds,
                                       EventCallback onEvent)
{
    // The callback hands on an empty dictionary when the device value is not one, so the
    // controller still gets the event. A cost of 0 becomes a null key pointer.
    const QVResult r = m_device.CreateDevice(
        platform::PlistValue(scanner), password, double(timeoutSeconds),
        [cb = std::move(onEvent)](const platform::PlistValue& device, int32_t event) {
            if (const auto* d = device.dictionary())
                cb(*d, event);
            else
                cb(UserInfo{}, event);
        },
        m_bDeriveElsewhere, m_freshKey.cost ? &m_freshKey : nullptr);
    // Reset whatever the result was: a later CreateDevice without a new SetKeyDerivation must not
    // reuse these settings.
    m_bDeriveElsewhere = false;
    m_freshKey.cost = 0;
    ::explicit_bzero(m_freshKey.key.data(), m_freshKey.key.size());
    ::explicit_bzero(m_freshKey.passwordCheck.data(), m_freshKey.passwordCheck.size());
    return r;
}

void QVkT900WifiLink::SetKeyDerivation(bool elsewhere, const platform::QvWifiScannerKey& fresh)
{
    m_bDeriveElsewhere = elsewhere;
    m_freshKey = fresh;
}

uint8_t QVkT900WifiLink::NeededKeyCost()
{
    return m_device.NeededKeyCost();
}

QVResult QVkT900WifiLink::ReleaseDevice(bool close)
{
    return m_device.ReleaseDevice(close);
}

void QVkT900WifiLink::CloseConnection()
{
    if (LockWhileOpen(m_device)) {
        m_device.CloseConnection();
        m_device.UnlockDevice();
    }
}

bool QVkT900WifiLink::GetWifiDevIntensity(uint8_t* status, size_t size)
{
    platform::_QvSvcPCWIFI_RecvDataInGetWifiStatusInfo record{};
    if (m_device.GetWifiDevIntensity(&record) != 0)
        return false;
    // Copies the smaller of the two sizes; a caller's buffer longer than the record keeps its old
    // bytes beyond it.
    std::memcpy(status, record.bytes, std::min(size, sizeof record.bytes));
    return true;
}

void QVkT900WifiLink::CheckButtonClick()
{
    m_device.CheckButtonClick();
}

void QVkT900WifiLink::CancelRead()
{
    if (LockWhileOpen(m_device)) {
        m_device.CancelReadImageData();
        m_device.UnlockDevice();
    }
}

bool QVkT900WifiLink::JobStartSent()
{
    return m_device.m_bBatchMode;
}

std::optional<UserInfo> QVkT900WifiLink::ScannerInfo()
{
    const auto* d = m_device.m_dictDevice.dictionary();
    return d ? std::optional<UserInfo>(*d) : std::nullopt;
}

QVWifiDeviceFactory QVkT900WifiLink::Factory(platform::QvSvcPCWIFIDeviceFinder* finder)
{
    return [finder] {
        auto device = finder ? std::make_unique<QVDevCtlkT900Wifi>(finder) : std::make_unique<QVDevCtlkT900Wifi>();
        auto link = std::make_unique<QVkT900WifiLink>(*device);
        return QVWifiDeviceParts{std::move(device), std::move(link)};
    };
}

} // namespace qv
