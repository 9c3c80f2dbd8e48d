/*
 * Puts up blocking message boxes and hands back the user's answer where there is one. Each box
 * runs inside a ModalFrame that is created before the alert and destroyed after it has closed, so
 * the window type covers the box's whole life. The MsgNotify functions go through QVAlert's static
 * operations, while MsgAlert and MsgAlertWithErrCode prepare their text first and share
 * ShowOkPanel.
 */
#include "app/windows/MessageBoxes.h"

#include <QMessageBox>

#include <cstdio>
#include <memory>

#include "app/windows/ModalFrame.h"
#include "app/windows/QVAlert.h"
#include "app/windows/TextWithCode.h"
#include "core/log/ConsoleLog.h"

namespace qv::app {
namespace {

AlertStyle StyleOf(int alertStyle)
{
    switch (alertStyle) {
    case 0:
        return AlertStyle::Warning;
    case 1:
        return AlertStyle::Informational;
    // Takes 2 and also any number outside the list, so an unknown style such as 7 shows as
    // critical.
    default:
        return AlertStyle::Critical;
    }
}

void ShowOkPanel(const std::string& title, const std::string& text)
{
    // Declared before the box so that it is destroyed after it: the box is gone by the time the
    // window type is restored. The null alert passed to Build means no help button, and the empty
    // key list gives the standard OK button.
    ModalFrame frame;
    std::unique_ptr<QMessageBox> box(QVAlert::Build(nullptr, nullptr, title, text, AlertStyle::Critical, {}));
    box->exec();
}

} // namespace

void MsgNotify(const std::string& title, const std::string& text)
{
    ModalFrame frame;
    QVAlert::openAlertWithTitle(title, text, nullptr);
}

int MsgNotifyYESOrNO(const std::string& title, const std::string& text)
{
    ModalFrame frame;
    return QVAlert::openYESAndNOAlertWithTitle(title, text, nullptr, AlertStyle::Critical);
}

int MsgNotifyYESOrNODefaultNo(const std::string& title, const std::string& text)
{
    ModalFrame frame;
    // The final true moves only the default to No; Yes still answers 1.
    return QVAlert::openYESAndNOAlertWithTitle(title, text, nullptr, AlertStyle::Critical, true);
}

int MsgNotifyOKOrCancel(const std::string& title, const std::string& text)
{
    ModalFrame frame;
    return QVAlert::openOKAndCancelAlertWithTitle(title, text, nullptr);
}

int MsgNotifyHasHelp(const std::string& title, const std::string& text, const std::string* helpURL)
{
    ModalFrame frame;
    return QVAlert::openAlertWithTitle(title, text, helpURL);
}

int MsgNotifyYESOrNOWithHelp(const std::string& title, const std::string& text, const std::string* helpURL,
                             int alertStyle)
{
    ModalFrame frame;
    return QVAlert::openYESAndNOAlertWithTitle(title, text, helpURL, StyleOf(alertStyle));
}

int MsgNotifyOKOrCancelWithHelp(const std::string& title, const std::string& text, const std::string* helpURL)
{
    ModalFrame frame;
    return QVAlert::openOKAndCancelAlertWithTitle(title, text, helpURL);
}

std::string MsgAlertText(const char* message, int16_t code)
{
    std::string text = message ? message : "";
    if (code != 0) {
        char buf[32];
        // The widening to 32 bits keeps the sign: -50 prints as "ffffffce", not "ffce". The
        // longest result is 21 characters plus the terminator, which fits the 32-byte buffer.
        std::snprintf(buf, sizeof buf, "\nError Code: %x", unsigned(int32_t(code)));
        text += buf;
    }
    return text;
}

void MsgAlert(const char* title, const char* message, int16_t code)
{
    ShowOkPanel(title ? title : "", MsgAlertText(message, code));
}

void MsgAlertWithErrCode(const char* title, const char* format, int code)
{
    // Checked before any frame exists, so a refused call leaves the window type alone. A null
    // title must not reach ShowOkPanel, whose std::string parameters cannot be made from a null
    // pointer.
    if (!title || !format) {
        ConsoleLogPrint(uint16_t(__LINE__), __FILE__, "MsgAlertWithErrCode", 0,
                        "MsgAlertWithErrCode title or context is NULL");
        return;
    }
    ShowOkPanel(title, TextWithCode(format, code));
}

} // namespace qv::app
