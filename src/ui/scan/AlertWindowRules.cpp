#include "ui/scan/AlertWindowRules.h"

#include <cstdint>

namespace qv::ui {

std::optional<AlertLayout> AlertLayoutFor(int code)
{
    switch (code) {
    case 81: return AlertLayout{"AlertWindowContext_NormalError", true, "SheetWindowYesText", true, false};
    case 82: return AlertLayout{"AlertWindowContext_TallovexError", false, "SheetWindowOkText", true, false};
    case 83: return AlertLayout{"AlertWindowContext_OCRError", true, "SheetWindowYesText", false, true};
    case 84: return AlertLayout{"AlertWindowContext_OCRRedoError", true, "SheetWindowYesText", true, true};
    default: return std::nullopt;
    }
}

bool AlertCancelsScan(int code, bool yesPressed)
{
    // The extension application's errors cancel on Yes; the space errors keep the scan on Yes.
    return code == 81 || code == 82 ? yesPressed : !yesPressed;
}

std::string AlertSizeText(uint64_t bytes) { return std::to_string((bytes >> 20) + 1); }

} // namespace qv::ui
