// The Wi-Fi scanner list window as the UI coordinator sees it: besides opening and closing,
// whether a sheet is up (a scanner that goes away refreshes the list only without one) and
// the refresh itself. Main thread.
#pragma once

#include "app/windows/CoordinatedWindow.h"

namespace qv::app {

class WifiListWindowPort : public CoordinatedWindow {
public:
    // true unless no sheet is up.
    virtual bool hasSubWindow() const = 0;
    // refreshAction: a new search from an empty list.
    virtual void refreshAction() = 0;
};

} // namespace qv::app
