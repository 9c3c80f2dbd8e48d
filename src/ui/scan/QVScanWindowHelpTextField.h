// The continue-scan layout's help link: a click (or Return or Space while focused) runs the
// continue layout's help. Main thread.
#pragma once

#include <functional>

#include "ui/scan/QVTroubleShootTextField.h"

namespace qv::ui {

class QVScanWindowHelpTextField : public QVTroubleShootTextField {
public:
    using QVTroubleShootTextField::QVTroubleShootTextField;
    std::function<void()> onHelp;

protected:
    void activate() override
    {
        if (onHelp)
            onHelp();
    }
};

} // namespace qv::ui
