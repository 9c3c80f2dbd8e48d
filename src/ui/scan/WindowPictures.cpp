/*
 * Finds pictures by name through the bundle's picture path and wraps them as images or cursors; a
 * missing picture passes down as a null image, then nullopt, then an unset cursor.
 */
#include "ui/scan/WindowPictures.h"

#include <QPixmap>

#include "core/apps/BundlePaths.h"

namespace qv::ui {

QImage LoadWindowPicture(const std::string& name)
{
    const std::string file = name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0 ? name : name + ".png";
    const std::optional<std::string> path = CreatePicturePath(0, &file, false);
    return path ? QImage(QString::fromStdString(*path)) : QImage();
}

std::optional<QCursor> PictureCursor(const std::string& name)
{
    const QImage image = LoadWindowPicture(name);
    if (image.isNull())
        return std::nullopt;
    // A 30 by 40 picture gets its hot spot at (15, 16).
    return QCursor(QPixmap::fromImage(image), image.width() / 2, image.height() * 2 / 5);
}

void SetPictureCursor(QWidget* view, const std::string& name)
{
    if (auto cursor = PictureCursor(name))
        view->setCursor(*cursor);
    else
        view->unsetCursor();
}

} // namespace qv::ui
