// The face every window shows the UI coordinator: whether it is up, open, close and enable.
// The windows themselves live in ui/ and are made through the window factory; the kinds
// with more to say have ports of their own derived from this one. Main thread.
#pragma once

namespace qv::app {

class CoordinatedWindow {
public:
    virtual ~CoordinatedWindow() = default;
    virtual bool isWindowOpenning() const = 0;
    // 0 when the window is shown.
    virtual int openWindow() = 0;
    virtual void closeWindow() = 0;
    virtual void setEnable(bool enable) = 0;
    // A sheet or child window of this one is up.
    virtual bool isChildWindowOpenning() const { return false; }
    // --- image confirmation ---
    // Ends the sheet of this window when one is up.
    virtual void endChildWindow() {}
    // --- end image confirmation ---
};

} // namespace qv::app
