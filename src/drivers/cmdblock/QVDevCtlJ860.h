// The device class of the sheet-fed J2740 family (product ids 0x114F, 0x11A2, 0x128C)
// and the base of the J3960 family. Over the J840 class it adds: the whole 512-byte
// EEPROM image, a 12-byte hardware status with the long press and the multi-feed detail,
// a pre-read announcement of the page geometry, two more mode pages, a reader that
// alternates between the two faces of a duplex sheet delivered as separate streams (with
// a watchdog and its own sense table), and a multi-feed verdict at paper loading.
// A duplex page reaches the page processing as two JPEG streams, decoded one by one.
//
// Threads: as its base; every command runs under the device lock held by the caller.
#pragma once

#include "drivers/cmdblock/QVDevCtlJ840.h"

namespace qv {

class QVDevCtlJ860 : public QVDevCtlJ840 {
public:
    static constexpr const char* DEVICE_CLR_FILE = "Quorvane J2740.icm";

    // Main thread.
    QVDevCtlJ860();
    // A job still running ends before this class's part goes away.
    ~QVDevCtlJ860() override { EndScanJob(); }

    // Main thread.
    QVResult DoInitailize(std::string* profileName) override;
    QVResult DoCheckDeviceCondition() override;
    QVResult DoCheckPropList() override;
    // Button-detector thread, under the device lock.
    QVResult DoButtonDectect(bool* pressed) override;
    // Reading thread, under the device lock.
    QVResult DoScanModeSetting() override;
    QVResult DoLoadPaper(bool* firstSheet, bool* paperEnd) override;
    QVResult DoGetImageData(char** front, uint32_t* frontSize, char** back, uint32_t* backSize) override;
    // Any thread holding the device lock.
    QVResult E2TRead(char* buffer, uint32_t capacity, uint32_t* received) override;

    // ---- slot 46 (reading thread, under the device lock) ----
    virtual QVResult DoSetPreReadMode();

    // ---- commands (any thread holding the device lock) ----
    using QVDevCtl7342::GetHardwareStatus;
    // The caller clears the record; on a transfer failure it is not written.
    QVResult GetHardwareStatus(QV860_HARDWARE_STATUS* status);
    // Hides the first-generation operation: this family knows pages 0x35 and 0x3A too.
    QVResult ModeSelect(std::span<const uint8_t> page);

protected:
    // Reader hooks of a later family: a code for a sense this family reads on (0: none),
    // the pause while a one-sided readiness check answers BUSY, and the verdict on a
    // failed read (this family asks the hardware status for an open cover or a multi-feed).
    virtual QVResult ReaderSenseCode(const QV7342_SENSE& sense) const
    {
        (void)sense;
        return 0;
    }
    virtual int64_t BusyPollMs() const { return 1; }
    virtual QVResult ReaderFailureVerdict(QVResult mapped);
};

} // namespace qv
