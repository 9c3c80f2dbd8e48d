/*
 * Stores a sheet-fed size and picks its allowed range by device type. The type is read from the
 * settings window on opening and can be replaced while the window exists; Family() turns it into a
 * range.
 */
#include "ui/settings/QVAddCustPaperWndController.h"

#include "app/windows/MessageBoxes.h"
#include "settings/ConfigKinds.h"
#include "settings/NConfigMethods.h"
#include "settings/lists/CustomPages.h"
#include "ui/settings/PaperSizeSettingView.h"
#include "ui/settings/QVMainWndController.h"
#include "ui/settings/SettingsWindowKit.h"

namespace qv::ui {

QVAddCustPaperWndController::QVAddCustPaperWndController() : QVAddCustPaperWndController("CustomAddPaper", false) {}

QVAddCustPaperWndController::QVAddCustPaperWndController(const char* formName, bool lengthFirst)
    : CustomSizeAddWindow(OptionWindowForm(formName), lengthFirst)
{
    // While this constructor runs, virtual calls stop at this class, so overrides of a derived
    // window take no part in Build.
    Build();
}

CustomSizeFamily QVAddCustPaperWndController::Family() const
{
    return IsJ2180FamilyType(m_deviceType) ? CustomSizeFamily::SheetFedOneInch : CustomSizeFamily::SheetFed;
}

void QVAddCustPaperWndController::WillOpen()
{
    if (QVMainWndController* s = SettingsWindow())
        m_deviceType = s->selectedTypeByte();
}

void QVAddCustPaperWndController::updateControlStatusForDeviceChange(int t)
{
    // Keeps one byte of the type, so 0x105 becomes 0x05, and sets it before the texts are renewed
    // so that Family() already answers for the new device.
    m_deviceType = t & 0xFF;
    updateRangeTexts();
}

QVResult QVAddCustPaperWndController::Store(int slot, const std::string& name, double width, double length, int8_t unit)
{
    settings::SetCustomPageConfig(slot, &name, width, length, unit);
    return settings::NConfigMethods::SaveConfig(settings::kCustomPagesizes);
}

// The result is not looked at: each failure shows the same alert and code.
void QVAddCustPaperWndController::StoreFailed(QVResult)
{
    app::MsgAlert("Save Setting Failed!", "System Error Occured!", -4960);
}

} // namespace qv::ui
