// The coordinator's part of start-up and shutdown: it carries the settings-application
// watcher that the core's launcher reaches through the coordinator.
#include "app/coordinator/QVUIController.h"
#include "app/shell/SettingsApplicationWatch.h"

namespace qv::app {

void QVUIController::checkApplicationSettingStatus(const UserInfo& info)
{
    app::checkApplicationSettingStatus(&info);
}

} // namespace qv::app
