// The finder's receiving thread sends the scheduled search requests and collects answers
// and announcements. It sleeps in one poll on its sockets until a datagram comes, the next
// send is due or a caller wakes it: an idle finder costs no wake-ups.
#include "platform/wifi/QvSvcPCWIFIDeviceFinder.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <map>
#include <set>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/wifi/WifiLog.h"
#include "platform/wifi/WifiRecords.h"
#include "platform/wifi/WifiResults.h"
#include "platform/wifi/WifiSocket.h"
#include "platform/wifi/WifiWire.h"

namespace qv::platform {

namespace {

constexpr size_t kMaxDatagram = 512;
constexpr size_t kMaxScanners = 256; // a flood of answers cannot grow the list without bound
// Scanners one address may list: a scanner is one address, so a flood from one source
// cannot fill the list.
constexpr size_t kMaxScannersPerAddress = 4;
// The places taken by an address's second and later scanners, all addresses together: many
// addresses each listing several cannot fill the list, so an address's first answer (a
// scanner about to be paired) still finds room.
constexpr size_t kMaxFurtherScanners = 64;
// The addresses a paired scanner is listed at until it proved its key at one: the claims
// beside the scanner's own answer.
constexpr size_t kMaxAddressesPerPairedScanner = 8;
constexpr int32_t kMaxSendCount = 100;

struct Send {
    std::string ip;
    std::chrono::steady_clock::time_point due;
    std::chrono::milliseconds interval;
    int32_t left;
    uint8_t kind;
};

bool ValidIpv4(const std::string& ip)
{
    in_addr a;
    return ::inet_pton(AF_INET, ip.c_str(), &a) == 1;
}

} // namespace

struct QvSvcPCWIFIDeviceFinder::Impl {
    QvWifiSettings settings;
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> sent{0};
    int wakeFd = -1; // an event the callers raise when the thread's wait must end early
    mutable std::mutex mutex; // guards everything below
    int answerFd = -1;
    int announceFd = -1;
    bool announceOn = false;
    uint16_t announcePort = 0;
    PowerOnCallback powerOn;
    std::deque<Send> sends;
    // Where answers may come from: anywhere after a general search, else only the addresses
    // searched, so nobody else answers in a stored scanner's name.
    bool generalSearched = false;
    std::set<std::string> searchedAddresses;
    PlistArray scanners; // the paired ones first, each part in the order first found
    std::set<std::string> paired; // MAC addresses, lower case
    std::map<std::string, std::string> connectedAt; // paired MAC address (lower case) to its stored address
    WifiLog log;
    std::thread thread;

