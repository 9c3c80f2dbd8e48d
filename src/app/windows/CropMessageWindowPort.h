// The crop message window as the UI coordinator sees it: besides opening and closing, it
// keeps the settings of the extension application that started the scan, which names the
// application to notify. Main thread.
#pragma once

#include "app/windows/CoordinatedWindow.h"
#include "platform/plist/PlistValue.h"

namespace qv::app {

class CropMessageWindowPort : public CoordinatedWindow {
public:
    // setExtAppConfigCtrl: a copy of the configuration dictionary; null drops it.
    virtual void setExtAppConfig(const platform::PlistDictionary* config) = 0;
};

} // namespace qv::app
