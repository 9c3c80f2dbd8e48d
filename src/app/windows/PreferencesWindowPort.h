// The preferences window, opened on a tab. Main thread.
#pragma once

#include "app/windows/CoordinatedWindow.h"

namespace qv::app {

class PreferencesWindowPort : public CoordinatedWindow {
public:
    // openWindowWithSelectCategory:
    virtual int openWithSelectCategory(int tab) = 0;
    int openWindow() override { return openWithSelectCategory(0); }
};

} // namespace qv::app
