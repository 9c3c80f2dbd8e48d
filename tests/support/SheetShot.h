// A question sheet and the window it hangs from, seen together: where the sheet stands
// outside the window, and a picture of both as they stand on the screen.
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

class QWidget;

namespace qv::test {

// The window with the sheet (a dialog of its own) drawn where it stands on the screen; a
// sheet reaching outside the window widens the picture. Checks the sheet's texts show whole.
QImage SaveSheetShot(QWidget* window, QWidget* sheet, const QString& name);
// Where the sheet stands outside its window on the screen ("wider", "left", "right",
// "above", "below" with the pixels); empty when it lies within.
QStringList SheetOutside(QWidget* window, QWidget* sheet);

} // namespace qv::test
