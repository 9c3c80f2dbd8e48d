/*
 * Reuses the sheet-fed window and redirects only the range family and the store.
 */
#include "ui/settings/QVAddCustPaperWndControllerW730.h"

#include "settings/ConfigKinds.h"
#include "settings/NConfigMethods.h"
#include "settings/lists/CustomPages.h"

namespace qv::ui {

// The true asks for the length field first; the form is the same one the base uses.
QVAddCustPaperWndControllerW730::QVAddCustPaperWndControllerW730()
    : QVAddCustPaperWndController("CustomAddPaper", true)
{
}

QVResult QVAddCustPaperWndControllerW730::Store(int slot, const std::string& name, double width, double length,
                                                int8_t unit)
{
    // The setter and the saved key must belong together: with the sheet-fed pair the size would
    // land in the other list.
    settings::SetCustomPageConfigW730(slot, &name, width, length, unit);
    return settings::NConfigMethods::SaveConfig(settings::kCustomPagesizesW730);
}

} // namespace qv::ui
