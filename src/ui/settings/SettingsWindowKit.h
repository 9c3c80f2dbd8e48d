// Small pieces every window of the settings folder uses: localised texts as QString, label
// colours of disabled controls, the one-button notice sheet, and the option windows' form.
// Main thread.
#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

#include "app/windows/QVSheetWndController.h"

namespace qv::app {
class QVMonitorWndController;
}

class QBoxLayout;
class QLabel;
class QPushButton;
class QWidget;

namespace qv::ui {

QString LocalizedText(const char* key);
// Labels of disabled controls are drawn in white level 0.7, those of enabled ones in black.
void SetLabelEnabled(QLabel* label, bool enabled);
// The notice (sheet id 5 unless told) with one OK button: made on first use, shown on parent;
// nothing is shown, and the sheet let go, when it cannot be prepared.
void ShowOkNotice(std::unique_ptr<app::QVSheetWndController>& sheet, app::QVSheetWndControllerDelegate* owner,
                  const char* textKey, QWidget* parent, uint32_t sheetId = 5);
// A tab's bold title at the top of its layout.
QLabel* AddTabTitle(QBoxLayout* layout, const char* textKey);
// Ends the sheet and lets it go once the handler of its button has returned.
void ReleaseSheet(std::unique_ptr<app::QVSheetWndController>& sheet);

// The window of an option window: Escape (reject) runs the owner's cancel.
class OptionWindow : public QDialog {
public:
    std::function<void()> onCancel;
    void reject() override;
};

// The option window of controller c, titled with titleKey (its accessible name too), Escape
// running cancel; null when c has none.
OptionWindow* PrepareOptionWindow(app::QVMonitorWndController& c, const char* titleKey, std::function<void()> cancel);
// c's destructor: the window outlives c's own members, so it lets go of the cancel.
void ReleaseOptionWindow(app::QVMonitorWndController& c);
// Shows c's window as a window-modal dialog centred over parent.
void ShowOptionWindowOver(app::QVMonitorWndController& c, QWidget* parent);

// The button row of an option window: help at the left, Cancel and OK (the default) at the
// right, added to layout.
struct OptionButtons {
    QPushButton* help = nullptr;
    QPushButton* cancel = nullptr;
    QPushButton* ok = nullptr;
};
OptionButtons AddOptionButtons(QBoxLayout* layout);

// Registers the form name once with its maker and answers the name (for the base
// controller's constructor).
const char* RegisteredForm(const char* name, std::function<QWidget*()> make);
// The same for a form that is an empty OptionWindow named name.
const char* OptionWindowForm(const char* name);

} // namespace qv::ui
