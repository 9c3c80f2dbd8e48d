/*
 * Connects events from helper programs and extension applications, each named by a class and an
 * id, to calls on the application's port. registerHandlers binds one lambda per event to the
 * receiver. A handler that acts on an event first settles who sent it, by registry lookup or by
 * process, then unpacks the property-list parameters and hands plain values to the port; answers
 * go back through the reply dictionary. The object holds nothing but references to the receiver
 * and the port, so both must outlive it: even the destructor still calls the receiver.
 */
#include "app/events/QVAppEventHandlers.h"

#include <limits.h>
#include <pwd.h>
#include <syslog.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include <QDBusConnectionInterface>

#include "app/shell/SiblingApps.h"
#include "core/util/TextCompare.h"
#include "platform/events/EventReceiver.h"
#include "platform/events/EventSend.h"
#include "platform/launch/ProcessLauncher.h"
#include "core/log/ConsoleLog.h"
#include "scan/extapp/ExtAppLookup.h"
#include "scan/extapp/QVAssociatedAPPParam.h"
#include "settings/extapp/ExtAppRegistry.h"

namespace qv::app {
namespace {

namespace fs = std::filesystem;
using platform::EventInt32;
using platform::PlistDictionary;
using platform::PlistValue;
using platform::ReceivedEvent;

void Log(const std::string& text) { ConsoleLogPrint(0, __FILE__, "events", 0, ("events: " + text).c_str()); }

std::string Who(const platform::EventSender& s)
{
    return "pid " + std::to_string(s.pid) + " (" + (s.executable.empty() ? "?" : s.executable) + ")";
}

// The events and whether they stay registered until the very end.
struct EventName {
    const char* cls;
    const char* id;
    // True for the entries that removeHandlers passes over; the destructor clears them with the
    // rest.
    bool keptToTheEnd;
};
// Events, removeHandlers and the destructor all work from this table, while registerHandlers
// spells its pairs out by hand. A new event has to go into both: one missing here would leave a
// handler on the receiver that points to a destroyed object.
constexpr EventName kEvents[] = {
    {"welc", "welq", false}, {"qvec", "qvid", false}, {"sfec", "sfid", false}, {"qvec", "qvwt", false},
    {"QVTC", "QUIT", true},  {"Qvdm", "cwnd", false}, {"QMAE", "QMRe", false}, {"QMAE", "QMCl", false},
    {"qvcs", "clcs", false}, {"qvcs", "cscl", false}, {"WTQV", "QVIN", true},  {"ocec", "opsf", false},
    {"ocec", "ocrp", false},
};

// A leading "~" or "~/" is the caller's (our own user's) home folder.
std::string ExpandTilde(const std::string& path)
{
    // "~name/x" names another user's home and comes back unchanged, as does a path without a
    // tilde.
    if (path.empty() || path[0] != '~' || (path.size() > 1 && path[1] != '/'))
        return path;
    const char* home = std::getenv("HOME");
    std::string h = home && *home ? home : "";
    // An unset or empty HOME falls back on the password entry of the effective user.
    if (h.empty())
        if (const passwd* pw = ::getpwuid(::geteuid()))
            h = pw->pw_dir;
    // Only the tilde is dropped: with HOME=/home/u, "~/a" becomes "/home/u/a" and "~" becomes
    // "/home/u".
    return h + path.substr(1);
}

// A missing key gives null and no exception, so callers test the pointer before they go a level
// deeper.
const PlistDictionary* Dict(const PlistDictionary& d, const char* key)
{
    auto it = d.find(key);
    return it != d.end() ? it->second.dictionary() : nullptr;
}

// Takes a null dictionary so that it can be chained on Dict: a missing level, a missing key and a
// value that is no integer all end as nullopt.
std::optional<int64_t> Int(const PlistDictionary* d, const char* key)
{
    if (!d)
        return std::nullopt;
    auto it = d->find(key);
    if (it == d->end() || !it->second.integer())
        return std::nullopt;
    return *it->second.integer();
}

bool InRange(int v, int lo, int hi) { return v >= lo && v <= hi; }
bool CloudCapable(int t) { return InRange(t, 16, 19) || InRange(t, 32, 39) || t == 156 || t == 172; }

} // namespace

// Only stores the references; no event reaches this object until registerHandlers has run.
QVAppEventHandlers::QVAppEventHandlers(platform::EventReceiver& receiver, AppEventPort& port)
    : m_receiver(receiver), m_port(port)
{
}

// Clears the whole table, including what removeHandlers leaves, because the registered lambdas
// hold this object's address and would otherwise call into it after its end.
QVAppEventHandlers::~QVAppEventHandlers()
{
    for (const EventName& e : kEvents)
        m_receiver.SetHandler(e.cls, e.id, {});
}

platform::EventCodes QVAppEventHandlers::Events()
{
    platform::EventCodes codes;
    for (const EventName& e : kEvents)
        codes.emplace_back(e.cls, e.id);
    return codes;
}

// Each lambda narrows the receiver's two arguments to what its method takes. A method without a
// Reply parameter leaves the reply as the receiver made it.
void QVAppEventHandlers::registerHandlers()
{
    auto on = [this](const char* cls, const char* id, auto handler) { m_receiver.SetHandler(cls, id, handler); };
    on("welc", "welq", [this](const ReceivedEvent& e, Reply&) { OnWelcome(e); });
    on("qvec", "qvid", [this](const ReceivedEvent& e, Reply& r) { OnRequest(e, r); });
    on("sfec", "sfid", [this](const ReceivedEvent& e, Reply&) { OnExtAppCheckFinished(e); });
    on("qvec", "qvwt", [this](const ReceivedEvent& e, Reply&) { On3rdExtAppEnded(e); });
    on("QVTC", "QUIT", [this](const ReceivedEvent& e, Reply& r) { OnImageConfirmQuit(e, r); });
    on("Qvdm", "cwnd", [this](const ReceivedEvent& e, Reply&) { OnOpenPreferences(e); });
    on("QMAE", "QMRe", [this](const ReceivedEvent& e, Reply&) { OnReopenQuickMenu(e); });
    on("QMAE", "QMCl", [this](const ReceivedEvent& e, Reply&) { OnQuickMenuClosed(e); });
    on("qvcs", "clcs", [this](const ReceivedEvent&, Reply& r) { OnCheckCanScan(r); });
    on("qvcs", "cscl", [this](const ReceivedEvent& e, Reply&) { OnCheckScanMessageClosed(e); });
    on("WTQV", "QVIN", [this](const ReceivedEvent&, Reply& r) { OnGetInfo(r); });
    on("ocec", "opsf", [this](const ReceivedEvent& e, Reply&) { OnOcrEnd(e); });
    on("ocec", "ocrp", [this](const ReceivedEvent& e, Reply&) { OnOcrPage(e); });
}

// The two entries marked keptToTheEnd go on reaching this object, so it and the port must stay
// usable after this call.
void QVAppEventHandlers::removeHandlers()
{
    for (const EventName& e : kEvents)
        if (!e.keptToTheEnd)
            m_receiver.SetHandler(e.cls, e.id, {});
}

// ---- who sent it ----

bool QVAppEventHandlers::ownsName(const platform::EventSender& sender, const std::string& name) const
{
    QDBusConnection bus = m_receiver.connection();
    // Without a connection, a name or the sender's unique name nothing can be shown, and the
    // answer is no.
    if (!bus.isConnected() || name.empty() || sender.uniqueName.empty())
        return false;
    // Asks the bus for the owner at this moment and blocks until it answers. A name without an
    // owner gives an invalid reply, which counts as not owned.
    QDBusReply<QString> owner = bus.interface()->serviceOwner(QString::fromStdString(name));
    return owner.isValid() && owner.value().toStdString() == sender.uniqueName;
}

// Searches the registered applications in at most two passes: first the stored list as it stands,
// then the list after a refresh. A sender found at once costs no refresh, an unknown one costs one
// per call. Callers take the empty result as a refusal.
std::string QVAppEventHandlers::identifyExtApp(const platform::EventSender& sender) const
{
    // An application installed since the last refresh of the registry is found after one.
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1)
            settings::AddExtAppList();
        // Read again on each pass, since the copy from the first one would not show what the
        // refresh added.
        const std::vector<ExtAppEntry> apps = StoredExtAppList();
        // By its program only: its bundle identifier's bus name is free for any process of
        // the user to take while the application does not run.
        for (const ExtAppEntry& app : apps)
            if (ExecutableBelongsTo(sender.executable, app.location))
                return app.bundleId;
    }
    return {};
}

