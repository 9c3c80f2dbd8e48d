// The pictures of the settings window's frame. A picture file of that name in the
// resources' "Pictures" folder is used when it exists; otherwise the picture is drawn here,
// so the window never shows an empty place.
#pragma once

#include <QImage>

namespace qv::ui {

// "TabItemIcon%d", n 1..6.
QImage TabItemIcon(int n);
// "detail_on" (expanded) or "detail_off".
QImage DetailPicture(bool expanded);
// "closeWindow".
QImage CloseWindowPicture();
// The carrier sheet's process: the named picture file (as the bundle has it), else a
// drawing of the sheet united into one spread page or cut into two pages.
QImage CarrierSheetPicture(const QString& file, bool spread);
// A background picture of the frame; null when the file is not there (the view paints its own).
QImage FramePicture(const char* name);

} // namespace qv::ui
