// The add/edit window of a sheet-fed custom size: tag 0 inches, tag 1 millimetres; the
// ranges of the selected device type (the J2180 family from 1 inch, the others from 2);
// the size goes into key 79 and is saved at once. Main thread.
#pragma once

#include "ui/settings/CustomSizeAddWindow.h"

namespace qv::ui {

class QVAddCustPaperWndController : public CustomSizeAddWindow {
public:
    QVAddCustPaperWndController();
    // The range texts for device type t (the paper-size tab calls it when the type changes).
    void updateControlStatusForDeviceChange(int t);

protected:
    QVAddCustPaperWndController(const char* formName, bool lengthFirst);
    bool TagIsMM(int tag) const override { return tag == 1; }
    CustomSizeFamily Family() const override;
    QVResult Store(int slot, const std::string& name, double width, double length, int8_t unit) override;
    void StoreFailed(QVResult result) override;
    const char* HelpKey() const override { return "CustSizeAddURL"; }
    void WillOpen() override;

private:
    int m_deviceType = 0;
};

} // namespace qv::ui