bool QVAppEventHandlers::FromOwnChild(const ReceivedEvent& e, pid_t started, const char* what,
                                      const char* busName, const fs::path& program) const
{
    if (started <= 0) {
        if (busName && FromHelper(e, busName, program))
            return true;
        // FromHelper logs its own refusals, so only the case without a bus name is logged here;
        // otherwise one event would leave two lines.
        if (!busName)
            Log(std::string("refused ") + e.event.eventClass + "." + e.event.eventId + " from " + Who(e.sender) +
                ": no " + what + " was started");
        return false;
    }
    // The very process started: its pid, and the start of the process that sent (taken as the
    // event arrived) the start of the one started, so a process that took its pid since is not it.
    // Start times count in clock ticks: a process given the pid within the same tick as the
    // one started would match, so a call that arrived after that one was seen to end is not its.
    const auto ended = platform::EndOfStartedProcess(started);
    // All conditions must hold together. A start time of 0 never matches, even if the lookup for
    // the started process gave 0 as well. A process that sent its event and then ended still
    // passes, since the event arrived before the recorded end; so does one with no recorded end.
    if (pid_t(e.sender.pid) == started && e.sender.startTime != 0 &&
        e.sender.startTime == platform::StartTimeOfStartedProcess(started) && !(ended && *ended < e.sender.arrived))
        return true;
    Log(std::string("refused ") + e.event.eventClass + "." + e.event.eventId + " from " + Who(e.sender) +
        ": not the " + what + " this application started");
    return false;
}

