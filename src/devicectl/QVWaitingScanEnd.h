// A device class whose scanner stays ready for a further sheet after a job until the host
// ends that wait (the kT300 over USB, the overhead scanner). The scan job controller sends
// it at the batch end. Main thread, under the device lock.
#pragma once

#include "core/ResultCodes.h"

namespace qv {

class QVWaitingScanEnd {
public:
    virtual ~QVWaitingScanEnd() = default;
    virtual QVResult DoEndWaitingScan() = 0;
};

} // namespace qv
