// The Wi-Fi search on a scan job controller with a scripted finder, virtual timers, a
// scripted Wi-Fi scanner object and a UI coordinator that serves auto-connect records.
// The finder models the network: scanners that answer appear in its list only after a
// search request reaches them, and a search with "clear" empties the list first.
#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/services/ShellGlobals.h"
#include "devicectl/FakeDevCtl.h"
#include "drivers/cmdblock/QVDevCtlJ3960.h"
#include "scan/ScanControllerFixture.h"
#include "scan/VirtualTimers.h"
#include "scan/wifi/WifiScannerRecords.h"

namespace qv::test {

// SetUp stores the same value in g_uiHostID, so a scanner made with the default host carries this
// computer's id. A test passes another value for a scanner that belongs to a different host.
inline constexpr uint64_t kOurHost = 0x0011223344550000ull;

// A found scanner's dictionary.
inline platform::PlistDictionary FoundScanner(const std::string& mac, const std::string& ip, int status,
                                              uint64_t host = kOurHost, int cloud = 0,
                                              std::string_view product = kWifiProductKT900)
{
    // The dictionary holds signed integers: the cast keeps the bits, but a host id with its top
    // bit set reads back as negative.
    return {{kWifiName, "Desk kT900"},      {kWifiProductID, std::string(product)},
            {kWifiMacAddress, mac},         {kWifiIp, ip},
            {kWifiHostID, int64_t(host)},   {kWifiDeviceStatus, status},
            {kWifiCloudStatus, cloud}};
}

// A test fills responders with the scanners on the network. Each search copies the matching ones
// into list, which is what the controller reads back, and leaves a record in searches. A scanner
// in responders stays unseen until a search reaches it.
class ScriptedFinder : public QVWifiScannerFinder {
public:
    struct Search {
        int64_t atMs;
        int kind;
        std::string address;
        bool clear;
    };
    uint32_t searchScanner(int kind, const std::string& address, double, int, bool clear) override
    {
        // Recorded before the matching, so searches that find nobody count as well. The time is
        // counted from the clock's zero point, so tests compare differences or known start times.
        searches.push_back({platform::ElapsedMs(platform::Clock::TimePoint{}, platform::Now()), kind, address, clear});
        if (clear)
            list.clear();
        // A stored-address search without an address asks everyone, as the real finder does.
        const bool everyone = kind == 0 || (kind == 2 && (address.empty() || address == "0.0.0.0"));
        // Nothing removes duplicates: two searches without clear put the same responder in the
        // list twice.
        for (const auto& s : responders) {
            // A responder without an address string gives null here, so only a search that asks
            // everyone can find it.
            const std::string* ip = WifiString(s, kWifiIp);
            if (everyone || (ip && *ip == address))
                list.push_back(s);
        }
        return 0;
    }
    uint32_t getSearchScanner(platform::PlistArray& out) override
    {
        // The list is copied and kept, so asking again without a new search gives the same
        // scanners.
        out.assign(list.begin(), list.end());
        return 0;
    }
    void deleteSearchScanner() override { list.clear(); }
    uint32_t setScannerPowerOnNotification(uint16_t port, PowerOnCallback cb) override
    {
        // The callback is only stored; a test calls it to play a scanner that is switched on.
        this->port = port;
        callback = std::move(cb);
        return 0;
    }
    uint32_t startScannerPowerOnNotification() override { return 0; }

    // Virtual times (ms) of the searches of a kind.
    std::vector<int64_t> Times(int kind) const
    {
        std::vector<int64_t> t;
        for (const auto& s : searches)
            if (s.kind == kind)
                t.push_back(s.atMs);
        return t;
    }

    std::vector<platform::PlistDictionary> responders; // scanners that answer a search
    std::vector<platform::PlistDictionary> list;       // what the finder has found
    std::vector<Search> searches;
    uint16_t port = 0;
    PowerOnCallback callback;
};

// The scripted Wi-Fi object: its open answers openResult.
class FakeWifiLink : public QVWifiDeviceLink {
public:
    explicit FakeWifiLink(FakeDevCtl& dev) : m_dev(dev) {}
    QVDevCtl& device() override { return m_dev; }
    QVResult Initialize(uint16_t productId, int, QVUSBDriver*) override
    {
        this->productId = productId;
        return 0;
    }
    QVResult CreateDevice(const UserInfo& scanner, const std::string& password, int, EventCallback cb) override
    {
        // Password and address are noted before the result is chosen, so refused opens are counted
        // too. A record without an address adds an empty string, which keeps openedAt at one entry
        // per open.
        opens.push_back(password);
        const std::string* ip = WifiString(scanner, kWifiIp);
        openedAt->push_back(ip ? *ip : std::string());
        // A non-zero result for this address wins over openResult, while an entry of 0 falls
        // through to it. With resultAt giving 5 for the address and openResult 7 the open answers
        // 5; with 0 for the address it answers 7. Without an address the lookup is skipped by
        // comparing end with end.
        if (const auto it = ip ? resultAt->find(*ip) : resultAt->end(); it != resultAt->end() && it->second != 0)
            return it->second;
        if (*openResult != 0)
            return *openResult;
        // Reached only by a successful open; a refused one leaves the record, the callback and the
        // created flag as they were.
        info = scanner;
        events = std::move(cb);
        m_dev.m_bDeviceCreated = true;
        return 0;
    }
    QVResult ReleaseDevice(bool) override
    {
        m_dev.m_bDeviceCreated = false;
        // Counts every call, including one for a device that was never opened.
        ++*releases;
        return 0;
    }
    void CloseConnection() override {}
    bool GetWifiDevIntensity(uint8_t* status, size_t size) override
    {
        // Byte 6 is the last one written, so the buffer needs at least 7 bytes.
        if (size < 7)
            return false;
        // Stored as 196, which reads as -60 when the byte is taken as signed.
        status[4] = uint8_t(-60);
        status[6] = 1;
        return true;
    }
    void CheckButtonClick() override {}
    void CancelRead() override {}
    bool JobStartSent() override { return false; }
    std::optional<UserInfo> ScannerInfo() override { return info; }

