// The application's event handlers (thirteen events of helpers and extension applications)
// and its two senders. Each handler first makes sure of the sender: the receiver already
// refuses other users; here an event that changes state is taken only from the program
// it belongs to — an extension application from the registry (its executable inside the
// registered "Application Location"), a helper that the application started by its process
// (FromOwnChild), a helper that runs without being started by the bus name it owns together
// with its installed program. A bus name alone names nobody: any process of the user may
// take a name that is free. Main thread (the receiver's).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "app/events/AppEventPort.h"
#include "platform/events/AppEvent.h"
#include "platform/events/EventInterfaceXml.h"

namespace qv::platform {
class EventReceiver;
}

namespace qv::app {

class QVAppEventHandlers {
public:
    QVAppEventHandlers(platform::EventReceiver& receiver, AppEventPort& port);
    ~QVAppEventHandlers();
    QVAppEventHandlers(const QVAppEventHandlers&) = delete;
    QVAppEventHandlers& operator=(const QVAppEventHandlers&) = delete;

    // The thirteen events, as the installed interface description lists them.
    static platform::EventCodes Events();
    // Registers the thirteen handlers on the receiver.
    void registerHandlers();
    // Removes the eleven that end with the application ('QUIT' and 'QVIN' stay).
    void removeHandlers();

    // sendAppleEvent: the payload {"code": descData} under the keyword descKey, to the
    // receiver at bundleId, without waiting. 0, -50 for a missing id or key, else the
    // send's status.
    int sendAppleEvent(const std::string& bundleId, const std::string& eventClass, const std::string& eventId,
                       const std::string& descKey, int64_t descData);
    // sendAppleEventToReisdingApp: notifies the resident application the job's extension
    // application names (2 a message window opened, 1 continue-scan window, 0 closed).
    void sendAppleEventToReisdingApp(int code);

    // The extension application behind a sender: its bundle identifier, empty when the
    // sender is none of the registered ones.
    std::string identifyExtApp(const platform::EventSender& sender) const;
    // The sender owns the well-known name.
    bool ownsName(const platform::EventSender& sender, const std::string& name) const;

private:
    using Reply = platform::PlistDictionary;
    void OnWelcome(const platform::ReceivedEvent& e);
    void OnRequest(const platform::ReceivedEvent& e, Reply& reply);
    uint32_t Request(const platform::ReceivedEvent& e);
    void OnExtAppCheckFinished(const platform::ReceivedEvent& e);
    void On3rdExtAppEnded(const platform::ReceivedEvent& e);
    void OnImageConfirmQuit(const platform::ReceivedEvent& e, Reply& reply);
    void OnOpenPreferences(const platform::ReceivedEvent& e);
    void OnReopenQuickMenu(const platform::ReceivedEvent& e);
    void OnQuickMenuClosed(const platform::ReceivedEvent& e);
    void OnCheckCanScan(Reply& reply);
    void OnCheckScanMessageClosed(const platform::ReceivedEvent& e);
    void OnGetInfo(Reply& reply);
    void OnOcrEnd(const platform::ReceivedEvent& e);
    void OnOcrPage(const platform::ReceivedEvent& e);
    // The rule for every program this application may start itself: while one it started is
    // known (started > 0), events are taken from that very process only; when none was
    // started, from the owner of busName that runs the installed program (busName null:
    // never). what names the program in the log.
    bool FromOwnChild(const platform::ReceivedEvent& e, pid_t started, const char* what,
                      const char* busName = nullptr, const std::filesystem::path& program = {}) const;
    // A helper that runs without this application having started it: the owner of its bus
    // name, running its installed program.
    bool FromHelper(const platform::ReceivedEvent& e, const char* busName, const std::filesystem::path& program) const;

    platform::EventReceiver& m_receiver;
    AppEventPort& m_port;
};

} // namespace qv::app
