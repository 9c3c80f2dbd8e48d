// The floating wait window (combining, OCR waits), opened for a wait type. Main thread.
#pragma once

#include "app/windows/CoordinatedWindow.h"

namespace qv::app {

class WaitWindowPort : public CoordinatedWindow {
public:
    virtual int openWithWaitType(int waitType) = 0;
    int openWindow() override { return openWithWaitType(0); }
};

} // namespace qv::app
