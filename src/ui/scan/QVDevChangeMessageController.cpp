/*
 * Passes scanner messages to a separate helper process unless the user has switched them off. Each
 * message starts the helper if needed, then reads the setting for the current device type, and
 * only then queues the sending until the helper is ready. The helper object is the only state, and
 * destroying the controller closes it.
 */
#include "ui/scan/QVDevChangeMessageController.h"

#include "app/windows/MessageBoxes.h"
#include "app/shell/SiblingApps.h"
#include "core/Localization.h"
#include "core/log/ConsoleLog.h"
#include "core/services/UIControllerServices.h"
#include "platform/events/AppEvent.h"
#include "platform/events/EventSend.h"
#include "settings/QVMainConfig.h"

namespace qv::ui {
namespace {

constexpr long kConnectMessageKey = 96;
constexpr int kMessagesOff = 2;

} // namespace

QVDevChangeMessageController::QVDevChangeMessageController()
    : m_helper({platform::notifier::kDeviceMessageExecutable, app::kDeviceMessageBundleId, std::chrono::milliseconds(0),
                "Device message can't be launched"})
{
}

QVDevChangeMessageController::~QVDevChangeMessageController() { close(); }

void QVDevChangeMessageController::launch() { m_helper.launch(); }

int QVDevChangeMessageController::openWithRecievedData(const UserInfo& message)
{
    if (!m_helper.isRunning())
        m_helper.launch();
    // Without a UI controller the configuration is opened for type 0.
    const long deviceType = g_pUIController ? g_pUIController->getScanIntValueWithType(0) : 0;
    settings::QVMainConfig config;
    if (const QVResult rc = config.openConfig(deviceType); rc != 0) {
        // The alert needs both texts; the error is returned with or without it.
        const auto title = FindLocalizedString("OpenConfigurationFailed");
        const auto text = FindLocalizedString("ProgramEnvironmentExceptionally");
        if (title && text)
            app::MsgAlertWithErrCode(title->c_str(), text->c_str(), int(rc));
        return int(rc);
    }
    const long on = config.readIntValueForKey(kConnectMessageKey);
    config.closeConfig();
    if (on == 0)
        return kMessagesOff;
    // The lambda holds a copy of the message, because it may run after the caller's reference has
    // ended.
    m_helper.whenReady([this, message] { sendAppleEventToDeviceMessage(message); });
    return 0;
}

// The parameter "para" is a dictionary whose "code" entry holds the message, so the receiver has
// to unpack two levels.
void QVDevChangeMessageController::sendAppleEventToDeviceMessage(const UserInfo& message)
{
    // Not waited for: the helper shows it when it can, and a lost message is not reported.
    platform::AppEvent event{"Qvdm", "opwd", {{"para", platform::PlistDictionary{{"code", platform::PlistValue(message)}}}}};
    (void)platform::SendEvent(platform::EventTargetForName(app::kDeviceMessageBundleId), event);
}

void QVDevChangeMessageController::close() { m_helper.close(); }

} // namespace qv::ui
