// The Wi-Fi scanner on the application's own wiring, as the run command starts it on the
// kT900-wifi, on a private X server, bus and keyring: switching to a second simulated scanner
// by its address and back by its row's button drops the one in use, and connects the other
// only with its own password, which is kept only once it connected; closing Preferences with
// the port unchanged keeps the reception port, and the alert of a port another program holds
// closes on Escape.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/shell/WizardFile.h"
#include "app/tray/RoadHost.h"
#include "core/Localization.h"
#include "platform/events/PrivateBus.h"
#include "platform/plist/PlistValue.h"
#include "settings/QVMainConfig.h"
#include "sim/demo/SimWifiProcess.h"
#include "support/CommandOutput.h"
#include "support/ReceptionPort.h"
#include "support/ServeEvents.h"
#include "support/SessionKeyring.h"
#include "support/TcpConnections.h"
#include "support/TempHome.h"
#include "support/XFocus.h"
#include "support/XvfbServer.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

constexpr long kReceptionPortKey = 114;
constexpr long kWifiInfoKey = 110;

// Whether some program holds the UDP port on loopback.
bool UdpPortHeld(uint16_t port)
{
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    const bool held = ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0;
    ::close(s);
    return held;
}

class WifiSwitchRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* tool : {"/usr/bin/xdotool", "/usr/bin/secret-tool", "/usr/bin/gnome-keyring-daemon"})
            if (::access(tool, X_OK) != 0)
                GTEST_SKIP() << tool << " is not installed";
        ASSERT_NO_FATAL_FAILURE(StartSessionKeyring());
        ASSERT_NO_FATAL_FAILURE(x.Start("1024x768x24"));
        if (IsSkipped())
            return;
        host.emplace(x.display(), home.path() / "console.txt", "kT900-wifi");
        ASSERT_TRUE(host->WaitFor("ready ", 90000)) << host->Console();
    }

    // A second start of the application with these arguments, as the desktop's entries do.
    void SecondStart(std::vector<std::string> args)
    {
        args.insert(args.begin(), (fs::read_symlink("/proc/self/exe").parent_path() / "quorvane-manager").string());
        const CommandResult second = RunServing(args, 60000);
        EXPECT_EQ(second.status, 0) << second.output;
    }
    // Whether the console says text after its first from bytes, within ms.
    bool Says(const std::string& text, size_t from, int ms)
    {
        return ServeUntil([&] { return host->Console().find(text, from) != std::string::npos; }, ms);
    }
    // A line to the host and its answer.
    void Do(const std::string& line, const std::string& answer)
    {
        const size_t from = host->Console().size();
        ASSERT_TRUE(host->Send(line));
        ASSERT_TRUE(Says(answer, from, 10000)) << line << "\n" << host->Console().substr(from);
    }
    bool Showing(const std::string& text, int ms)
    {
        return ServeUntil(
            [&] {
                const std::vector<std::string> texts = host->Texts();
                return std::find(texts.begin(), texts.end(), text) != texts.end();
            },
            ms);
    }
    std::string Shown()
    {
        std::string all;
        for (const std::string& t : host->Texts())
            all += "\n  " + t;
        return all;
    }
    void Pause() { ServeUntil([] { return false; }, 2000); }
    // A key pressed once on the display, where the keyboard is, then a person's pause.
    void Press(const std::string& key)
    {
        CommandOutput("DISPLAY=" + x.display() + " xdotool key " + key + " 2>/dev/null");
        Pause();
    }
    // The name of the control that has the keys.
    std::string Focus()
    {
        const size_t from = host->Console().size();
        if (!host->Send("focus") || !Says("\nfocus ", from - 1, 5000))
            return {};
        const std::string out = host->Console();
        const size_t at = out.find("\nfocus ", from - 1) + 7;
        return out.substr(at, out.find('\n', at) - at);
    }
    long Setting(long key)
    {
        settings::QVMainConfig config;
        if (config.openConfig(0) != 0)
            return -1;
        const long value = config.readIntValueForKey(key);
        config.closeConfig();
        return value;
    }
    // The MAC address of the scanner the settings keep for the automatic connection.
    std::string KeptScanner()
    {
        settings::QVMainConfig config;
        if (config.openConfig(0) != 0)
            return "no settings";
        const platform::PlistValue* info = config.readObjectValueForKey(kWifiInfoKey);
        const platform::PlistDictionary* d = info ? info->dictionary() : nullptr;
        const auto mac = d ? d->find("MacAddress") : platform::PlistDictionary::const_iterator();
        std::string kept = d && mac != d->end() && mac->second.string() ? *mac->second.string() : "none";
        config.closeConfig();
        std::transform(kept.begin(), kept.end(), kept.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        return kept;
    }
    // Whether the keyring of the test's bus holds a password for the scanner's MAC address:
    // "a password" or "none". Asked by its own program, as the desktop's keyring tools ask.
    std::string KeyringHolds(const std::string& mac)
    {
        const CommandResult found = RunServing({"secret-tool", "lookup", "account", mac}, 20000);
        return found.status == 0 && !found.output.empty() ? "a password" : "none";
    }

    // The Wi-Fi scanner list from the desktop's entry, once its search named the scanner.
    void OpenTheList(const std::string& shot)
    {
        const size_t from = host->Console().size();
        SecondStart({"--menu", "wifi-scanners"});
        ASSERT_TRUE(Says("window 25\n", from, 60000)) << host->Console().substr(from);
        const std::string searching = LocalizedString("PCWifiAutoScanningDeviceMSG");
        const bool named = ServeUntil(
            [&] {
                const std::vector<std::string> texts = host->Texts();
                return std::find(texts.begin(), texts.end(), searching) == texts.end() &&
                       std::any_of(texts.begin(), texts.end(),
                                   [](const std::string& t) { return t.find("kT900-Sim") != std::string::npos; });
            },
            60000);
        host->Shot(shot + "-List");
        ASSERT_TRUE(named) << "the list shows:" << Shown() << "\n" << host->Console().substr(from);
        ASSERT_NO_FATAL_FAILURE(FocusTheList());
    }
    void FocusTheList()
    {
        // The search's waiting sheet has gone: the display hands the list its keys back, as a
        // desktop's window manager does.
        const std::string title = LocalizedString("PCWifiWindowTitle");
        const std::string id = CommandOutput("DISPLAY=" + x.display() + " xdotool search --onlyvisible --name '^" +
                                             title + "$' 2>/dev/null");
        ASSERT_TRUE(FocusXWindow(id.substr(0, id.find('\n')), x.display())) << "the list did not keep the keyboard";
        Pause();
    }
    // In the open list: the arrow key, a row at a time, until the keys are on the control of
    // that name (the list has three rows), then Return.
    void ReturnOn(const std::string& control, const std::string& arrow, const std::string& shot)
    {
        std::string focus = Focus();
        for (int i = 0; i < 2 && focus != control; ++i) {
            Press(arrow);
            focus = Focus();
        }
        host->Shot(shot);
        ASSERT_EQ(focus, control) << host->Console();
        Press("Return");
    }
    // The address sheet from the list's address row: the address typed in, then Return.
    void ConnectByAddress(const std::string& address, const std::string& shot)
    {
        ASSERT_NO_FATAL_FAILURE(ReturnOn(LocalizedString("PCWifiButtonTitleConnect") + " " +
                                             LocalizedString("PCWifiSpecifiedItemViewName"),
                                         "Down", shot + "-AddressRow"));
        ASSERT_TRUE(Showing(LocalizedString("PCWifiAddressWndContext"), 30000)) << Shown();
        ASSERT_NO_FATAL_FAILURE(Do("type Scanner address|" + address, "typed Scanner address"));
        Pause();
        ASSERT_NO_FATAL_FAILURE(Do("key Scanner address|Return", "keyed Scanner address"));
    }
    // The password sheet asks; the password typed in, then Return.
    void TypePassword(const std::string& password, const std::string& shot)
    {
        const bool asked = Showing(LocalizedString("PCWifiPSWWndContextPlain"), 60000);
        host->Shot(shot + "-PasswordSheet");
        ASSERT_TRUE(asked) << "no password sheet; the texts shown:" << Shown() << "\n" << host->Console();
        ASSERT_NO_FATAL_FAILURE(Do("type Password|" + password, "typed Password"));
        Pause();
        ASSERT_NO_FATAL_FAILURE(Do("key Password|Return", "keyed Password"));
    }

    RoadSlot slot;
    XvfbServer x;
    TempHome home;
    PrivateBus bus;
    std::optional<RoadHost> host;
};

