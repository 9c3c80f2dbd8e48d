// The alert window's codes: which text and buttons each shows, which button Return
// presses, and how each answer finishes the scan.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qv::ui {

struct AlertLayout {
    std::string textKey;
    bool noVisible = false;   // m_btnNO shown
    std::string yesTitleKey;  // m_btnYES's caption
    bool yesIsDefault = true; // else No answers Return
    bool needsSaveFolder = false; // the text names the save folder and a size
};

// Codes 81 to 84; nothing for any other.
std::optional<AlertLayout> AlertLayoutFor(int code);

// The cancel flag the scan is finished with when Yes (or OK) or No is pressed.
bool AlertCancelsScan(int code, bool yesPressed);

// The size named in the space texts: whole mebibytes of the scan's files, plus one.
std::string AlertSizeText(uint64_t scanFileSizeBytes);

} // namespace qv::ui
