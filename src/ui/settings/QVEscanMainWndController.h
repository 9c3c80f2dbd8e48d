// The eScan settings window: the scan-settings window on the eScan settings set of a device
// family (kept apart from the profiles). It opens on a family whose scanner supports eScan,
// offers two image qualities and two colour modes, has no profiles but an eScan Quick Menu
// switch (key 89), keeps its tab (64) and never saves the reading options the eScan mode
// locks (keys 10, 11, 16, 17, 52); pre-correction only where the defaults file allows it.
// The window reports type 27 and runs in open mode 1. Main thread.
#pragma once

#include <memory>

#include "ui/settings/QVMainWndController.h"

namespace qv::ui {

class QVEscanMainWndController final : public QVMainWndController {
public:
    explicit QVEscanMainWndController(std::shared_ptr<SettingsWindowHost> host);
};

} // namespace qv::ui
