// The multi-feed review window as the coordinator drives it. Main thread.
#pragma once

#include "app/windows/CoordinatedWindow.h"

namespace qv::app {

class MultiFeedWindowPort : public CoordinatedWindow {
public:
    // openWnd:Images: with the sheets of the scan job's sheet array.
    virtual int openWithSheets() = 0;
    // continueScanAction: continues after the review.
    virtual void continueScanAction() = 0;
    int openWindow() override { return openWithSheets(); }
};

} // namespace qv::app
