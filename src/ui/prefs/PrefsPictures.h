// The pictures of the About and version windows.
#pragma once

#include <QPixmap>

#include <string>

namespace qv::ui {

// The battery pictures, drawn by name ("Battery_Remain_<1-5>_N" on battery, "_C" charging);
// a null pixmap for a name that is no battery picture.
QPixmap BatteryPicture(const std::string& name);
// The application's picture ("About"); null when the resources lack it.
QPixmap AppPicture();

} // namespace qv::ui
