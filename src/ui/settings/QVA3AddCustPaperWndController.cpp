/*
 * Saves a carrier-sheet size in two steps, first to the page-combining store and then, only if
 * that worked, to the application-wide copy kept by the list window.
 */
#include "ui/settings/QVA3AddCustPaperWndController.h"

#include "app/windows/MessageBoxes.h"
#include "settings/unit/UnitConfig.h"
#include "ui/settings/PreferencesFolderFailure.h"
#include "ui/settings/QVA3CustomSizeOptionWndController.h"
#include "ui/settings/QVMainWndController.h"
#include "ui/settings/SettingsWindowKit.h"

namespace qv::ui {

using settings::UnitConfig;

QVA3AddCustPaperWndController::QVA3AddCustPaperWndController()
    : CustomSizeAddWindow(OptionWindowForm("A3CustomAddPaper"), false)
{
    // Called at this level because virtual calls made from a base constructor would not reach this
    // class's overrides.
    Build();
}

QVResult QVA3AddCustPaperWndController::Store(int slot, const std::string& name, double width, double length,
                                              int8_t unit)
{
    UnitConfig::SetCustomPageConfig(slot, &name, width, length, unit);
    const QVResult r = UnitConfig::SaveConfig(settings::kUniteCustomPagesizes);
    // The cast also covers a missing list or one of another type; the size is then stored without
    // being copied.
    if (r == 0)
        if (auto* l = dynamic_cast<QVA3CustomSizeOptionWndController*>(list()))
            l->writeA3CustomSizesToV10L10();
    return r;
}

void QVA3AddCustPaperWndController::StoreFailed(QVResult result)
{
    if (result == settings::kUnitPrefsNotAccessible) {
        if (QVMainWndController* s = SettingsWindow())
            EndForUnwritablePreferences(s->host(), true, int32_t(result));
        return;
    }
    // The alert takes a 16-bit code, so only the low half of the result is shown.
    app::MsgAlert("Save Setting Failed!", "System Error Occured!", int16_t(result & 0xFFFF));
}

} // namespace qv::ui