// Scanner A (the run command's) is connected; a second scanner B, set up for this computer,
// answers on another loopback address. By the address with a wrong password, then with the
// right one, then back to A by its row's button (its password in the keyring).
TEST_F(WifiSwitchRoad, SwitchingScannersDropsTheOneInUseAndKeepsOnlyAProvenPassword)
{
    if (IsSkipped())
        return;
    std::string a, aMac;
    {
        const std::string out = host->Console();
        const size_t at = out.find("Simulated Wi-Fi scanner kT900-Sim at ");
        ASSERT_NE(at, std::string::npos) << out;
        std::istringstream in(out.substr(at + 37));
        in >> a;
        std::string mac;
        in >> mac >> mac; // "(MAC" then the address and ")"
        aMac = mac.substr(0, mac.find(')'));
    }
    const auto wizard = app::ReadWizardFile(*app::getWizardPlistPath());
    ASSERT_TRUE(wizard && wizard->count("Wifi_ManagerID"));
    sim::SimWifiIdentity other;
    const unsigned pid = unsigned(::getpid());
    other.address = "127.78." + std::to_string((pid >> 8) & 0xFF) + "." + std::to_string(std::max(1u, pid & 0xFE));
    char mac[18];
    std::snprintf(mac, sizeof mac, "02:00:5e:78:%02x:%02x", (pid >> 8) & 0xFF, pid & 0xFF);
    other.mac = mac;
    other.password = "Right-Pass-11";
    other.hostId = app::HostIdFromText(*wizard->at("Wifi_ManagerID").string());
    std::string error;
    const auto b = sim::SimWifiProcess::Start(other, 1, &error);
    ASSERT_TRUE(b) << error;
    ASSERT_TRUE(ServeUntil([&] { return ConnectionsTo(a) > 0; }, 30000)) << "A is not connected";
    std::printf("[ measure ] before: connections to A %d, to B %d; Wifi Info %s\n", ConnectionsTo(a),
                ConnectionsTo(other.address), KeptScanner().c_str());

    // By the address, with a wrong password: told, nothing kept, nothing connected.
    ASSERT_NO_FATAL_FAILURE(OpenTheList("WifiSwitch-Wrong"));
    ASSERT_NO_FATAL_FAILURE(ConnectByAddress(other.address, "WifiSwitch-Wrong"));
    ASSERT_NO_FATAL_FAILURE(TypePassword("Wrong-Pass-00", "WifiSwitch-Wrong"));
    const bool told = Showing(LocalizedString("PCWifiWrongPSW"), 60000);
    host->Shot("WifiSwitch-Wrong-Told");
    EXPECT_TRUE(told) << "the wrong password was not told; the texts shown:" << Shown() << "\n" << host->Console();
    // A password kept is stored on a thread of its own: time for it to arrive.
    ServeUntil([&] { return KeyringHolds(other.mac) != "none"; }, 5000);
    std::printf("[ measure ] wrong password by address: connections to A %d, to B %d; keyring for B %s; "
                "Wifi Info %s\n",
                ConnectionsTo(a), ConnectionsTo(other.address), KeyringHolds(other.mac).c_str(), KeptScanner().c_str());
    EXPECT_EQ(ConnectionsTo(a), 0) << "A was not dropped";
    EXPECT_EQ(ConnectionsTo(other.address), 0);
    EXPECT_EQ(KeyringHolds(other.mac), "none") << "the wrong password was kept";
    EXPECT_NE(KeptScanner(), other.mac) << "the settings name B for the automatic connection";
    if (!told)
        return;
    ASSERT_NO_FATAL_FAILURE(Do("press " + LocalizedString("SheetWindowOkText"), "pressed "));

    // By the address again, with the right password: B in use, its password kept.
    size_t from = host->Console().size();
    ASSERT_NO_FATAL_FAILURE(FocusTheList());
    ASSERT_NO_FATAL_FAILURE(ConnectByAddress(other.address, "WifiSwitch-Right"));
    ASSERT_NO_FATAL_FAILURE(TypePassword(other.password, "WifiSwitch-Right"));
    ASSERT_TRUE(Says("window 0\n", from, 60000)) << "the list stayed open; the texts shown:" << Shown() << "\n"
                                                  << host->Console().substr(from);
    // The keyring stores on a thread of its own: on a busy machine it may take a while.
    ServeUntil([&] { return KeyringHolds(other.mac) != "none"; }, 30000);
    std::printf("[ measure ] right password by address: connections to A %d, to B %d; keyring for B %s; "
                "Wifi Info %s\n",
                ConnectionsTo(a), ConnectionsTo(other.address), KeyringHolds(other.mac).c_str(), KeptScanner().c_str());
    EXPECT_EQ(ConnectionsTo(a), 0) << "A stayed connected";
    EXPECT_GT(ConnectionsTo(other.address), 0) << "B is not connected";
    EXPECT_EQ(KeyringHolds(other.mac), "a password");
    EXPECT_EQ(KeptScanner(), other.mac);

    // Back to A by its row's button: B dropped, A in use with the password the keyring kept.
    from = host->Console().size();
    ASSERT_NO_FATAL_FAILURE(OpenTheList("WifiSwitch-Back"));
    // A's row is above B's, which has the keys as the scanner in use.
    ASSERT_NO_FATAL_FAILURE(
        ReturnOn(LocalizedString("PCWifiButtonTitleConnect") + " kT900-Sim", "Up", "WifiSwitch-Back-Button"));
    ASSERT_TRUE(Says("window 0\n", from, 60000)) << "the list stayed open; the texts shown:" << Shown() << "\n"
                                                  << host->Console().substr(from);
    std::printf("[ measure ] back by the row's button: connections to A %d, to B %d; Wifi Info %s\n",
                ConnectionsTo(a), ConnectionsTo(other.address), KeptScanner().c_str());
    EXPECT_GT(ConnectionsTo(a), 0) << "A is not connected";
    EXPECT_EQ(ConnectionsTo(other.address), 0) << "B stayed connected";
    EXPECT_EQ(KeptScanner(), aMac);
}

