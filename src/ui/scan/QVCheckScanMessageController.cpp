/*
 * Passes a scanner status to a separate helper program that displays it. openWithRecievedData()
 * starts the helper if needed and sets a one-second timer, which hands the sending to
 * m_helper.whenReady(), so a slow helper delays the event further. A successful send marks the
 * message as open in the UI controller. Timers on their way are owned by m_delayed, and close()
 * drops them before it ends the helper.
 */
#include "ui/scan/QVCheckScanMessageController.h"

#include <unistd.h>

#include <algorithm>

#include "app/coordinator/QVUIController.h"
#include "app/shell/SiblingApps.h"
#include "core/log/ConsoleLog.h"
#include "core/services/UIControllerServices.h"
#include "platform/events/AppEvent.h"
#include "platform/events/EventSend.h"
#include "platform/launch/FrontmostApplication.h"

namespace qv::ui {
namespace {

using namespace std::chrono_literals;

void Log(const char* text) { ConsoleLogPrint(uint16_t(__LINE__), __FILE__, "CheckScanMessage", 0, text); }

// A missing "Active" entry or one that is not a boolean counts as inactive.
bool IsActive(const UserInfo& status)
{
    auto it = status.find("Active");
    return it != status.end() && it->second.boolean().value_or(false);
}

} // namespace

QVCheckScanMessageController::QVCheckScanMessageController()
    : m_helper({platform::notifier::kCheckScanExecutable, app::kCheckScanMessageBundleId, 500ms,
                "QVCheckScanMessage.app can't be launched"})
{
}

QVCheckScanMessageController::~QVCheckScanMessageController() { close(); }

void QVCheckScanMessageController::launch() { m_helper.launch(); }

int QVCheckScanMessageController::openWithRecievedData(const UserInfo& status)
{
    const bool active = IsActive(status);
    // An inactive status skips this test and is sent even when the helper is in front.
    if (active && m_helper.isRunning()) {
        // Its message is already in front: nothing more to say.
        const auto front = platform::FindFrontmostApplication();
        if (front && front->pid == m_helper.pid())
            return 0;
    }
    if (!m_helper.isRunning())
        m_helper.launch();
    if (active)
        platform::ActivateWindowOfProcess(::getpid());
    auto timer = std::make_unique<ClockTimer>();
    // The raw pointer finds this timer in m_delayed again once its ownership has moved there.
    ClockTimer* t = timer.get();
    m_delayed.push_back(std::move(timer));
    // The status is captured by value because the callback runs after this call has returned.
    t->start(1000ms, false, [this, t, status] {
        m_helper.whenReady([this, status] { sendAppleEventToCheckScanMessage(status); });
        auto it = std::find_if(m_delayed.begin(), m_delayed.end(), [t](const auto& p) { return p.get() == t; });
        if (it != m_delayed.end()) {
            it->release()->deleteLater(); // it is running this very callback
            m_delayed.erase(it);
        }
    });
    return 0;
}

void QVCheckScanMessageController::sendAppleEventToCheckScanMessage(const UserInfo& status)
{
    platform::AppEvent event{"qvcs", "opcs", {{"cspk", platform::PlistDictionary{{"ManagerStatus", platform::PlistValue(status)}}}}};
    // On failure the open flag is not set, so the controller does not count a message that was
    // never sent.
    if (platform::SendEvent(platform::EventTargetForName(app::kCheckScanMessageBundleId), event) != 0) {
        Log("Failed to send apple event_sendAppleEventToCheckScanMessage.");
        return;
    }
    if (auto* ui = dynamic_cast<app::QVUIController*>(g_pUIController))
        ui->setCheckScanMassageOpenning(true);
}

void QVCheckScanMessageController::setCheckScanMessageActive()
{
    if (pid_t pid = m_helper.pid())
        platform::ActivateWindowOfProcess(pid);
}

void QVCheckScanMessageController::close()
{
    // Clears the statuses still on a timer; those already queued for the helper's name are dropped
    // by the helper's own close().
    m_delayed.clear();
    m_helper.close();
}

} // namespace qv::ui
