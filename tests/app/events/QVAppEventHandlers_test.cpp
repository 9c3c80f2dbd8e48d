// The application's event handlers on a private session bus with a recording port: the
// result codes of the extension-application requests, who may send which event (a
// registered extension application, the quick menu that was started, nobody else), the
// device-state reply and the notice to a resident application.
#include "app/events/QVAppEventHandlers.h"

#include <unistd.h>

#include <fstream>
#include <future>

#include <signal.h>

#include <QDBusConnectionInterface>

#include <gtest/gtest.h>

#include "app/shell/SiblingApps.h"
#include "platform/events/EventInterfaceXml.h"
#include "platform/events/EventReceiver.h"
#include "platform/events/EventSend.h"
#include "platform/events/PrivateBus.h"
#include "platform/launch/ProcessLauncher.h"
#include "platform/plist/PlistValue.h"
#include "scan/extapp/QVAssociatedAPPParam.h"
#include "settings/PreferencesDomain.h"
#include "support/TempHome.h"

namespace {

namespace fs = std::filesystem;
using namespace qv;
using namespace qv::app;
using namespace qv::platform;
using qv::test::RunServing;
using qv::test::ServeUntil;

constexpr const char* kSelfId = "com.example.self";

struct RecordingPort : AppEventPort {
    std::vector<std::string> calls;
    bool registered = false;
    int status = 0;
    pid_t quickMenu = 0;
    ConnectionState state;
    std::optional<std::string> resident;

    void welcomeWizardEnded(std::optional<int32_t>) override { calls.push_back("welcome"); }
    uint32_t registerMainWindow(const std::string& id) override { return Call("register " + id, 0); }
    uint32_t releaseMainWindow(const std::string& id) override { return Call("release " + id, 0); }
    bool isRegisterByExtApp() override { return registered; }
    uint32_t doExtAppScan(uint32_t command, uint32_t parameter, const std::string& id) override
    {
        return Call("scan " + std::to_string(command) + " " + std::to_string(parameter) + " " + id, 0);
    }
    uint32_t saveScannerInfo(const std::string& path, uint32_t uid) override
    {
        return Call("sipk " + path + " " + std::to_string(uid), 0);
    }
    int monitorStatus() override { return status; }
    uint32_t checkOcrLanguage(int index) override { return Call("oipk " + std::to_string(index), 9); }
    int extAppWaiting() override { return 0; }
    pid_t launchingProcess() override { return 0; }
    std::string launchedAppBundleID() override { return {}; }
    void noteApplicationDidTerminate() override { calls.push_back("ended"); }
    pid_t quickMenuProcess() override { return quickMenu; }
    void setCropResult(std::optional<int64_t> rc, std::optional<int64_t> modified) override
    {
        calls.push_back("crop " + std::to_string(rc.value_or(-1)) + " " + std::to_string(modified.value_or(-1)));
    }
    pid_t imageConfirmProcess() override { return imageConfirm; }
    fs::path imageConfirmProgram() override { return imageConfirmExe; }
    pid_t imageConfirm = 0;
    fs::path imageConfirmExe;
    pid_t deviceMessageProcess() override { return deviceMessage; }
    pid_t checkScanMessageProcess() override { return checkScan; }
    pid_t deviceMessage = 0;
    pid_t checkScan = 0;
    pid_t welcomeProcess() override { return welcome; }
    fs::path welcomeProgram() override { return welcomeExe; }
    pid_t welcome = 0;
    fs::path welcomeExe;
    void openPreferencesWindow(int link) override { calls.push_back("link " + std::to_string(link)); }
    void reopenQuickMenu() override { calls.push_back("reopen"); }
    void quickMenuClosed(const std::optional<PlistDictionary>& data) override
    {
        calls.push_back(data ? "qm closed " + std::to_string(*data->at("QMReturnCode").integer()) : "qm closed");
    }
    bool checkCanScan() override { return true; }
    void checkScanMessageClosed() override { calls.push_back("cscl"); }
    ConnectionState connectionState() override { return state; }
    pid_t ocrHelperProcess() override { return 0; }
    void ocrProcessEnded(bool) override { calls.push_back("ocr end"); }
    void ocrPageResult(const PlistDictionary&) override { calls.push_back("ocr page"); }
    std::optional<std::string> residentAppToNotify() override { return resident; }

