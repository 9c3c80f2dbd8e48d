// The rename panel after a scan as the coordinator drives it: set up for one extension, a
// folder and a proposed name, run modally, and asked back for what the user chose. While it
// runs, the panel asks its delegate for the name it is to use when the user confirms (the
// delegate may swap in a generated name so the panel raises no replace question). Made
// through the window factory for each showing; a build without one shows no panel. Main thread.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/windows/CoordinatedWindow.h"

namespace qv::app {

struct SavePanelSetup {
    std::string extension;            // the only type offered
    bool canHideExtension = true;
    std::filesystem::path folder;
    std::string proposedName;
};

struct SavePanelOutcome {
    int returnCode = 0;                           // 1 OK, 0 Cancel
    std::optional<std::filesystem::path> path;    // the chosen path
    std::optional<std::string> nameField;         // the name field's text
    bool extensionHidden = false;
    bool replaceConfirmed = false;                // asked whether to replace path's file: yes
};

class SavePanelPort : public CoordinatedWindow {
public:
    // panel:userEnteredFilename:confirmed: — typed name and chosen path to the name to use.
    using NameDelegate = std::function<std::string(const std::string& typed, const std::filesystem::path& chosen)>;

    virtual SavePanelOutcome runModal(const SavePanelSetup& setup, const NameDelegate& delegate) = 0;
    // The name field's current text (the next proposal when the panel is shown again).
    virtual std::string nameFieldText() const = 0;
    int openWindow() override { return 1; } // only shown through runModal
};

} // namespace qv::app
