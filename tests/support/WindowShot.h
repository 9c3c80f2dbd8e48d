// Renders a window offscreen into a PNG of the test run's output folder
// (<build>/test-output/windows/<name>.png), so anyone can look at what a test opened.
// Answers the rendered image, for the checks the test makes on it. Every shot also checks that
// each shown label's text fits its box (a test fails on a cut text).
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

class QWidget;

namespace qv::test {

QString WindowShotFolder();
QImage SaveWindowShot(QWidget* window, const QString& name);
// True when the image holds more than one colour: a window that drew something.
bool ImageHasContent(const QImage& image);
// The shown labels of window whose text does not fit the room they have, each as a line
// saying which and by how much; empty when every text shows whole.
QStringList CutLabels(QWidget* window);

} // namespace qv::test
