// Taking a device object's lock from the main thread: retried every 3 ms while the device is
// busy, given up with 0xD0010003 when the object closes meanwhile; and a batch command under
// that lock. Shared by the job control and the device-setting bridges. Main thread.
#pragma once

#include "core/ResultCodes.h"
#include "devicectl/QVDeviceLock.h"

namespace qv {

class QVDevCtl;

bool IsDeviceOpen(const QVDevCtl* dev);
// Takes dev's device lock, retrying every 3 ms while it is busy and the device stays open.
QVResult LockWhileOpen(QVDevCtl* dev, QVDeviceLock* lock);
// DoBatch on an open device under its lock; a failure goes through the class's mapping.
QVResult BatchUnderLock(QVDevCtl* dev, bool on);

} // namespace qv
