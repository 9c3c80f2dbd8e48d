// Events on a private session bus: round trips in the process and from `gdbus call` (the
// form a shell script uses), time-outs, absent receivers, sender identity, malformed calls
// and callers of another user.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include "platform/events/AppEvent.h"
#include "platform/events/EventInterfaceXml.h"
#include "platform/events/EventReceiver.h"
#include "platform/events/EventSend.h"
#include "platform/events/PrivateBus.h"
#include "support/RunQueueWaits.h"

namespace {

using namespace qv::platform;
using qv::test::RunServing;
using qv::test::ServeUntil;

// Runs a send on another thread while this thread serves the receiver.
template <typename F>
auto Serving(F send)
{
    auto result = std::async(std::launch::async, send);
    EXPECT_TRUE(ServeUntil([&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    return result.get();
}

class EventsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        receiver.SetHandler("qvec", "qvid", [this](const ReceivedEvent& r, PlistDictionary& reply) {
            received.push_back(r);
            reply["rcpk"] = 0;
            reply["QVPa"] = PlistDictionary{{"REPLY_CODE", 1}, {"FILES", PlistArray{"/a b", "/c"}}};
            reply["blob"] = PlistData{0, 1, 254, 255};
        });
        ASSERT_EQ(receiver.Start(), 0);
    }

    std::vector<std::string> Gdbus(const std::string& method, const std::string& args) const
    {
        return {"gdbus", "call", "--address", bus.address(), "--dest", kApplicationBusName,
                "--object-path", kApplicationObjectPath, "--method", method, args};
    }

    qv::test::PrivateBus bus;
    EventReceiver receiver{kApplicationBusName, kApplicationObjectPath};
    std::vector<ReceivedEvent> received;
};

TEST_F(EventsTest, RoundTripCarriesParametersRecordsAndTheReply)
{
    AppEvent event{"qvec", "qvid", {}};
    event.params["aapk"] = PlistData{0, 0, 3, 0, 0, 0, 0, 9};
    event.params["sipk"] = "~/Scanner Info.plist";
    event.params["opck"] = -7;
    event.params["big "] = int64_t(1) << 40;
    event.params["QMPa"] = PlistDictionary{{"QMReturnCode", 17}, {"bEscanMode", true}, {"ratio", 0.5},
                                           {"FILES", PlistArray{"/x", PlistData{7}}}};
    PlistDictionary reply;
    int rc = Serving([&] { return SendEventAwaitingReply(EventTargetForName(kApplicationBusName), event, 5000, &reply); });
    ASSERT_EQ(rc, 0);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].event.eventClass, "qvec");
    EXPECT_EQ(received[0].event.eventId, "qvid");
    EXPECT_EQ(received[0].event.params, event.params);
    EXPECT_TRUE(received[0].replyAwaited);
    EXPECT_EQ(PlistValue(reply), PlistValue(PlistDictionary{
                                     {"rcpk", 0},
                                     {"QVPa", PlistDictionary{{"REPLY_CODE", 1}, {"FILES", PlistArray{"/a b", "/c"}}}},
                                     {"blob", PlistData{0, 1, 254, 255}}}));

    // Without a reply the handler runs all the same and nothing waits for it.
    ASSERT_EQ(SendEvent(EventTargetForName(kApplicationBusName), event), 0);
    ASSERT_TRUE(ServeUntil([&] { return received.size() == 2; }));
    EXPECT_FALSE(received[1].replyAwaited);
    EXPECT_EQ(received[1].event.params, event.params);
}

TEST_F(EventsTest, SenderIsIdentifiedByTheBusCredentials)
{
    AppEvent event{"qvec", "qvid", {}};
    ASSERT_EQ(Serving([&] { return SendEventAwaitingReply(EventTargetForName(kApplicationBusName), event, 5000, nullptr); }), 0);
    auto shell = RunServing(Gdbus("com.kyr.QuorvaneManager.qvec.qvid", "{}"));
    ASSERT_EQ(shell.status, 0) << shell.output;
    ASSERT_EQ(received.size(), 2u);
    const EventSender& self = received[0].sender;
    EXPECT_EQ(self.uid, ::geteuid());
    EXPECT_EQ(self.pid, uint32_t(::getpid()));
    EXPECT_EQ(self.executable, std::filesystem::read_symlink("/proc/self/exe").string());
    const EventSender& script = received[1].sender;
    EXPECT_EQ(script.pid, uint32_t(shell.pid));
    EXPECT_EQ(std::filesystem::path(script.executable).filename(), "gdbus");
    EXPECT_EQ(script.uid, ::geteuid());
    EXPECT_EQ(self.uniqueName.rfind(':', 0), 0u);
    EXPECT_NE(self.uniqueName, script.uniqueName);
}

