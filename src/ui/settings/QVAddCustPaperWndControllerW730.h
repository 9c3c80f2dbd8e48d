// The add/edit window of an overhead custom size: the sheet-fed window with the overhead
// ranges (1 inch to 300 × 432 mm), the length field where the width usually is, and the
// size written into key 80. Main thread.
#pragma once

#include "ui/settings/QVAddCustPaperWndController.h"

namespace qv::ui {

class QVAddCustPaperWndControllerW730 final : public QVAddCustPaperWndController {
public:
    QVAddCustPaperWndControllerW730();

protected:
    CustomSizeFamily Family() const override { return CustomSizeFamily::Overhead; }
    QVResult Store(int slot, const std::string& name, double width, double length, int8_t unit) override;
};

} // namespace qv::ui
