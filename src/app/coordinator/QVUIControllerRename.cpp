// The rename panel after a scan whose profile asks for renaming: the proposal from the
// naming settings, the panel shown again while the scan job refuses the outcome, and the
// panel's delegate that decides the name the panel uses when the user confirms. Main thread.
#include <chrono>

#include "app/coordinator/ImageConfirmRules.h"
#include "app/coordinator/QVUIController.h"
#include "app/windows/SavePanelPort.h"
#include "app/coordinator/ScanJobPort.h"
#include "app/windows/WindowFactory.h"
#include "app/windows/WindowTypeCode.h"
#include "core/Localization.h"
#include "core/ResultCodes.h"
#include "core/log/ConsoleLog.h"
#include "platform/clock/Clock.h"
#include "scan/output/ResultFileNaming.h"

namespace qv::app {
namespace {

namespace fs = std::filesystem;

constexpr int kCustomNameMethod = 3;

bool IsDateMethod(int method)
{
    return method == kNamingLocalDate || method == kNamingStamp || method == kNamingStampHyphens;
}

std::unique_ptr<SavePanelPort> MakeSavePanel()
{
    std::unique_ptr<CoordinatedWindow> w = WindowFactory::Make(WindowKind::SavePanel);
    if (auto* p = dynamic_cast<SavePanelPort*>(w.get())) {
        w.release();
        return std::unique_ptr<SavePanelPort>(p);
    }
    return nullptr;
}

} // namespace

// ---- the rename panel after a scan ----

uint32_t QVUIController::openSavePanelAndRenameFiles(std::vector<fs::path>& files)
{
    if (files.empty()) {
        m_iWindowType = kWindowNone;
        return 0;
    }
    const ScanJobPort::RenameNaming naming = m_scan.renameNaming();
    std::optional<std::string> customName;
    if (naming.method == kCustomNameMethod && files.size() >= 2 && !naming.name.empty())
        customName = naming.name;
    // The date methods name files by a stamp that an index may follow: the stamp is proposed.
    size_t stampLength = std::string::npos;
    if (IsDateMethod(naming.method))
        stampLength = FormatNameStamp(naming.method, LocalTimeNow(), LocalizedString(kLocalFileNamePatternKey)).size();
    std::string proposal = RenameProposal(naming.method, customName, files.front().stem().string(), stampLength);

    m_iWindowType = kWindowRenamePanel;
    uint32_t answer = 0;
    do {
        std::unique_ptr<SavePanelPort> panel = MakeSavePanel();
        if (!panel) {
            ConsoleLogPrint(0, __FILE__, "openSavePanelAndRenameFiles", kQVErrGeneral,
                            "no rename panel: the files keep their names");
            break;
        }
        SavePanelSetup setup;
        setup.extension = files.front().extension().string();
        if (!setup.extension.empty())
            setup.extension.erase(0, 1);
        setup.folder = files.front().parent_path();
        setup.proposedName = proposal;
        const SavePanelOutcome out = panel->runModal(
            setup, [this, &files](const std::string& typed, const fs::path& chosen) {
                return panelUserEnteredFilename(typed, chosen, files);
            });
        answer = m_scan.savePanelDidEnd(out.path, out.nameField, out.extensionHidden, out.returnCode, naming.digits,
                                        files, out.replaceConfirmed);
        proposal = panel->nameFieldText();
    } while (answer != 0);
    m_iWindowType = kWindowNone;
    return answer;
}

std::string QVUIController::panelUserEnteredFilename(const std::string& typed, const fs::path& chosen,
                                                     const std::vector<fs::path>& files)
{
    const uint64_t micros = uint64_t(
        std::chrono::duration_cast<std::chrono::microseconds>(platform::Now().time_since_epoch()).count());
    return PanelUserEnteredFilename(typed, files, chosen, GeneratedPanelName(LocalTimeNow(), micros));
}

} // namespace qv::app