// Compares the program first, so the bus is asked only about senders that run the installed one,
// and the log line tells which of the two conditions failed. An empty program path refuses every
// sender.
bool QVAppEventHandlers::FromHelper(const ReceivedEvent& e, const char* busName, const fs::path& program) const
{
    // The sender's program as it was when its connection joined the bus, so one that took
    // the name and then ran the helper's program is not the helper.
    const bool installed = !program.empty() && ExecutableBelongsTo(e.sender.executable, program.string());
    if (installed && ownsName(e.sender, busName))
        return true;
    Log(std::string("refused ") + e.event.eventClass + "." + e.event.eventId + " from " + Who(e.sender) +
        (installed ? ": it does not own " + std::string(busName) : ": it is not the installed " + program.string()));
    return false;
}

// ---- handlers ----

void QVAppEventHandlers::OnWelcome(const ReceivedEvent& e)
{
    if (!FromOwnChild(e, m_port.welcomeProcess(), "set-up welcome", kWelcomeToSetupBundleId, m_port.welcomeProgram()))
        return;
    // The value goes on as an optional, so an event without "wwck" still ends the wizard and
    // leaves the port to deal with the gap.
    m_port.welcomeWizardEnded(EventInt32(e.event.params, "wwck"));
}

// The request is carried out whether or not the sender waits; only the answer depends on
// replyAwaited.
void QVAppEventHandlers::OnRequest(const ReceivedEvent& e, Reply& reply)
{
    const uint32_t rc = Request(e);
    if (!e.replyAwaited) {
        Log("qvid answered " + std::to_string(rc) + " without a reply awaited");
        return;
    }
    // The 32 bits are read as signed before they are widened: 0xFFFFFFFF goes out as -1, not as
    // 4294967295.
    reply["rcpk"] = int64_t(int32_t(rc));
}

