/*
 * Shows the message if asked, then ends the application through the host; the exit-error flag is
 * set before terminateApp, so it already stands when the shutdown begins.
 */
#include "ui/settings/PreferencesFolderFailure.h"

#include <string>

#include "app/windows/MessageBoxes.h"
#include "app/windows/TextWithCode.h"
#include "core/Localization.h"
#include "ui/settings/SettingsWindowHost.h"

namespace qv::ui {

void EndForUnwritablePreferences(SettingsWindowHost& host, bool tell, int32_t code)
{
    if (tell) {
        const std::string help = "AlertFailToGetDataFileURL";
        app::MsgNotifyHasHelp(LocalizedString("KyrQvMon"), app::TextWithCode(LocalizedString("FailToGetDataFile"), code),
                              &help);
    }
    host.setAppExitError(true);
    host.terminateApp();
}

} // namespace qv::ui