    uint32_t Call(const std::string& what, uint32_t rc)
    {
        calls.push_back(what);
        return rc;
    }
};

class EventHandlersTest : public qv::test::TempHomeTest {
protected:
    void SetUp() override
    {
        // The registered extension application is this test's own program; it speaks on a
        // connection of its own, owning the application's name as the application would.
        Register(kSelfId, self);
        ASSERT_EQ(receiver.Start(), 0);
        handlers.registerHandlers();
        ext = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "qv-test-ext");
        ASSERT_TRUE(ext.isConnected());
        ASSERT_TRUE(ext.interface()->registerService(kSelfId).isValid());
    }
    void TearDown() override { QDBusConnection::disconnectFromBus("qv-test-ext"); }

    // The extension-application list holds one application: bundleId at location.
    void Register(const std::string& bundleId, const fs::path& location)
    {
        fs::path info = home.path() / (bundleId + ".plist");
        ASSERT_EQ(WritePlistFileAtomic(info, PlistValue(PlistDictionary{{"CFBundleIdentifier", bundleId}})),
                  PlistFileError::None);
        PlistDictionary record{{"Application Bundle", bundleId},
                               {"Application Location", location.string()},
                               {"Application Plist Install Location", info.string()},
                               {"Application Command", 200}};
        settings::PreferencesDomain::Application().Set("Extension App List", PlistValue(PlistArray{PlistValue(record)}));
        ASSERT_TRUE(settings::PreferencesDomain::Application().Synchronize());
    }

