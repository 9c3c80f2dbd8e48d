// What the application delegate does on the welcome application's end event: the
// answer goes into the wizard file, and the Wi-Fi set-up tool starts when the file
// lets it. Main thread.
#include "app/shell/QVMainController.h"

#include "app/shell/WizardFile.h"
#include "core/log/ConsoleLog.h"

namespace qv::app {

void QVMainController::welcomeToSetupEnded(std::optional<int32_t> wizardCheck)
{
    const std::optional<std::filesystem::path> file = getWizardPlistPath();
    std::optional<platform::PlistDictionary> wizard = file ? ReadWizardFile(*file) : std::nullopt;
    if (!wizard) {
        ConsoleLogPrint(uint16_t(__LINE__), __FILE__, "welcomeToSetupEnded", 0, "The wizard file cannot be read");
        return;
    }
    if (!wizardCheck)
        return;
    if (*wizardCheck == 3) {
        (*wizard)["WiFiTool"] = platform::PlistValue(int64_t(3));
        WriteWizardFile(*file, *wizard);
    }
    auto tool = wizard->find("WiFiTool");
    if (tool == wizard->end() || (tool->second.integer() && *tool->second.integer() == 2))
        launchWifiTool();
}

} // namespace qv::app
