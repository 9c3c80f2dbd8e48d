// The check-scan helper: it owns its bus name, takes the manager's status ('qvcs'/'opcs',
// the status under "ManagerStatus") from the manager that started it only, shows its
// "Title", "Message" and "Icon" in a small window, and reports the window's close to the
// manager as 'qvcs'/'cscl'.
#pragma once

#include <sys/types.h>

#include "checkscanmessage/CheckScanMessageWindow.h"
#include "platform/events/EventReceiver.h"
#include "platform/events/NotifierHelperProtocol.h"

namespace qv::checkscanmessage {

class CheckScanMessageHelper {
public:
    CheckScanMessageHelper(platform::EventReceiver& receiver, pid_t launcher);

    void Register();
    // Shows one status; what Register's handler does with a status it takes.
    void Show(const platform::PlistDictionary& status);

    CheckScanMessageWindow& window() { return m_window; }

private:
    void Closed();

    platform::EventReceiver& m_receiver;
    pid_t m_launcher;
    CheckScanMessageWindow m_window;
};

} // namespace qv::checkscanmessage