TEST_F(EventsTest, GdbusCallSpeaksTheWireFormat)
{
    auto r = RunServing(Gdbus("com.kyr.QuorvaneManager.qvec.qvid",
                              "{'aapk': <@ay [0x01, 0x00, 0, 0, 0, 0, 0, 0]>, 'oipk': <int32 -1>, 'sipk': <'/tmp/x'>}"));
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].event.params,
              (PlistDictionary{{"aapk", PlistData{1, 0, 0, 0, 0, 0, 0, 0}}, {"oipk", -1}, {"sipk", "/tmp/x"}}));
    EXPECT_NE(r.output.find("'rcpk': <0>"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("'REPLY_CODE': <1>"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("'blob': <[byte 0x00, 0x01, 0xfe, 0xff]>"), std::string::npos) << r.output;

    // Introspection names the interface and the method with their argument types.
    auto xml = RunServing({"gdbus", "introspect", "--xml", "--address", bus.address(), "--dest",
                           kApplicationBusName, "--object-path", kApplicationObjectPath});
    ASSERT_EQ(xml.status, 0) << xml.output;
    EXPECT_NE(xml.output.find("<interface name=\"com.kyr.QuorvaneManager.qvec\">"), std::string::npos) << xml.output;
    EXPECT_NE(xml.output.find("<method name=\"qvid\">"), std::string::npos) << xml.output;
    EXPECT_NE(xml.output.find("type=\"a{sv}\" direction=\"out\""), std::string::npos) << xml.output;
}

TEST_F(EventsTest, MalformedCallsAreRefusedBeforeTheHandler)
{
    auto dbusSend = [&](const char* method, const char* arg) {
        return std::vector<std::string>{"dbus-send", "--bus=" + bus.address(), "--print-reply",
                                        std::string("--dest=") + kApplicationBusName, kApplicationObjectPath, method, arg};
    };
    struct Case {
        std::vector<std::string> argv;
        const char* error;
    } cases[] = {
        {dbusSend("com.kyr.QuorvaneManager.qvec.qvid", "string:text"), "InvalidArgs"},
        {Gdbus("com.kyr.QuorvaneManager.qvec.qvid", "{'toolong': <1>}"), "InvalidArgs"},
        {Gdbus("com.kyr.QuorvaneManager.qvec.qvid", "{'aapk': <(1, 2)>}"), "InvalidArgs"},
        {Gdbus("com.kyr.QuorvaneManager.qvec.qvid", "{'aapk': <{1: 'x'}>}"), "InvalidArgs"},
        {Gdbus("com.kyr.QuorvaneManager.qvec.qvid", "{'aapk': <[<1>, <objectpath '/x'>]>}"), "InvalidArgs"},
        {Gdbus("com.kyr.QuorvaneManager.qvec.qvid", "{'aapk': <<<<<<<<<<1>>>>>>>>>>}"), "InvalidArgs"},
        {dbusSend("com.kyr.QuorvaneManager.qvec.nope", "string:x"), "UnknownMethod"},
        {dbusSend("com.kyr.QuorvaneManager.ocec.qvid", "string:x"), "UnknownMethod"},
    };
    for (const auto& c : cases) {
        auto r = RunServing(c.argv);
        EXPECT_NE(r.status, 0) << c.argv.back();
        EXPECT_NE(r.output.find(std::string("org.freedesktop.DBus.Error.") + c.error), std::string::npos)
            << c.argv[c.argv.size() - 2] << " " << c.argv.back() << ": " << r.output;
    }
    EXPECT_TRUE(received.empty());
}

TEST_F(EventsTest, ReplyTimeOutAndAbsentReceivers)
{
    receiver.SetHandler("ocec", "ocps", [](const ReceivedEvent&, PlistDictionary& reply) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        reply["opsk"] = 3;
    });
    AppEvent slow{"ocec", "ocps", {{"opic", 1}}};
    // The sender gives up while the handler still works.
    // The sender's time-out is its own thread's: that thread's waits for a core are left out.
    auto waited = Serving([&] {
        qv::test::RunQueueWaits waits;
        waits.addThisThread();
        auto start = std::chrono::steady_clock::now();
        int rc = SendEventAwaitingReply(EventTargetForName(kApplicationBusName), slow, 300, nullptr);
        return std::make_pair(rc, waits.less(std::chrono::steady_clock::now() - start));
    });
    EXPECT_EQ(waited.first, kEventTimedOut);
    EXPECT_LT(waited.second, std::chrono::milliseconds(1200));

    EventTarget nobody = EventTargetForName("com.kyr.QuorvaneManager.Nobody");
    EXPECT_EQ(SendEventAwaitingReply(nobody, slow, 1000, nullptr), kEventNoReceiver);
    EXPECT_EQ(SendEvent(nobody, slow), kEventNoReceiver);
    // An event with no handler, and events that cannot be carried, fail in their own way.
    AppEvent unknown{"qvec", "zzzz", {}};
    EXPECT_EQ(Serving([&] { return SendEventAwaitingReply(EventTargetForName(kApplicationBusName), unknown, 1000, nullptr); }),
              kEventNotHandled);
    for (AppEvent bad : {AppEvent{"qve", "qvid", {}}, AppEvent{"qvec", "1vid", {}},
                         AppEvent{"qvec", "qvid", {{"key", 1}}}, AppEvent{"qvec", "qvid", {{"date", PlistDate{}}}}})
        EXPECT_EQ(SendEvent(EventTargetForName(kApplicationBusName), bad), kEventParamErr) << bad.eventClass << bad.eventId;
    EXPECT_EQ(SendEventAwaitingReply(EventTarget{"com.kyr.QuorvaneManager", "no/slash"}, unknown, 1000, nullptr),
              kEventParamErr);
}

