// The list of the carrier sheet's custom sizes (at most five, in the page-combining
// settings), opened from the carrier-sheet window with the position of its page-size
// choice. Every change is saved at once and copied into the application-wide setting
// 125; a Preferences folder that cannot be written ends the application. Closing hands
// the list back to the carrier-sheet window's popup. Main thread.
#pragma once

#include <cstdint>

#include "ui/settings/CustomSizeListWindow.h"

namespace qv::ui {

class QVCarrierSheetWndController;

class QVA3CustomSizeOptionWndController final : public CustomSizeListWindow {
public:
    QVA3CustomSizeOptionWndController();

    // 0 when shown; -50 without the carrier-sheet window.
    uint32_t openWindow(QVCarrierSheetWndController* carrierSheet, uint8_t p);
    int readConfig() override;
    // The store's sizes (an empty list when it has none) into setting 125.
    void writeA3CustomSizesToV10L10();
    QVMainWndController* settingsWindow() const override;

protected:
    int Count() const override;
    int MaxCount() const override { return 5; }
    void Get(int n, std::string* name, double* width, double* height, int8_t* unit) const override;
    bool UnitIsMM(int8_t unit) const override { return unit != 1; }
    bool DeleteRow(int r) override;
    void HandBack() override;
    const char* HelpKey() const override { return "CSCustSizeLstURL"; }

private:
    QVCarrierSheetWndController* m_wndCarrierSheet = nullptr;
};

} // namespace qv::ui
