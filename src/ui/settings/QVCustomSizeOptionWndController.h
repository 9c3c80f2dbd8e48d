// The list of the sheet-fed custom sizes (key 79, at most ten), opened from the paper-size
// tab with the position of its sheet-fed choice. Deleting the chosen size makes the choice
// automatic detection at once (key 26 = 1, saved) and turns on Apply; deleting a size
// above it moves the choice up one entry. Closing hands the list back to the tab's popup.
// Main thread.
#pragma once

#include <cstdint>

#include "ui/settings/CustomSizeListWindow.h"

namespace qv::ui {

class QVCustomSizeOptionWndController : public CustomSizeListWindow {
public:
    QVCustomSizeOptionWndController();

    // window: the settings window; p: the sheet-fed popup position. 0 when shown.
    uint32_t openWindow(QVMainWndController* window, uint8_t p);
    // Raised only while the list makes the tab select its popup at closing.
    bool bChangeCustSize() const { return m_bChangeCustSize; }
    QVMainWndController* settingsWindow() const override { return m_mainWndController; }

protected:
    QVCustomSizeOptionWndController(std::unique_ptr<CustomSizeAddWindow> addWindow, bool lengthFirst);
    int Count() const override;
    int MaxCount() const override { return 10; }
    void Get(int n, std::string* name, double* width, double* height, int8_t* unit) const override;
    bool UnitIsMM(int8_t unit) const override { return unit == 1; }
    bool DeleteRow(int r) override;
    void HandBack() override;
    const char* HelpKey() const override { return "CustSizeLstURL"; }

    // The family's store: delete slot n and save the list.
    virtual uint32_t DeleteAndSave(int n);
    // The popup position of the first custom size (11 + 1 sheet-fed, 15 + 1 overhead).
    virtual int FirstCustomPosition() const { return 12; }
    virtual uint32_t PageSizeKey() const;
    // Other choices that follow the deletion of the size at popup position p.
    virtual void FollowDeletion(int p) { (void)p; }

    QVMainWndController* m_mainWndController = nullptr;
    bool m_bSelectCustSizeChange = false;

private:
    bool m_bChangeCustSize = false;
};

} // namespace qv::ui
