/*
 * Lists the sheet-fed custom sizes and keeps the tab's choice, held as popup position m_u8Index,
 * in step with deletions. The virtual methods for the store, the page-size key and the first
 * custom position let a derived list run the same DeleteRow on other records.
 */
#include "ui/settings/QVCustomSizeOptionWndController.h"

#include <QLabel>

#include "app/windows/MessageBoxes.h"
#include "core/ResultCodes.h"
#include "settings/ConfigKinds.h"
#include "settings/NConfigMethods.h"
#include "settings/lists/CustomPages.h"
#include "ui/settings/PreferencesFolderFailure.h"
#include "ui/settings/QVAddCustPaperWndController.h"
#include "ui/settings/QVMainWndController.h"
#include "ui/settings/SettingsWindowKit.h"

namespace qv::ui {

QVCustomSizeOptionWndController::QVCustomSizeOptionWndController()
    : QVCustomSizeOptionWndController(std::make_unique<QVAddCustPaperWndController>(), false)
{
}

QVCustomSizeOptionWndController::QVCustomSizeOptionWndController(std::unique_ptr<CustomSizeAddWindow> addWindow,
                                                                 bool lengthFirst)
    : CustomSizeListWindow(OptionWindowForm("CustomSizeOptionWindow"), std::move(addWindow), lengthFirst)
{
}

uint32_t QVCustomSizeOptionWndController::openWindow(QVMainWndController* window, uint8_t p)
{
    if (!window)
        return uint32_t(-50);
    m_mainWndController = window;
    // The note on sizes the scanner cannot read belongs to the first-generation models.
    const int active = window->host().getScanIntValueWithType(1);
    invalidNotice()->setHidden(active < 0 || active > 2);
    // DeleteRow raises this when the chosen size goes and HandBack passes it on, so it must start
    // false at each opening.
    m_bSelectCustSizeChange = false;
    return OpenOver(window, p);
}

int QVCustomSizeOptionWndController::Count() const { return settings::GetCustomPagesCount(); }

void QVCustomSizeOptionWndController::Get(int n, std::string* name, double* width, double* height, int8_t* unit) const
{
    settings::GetCustomPageConfig(n, name, width, height, unit);
}

uint32_t QVCustomSizeOptionWndController::DeleteAndSave(int n)
{
    settings::DeleteCustomPage(n);
    return settings::NConfigMethods::SaveConfig(settings::kCustomPagesizes);
}

uint32_t QVCustomSizeOptionWndController::PageSizeKey() const { return settings::kPageSizeCode; }

// Row r is slot r + 1 and popup position r + FirstCustomPosition(). Row 2 is slot 3 and, with the
// first at 12, position 14: a choice of 14 becomes 1, 15 becomes 14, and 5 stays.
bool QVCustomSizeOptionWndController::DeleteRow(int r)
{
    QVMainWndController& w = *m_mainWndController;
    const uint32_t saved = DeleteAndSave(r + 1);
    // This result ends the method before the choice is touched; other failures alert and go on as
    // after a success.
    if (saved == kQVErrConfigPreferencesAccess) {
        // The store has told the user already.
        EndForUnwritablePreferences(w.host(), false, int32_t(saved));
        return false;
    }
    if (saved != 0)
        app::MsgAlert("Custom Pagesize Record Deleting Failed!", "System Error Occured!", -4960);
    const int deleted = r + FirstCustomPosition();
    if (m_u8Index == deleted) {
        m_u8Index = 1;
        settings::NConfigMethods::SetConfig(PageSizeKey(), 1);
        settings::NConfigMethods::SaveConfig(PageSizeKey());
        w.quickMenuPresetRule(true);
        w.enableApplyButton(true);
        m_bSelectCustSizeChange = true;
    } else if (m_u8Index > deleted) {
        --m_u8Index;
    }
    FollowDeletion(deleted);
    return true;
}

// The popup is refilled first, because m_u8Index may name one of its custom entries; the flag is
// up only for the selection that follows.
void QVCustomSizeOptionWndController::HandBack()
{
    QVMainWndController& w = *m_mainWndController;
    w.addCustPageListToPopButton(14);
    m_bChangeCustSize = true;
    w.updateCustPageListPopupButton(m_u8Index, m_bSelectCustSizeChange);
    m_bChangeCustSize = false;
}

} // namespace qv::ui
