// The alert window of the space errors after a scan (81 to 84). Main thread.
#pragma once

#include "app/windows/CoordinatedWindow.h"

namespace qv::app {

class AlertWindowPort : public CoordinatedWindow {
public:
    // 0 when shown, else non-zero after a system alert.
    virtual int openWindowWithErrorCode(int code) = 0;
};

} // namespace qv::app
