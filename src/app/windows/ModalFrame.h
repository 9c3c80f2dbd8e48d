// The framing of every modal message box: while the box is up the UI coordinator's window
// type is 20, and the type in force before comes back when it closes. Then what the
// main-thread queue held back while the box was up is let through. Main thread.
#pragma once

#include <functional>

#include "app/windows/WindowTypeCode.h"

namespace qv::app {

inline constexpr int kWindowTypeMessageBox = kWindowMessageBox;

class ModalFrame {
public:
    ModalFrame();
    ~ModalFrame();
    ModalFrame(const ModalFrame&) = delete;
    ModalFrame& operator=(const ModalFrame&) = delete;

    // What runs after a box has closed and the type is restored (the queue's resume).
    static void SetAfterClose(std::function<void()> afterClose);
    // True while the current window type is the message box's.
    static bool MessageBoxUp();

private:
    int m_previous = 0;
};

} // namespace qv::app
