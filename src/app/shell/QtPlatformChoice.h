// Which Qt platform the application runs on: the desktop's when there is a display, Qt's
// offscreen platform when there is none (a console, a service, a test).
#pragma once

namespace qv::app {

// Before the QApplication is made: without a display and without a platform asked for,
// asks for the offscreen one. True when the offscreen platform will be used.
bool ChooseQtPlatform();

} // namespace qv::app
