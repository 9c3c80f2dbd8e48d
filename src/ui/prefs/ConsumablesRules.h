// The rules of the consumables window apart from its widgets: the layout class of a device
// code, the suggested replacement cycles, and what a reset asks and resets. Codes are
// hardware types or pair codes, read as unsigned bytes.
#pragma once

#include <cstdint>
#include <string>

namespace qv::ui {

enum class ConsumablesLayout { Full, RollerUnit, NoCounters, OverheadAlone };

ConsumablesLayout LayoutOf(uint8_t code);
// Whether the counters are read when the window opens (by the whole list's code).
bool ReadsCounters(uint8_t code);
long RollerCycle(uint8_t sheetFedCode);
long PadCycle(uint8_t sheetFedCode);
// A counter is shown in red once it has passed its cycle.
inline bool OverCycle(long count, long cycle) { return count > cycle; }

// m_iKSheetNum: what a confirmed reset resets.
enum class ResetKind { Roller = 0, Pad = 1, RollerUnit = 2 };
struct ResetQuestion {
    ResetKind kind;
    std::string textKey;
};
// The question of a reset asked for the roller (else the pad).
ResetQuestion ResetQuestionFor(bool roller, uint8_t listCode, uint8_t sheetFedCode);

} // namespace qv::ui
