// The repeating timer on Qt's loop of the calling thread (the main thread).
#pragma once

#include "scan/controller/QVRepeatingTimer.h"

class QTimer;

namespace qv {

class QtRepeatingTimer final : public QVRepeatingTimer {
public:
    QtRepeatingTimer(double seconds, std::function<void()> fire);
    // Stops the timer; the QTimer itself goes on the loop's next turn, so a callback that
    // destroys its own timer returns safely.
    ~QtRepeatingTimer() override;

    static std::unique_ptr<QVRepeatingTimer> Make(double seconds, std::function<void()> fire);

private:
    QTimer* m_timer;
};

} // namespace qv
