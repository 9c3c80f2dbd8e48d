// A repeating timer of the main thread's loop, as the Wi-Fi auto-connect uses it. The
// application makes them on Qt's loop (QtRepeatingTimer); tests make them on the virtual
// clock so that a schedule of minutes runs at once. Destroying the timer stops it; a timer
// may be destroyed from inside its own callback. Main thread.
#pragma once

#include <functional>
#include <memory>

namespace qv {

class QVRepeatingTimer {
public:
    virtual ~QVRepeatingTimer() = default;
};

// Makes a timer that calls fire every seconds, first after one period.
using QVRepeatingTimerFactory =
    std::function<std::unique_ptr<QVRepeatingTimer>(double seconds, std::function<void()> fire)>;

} // namespace qv
