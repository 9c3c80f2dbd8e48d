// The system's alerts: a message, an informative text and one or two buttons, with a help
// button that opens a help page without closing the alert. The message boxes use them.
// Main thread.
#pragma once

#include <functional>
#include <string>

class QWidget;
class QMessageBox;

namespace qv::app {

// The button code of an alert's first (default) button.
inline constexpr int kAlertFirstButtonReturn = 1000;

enum class AlertStyle { Warning = 0, Informational = 1, Critical = 2 };

class QVAlert {
public:
    // initWithHelpURL: helpKey names the help page (a localisation key); empty: no help.
    explicit QVAlert(std::string helpKey);

    // alertShowHelp: opens the help page; always true.
    bool alertShowHelp();

    // One button; answers kAlertFirstButtonReturn.
    static int openAlertWithTitle(const std::string& title, const std::string& context, const std::string* helpURL);
    // "SheetWindowOkText" (default) and "SheetWindowCancelText": 1 and 0.
    static int openOKAndCancelAlertWithTitle(const std::string& title, const std::string& context,
                                             const std::string* helpURL);
    // "SheetWindowYesText" (default unless noIsDefault) and "SheetWindowNoText": 1 and 0.
    static int openYESAndNOAlertWithTitle(const std::string& title, const std::string& context,
                                          const std::string* helpURL, AlertStyle style, bool noIsDefault = false);
    // A one-button ("SheetWindowOkText") alert as a sheet on parent; didEnd gets the button
    // code when it ends. The alert (and its help) lives until then.
    static void beginSheetWithWindow(QWidget* parent, const std::string& title, const std::string& context,
                                     const std::string* helpURL, AlertStyle style, std::function<void(int)> didEnd);

    // A one-button ("SheetWindowOkText") alert that nothing waits for: shown beside what runs
    // and closed whenever the user likes; the alert (and its help) lives until then. The box.
    static QMessageBox* showNotice(const std::string& title, const std::string& context, const std::string* helpURL,
                                   AlertStyle style);

    // The alert box as the static operations build it, for the sheet and for tests; its
    // help button is wired to alert. Buttons: the localised titles given, the first accepts
    // and the others reject; the one at defaultIndex is the default (the first when out of range).
    static QMessageBox* Build(QWidget* parent, QVAlert* alert, const std::string& title, const std::string& context,
                              AlertStyle style, std::initializer_list<const char*> buttonKeys, size_t defaultIndex = 0);

private:
    // 1 when the first button answered, else 0.
    static int Run(const std::string& title, const std::string& context, const std::string* helpURL,
                   AlertStyle style, std::initializer_list<const char*> buttonKeys, size_t defaultIndex = 0);

    std::string m_strHelpURL;
};

} // namespace qv::app
