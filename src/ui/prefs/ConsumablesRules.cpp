/*
 * Sorts device codes by fixed numeric ranges into window layouts, replacement cycles and reset
 * questions, without any state.
 */
#include "ui/prefs/ConsumablesRules.h"

namespace qv::ui {
namespace {

bool RollerUnitCode(uint8_t c) { return (c >= 16 && c <= 19) || c == 156; }

} // namespace

ConsumablesLayout LayoutOf(uint8_t c)
{
    if (RollerUnitCode(c))
        return ConsumablesLayout::RollerUnit;
    if ((c >= 30 && c <= 39) || c >= 170)
        return ConsumablesLayout::NoCounters;
    if (c >= 40 && c <= 149)
        return ConsumablesLayout::OverheadAlone;
    // What is left over: 0-15, 20-29, 150-155 and 157-169.
    return ConsumablesLayout::Full;
}

bool ReadsCounters(uint8_t code)
{
    const ConsumablesLayout l = LayoutOf(code);
    return l == ConsumablesLayout::Full || l == ConsumablesLayout::RollerUnit;
}

long RollerCycle(uint8_t c) { return c == 16 ? 200000 : 100000; }

long PadCycle(uint8_t c) { return (c >= 20 && c <= 29) || (c >= 162 && c <= 169) ? 10000 : 50000; }

ResetQuestion ResetQuestionFor(bool roller, uint8_t listCode, uint8_t sheetFedCode)
{
    if (!roller)
        return {ResetKind::Pad, "0000C002"};
    // The kind follows the sheet-fed code and the text the list's code, so they can differ: list
    // code 16 with sheet-fed code 20 gives Roller with "0000C003".
    return {RollerUnitCode(sheetFedCode) ? ResetKind::RollerUnit : ResetKind::Roller,
            RollerUnitCode(listCode) ? "0000C003" : "0000C001"};
}

} // namespace qv::ui
