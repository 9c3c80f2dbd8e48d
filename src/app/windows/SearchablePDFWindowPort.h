// The searchable-PDF progress window as the dispatcher and the coordinator use it. Main thread.
#pragma once

#include "app/windows/CoordinatedWindow.h"
#include "core/services/MonitorBridge.h"

namespace qv::app {

class SearchablePDFWindowPort : public CoordinatedWindow {
public:
    // 1 while the user answers the stop question.
    virtual int OCRAlertReturnCode() = 0;
    virtual void resetOCRAlertReturnCode() = 0;
    virtual void refreshWithProgress(const UserInfo& progress) = 0;
};

} // namespace qv::app