TEST_F(EventsTest, OneReceiverPerName)
{
    EventReceiver second(kApplicationBusName, kApplicationObjectPath);
    EXPECT_EQ(second.Start(), kEventNameOwned);
    receiver.Stop();
    EXPECT_EQ(second.Start(), 0);
}

TEST_F(EventsTest, CallsFromAnotherUserAreRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "running a caller under another uid needs root";
    auto call = Gdbus("com.kyr.QuorvaneManager.qvec.qvid", "{'aapk': <@ay [0x01, 0, 0, 0, 0, 0, 0, 0]>}");
    call.insert(call.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    auto r = RunServing(call);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.output.find("org.freedesktop.DBus.Error.AccessDenied"), std::string::npos) << r.output;
    EXPECT_TRUE(received.empty());
    // The same call from this user goes through.
    call.erase(call.begin(), call.begin() + 4);
    EXPECT_EQ(RunServing(call).status, 0);
    EXPECT_EQ(received.size(), 1u);
}

// Starts the misbehaving sender without serving this thread's loop: whatever the receiver
// does before its main loop runs, it does on its own. otherUser: as uid 65534.
pid_t StartHostileSender(const std::vector<std::string>& args, bool otherUser = false)
{
    std::vector<std::string> argv;
    if (otherUser)
        argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    argv.push_back(QV_HOSTILE_SENDER);
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> raw;
    for (auto& a : argv)
        raw.push_back(a.data());
    raw.push_back(nullptr);
    pid_t pid = 0;
    return posix_spawn(&pid, raw[0], nullptr, nullptr, raw.data(), environ) == 0 ? pid : 0;
}

