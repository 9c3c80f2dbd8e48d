/*
 * Keeps the list window in step with two stores: the page-combining settings, which hold the
 * sizes, and setting 125, which receives a full copy after each successful save. Rows count from
 * 0, stored sizes from 1, and m_u8Index is a position in the carrier-sheet popup, where built-in
 * sizes come before the custom ones. The carrier-sheet window has to be known first, as the
 * settings window is reached through it.
 */
#include "ui/settings/QVA3CustomSizeOptionWndController.h"

#include <QLabel>

#include "app/windows/MessageBoxes.h"
#include "settings/ConfigEnvironment.h"
#include "settings/QVMainConfig.h"
#include "settings/unit/UnitConfig.h"
#include "ui/settings/CarrierSheetRules.h"
#include "ui/settings/PreferencesFolderFailure.h"
#include "ui/settings/QVA3AddCustPaperWndController.h"
#include "ui/settings/QVCarrierSheetWndController.h"
#include "ui/settings/QVMainWndController.h"
#include "ui/settings/SettingsWindowKit.h"

namespace qv::ui {
namespace {

using settings::UnitConfig;

constexpr long kMainCSCustomPagesizes = 125;

} // namespace

QVA3CustomSizeOptionWndController::QVA3CustomSizeOptionWndController()
    : CustomSizeListWindow(OptionWindowForm("A3CustomSizeOptionWindow"),
                           std::make_unique<QVA3AddCustPaperWndController>(), false)
{
    invalidNotice()->hide();
}

// Null until openWindow has been given a carrier-sheet window; callers here test for that.
QVMainWndController* QVA3CustomSizeOptionWndController::settingsWindow() const
{
    return m_wndCarrierSheet ? m_wndCarrierSheet->settingsWindow() : nullptr;
}

uint32_t QVA3CustomSizeOptionWndController::openWindow(QVCarrierSheetWndController* carrierSheet, uint8_t p)
{
    // The error is carried in an unsigned result, so a caller sees 4294967246 for -50.
    if (!carrierSheet)
        return uint32_t(-50);
    // Set before OpenOver, so that settingsWindow() already works while the window is being
    // opened.
    m_wndCarrierSheet = carrierSheet;
    return OpenOver(carrierSheet, p);
}

int QVA3CustomSizeOptionWndController::Count() const { return UnitConfig::GetCustomPagesCount(); }

void QVA3CustomSizeOptionWndController::Get(int n, std::string* name, double* width, double* height,
                                            int8_t* unit) const
{
    UnitConfig::GetCustomPageConfig(n, name, width, height, unit);
}

int QVA3CustomSizeOptionWndController::readConfig()
{
    const int r = CustomSizeListWindow::readConfig();
    if (r != 0)
        return r;
    // Ids go on from the highest one stored, even one written by an earlier run.
    if (const int n = Count(); n > 0)
        UnitConfig::RaiseLastestCustomPageID(UnitConfig::GetCustomPageSizeIDByIndex(n));
    return 0;
}

// Replaces the whole copy rather than one entry, so an added, edited or deleted size needs the
// same call. If the configuration cannot be opened, the old copy stays and nothing is reported.
void QVA3CustomSizeOptionWndController::writeA3CustomSizesToV10L10()
{
    QVMainWndController* s = settingsWindow();
    settings::QVMainConfig config;
    if (config.openConfig(s ? s->host().getScanIntValueWithType(1) : 0) != 0)
        return;
    // An empty array is written when the store has no list, which clears sizes left in the copy.
    const platform::PlistValue sizes(
        UnitConfig::copyArrayForKey(settings::kUniteCustomPagesizes).value_or(platform::PlistArray{}));
    config.saveObjectConfigValue(&sizes, kMainCSCustomPagesizes);
    config.closeConfig();
}

// Removes the size, saves, and then corrects the popup position that HandBack will return. False
// comes back only when the Preferences folder cannot be written, and the position is then left
// alone.
bool QVA3CustomSizeOptionWndController::DeleteRow(int r)
{
    UnitConfig::DeleteCustomPage(r + 1);
    const QVResult saved = UnitConfig::SaveConfig(settings::kUniteCustomPagesizes);
    if (saved == 0) {
        writeA3CustomSizesToV10L10();
    } else if (saved == settings::kUnitPrefsNotAccessible) {
        if (QVMainWndController* s = settingsWindow())
            EndForUnwritablePreferences(s->host(), true, int32_t(saved));
        return false;
    } else {
        app::MsgAlert("Custom Pagesize Record Deleting Failed!", "System Error Occured!", -4960);
    }
    // If custom sizes start at position 3, deleting row 1 removes position 4: a choice of 4 falls
    // back to 1, 6 becomes 5 to stay on the same size, and 3 is unchanged.
    const int deleted = r + CarrierSheetFirstCustomPosition(settings::CurrentLangId());
    if (m_u8Index == deleted)
        m_u8Index = 1;
    else if (m_u8Index > deleted)
        --m_u8Index;
    return true;
}

// Passes on the position as corrected by the deletions, not the one the window was opened with.
void QVA3CustomSizeOptionWndController::HandBack()
{
    if (m_wndCarrierSheet)
        m_wndCarrierSheet->updateCustPageListPopupButton(m_u8Index);
}

} // namespace qv::ui
