// The error and caution window as the coordinator drives it. Main thread.
#pragma once

#include <cstdint>
#include <string>

#include "app/windows/CoordinatedWindow.h"

namespace qv::app {

class ErrorWindowPort : public CoordinatedWindow {
public:
    virtual void setErrorWindowMembers(int uiError, long allPages, int sheets, uint32_t unknownCode,
                                       const std::string& thumbnail) = 0;
    // openErrorWindow / openCautionWindow: 0 when shown (window type 1 or 2).
    virtual int openErrorWindow() = 0;
    virtual int openCautionWindow() = 0;
    virtual int getErrorCode() = 0;
    // The hardware type error 98 names.
    virtual int getLongScanHardWareType() = 0;
    virtual void continueScan() = 0;
    virtual bool canContinueScan() = 0; // m_bContinueScanEnabled
    // The heading as the open window shows it, its parts filled in; empty when it shows none.
    virtual std::string heading() const { return {}; }
    int openWindow() override { return openErrorWindow(); }
};

} // namespace qv::app