    // Sends as the extension application and serves the reply; the reply's result code.
    int32_t Ask(const std::string& cls, const std::string& id, PlistDictionary params, PlistDictionary* out = nullptr)
    {
        PlistDictionary reply;
        auto sent = std::async(std::launch::async, [&] {
            return SendEventAwaitingReplyOn(ext, EventTargetForName(kApplicationBusName), AppEvent{cls, id, params},
                                            5000, &reply);
        });
        EXPECT_TRUE(ServeUntil([&] { return sent.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        EXPECT_EQ(sent.get(), 0);
        if (out)
            *out = reply;
        std::optional<int32_t> rc = EventInt32(reply, "rcpk");
        return rc ? *rc : -1;
    }
    static PlistDictionary Request(uint32_t command, uint32_t parameter = 0)
    {
        PlistData bytes(8);
        std::memcpy(bytes.data(), &command, 4);
        std::memcpy(bytes.data() + 4, &parameter, 4);
        return {{"aapk", PlistValue(bytes)}};
    }
    std::string Gdbus(const std::string& method, const std::string& args)
    {
        auto r = RunServing({"gdbus", "call", "--address", bus.address(), "--dest", kApplicationBusName,
                             "--object-path", kApplicationObjectPath, "--method", method, args});
        EXPECT_EQ(r.status, 0) << r.output;
        return r.output;
    }

    const fs::path self = fs::canonical("/proc/self/exe");
    qv::test::PrivateBus bus;
    EventReceiver receiver{kApplicationBusName, kApplicationObjectPath};
    RecordingPort port;
    QVAppEventHandlers handlers{receiver, port};
    QDBusConnection ext{"qv-test-ext"};
};

TEST_F(EventHandlersTest, RequestCodesOfARegisteredApplication)
{
    struct Case {
        const char* what;
        PlistDictionary params;
        bool registered;
        int status;
        int32_t code;
        const char* call; // what reached the port; "" nothing
    } cases[] = {
        {"record of 4 bytes", {{"aapk", PlistValue(PlistData{0, 1, 0, 0})}}, false, 0, 153, ""},
        {"register", Request(kExtAppRegister), false, 0, 0, "register com.example.self"},
        {"release", Request(kExtAppRelease), true, 0, 0, "release com.example.self"},
        {"scan before registration", Request(kExtAppScan), false, 0, 4, ""},
        {"scan", Request(kExtAppScan, 1), true, 0, 0, "scan 768 1 com.example.self"},
        {"eScan", Request(kExtAppEScan), true, 0, 0, "scan 784 0 com.example.self"},
        {"unknown command", Request(999), true, 0, 5, ""},
        {"language -1", {{"oipk", -1}}, false, 0, 5, ""},
        {"language while busy", {{"oipk", 3}}, false, 6, 1, ""},
        {"language", {{"oipk", 3}}, false, 0, 9, "oipk 3"},
        {"nothing known", {{"xxxx", 1}}, false, 0, 5, ""},
    };
    for (const Case& c : cases) {
        port.calls.clear();
        port.registered = c.registered;
        port.status = c.status;
        EXPECT_EQ(Ask("qvec", "qvid", c.params), c.code) << c.what;
        if (*c.call) {
            EXPECT_EQ(port.calls, std::vector<std::string>{c.call}) << c.what;
        } else {
            EXPECT_TRUE(port.calls.empty()) << c.what;
        }
    }
    // The path's tilde is the user's home; the caller's uid goes with it.
    port.calls.clear();
    EXPECT_EQ(Ask("qvec", "qvid", {{"sipk", "~/info.plist"}}), 0);
    EXPECT_EQ(port.calls, std::vector<std::string>{"sipk " + (home.path() / "info.plist").string() + " " +
                                                   std::to_string(::geteuid())});
}

TEST_F(EventHandlersTest, ProgramsThatAreNotTheNamedOnesAreRefused)
{
    port.registered = true;
    // gdbus is no registered extension application: 153 and nothing done.
    std::string out = Gdbus("com.kyr.QuorvaneManager.qvec.qvid", "{'aapk': <[byte 0x00, 0x01, 0, 0, 0, 0, 0, 0]>}");
    EXPECT_NE(out.find("'rcpk': <153>"), std::string::npos) << out;
    out = Gdbus("com.kyr.QuorvaneManager.qvec.qvid", "{'sipk': <'/tmp/anything.plist'>}");
    EXPECT_NE(out.find("'rcpk': <153>"), std::string::npos) << out;
    // Nor is it the quick menu this application started (this process plays that part).
    port.quickMenu = ::getpid();
    Gdbus("com.kyr.QuorvaneManager.QMAE.QMCl", "{'QMPa': <{'QMCloseData': <{'QMReturnCode': <17>}>}>}");
    Gdbus("com.kyr.QuorvaneManager.QMAE.QMRe", "{}");
    // Nor the helpers that prove themselves by their names.
    Gdbus("com.kyr.QuorvaneManager.qvcs.cscl", "{}");
    Gdbus("com.kyr.QuorvaneManager.QVTC.QUIT", "{'QVPa': <{'EncodeKey': <{'RtnCode': <1>}>}>}");
    Gdbus("com.kyr.QuorvaneManager.ocec.opsf", "{'opck': <1>}");
    Gdbus("com.kyr.QuorvaneManager.welc.welq", "{}");
    EXPECT_TRUE(port.calls.empty()) << port.calls.front();

    // The quick menu that was started is heard, with or without its data.
    Ask("QMAE", "QMCl", {{"QMPa", PlistDictionary{{"QMCloseData", PlistDictionary{{"QMReturnCode", 17}}}}}});
    Ask("QMAE", "QMCl", {});
    EXPECT_EQ(port.calls, (std::vector<std::string>{"qm closed 17", "qm closed"}));
}

TEST_F(EventHandlersTest, TheImageConfirmationHelperThatWasStartedIsHeard)
{
    const PlistDictionary quit{
        {"QVPa", PlistDictionary{{"EncodeKey", PlistDictionary{{"RtnCode", 8}, {"Modified", 3}}}}}};
    PlistDictionary reply;
    Ask("QVTC", "QUIT", quit, &reply); // not yet started: refused
    EXPECT_TRUE(port.calls.empty());
    EXPECT_FALSE(reply.count("QVPa"));

    port.imageConfirm = ::getpid(); // this process plays the helper the application started
    Ask("QVTC", "QUIT", quit, &reply);
    Ask("QVTC", "QUIT", {{"QVPa", PlistDictionary{{"EncodeKey", PlistDictionary{{"RtnCode", 0}}}}}});
    EXPECT_EQ(port.calls, (std::vector<std::string>{"crop 8 3", "crop 0 -1"}));
    const PlistDictionary* archive = reply.count("QVPa") ? reply.at("QVPa").dictionary() : nullptr;
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(*archive, (PlistDictionary{{"EncodeKey", PlistDictionary{{"REPLY_CODE", 1}}}}));
}

// While the helper this application started runs, a process that merely owns the helper's
// bus name cannot speak for it; once none was started, the owner of the name that runs the
// helper's installed program does (this test's program plays that part).
TEST_F(EventHandlersTest, AStartedHelperIsHeardOnlyFromItsOwnProcess)
{
    const PlistDictionary quit{{"QVPa", PlistDictionary{{"EncodeKey", PlistDictionary{{"RtnCode", 8}}}}}};
    pid_t helper = 0;
    ASSERT_EQ(platform::SpawnProcess({"sleep", "30"}, &helper), 0);
    port.imageConfirm = helper;
    ASSERT_TRUE(ext.interface()->registerService(kImgConfirmBundleId).isValid());
    Ask("QVTC", "QUIT", quit);
    EXPECT_TRUE(port.calls.empty());
    ::kill(helper, SIGKILL);
    EXPECT_TRUE(platform::WaitForProcessExit(helper, 5000));
    port.imageConfirm = 0;
    port.imageConfirmExe = self;
    Ask("QVTC", "QUIT", quit);
    EXPECT_EQ(port.calls, std::vector<std::string>{"crop 8 -1"});
    ext.interface()->unregisterService(kImgConfirmBundleId);
}

// A same-user process takes the free bus name of an extension application or of a helper
// that does not run: the name alone does not make it that program. Its scan request is
// refused, and the welcome helper's end (which starts the Wi-Fi set-up tool) is not heard.
TEST_F(EventHandlersTest, AProcessOwningAFreeNameIsNotTheProgramOfThatName)
{
    const fs::path elsewhere = home.path() / "Other.app";
    fs::create_directories(elsewhere / "Contents/MacOS");
    const fs::path otherProgram = elsewhere / "Contents/MacOS/Other";
    fs::copy_file("/bin/true", otherProgram);
    Register("com.example.other", elsewhere);
    ASSERT_TRUE(ext.interface()->registerService("com.example.other").isValid());
    port.registered = true;
    EXPECT_EQ(Ask("qvec", "qvid", Request(kExtAppScan, 1)), 153);
    EXPECT_EQ(Ask("qvec", "qvid", Request(kExtAppRegister)), 153);
    EXPECT_EQ(Ask("qvec", "qvid", {{"sipk", "~/info.plist"}}), 153);

    const PlistDictionary quit{{"QVPa", PlistDictionary{{"EncodeKey", PlistDictionary{{"RtnCode", 8}}}}}};
    ASSERT_TRUE(ext.interface()->registerService(kWelcomeToSetupBundleId).isValid());
    ASSERT_TRUE(ext.interface()->registerService(kImgConfirmBundleId).isValid());
    for (const fs::path& installed : {fs::path(), otherProgram}) {
        port.welcomeExe = port.imageConfirmExe = installed;
        Ask("welc", "welq", {{"wwck", 2}});
        Ask("QVTC", "QUIT", quit);
    }
    EXPECT_TRUE(port.calls.empty()) << port.calls.front();

    // Where the installed program is the one that owns the name, it is heard.
    port.welcomeExe = self;
    Ask("welc", "welq", {{"wwck", 2}});
    EXPECT_EQ(port.calls, std::vector<std::string>{"welcome"});
}

// The set-up helper that was started has ended, and another process is given its pid: that
// process is not the helper.
TEST_F(EventHandlersTest, AProcessGivenAnEndedHelpersPidIsNotTheHelper)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "handing out a chosen pid needs root";
    const std::vector<std::string> welq = {"gdbus", "call", "--address", bus.address(), "--dest",
                                           kApplicationBusName, "--object-path", kApplicationObjectPath,
                                           "--method", "com.kyr.QuorvaneManager.welc.welq", "{}"};
    for (int attempt = 0; attempt < 50; ++attempt) {
        pid_t helper = 0;
        ASSERT_EQ(platform::SpawnProcess({"true"}, &helper), 0);
        ASSERT_TRUE(platform::WaitForProcessExit(helper, 5000));
        port.welcome = helper; // a pid that outlived its helper
        {
            std::ofstream last("/proc/sys/kernel/ns_last_pid");
            if (!(last << helper - 1 << std::flush))
                GTEST_SKIP() << "the kernel does not let the next pid be chosen";
        }
        const auto r = RunServing(welq);
        if (r.pid != helper)
            continue; // another process of the machine took it first
        EXPECT_TRUE(port.calls.empty()) << port.calls.front();
        return;
    }
    GTEST_SKIP() << "the pid was never handed out again";
}

TEST_F(EventHandlersTest, DeviceMessageLinkReachesThePortWithItsID)
{
    // Only the device-message helper this application started is heard, and only with a
    // link in its archive; owning the helper's name is not enough.
    const std::string link1001 = "{'para': <{'code': <{'linkID': <1001>}>}>}";
    Gdbus("com.kyr.QuorvaneManager.Qvdm.cwnd", link1001);
    ASSERT_TRUE(ext.interface()->registerService(kDeviceMessageBundleId).isValid());
    auto link = [](int64_t id) { return PlistDictionary{{"para", PlistDictionary{{"code", PlistDictionary{{"linkID", id}}}}}}; };
    Ask("Qvdm", "cwnd", link(1003));
    EXPECT_TRUE(port.calls.empty());
    port.deviceMessage = ::getpid(); // this process plays the helper the application started
    Ask("Qvdm", "cwnd", link(1002));
    Ask("Qvdm", "cwnd", link(1001));
    Ask("Qvdm", "cwnd", {{"para", PlistDictionary{{"code", PlistDictionary{}}}}});
    Ask("Qvdm", "cwnd", {});
    EXPECT_EQ(port.calls, (std::vector<std::string>{"link 1002", "link 1001"}));
    ext.interface()->unregisterService(kDeviceMessageBundleId);
}

TEST_F(EventHandlersTest, CheckScanCloseIsHeardFromTheStartedHelperOnly)
{
    Gdbus("com.kyr.QuorvaneManager.qvcs.cscl", "{}");
    ASSERT_TRUE(ext.interface()->registerService(kCheckScanMessageBundleId).isValid());
    Ask("qvcs", "cscl", {}); // the name's owner, but not the process started
    EXPECT_TRUE(port.calls.empty());
    port.checkScan = ::getpid();
    Ask("qvcs", "cscl", {});
    EXPECT_EQ(port.calls, (std::vector<std::string>{"cscl"}));
    ext.interface()->unregisterService(kCheckScanMessageBundleId);
}

TEST_F(EventHandlersTest, QueriesAnswerTheDeviceState)
{
    port.state.connectedType = 22;
    port.state.deviceCount = 1;
    PlistDictionary reply;
    Ask("WTQV", "QVIN", {}, &reply);
    EXPECT_EQ(PlistValue(reply),
              PlistValue(PlistDictionary{{"WZPa", PlistDictionary{{"EncodeKey", PlistDictionary{{"ConnectStatus", -1},
                                                                                                {"DeviceType", 22},
                                                                                                {"ConnectMethod", 1}}}}}}));
    port.state = {true, true, false, 16, 0, 0, 0, false};
    Ask("WTQV", "QVIN", {}, &reply);
    EXPECT_EQ(*reply.at("WZPa").find("EncodeKey")->find("ConnectMethod")->integer(), 4);
    EXPECT_EQ(*reply.at("WZPa").find("EncodeKey")->find("DeviceType")->integer(), 16);
    Ask("qvcs", "clcs", {}, &reply);
    EXPECT_EQ(*reply.at("csrk").find("ManagerStatus")->integer(), 1);
    // The query is a query: gdbus may ask it.
    EXPECT_NE(Gdbus("com.kyr.QuorvaneManager.qvcs.clcs", "{}").find("'ManagerStatus': <1>"), std::string::npos);
}

TEST_F(EventHandlersTest, ResidentApplicationIsNotifiedOnlyWhenItAsks)
{
    EventReceiver resident{"com.example.Resident", "/com/example/Resident"};
    std::vector<PlistDictionary> got;
    resident.SetHandler("qvsm", "eced", [&](const ReceivedEvent& e, PlistDictionary&) { got.push_back(e.event.params); });
    ASSERT_EQ(resident.Start(), 0);
    handlers.sendAppleEventToReisdingApp(2);
    port.resident = "com.example.Resident";
    handlers.sendAppleEventToReisdingApp(1);
    ASSERT_TRUE(ServeUntil([&] { return !got.empty(); }));
    EXPECT_EQ(got.size(), 1u);
    EXPECT_EQ(PlistValue(got[0]), PlistValue(PlistDictionary{{"qvec", PlistDictionary{{"code", 1}}}}));
    EXPECT_EQ(handlers.sendAppleEvent("", "qvsm", "eced", "qvec", 0), kEventParamErr);
}

TEST(EventHandlersInterface, InstalledDescriptionListsEveryHandledEvent)
{
    EXPECT_EQ(qv::test::ReadFile(qv::test::TestDataDir() / "../../dist/com.kyr.QuorvaneManager.xml"),
              EventIntrospectionDocument(QVAppEventHandlers::Events()));
}

} // namespace
