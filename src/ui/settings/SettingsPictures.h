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
// A background picture of the frame; null when the file is not there (the view paints its own).
QImage FramePicture(const char* name);

} // namespace qv::ui
