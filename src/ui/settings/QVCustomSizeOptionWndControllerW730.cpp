/*
 * Puts the overhead store under the inherited DeleteRow: the overrides supply its count, records,
 * page-size key and first custom position, and the popup gets the list back through a call of its
 * own.
 */
#include "ui/settings/QVCustomSizeOptionWndControllerW730.h"

#include "settings/ConfigKinds.h"
#include "settings/NConfigMethods.h"
#include "settings/lists/CustomPages.h"
#include "ui/settings/PaperSizeSettingView.h"
#include "ui/settings/QVAddCustPaperWndControllerW730.h"
#include "ui/settings/QVMainWndController.h"

namespace qv::ui {

QVCustomSizeOptionWndControllerW730::QVCustomSizeOptionWndControllerW730()
    : QVCustomSizeOptionWndController(std::make_unique<QVAddCustPaperWndControllerW730>(), true)
{
}

int QVCustomSizeOptionWndControllerW730::Count() const { return settings::GetCustomPagesCountW730(); }

void QVCustomSizeOptionWndControllerW730::Get(int n, std::string* name, double* width, double* height,
                                              int8_t* unit) const
{
    settings::GetCustomPageConfigW730(n, name, width, height, unit);
}

uint32_t QVCustomSizeOptionWndControllerW730::DeleteAndSave(int n)
{
    settings::DeleteCustomPageW730(n);
    return settings::NConfigMethods::SaveConfig(settings::kCustomPagesizesW730);
}

uint32_t QVCustomSizeOptionWndControllerW730::PageSizeKey() const { return settings::kPageSizeCodeW730; }

// p is the position before the deletion, and custom sizes start at 16. With p = 17, a cut-sheet
// choice of 17 becomes 1, 18 becomes 17 and 16 stays.
void QVCustomSizeOptionWndControllerW730::FollowDeletion(int p)
{
    // The fixed sizes' positions (14 and below) stay.
    int& cutSheet = m_mainWndController->paperSizeView()->m_iPaperSizeForCutSheet;
    if (cutSheet == p)
        cutSheet = 1;
    else if (cutSheet > p)
        --cutSheet;
}

// Replaces the inherited version completely, so bChangeCustSize() stays false during this
// selection.
void QVCustomSizeOptionWndControllerW730::HandBack()
{
    QVMainWndController& w = *m_mainWndController;
    w.addCustPageListToPopButton(40);
    w.updateCustPageListPopupButtonForW730(m_u8Index, m_bSelectCustSizeChange);
}

} // namespace qv::ui
