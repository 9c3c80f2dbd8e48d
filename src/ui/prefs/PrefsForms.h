// Pieces the prefs windows' forms share. Main thread.
#pragma once

class QDialogButtonBox;
class QWidget;

namespace qv::ui {

// The Help button and the default button (titled by acceptKey, named acceptName) at the
// foot of a window; Return presses the default one.
QDialogButtonBox* HelpAndAcceptButtons(QWidget* window, const char* acceptKey, const char* acceptName);

} // namespace qv::ui