size_t OpenFds()
{
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

// The sender's wait status once it ended within `ms`, without serving this thread's loop.
int WaitForSender(pid_t pid, int ms)
{
    int status = -1;
    for (int i = 0; i < ms / 10 && ::waitpid(pid, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return status;
}

// A same-user process sends, then execs the program it means to pass for, keeping its bus
// connection: half a second later, or at once (a race with the receiver's look-up, so a few
// times over).
TEST_F(EventsTest, ASenderThatBecomesAnotherProgramAfterSendingIsRefused)
{
    const std::filesystem::path sleep = std::filesystem::canonical("/bin/sleep");
    for (const char* mode : {"exec-after-send", "exec-right-after-send", "exec-right-after-send",
                             "exec-right-after-send", "exec-right-after-send", "exec-right-after-send"}) {
        received.clear();
        const pid_t pid = StartHostileSender({mode, bus.address(), sleep.string()});
        ASSERT_GT(pid, 0);
        // The main loop is busy until the sender runs the other program; then the event is handled.
        std::error_code ec;
        for (int i = 0; i < 500 && std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec) != sleep; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec), sleep) << mode;
        ServeUntil([] { return false; }, 1000);
        for (const ReceivedEvent& r : received)
            ADD_FAILURE() << mode << ": handled as from " << r.sender.executable;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
}

// The process the bus names for a connection hands it to a child and becomes another
// program; the child sends only once it has: the call is not that program's.
TEST_F(EventsTest, AConnectionHandedOnIsNotTheProgramItsMakerBecame)
{
    const std::filesystem::path sleep = std::filesystem::canonical("/bin/sleep");
    const auto r = RunServing({QV_HOSTILE_SENDER, "hand-off-exec", bus.address(), sleep.string()});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("refused"), std::string::npos) << r.output;
    for (const ReceivedEvent& e : received)
        ADD_FAILURE() << "handled as from pid " << e.sender.pid << " (" << e.sender.executable << ")";
}

TEST_F(EventsTest, CallsCarryingFileDescriptorsAreRefusedWithoutTheMainLoop)
{
    const size_t before = OpenFds();
    const pid_t pid = StartHostileSender({"fd-flood", bus.address(), "300"});
    ASSERT_GT(pid, 0);
    // This thread's loop stays still: the refusals must not need it.
    const int status = WaitForSender(pid, 10000);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ServeUntil([] { return false; }, 300);
    EXPECT_TRUE(received.empty());
    EXPECT_LE(OpenFds(), before + 2); // none of the 300 descriptors is kept
}

// Another user floods the application with calls whose descriptors hide inside the
// dictionary's variants (600 calls x 8); none is kept, and this user's call is still answered.
TEST_F(EventsTest, DescriptorsNestedInVariantsFromAnotherUserAreRefusedAndNoneIsKept)
{
    const size_t before = OpenFds();
    // The same road before the flood, refused at the door: what a call from a fresh gdbus
    // takes on this machine now.
    auto start = std::chrono::steady_clock::now();
    EXPECT_NE(RunServing(Gdbus("com.kyr.QuorvaneManager.qvec.qvid", "{'toolong': <1>}")).status, 0);
    const auto beforeTheFlood = std::chrono::steady_clock::now() - start;
    const pid_t pid = StartHostileSender({"fd-flood-nested", bus.address(), "600"}, true);
    ASSERT_GT(pid, 0);
    const int status = WaitForSender(pid, 30000);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ServeUntil([] { return false; }, 300);
    EXPECT_TRUE(received.empty());
    EXPECT_LE(OpenFds(), before + 2); // none of the 4,800 descriptors is kept
    // This user's own call is answered at once: within 5 s, or within three times the call
    // before the flood when a busy machine slows every program's start that much.
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(RunServing(Gdbus("com.kyr.QuorvaneManager.qvec.qvid", "{'sipk': <'/tmp/x'>}")).status, 0);
    const auto afterTheFlood = std::chrono::steady_clock::now() - start;
    EXPECT_LT(afterTheFlood, std::max<std::chrono::steady_clock::duration>(std::chrono::seconds(5), 3 * beforeTheFlood))
        << std::chrono::duration_cast<std::chrono::milliseconds>(beforeTheFlood).count() << " ms before the flood";
    EXPECT_EQ(received.size(), 1u);
}

TEST(EventCodes, FormsAndTypedReads)
{
    for (const char* good : {"qvec", "QVTC", "ocr_", "Q2e4"})
        EXPECT_TRUE(IsEventCode(good)) << good;
    for (const char* bad : {"", "qve", "qvecc", "1abc", "a-bc", "a.bc", "ab c"})
        EXPECT_FALSE(IsEventCode(bad)) << bad;
    EXPECT_TRUE(IsEventKeyword("----"));
    EXPECT_TRUE(IsEventKeyword("ab c"));
    EXPECT_FALSE(IsEventKeyword("abc"));
    EXPECT_FALSE(IsEventKeyword(std::string("ab\0c", 4)));

    PlistDictionary p{{"aapk", PlistData(8, 0)}, {"opck", int64_t(1) << 33}, {"wwck", 3}, {"sipk", "abc"}, {"real", 1.5}};
    EXPECT_EQ(EventInt32(p, "wwck"), 3);
    EXPECT_EQ(EventInt32(p, "opck"), std::nullopt); // out of range
    EXPECT_EQ(EventInt32(p, "real"), std::nullopt);
    EXPECT_EQ(EventInt32(p, "none"), std::nullopt);
    EXPECT_NE(EventRecord(p, "aapk", 8), nullptr);
    EXPECT_EQ(EventRecord(p, "aapk", 4), nullptr);
    EXPECT_EQ(EventRecord(p, "sipk", 3), nullptr);
    EXPECT_NE(EventText(p, "sipk", 3), nullptr);
    EXPECT_EQ(EventText(p, "sipk", 2), nullptr);
    EXPECT_EQ(EventTargetForName("com.kyr.Helper").objectPath, "/com/kyr/Helper");

    std::string doc = EventIntrospectionDocument({{"qvec", "qvid"}, {"ocec", "ocrp"}, {"qvec", "qvid"}, {"bad\"", "x"}});
    EXPECT_NE(doc.find("<interface name=\"com.kyr.QuorvaneManager.ocec\">\n    <method name=\"ocrp\">"), std::string::npos);
    EXPECT_EQ(doc.find("bad"), std::string::npos);
    EXPECT_EQ(doc.find("qvid"), doc.rfind("qvid")); // listed once
}

} // namespace