// Looks for "aapk", "sipk" and "oipk" in that order, and the first one present decides: an event
// with both "aapk" and "sipk" runs only the former. The result is the status for the caller,
// either a code chosen here or the one the port returned. An event with none of the keys is a bad
// parameter.
uint32_t QVAppEventHandlers::Request(const ReceivedEvent& e)
{
    const PlistDictionary& p = e.event.params;
    if (auto aapk = p.find("aapk"); aapk != p.end()) {
        // The identifier comes from the sender's program, not from the record it sent, so an
        // application cannot register, release or scan under another's name.
        const std::string bundleId = identifyExtApp(e.sender);
        if (bundleId.empty()) {
            Log("qvid from " + Who(e.sender) + ": the sender is no registered extension application");
            return kExtAppUnknownSender;
        }
        const platform::PlistData* bytes = aapk->second.data();
        std::optional<QVAssociatedAPPParam> param = bytes ? DecodeAssociatedAPPParam(*bytes) : std::nullopt;
        if (!param) {
            Log("Size of descSize is wrong.");
            return kExtAppUnknownSender;
        }
        switch (param->command) {
        case kExtAppRegister:
            return m_port.registerMainWindow(bundleId);
        case kExtAppRelease:
            return m_port.releaseMainWindow(bundleId);
        case kExtAppScan:
        case kExtAppEScan:
            // A scan reaches the port only while a registration exists; register and release go
            // there directly.
            return m_port.isRegisterByExtApp() ? m_port.doExtAppScan(param->command, param->parameter, bundleId)
                                               : kExtAppNotRegistered;
        default:
            return kExtAppBadParameter;
        }
    }
    if (p.count("sipk")) {
        // Only the listed extension applications ask for the file, and only into their own folders.
        if (identifyExtApp(e.sender).empty()) {
            Log("sipk from " + Who(e.sender) + ": the sender is no registered extension application");
            return kExtAppUnknownSender;
        }
        const std::string* path = platform::EventText(p, "sipk", PATH_MAX);
        if (!path || path->empty())
            return kExtAppBadParameter;
        // The tilde is resolved before the port sees the path, and the sender's uid travels with
        // it.
        return m_port.saveScannerInfo(ExpandTilde(*path), e.sender.uid);
    }
    if (auto oipk = p.find("oipk"); oipk != p.end()) {
        std::optional<int32_t> index = EventInt32(p, "oipk");
        // The index may come as an integer or as raw data of at least 4 bytes; the integer wins.
        // The bytes are copied, not cast, as the buffer need not be aligned, and they count in
        // this machine's byte order: 02 00 00 00 is 2 on a little-endian one.
        if (const platform::PlistData* d = oipk->second.data(); !index && d && d->size() >= 4) {
            int32_t v = 0;
            std::memcpy(&v, d->data(), 4);
            index = v;
        }
        if (!index || *index < 0)
            return kExtAppBadParameter;
        // Comes after the index check, so a bad index is reported as such even while the
        // application is busy. Index 0 is valid.
        if (m_port.monitorStatus() != 0)
            return kExtAppBusy;
        return m_port.checkOcrLanguage(*index);
    }
    return kExtAppBadParameter;
}

void QVAppEventHandlers::OnExtAppCheckFinished(const ReceivedEvent& e)
{
    if (identifyExtApp(e.sender).empty()) {
        Log("sfid from " + Who(e.sender) + ": the sender is no registered extension application");
        return;
    }
    // An event that arrives while nothing is waited for is dropped without a termination being
    // noted.
    if (m_port.extAppWaiting() > 0)
        m_port.noteApplicationDidTerminate();
}