// Preferences closed with the port as it was, by Escape, by Return in the port field and by
// its Close button: the application keeps the reception port and tells nothing. A port
// another program holds, typed in, brings the alert that names it, and Escape closes it.
TEST_F(WifiSwitchRoad, PreferencesClosedKeepTheReceptionPortAndThePortAlertClosesOnEscape)
{
    if (IsSkipped())
        return;
    const long port = Setting(kReceptionPortKey);
    ASSERT_GT(port, 0);
    ASSERT_TRUE(ServeUntil([&] { return UdpPortHeld(uint16_t(port)); }, 30000)) << "the port was never opened";
    const std::string categories = LocalizedString("PrefeCategoryListName");
    const std::string field = LocalizedString("PrefePortNumber");
    const std::string inUse = FillFormat(LocalizedString("PCWifiErrNetworkPort"), {std::to_string(port)});
    // Down to the Network pane, the last one, where the port is.
    const auto network = [&] {
        for (int i = 0; i < 4; ++i)
            ASSERT_NO_FATAL_FAILURE(Do("key " + categories + "|Down", "keyed " + categories));
    };
    struct Way {
        const char* name;
        std::function<void()> close;
    };
    const Way ways[] = {
        {"Escape", [&] { Do("key " + categories + "|Escape", "keyed " + categories); }},
        {"Return in the port field",
         [&] {
             network();
             Do("key " + field + "|Return", "keyed " + field);
         }},
        {"the Close button", [&] { Do("press " + LocalizedString("ButtonClose"), "pressed "); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        const size_t from = host->Console().size();
        SecondStart({"--menu", "preferences"});
        ASSERT_TRUE(Says("window 8\n", from, 60000)) << host->Console().substr(from);
        Pause();
        ASSERT_NO_FATAL_FAILURE(way.close());
        ASSERT_TRUE(Says("window 0\n", from, 30000)) << "Preferences did not close\n" << host->Console().substr(from);
        // The port is opened again once the keychain answers: the alert would come by then.
        const bool alert = Showing(inUse, 5000);
        const bool held = UdpPortHeld(uint16_t(port));
        std::printf("[ measure ] Preferences closed by %s: UDP %ld held %s, alert %s\n", way.name, port,
                    held ? "yes" : "no", alert ? "shown" : "none");
        EXPECT_FALSE(alert) << "the alert told a port in use";
        EXPECT_TRUE(held) << "nothing holds the reception port";
        if (alert)
            return;
    }

    // A port another program holds, typed in: the alert names it; Escape closes it.
    int fd = -1;
    const uint16_t taken = BindLoopbackReceptionPort(&fd);
    ASSERT_NE(taken, 0);
    size_t from = host->Console().size();
    SecondStart({"--menu", "preferences"});
    ASSERT_TRUE(Says("window 8\n", from, 60000)) << host->Console().substr(from);
    ASSERT_NO_FATAL_FAILURE(network());
    ASSERT_NO_FATAL_FAILURE(Do("type " + field + "|" + std::to_string(taken), "typed " + field));
    ASSERT_NO_FATAL_FAILURE(Do("key " + field + "|Return", "keyed " + field));
    const std::string named = FillFormat(LocalizedString("PCWifiErrNetworkPort"), {std::to_string(taken)});
    const bool shown = Showing(named, 60000);
    host->Shot("PortAlert-BeforeEscape");
    ::close(fd);
    ASSERT_TRUE(shown) << "the texts shown:" << Shown() << "\n" << host->Console();
    Press("Escape");
    const bool gone = ServeUntil(
        [&] {
            const std::vector<std::string> texts = host->Texts();
            return std::find(texts.begin(), texts.end(), named) == texts.end();
        },
        5000);
    host->Shot("PortAlert-AfterEscape");
    std::printf("[ measure ] the port alert after Escape: %s\n", gone ? "closed" : "still up");
    EXPECT_TRUE(gone) << "the alert stayed up under Escape";
}

} // namespace
} // namespace qv::test
