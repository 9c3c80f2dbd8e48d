// The modal message boxes of the whole system. Each one sets the window type to 20 while it
// is up and restores the previous type afterwards (ModalFrame), so command codes that
// arrive meanwhile wait for it to close. Texts are shown as given. Main thread.
#pragma once

#include <cstdint>
#include <string>

namespace qv::app {

void MsgNotify(const std::string& title, const std::string& text);
// 1 for Yes, 0 for No.
int MsgNotifyYESOrNO(const std::string& title, const std::string& text);
// The same with No as the default button: for a question whose Yes deletes files, which a
// bare Return must not answer.
int MsgNotifyYESOrNODefaultNo(const std::string& title, const std::string& text);
// 1 for OK, 0 for Cancel.
int MsgNotifyOKOrCancel(const std::string& title, const std::string& text);
// A help button when helpURL (a help-page key) is given; the alert's response.
int MsgNotifyHasHelp(const std::string& title, const std::string& text, const std::string* helpURL);
// alertStyle: 0 warning, 1 informational, 2 critical. 1 for Yes, 0 for No.
int MsgNotifyYESOrNOWithHelp(const std::string& title, const std::string& text, const std::string* helpURL,
                             int alertStyle);
// 1 for OK, 0 for Cancel.
int MsgNotifyOKOrCancelWithHelp(const std::string& title, const std::string& text, const std::string* helpURL);
// An "OK" alert; a code other than 0 is appended as a new line "Error Code: <hex>", the
// code sign-extended to 32 bits. Null texts show as empty.
void MsgAlert(const char* title, const char* message, int16_t code);
// An "OK" alert of format with code filled in; nothing but a console line when title or
// format is null.
void MsgAlertWithErrCode(const char* title, const char* format, int code);

// The text MsgAlert shows (exposed for tests).
std::string MsgAlertText(const char* message, int16_t code);

} // namespace qv::app