// Three routes, tried in order. With a quick menu running, the event is passed on to it and
// nothing is noted here. Otherwise, while a launch is under way, only the launched process counts.
// Otherwise the sender must be the application launched last.
void QVAppEventHandlers::On3rdExtAppEnded(const ReceivedEvent& e)
{
    const pid_t sender = pid_t(e.sender.pid);
    const pid_t launching = m_port.launchingProcess();
    // The process being launched is known by its pid alone and need not be registered, so the
    // registry is searched only for other senders.
    const std::string bundleId = launching == sender ? std::string() : identifyExtApp(e.sender);
    if (launching != sender && bundleId.empty()) {
        Log("qvwt from " + Who(e.sender) + ": neither the application launched nor a registered one");
        return;
    }
    if (pid_t qm = m_port.quickMenuProcess()) {
        (void)qm;
        // The sender's pid stands in for a process serial number, whole in the low word with 0 in
        // the high one: pid 4321 gives 4321 and 0.
        PlistDictionary payload{{"CheckResult", PlistValue(int64_t(1))},
                                {"NSApplicationProcessSerialNumberLow", PlistValue(int64_t(uint32_t(sender)))},
                                {"NSApplicationProcessSerialNumberHigh", PlistValue(int64_t(0))}};
        platform::AppEvent forward{"qvec", "qvwt", {{"sfrc", PlistValue(std::move(payload))}}};
        if (int rc = platform::SendEventOn(m_receiver.connection(), platform::EventTargetForName(kQuickMenuBundleId),
                                           forward))
            Log("qvwt could not be passed to the quick menu: " + std::to_string(rc));
        // Also taken after a failed send: the event does not fall through to the handling below.
        return;
    }
    if (launching != 0) {
        if (launching == sender && m_port.extAppWaiting() > 0)
            m_port.noteApplicationDidTerminate();
        // An event from another registered application ends here without effect, so it is not
        // mistaken for the end of the one being launched.
        return;
    }
    const std::string launched = m_port.launchedAppBundleID();
    if (launched.empty())
        Log("qvwt: no application was launched after the last scan");
    else if (EqualNoCase(launched, bundleId) && m_port.extAppWaiting() > 0)
        m_port.noteApplicationDidTerminate();
}

void QVAppEventHandlers::OnImageConfirmQuit(const ReceivedEvent& e, Reply& reply)
{
    if (!FromOwnChild(e, m_port.imageConfirmProcess(), "image confirmation", kImgConfirmBundleId,
                      m_port.imageConfirmProgram()))
        return;
    const PlistDictionary* archive = Dict(e.event.params, "QVPa");
    if (!archive) {
        // No crop result is set and no REPLY_CODE is returned in this case.
        Log("QUIT without its parameter");
        return;
    }
    const PlistDictionary* root = Dict(*archive, "EncodeKey");
    // root may be null; both values are then nullopt, yet the result is still set and the reply
    // still filled in.
    m_port.setCropResult(Int(root, "RtnCode"), Int(root, "Modified"));
    reply["QVPa"] = PlistDictionary{{"EncodeKey", PlistDictionary{{"REPLY_CODE", PlistValue(int64_t(1))}}}};
}

void QVAppEventHandlers::OnOpenPreferences(const ReceivedEvent& e)
{
    if (!FromOwnChild(e, m_port.deviceMessageProcess(), "device-message helper"))
        return;
    // The clicked link: "linkID" of the dictionary archived under "code".
    const PlistDictionary* archive = Dict(e.event.params, "para");
    // Dict needs a real dictionary, hence the test of archive. Int accepts null, so a missing
    // "code" ends like a missing "linkID".
    const std::optional<int64_t> link = Int(archive ? Dict(*archive, "code") : nullptr, "linkID");
    // The range is checked before the cast: 4294967297 would otherwise be cut down to 1 and pass
    // for link 1.
    if (!link || *link < INT_MIN || *link > INT_MAX) {
        Log("cwnd without its link");
        return;
    }
    m_port.openPreferencesWindow(int(*link));
}

void QVAppEventHandlers::OnReopenQuickMenu(const ReceivedEvent& e)
{
    if (FromOwnChild(e, m_port.quickMenuProcess(), "quick menu"))
        m_port.reopenQuickMenu();
}

void QVAppEventHandlers::OnQuickMenuClosed(const ReceivedEvent& e)
{
    if (!FromOwnChild(e, m_port.quickMenuProcess(), "quick menu"))
        return;
    std::optional<PlistDictionary> closeData;
    if (const PlistDictionary* archive = Dict(e.event.params, "QMPa"))
        if (const PlistDictionary* data = Dict(*archive, "QMCloseData"))
            closeData = *data;
    if (!closeData)
        Log("QMCl without close data: the result files are kept");
    // Called with or without data, so the port always hears of the close; nullopt stays distinct
    // from an empty dictionary.
    m_port.quickMenuClosed(closeData);
}

void QVAppEventHandlers::OnCheckCanScan(Reply& reply)
{
    reply["csrk"] = PlistDictionary{{"ManagerStatus", PlistValue(int64_t(m_port.checkCanScan() ? 1 : 0))}};
}