    void Run();
    void Wake();
    void WaitForWork(std::optional<std::chrono::steady_clock::time_point> nextSend);
    std::optional<std::chrono::steady_clock::time_point> SendDue();
    void Receive();
    void ReceiveAnnouncement();
    bool AnswerExpectedFrom(const std::string& ip);
    void Add(PlistValue device);
    bool IsPaired(const PlistValue& device) const;
};

QvSvcPCWIFIDeviceFinder::QvSvcPCWIFIDeviceFinder(QvWifiSettings settings) : m_impl(std::make_unique<Impl>())
{
    m_impl->settings = std::move(settings);
    m_impl->answerFd = wifisock::BindUdp(m_impl->settings.localAddress, 0);
    m_impl->wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    m_impl->thread = std::thread([impl = m_impl.get()] { impl->Run(); });
}

QvSvcPCWIFIDeviceFinder::~QvSvcPCWIFIDeviceFinder()
{
    m_impl->stop = true;
    m_impl->Wake();
    m_impl->thread.join();
    wifisock::Close(&m_impl->wakeFd);
    wifisock::Close(&m_impl->answerFd);
    wifisock::Close(&m_impl->announceFd);
}

const QvWifiSettings& QvSvcPCWIFIDeviceFinder::settings() const { return m_impl->settings; }

uint32_t QvSvcPCWIFIDeviceFinder::searchScanner(int32_t kind, const std::string& ipAddress, double sendTimeInterval,
                                                int32_t sendCount, bool clearDeviceList)
{
    if (kind < kSearchGeneral || kind > kSearchStored || sendCount < 1 || sendCount > kMaxSendCount ||
        !std::isfinite(sendTimeInterval) || sendTimeInterval < 0 || sendTimeInterval > 3600)
        return QVSVCPCWIFI_ERR_INVALID_PARAM;
    // A search of stored addresses without an address (none, or the "0.0.0.0" of a scanner
    // stored without one) asks everyone, as a general one does.
    const bool everyone =
        kind == kSearchGeneral || (kind == kSearchStored && (ipAddress.empty() || ipAddress == "0.0.0.0"));
    const std::string target = everyone ? m_impl->settings.broadcastAddress : ipAddress;
    if (!ValidIpv4(target))
        return QVSVCPCWIFI_ERR_INVALID_PARAM;
    std::lock_guard lock(m_impl->mutex);
    if (m_impl->answerFd < 0)
        return QVSVCPCWIFI_ERR_NETWORK;
    if (clearDeviceList) {
        m_impl->scanners.clear();
        m_impl->generalSearched = false;
        m_impl->searchedAddresses.clear();
    }
    if (everyone)
        m_impl->generalSearched = true;
    else
        m_impl->searchedAddresses.insert(target);
    m_impl->sends.push_back({target, std::chrono::steady_clock::now(),
                             std::chrono::milliseconds(int64_t(sendTimeInterval * 1000)), sendCount,
                             uint8_t(kind)});
    m_impl->Wake();
    return QVSVCPCWIFI_SUCCESS;
}

uint32_t QvSvcPCWIFIDeviceFinder::getSearchScanner(PlistArray* out) const
{
    std::lock_guard lock(m_impl->mutex);
    *out = m_impl->scanners;
    return QVSVCPCWIFI_SUCCESS;
}

void QvSvcPCWIFIDeviceFinder::setPairedScanners(const std::vector<std::string>& macAddresses,
                                                 const std::map<std::string, std::string>& connectedAt)
{
    auto lower = [](std::string mac) {
        std::transform(mac.begin(), mac.end(), mac.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        return mac;
    };
    std::lock_guard lock(m_impl->mutex);
    m_impl->paired.clear();
    m_impl->connectedAt.clear();
    for (const std::string& mac : macAddresses)
        m_impl->paired.insert(lower(mac));
    // "0.0.0.0" is what a scanner stored without an address carries: no proof anywhere.
    for (const auto& [mac, address] : connectedAt)
        if (m_impl->paired.count(lower(mac)) != 0 && !address.empty() && address != "0.0.0.0")
            m_impl->connectedAt[lower(mac)] = address;
}

void QvSvcPCWIFIDeviceFinder::deleteSearchScanner()
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->scanners.clear();
}

uint32_t QvSvcPCWIFIDeviceFinder::setScannerPowerOnNotificationWithPort(uint16_t port, PowerOnCallback callback)
{
    if (port == 0 || !callback)
        return QVSVCPCWIFI_ERR_INVALID_PARAM;
    std::lock_guard lock(m_impl->mutex);
    m_impl->announceOn = false;
    m_impl->powerOn = std::move(callback);
    // The port already held stays held: closed and bound again, the bind would fail while
    // the thread's poll still holds the closed socket, and nothing would hold the port.
    if (m_impl->announceFd >= 0 && m_impl->announcePort == port) {
        m_impl->Wake();
        return QVSVCPCWIFI_SUCCESS;
    }
    // Another port is bound before the old one goes, so the new socket never takes a number
    // the poll may still be waiting on.
    const int bound = wifisock::BindUdp(m_impl->settings.localAddress, port);
    wifisock::Close(&m_impl->announceFd);
    m_impl->announcePort = port;
    m_impl->announceFd = bound;
    m_impl->Wake();
    return m_impl->announceFd < 0 ? QVSVCPCWIFI_ERR_NETWORK : QVSVCPCWIFI_SUCCESS;
}

uint32_t QvSvcPCWIFIDeviceFinder::startScannerPowerOnNotification()
{
    std::lock_guard lock(m_impl->mutex);
    if (m_impl->announceFd < 0)
        return QVSVCPCWIFI_ERR_NETWORK;
    m_impl->announceOn = true;
    m_impl->Wake();
    return QVSVCPCWIFI_SUCCESS;
}

void QvSvcPCWIFIDeviceFinder::stopScannerPowerOnNotification()
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->announceOn = false;
    m_impl->Wake();
}

uint32_t QvSvcPCWIFIDeviceFinder::setLogInfo(const std::string& path, int32_t level, uint32_t maxFileKBSize)
{
    return m_impl->log.Configure(path, level, maxFileKBSize) ? QVSVCPCWIFI_SUCCESS : QVSVCPCWIFI_ERR_INVALID_PARAM;
}

