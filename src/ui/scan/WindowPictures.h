// The pictures of the scan-time windows: PNG files of the resources' "Pictures" folder,
// loaded by name, and the zoom cursors made from them. Main thread.
#pragma once

#include <QCursor>
#include <QImage>
#include <QWidget>

#include <optional>
#include <string>

namespace qv::ui {

// The picture name.png; a null image when it is missing.
QImage LoadWindowPicture(const std::string& name);
// A cursor of the picture with its hot spot at half the width and two fifths of the height;
// nullopt when the picture is missing.
std::optional<QCursor> PictureCursor(const std::string& name);
// Gives view the picture's cursor, or leaves it without one.
void SetPictureCursor(QWidget* view, const std::string& name);

} // namespace qv::ui
