// The state pictures of the Wi-Fi scanner list's rows, drawn by name ("Standby", "Register",
// "Unsupport", "InsensityLevelOne/Two/Three", "DRCMode", each also with the "kt300" prefix)
// and the header's bar. Main thread.
#pragma once

#include <QPixmap>

#include <string>

namespace qv::ui {

// Null for a name that is no state picture.
QPixmap WifiStatePicture(const std::string& name);

} // namespace qv::ui
