// The add/edit window of a carrier-sheet custom size: tag 0 millimetres, tag 1 inches (the
// page-combining store's own codes), 1 inch to 216 × 297 mm. The size is saved at once and
// the list copied into the application-wide settings; a Preferences folder that cannot be
// written ends the application. Main thread.
#pragma once

#include "ui/settings/CustomSizeAddWindow.h"

namespace qv::ui {

class QVA3AddCustPaperWndController final : public CustomSizeAddWindow {
public:
    QVA3AddCustPaperWndController();

protected:
    bool TagIsMM(int tag) const override { return tag == 0; }
    CustomSizeFamily Family() const override { return CustomSizeFamily::CarrierSheet; }
    QVResult Store(int slot, const std::string& name, double width, double length, int8_t unit) override;
    void StoreFailed(QVResult result) override;
    const char* HelpKey() const override { return "CSCustSizeAddURL"; }
};

} // namespace qv::ui
