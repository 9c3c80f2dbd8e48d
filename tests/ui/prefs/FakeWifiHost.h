// A Wi-Fi list host for the window tests: the finder's list as the test sets it, connect
// results scripted per call, a keychain in memory, and a record of what the window asked.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ui/prefs/WifiWindowHost.h"

namespace qv::test {

// Stands in for the window's host with plain data: queries answer from public fields the test
// sets, and actions are appended to public vectors or raise counters the test reads back. A
// connect takes one code from results, and its finishing step updates kind and connected before it
// calls the window's callback, so the window already finds the new link state while it handles the
// result. A disconnect undoes both fields. With holdResults set, the finishing steps wait in held
// until the test releases them; they point back to this object, so it has to outlive them.
class FakeWifiHost : public ui::WifiWindowHost {
public:
    struct Search {
        std::string address;
        bool clear;
    };
    struct Connect {
        std::string mac;
        std::optional<std::string> password;
    };

    // Only records the request. The list is left alone even when clear is true, so the next tick
    // of the window shows whatever the test put there.
    uint32_t startSearch(const std::string& address, bool clear) override
    {
        searches.push_back({address, clear});
        return 0;
    }
    std::optional<platform::PlistArray> scannerList() override { return list; }
    std::optional<UserInfo> connectedScanner() override { return connected; }
    int activeHardwareType() override { return 16; }
    int connectKind() override { return kind; }
    int signalLevel() override { return 2; }
    int wifiMode() override { return mode; }
    bool cloudMode() override { return false; }
    bool cloudDisabled() override { return false; }
    uint64_t hostId() override { return host; }
    bool mobileOccupied() override { return false; }
    void windowOpened(int type) override { windowType = type; }
    void windowClosed() override
    {
        windowType = 0;
        ++closed;
    }
    void mobileOccupyChangeIcon() override {}
    void stopAutoConnect() override { ++autoConnectStops; }
    void tryAutoConnect() override { ++autoConnectTries; }
    void setEnabledScanner(const UserInfo& scanner, int specifiedIP, bool remove) override
    {
        // The record must hold MacAddress as a string, because the pointer is dereferenced
        // directly; connect and disconnect need the same.
        enabled.push_back({*scanner.at("MacAddress").string(), specifiedIP, remove});
    }
    void addDeviceByController() override {}
    void openHelp(const std::string& key) override { helps.push_back(key); }
    void connect(const UserInfo& scanner, const std::optional<std::string>& password,
                 std::function<void(uint32_t)> done) override
    {
        connects.push_back({*scanner.at("MacAddress").string(), password});
        // The code is taken at the call, not at the release, so held connects keep the order of
        // results. With {0x20005, 0} the first connect is refused, the second succeeds, and later
        // ones get 0.
        const uint32_t rc = results.empty() ? 0 : results.front();
        if (!results.empty())
            results.pop_front();
        // The scanner is captured by value because a held step may run long after the caller's
        // reference is gone.
        auto finish = [this, scanner, rc, done = std::move(done)] {
            if (rc == 0) {
                kind = 2;
                connected = scanner;
            }
            done(rc);
        };
        if (holdResults)
            held.push_back(std::move(finish));
        else
            finish();
    }
    // The held connects' results, in order (as a first pairing's come after its key).
    void ReleaseHeld()
    {
        // Moved out first: a callback that connects again then adds to a fresh held list, which
        // waits for the next release, and does not grow the vector being walked.
        auto now = std::move(held);
        held.clear();
        for (auto& f : now)
            f();
    }
    uint32_t disconnect(const UserInfo& scanner) override
    {
        disconnects.push_back(*scanner.at("MacAddress").string());
        kind = 0;
        connected.reset();
        return 0;
    }
    int copyPassword(std::string* password, const std::string& account) override
    {
        auto it = keychain.find(account);
        // A missing account answers -19 and leaves the output string untouched.
        if (it == keychain.end())
            return -19;
        *password = it->second;
        return 0;
    }
    int savePassword(const std::string& password, const std::string& account) override
    {
        keychain[account] = password;
        return 0;
    }
    int deletePassword(const std::string& account) override { return keychain.erase(account) ? 0 : -19; }
    void passwordSheetEnded(int code, const UserInfo&, const std::string& password) override
    {
        sheetEnds.push_back({code, password});
    }

    struct Enabled {
        std::string mac;
        int specifiedIP;
        bool remove;
    };
    std::optional<platform::PlistArray> list = platform::PlistArray{};
    std::optional<UserInfo> connected;
    int kind = 0;
    int mode = -1;
    uint64_t host = 0x1122334455667788ull;
    int windowType = 0;
    int closed = 0;
    int autoConnectStops = 0;
    int autoConnectTries = 0;
    std::vector<Search> searches;
    std::vector<Connect> connects;
    std::vector<std::string> disconnects;
    std::vector<Enabled> enabled;
    std::vector<std::string> helps;
    std::deque<uint32_t> results;
    bool holdResults = false; // connects answer only at ReleaseHeld
    std::vector<std::function<void()>> held;
    std::map<std::string, std::string> keychain;
    std::vector<std::pair<int, std::string>> sheetEnds;
};

} // namespace qv::test
