// Renders a window offscreen into a PNG of the test run's output folder
// (<build>/test-output/windows/<name>.png), so anyone can look at what a test opened.
// Answers the rendered image, for the checks the test makes on it.
#pragma once

#include <QImage>
#include <QString>

class QWidget;

namespace qv::test {

QString WindowShotFolder();
QImage SaveWindowShot(QWidget* window, const QString& name);
// True when the image holds more than one colour: a window that drew something.
bool ImageHasContent(const QImage& image);

} // namespace qv::test
