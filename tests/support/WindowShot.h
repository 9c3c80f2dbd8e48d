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
// The horizontal bands of window, taller than most pixels, that none of its shown child
// widgets covers, each as "top..bottom"; a label counts only as tall as its text. Empty when
// the controls sit without a gap that large (margins included).
QStringList EmptyBands(QWidget* window, int most);

} // namespace qv::test