uint64_t QvSvcPCWIFIDeviceFinder::requestsSent() const { return m_impl->sent; }

void QvSvcPCWIFIDeviceFinder::Impl::Run()
{
    while (!stop) {
        WaitForWork(SendDue());
        Receive();
        ReceiveAnnouncement();
    }
}

void QvSvcPCWIFIDeviceFinder::Impl::Wake()
{
    const uint64_t one = 1;
    if (wakeFd >= 0)
        (void)!::write(wakeFd, &one, sizeof one);
}

// Blocks until a socket has a datagram, the next send is due or Wake() is called.
void QvSvcPCWIFIDeviceFinder::Impl::WaitForWork(std::optional<std::chrono::steady_clock::time_point> nextSend)
{
    pollfd fds[3];
    nfds_t count = 0;
    if (wakeFd >= 0)
        fds[count++] = {wakeFd, POLLIN, 0};
    {
        std::lock_guard lock(mutex);
        if (answerFd >= 0)
            fds[count++] = {answerFd, POLLIN, 0};
        if (announceFd >= 0 && announceOn)
            fds[count++] = {announceFd, POLLIN, 0};
    }
    int timeout = -1;
    if (nextSend) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*nextSend - std::chrono::steady_clock::now());
        timeout = int(std::clamp<int64_t>(left.count(), 0, 60 * 60 * 1000));
    }
    if (timeout == 0 || stop)
        return;
    if (::poll(fds, count, timeout) > 0 && wakeFd >= 0 && (fds[0].revents & POLLIN)) {
        uint64_t drained = 0;
        (void)!::read(wakeFd, &drained, sizeof drained);
    }
}

// Sends what is due; answers when the next send is due, if any is left.
std::optional<std::chrono::steady_clock::time_point> QvSvcPCWIFIDeviceFinder::Impl::SendDue()
{
    std::lock_guard lock(mutex);
    const auto now = std::chrono::steady_clock::now();
    for (auto it = sends.begin(); it != sends.end();) {
        if (it->due > now) {
            ++it;
            continue;
        }
        const auto request = wifiwire::EncodeSearchRequest({it->kind, 0});
        if (wifisock::SendTo(answerFd, it->ip, settings.discoveryPort, request))
            ++sent;
        else
            log.Write(1, "search request to " + it->ip + " could not be sent");
        it->due = now + it->interval;
        it = --it->left > 0 ? it + 1 : sends.erase(it);
    }
    std::optional<std::chrono::steady_clock::time_point> next;
    for (const Send& send : sends)
        if (!next || send.due < *next)
            next = send.due;
    return next;
}

void QvSvcPCWIFIDeviceFinder::Impl::Receive()
{
    if (answerFd < 0)
        return;
    std::vector<uint8_t> datagram;
    std::string ip;
    while (wifisock::RecvFrom(answerFd, &datagram, kMaxDatagram, &ip, nullptr, std::chrono::milliseconds(0))) {
        if (datagram.empty())
            continue; // oversized, dropped
        if (!AnswerExpectedFrom(ip))
            log.Write(1, "search answer from " + ip + ", which was not searched");
        else if (const auto d = wifiwire::DecodeSearchAnswer(datagram))
            Add(wifiwire::DeviceDictionary(*d, ip));
        else
            log.Write(1, "malformed search answer from " + ip);
    }
}

void QvSvcPCWIFIDeviceFinder::Impl::ReceiveAnnouncement()
{
    PowerOnCallback callback;
    std::string ip, mac;
    {
        std::lock_guard lock(mutex);
        if (announceFd < 0 || !announceOn)
            return;
        std::vector<uint8_t> datagram;
        if (!wifisock::RecvFrom(announceFd, &datagram, kMaxDatagram, &ip, nullptr, std::chrono::milliseconds(0)))
            return;
        const auto decoded = wifiwire::DecodeAnnouncement(datagram);
        if (!decoded)
            return;
        mac = *decoded;
        callback = powerOn;
    }
    // Outside the lock: the callback may search again.
    callback(ip, mac);
}

bool QvSvcPCWIFIDeviceFinder::Impl::AnswerExpectedFrom(const std::string& ip)
{
    std::lock_guard lock(mutex);
    return generalSearched || searchedAddresses.count(ip) != 0;
}

bool QvSvcPCWIFIDeviceFinder::Impl::IsPaired(const PlistValue& device) const
{
    const PlistValue* mac = device.find(kQvWifiKeyMacAddress);
    return mac && mac->string() && paired.count(*mac->string()) != 0; // MacText is lower case
}

