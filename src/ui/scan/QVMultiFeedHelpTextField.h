// The multi-feed review's help link: it opens the page named by "IMFRContinueScanURL".
// Main thread.
#pragma once

#include "ui/scan/QVTroubleShootTextField.h"

namespace qv::ui {

class QVMultiFeedHelpTextField : public QVTroubleShootTextField {
public:
    using QVTroubleShootTextField::QVTroubleShootTextField;

protected:
    void activate() override;
};

} // namespace qv::ui