void QVAppEventHandlers::OnCheckScanMessageClosed(const ReceivedEvent& e)
{
    if (FromOwnChild(e, m_port.checkScanMessageProcess(), "check-scan helper"))
        m_port.checkScanMessageClosed();
}

// Derives three numbers from one snapshot of the connection. An occupying mobile device comes
// before the device count. With neither one nor two devices, status and method stay 0 while the
// type is still reported.
void QVAppEventHandlers::OnGetInfo(Reply& reply)
{
    const ConnectionState s = m_port.connectionState();
    int status = 0, method = 0, type = 0;
    if (s.mobileOccupy) {
        status = 1;
        // Wi-Fi outranks the tool: both flags set give 4, the tool alone 5, neither 3.
        method = s.wifiOccupy ? 4 : s.toolOccupy ? 5 : 3;
        type = s.slot1OpenType;
    } else {
        const int t = s.connectedType;
        // The low byte picks the class while the full value is reported. A single device of type
        // 288 (0x120) has low byte 32, so over Wi-Fi it gives status 1, method 2 and type 288.
        const int low = t & 0xFF;
        const int wifiMethod = s.overWifi ? 2 : 1;
        if (s.deviceCount == 1) {
            if (CloudCapable(low)) {
                status = 1;
                method = wifiMethod;
            } else if (InRange(low, 40, 149)) {
                status = method = 0;
            } else {
                status = -1;
                method = 1;
            }
            type = t;
        } else if (s.deviceCount == 2) {
            // connectedType still decides status and method here, but firstType is reported. The
            // range 40 to 149 has no case of its own: low byte 50 gives -1 and 1, where a single
            // device would give 0 and 0.
            status = CloudCapable(low) ? 2 : -1;
            method = CloudCapable(low) ? wifiMethod : 1;
            type = s.firstType;
        } else {
            type = t;
        }
    }
    reply["WZPa"] = PlistDictionary{{"EncodeKey", PlistDictionary{{"ConnectStatus", PlistValue(int64_t(status))},
                                                                   {"DeviceType", PlistValue(int64_t(type))},
                                                                   {"ConnectMethod", PlistValue(int64_t(method))}}}};
}

void QVAppEventHandlers::OnOcrEnd(const ReceivedEvent& e)
{
    if (!FromOwnChild(e, m_port.ocrHelperProcess(), "OCR helper"))
        return;
    std::optional<int32_t> failed = EventInt32(e.event.params, "opck");
    // A missing "opck" does not count as a failure; only a value other than 0 does.
    m_port.ocrProcessEnded(failed && *failed != 0);
}

void QVAppEventHandlers::OnOcrPage(const ReceivedEvent& e)
{
    if (FromOwnChild(e, m_port.ocrHelperProcess(), "OCR helper"))
        m_port.ocrPageResult(e.event.params);
}

// ---- senders ----

int QVAppEventHandlers::sendAppleEvent(const std::string& bundleId, const std::string& eventClass,
                                       const std::string& eventId, const std::string& descKey, int64_t descData)
{
    if (bundleId.empty() || descKey.empty())
        return platform::kEventParamErr;
    platform::AppEvent event{eventClass, eventId, {}};
    event.params[descKey] = PlistDictionary{{"code", PlistValue(descData)}};
    return platform::SendEventOn(m_receiver.connection(), platform::EventTargetForName(bundleId), event);
}

void QVAppEventHandlers::sendAppleEventToReisdingApp(int code)
{
    std::optional<std::string> target = m_port.residentAppToNotify();
    if (!target)
        return;
    // "qvec" is the keyword here, not an event class: code 2 goes out as {"qvec": {"code": 2}}.
    int rc = sendAppleEvent(*target, "qvsm", "eced", "qvec", code);
    // A resident application that is not running to receive the event is no failure worth a log
    // line.
    if (rc != 0 && rc != platform::kEventNoReceiver)
        Log("sendAppleEventToReisdingApp: sending to " + *target + " failed with " + std::to_string(rc));
}

} // namespace qv::app