void QvSvcPCWIFIDeviceFinder::Impl::Add(PlistValue device)
{
    std::lock_guard lock(mutex);
    // Copies: the device moves into the list below.
    const std::string mac = *device.find(kQvWifiKeyMacAddress)->string();
    const std::string* ipText = device.find(kQvWifiKeyIp)->string();
    const std::optional<std::string> ip = ipText ? std::optional<std::string>(*ipText) : std::nullopt;
    auto addressOf = [](const PlistValue& known) {
        const PlistValue* k = known.find(kQvWifiKeyIp);
        return k && k->string() ? *k->string() : std::string();
    };
    const bool isPaired = IsPaired(device);
    auto sameMac = [&](const PlistValue& known) {
        const PlistValue* k = known.find(kQvWifiKeyMacAddress);
        return k && k->string() && *k->string() == mac;
    };
    auto sameAddress = [&](const PlistValue& known) { return ip && addressOf(known) == *ip; };
    const auto first = std::find_if(scanners.begin(), scanners.end(), sameMac);
    if (first != scanners.end()) {
        if (!isPaired || !ip) {
            *first = std::move(device); // a scanner not paired is listed where it last answered
            return;
        }
        const auto here = std::find_if(scanners.begin(), scanners.end(),
                                       [&](const PlistValue& known) { return sameMac(known) && sameAddress(known); });
        const auto stored = connectedAt.find(mac);
        if (stored != connectedAt.end()) {
            // Proven at its stored address: another address claiming its MAC address proves
            // nothing, and a connection there must prove the kept key first. Only its answer
            // from there takes the entry back from an address that answered first.
            if (stored->second == *ip) {
                if (!sameAddress(*first))
                    log.Write(1, "the paired scanner answered from its stored address " + *ip + ", not " +
                                     addressOf(*first));
                *first = std::move(device);
                scanners.erase(std::remove_if(first + 1, scanners.end(), sameMac), scanners.end());
                return;
            }
            if (here != scanners.end()) {
                *here = std::move(device);
                return;
            }
            log.Write(1, "search answer from " + *ip + " for a paired scanner listed at " + addressOf(*first));
            return;
        }
        // Not proven anywhere yet: whoever answered first proves nothing either, so every
        // address answering for it is listed (a few), and the one where the key is proven
        // connects.
        if (here != scanners.end()) {
            *here = std::move(device);
            return;
        }
        if (size_t(std::count_if(scanners.begin(), scanners.end(), sameMac)) >= kMaxAddressesPerPairedScanner) {
            log.Write(1, "search answer from " + *ip + " for a paired scanner listed at too many addresses");
            return;
        }
        const auto lastOfIt = std::find_if(scanners.rbegin(), scanners.rend(), sameMac).base();
        const size_t after = size_t(lastOfIt - scanners.begin());
        if (scanners.size() >= kMaxScanners) {
            if (IsPaired(scanners.back()))
                return;
            scanners.pop_back(); // in the place of the latest stranger
        }
        scanners.insert(scanners.begin() + ptrdiff_t(std::min(after, scanners.size())), std::move(device));
        return;
    }
    const size_t fromAddress = size_t(std::count_if(scanners.begin(), scanners.end(), sameAddress));
    if (!isPaired && fromAddress >= kMaxScannersPerAddress)
        return;
    if (!isPaired && fromAddress > 0) {
        // Second and later scanners of one address, counted over every address.
        std::set<std::string> addresses;
        size_t further = 0;
        for (const PlistValue& known : scanners)
            if (!IsPaired(known) && !addresses.insert(addressOf(known)).second)
                ++further;
        if (further >= kMaxFurtherScanners)
            return;
    }
    const auto firstStranger =
        std::find_if(scanners.begin(), scanners.end(), [&](const PlistValue& known) { return !IsPaired(known); });
    if (scanners.size() >= kMaxScanners) {
        // A full list still takes a paired scanner, in the place of the latest stranger.
        if (!isPaired || firstStranger == scanners.end())
            return;
        scanners.pop_back();
    }
    if (isPaired)
        scanners.insert(std::find_if(scanners.begin(), scanners.end(), [&](const PlistValue& known) { return !IsPaired(known); }),
                        std::move(device));
    else
        scanners.push_back(std::move(device));
}

} // namespace qv::platform
