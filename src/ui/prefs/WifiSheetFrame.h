// What the Wi-Fi password and address sheets share: the window-modal dialog on the list
// window with its row of Help, Cancel and the default button. Main thread.
#pragma once

#include <functional>
#include <string>

class QDialog;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace qv::ui {

struct WifiSheetFrame {
    QDialog* dialog = nullptr;
    QVBoxLayout* layout = nullptr; // the sheet's own controls go here, above the buttons
    QPushButton* help = nullptr;
    QPushButton* cancel = nullptr;
    QPushButton* ok = nullptr;
};

// Escape and the close box cancel; the buttons are added by AddWifiSheetButtons.
WifiSheetFrame MakeWifiSheetFrame(QWidget* parent, const char* name, const std::string& accessibleName,
                                  std::function<void()> cancel);
void AddWifiSheetButtons(WifiSheetFrame& frame, const std::string& okKey, const std::string& helpKey);
// Ends a sheet that is up with code: hidden, then its handler, which may release the sheet's
// controller (nothing of it is touched afterwards).
void EndWifiSheet(QDialog* sheet, std::function<void(int)>& didEnd, int code);

} // namespace qv::ui