    // Shared pointers, because the fixture puts its own in their place: a test can then change the
    // result of a link that exists already, and the counts outlive the link.
    std::shared_ptr<QVResult> openResult = std::make_shared<QVResult>(0);
    std::shared_ptr<int> releases = std::make_shared<int>(0);
    // The result of an open at an address, before openResult; and every address opened.
    std::shared_ptr<std::map<std::string, QVResult>> resultAt = std::make_shared<std::map<std::string, QVResult>>();
    std::shared_ptr<std::vector<std::string>> openedAt = std::make_shared<std::vector<std::string>>();
    // Belongs to this link alone and is lost with it, unlike openedAt.
    std::vector<std::string> opens;
    uint16_t productId = 0;
    std::optional<UserInfo> info;
    EventCallback events;

private:
    FakeDevCtl& m_dev;
};

class WifiUI : public RecordingUI {
public:
    std::optional<UserInfo> getAutoConnectInfo() override { return autoConnect; }
    std::optional<platform::PlistArray> getEnabledScannerList() override { return known; }
    std::optional<UserInfo> getWifiToolScannerInfo() override { return tool; }
    void setWifiToolScannerInfo(const std::optional<UserInfo>& record) override { tool = record; }
    uint32_t deviceChangeWifi(const UserInfo* change) override
    {
        // A null change is refused and leaves no record, so wifiChanges holds only real requests.
        if (!change)
            return 0xF0000001;
        wifiChanges.push_back(*change);
        return 0;
    }
    std::optional<UserInfo> autoConnect;
    std::optional<platform::PlistArray> known;
    std::optional<UserInfo> tool;
    std::vector<UserInfo> wifiChanges;
};

class WifiSearchTest : public ScanControllerTest {
protected:
    void SetUp() override
    {
        // The host id is set before Start, so the controller never runs with an id of 0.
        g_uiHostID = kOurHost;
        Start();
        controller->m_pUIController = &wui;
        auto f = std::make_unique<ScriptedFinder>();
        // The controller takes ownership below; this raw pointer is valid only as long as it keeps
        // the finder.
        finder = f.get();
        controller->setWifiScannerFinder(std::move(f));
        controller->setWifiTimerFactory(timers.Factory());
        // Called for each Wi-Fi device the controller needs. Every device gets a new link that
        // refers to it, so the two have to be handed over together. All links share the fixture's
        // results and counters, while lastLink names only the newest and dangles once the
        // controller drops that link.
        controller->setWifiDeviceFactory([this] {
            auto dev = std::make_unique<FakeDevCtl>();
            auto link = std::make_unique<FakeWifiLink>(*dev);
            link->openResult = openResult;
            link->releases = releases;
            link->resultAt = resultAt;
            link->openedAt = openedAt;
            lastLink = link.get();
            ++made;
            return QVWifiDeviceParts{std::move(dev), std::move(link)};
        });
    }
    void TearDown() override
    {
        // The controller uses wui and the timers, which are members of this class and would be
        // destroyed before the base's controller. It has to go first, while they still exist.
        controller.reset();
        g_iDisableQvCloud = 0;
        g_uiHostID = 0;
    }

    // The stored auto-connect record of a scanner.
    static UserInfo Stored(const std::string& mac, const std::string& ip, const std::string& password = "secret",
                           int autoConnect = 1)
    {
        return MakeAutoConnectRecord({{kWifiName, "Desk kT900"}, {kWifiMacAddress, mac}, {kWifiIp, ip}}, password, 0,
                                     autoConnect);
    }
    // Moves virtual time only, so a long search costs no real waiting.
    void RunSeconds(int s) { timers.RunFor(std::chrono::seconds(s)); }
    // False both for an empty slot and for a device that is present but not open.
    bool WifiOpen() { return controller->m_DeviceCtl && controller->m_DeviceCtl.load()->m_bDeviceCreated; }

    WifiUI wui;
    // Dereferenced while the fixture is being constructed, so the base must already have its clock
    // by then and cannot leave it to SetUp.
    VirtualTimers timers{*clock};
    ScriptedFinder* finder = nullptr;
    FakeWifiLink* lastLink = nullptr;
    int made = 0;
    std::shared_ptr<QVResult> openResult = std::make_shared<QVResult>(0);
    std::shared_ptr<int> releases = std::make_shared<int>(0);
    std::shared_ptr<std::map<std::string, QVResult>> resultAt = std::make_shared<std::map<std::string, QVResult>>();
    std::shared_ptr<std::vector<std::string>> openedAt = std::make_shared<std::vector<std::string>>();
};

} // namespace qv::test
