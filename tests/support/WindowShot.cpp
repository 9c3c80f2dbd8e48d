#include "support/WindowShot.h"

#include <QApplication>
#include <QDir>
#include <QWidget>

namespace qv::test {

QString WindowShotFolder()
{
    const QString dir = QStringLiteral(QV_TEST_OUTPUT_DIR "/windows");
    QDir().mkpath(dir);
    return dir;
}

QImage SaveWindowShot(QWidget* window, const QString& name)
{
    window->ensurePolished();
    if (!window->isVisible())
        window->show();
    QApplication::processEvents();
    const QImage image = window->grab().toImage();
    image.save(WindowShotFolder() + QLatin1Char('/') + name + QStringLiteral(".png"), "PNG");
    return image;
}

bool ImageHasContent(const QImage& image)
{
    if (image.isNull())
        return false;
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            if (image.pixel(x, y) != first)
                return true;
    return false;
}

} // namespace qv::test
