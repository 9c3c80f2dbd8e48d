// The device class of the J2460i sheet-fed scanner (product id 0x128D, hardware type 23).
// Over the J2460 it keeps an automatic power-off time in the device, a batch mode the host
// switches on and off to restart the device's power-off timer, and a notice when the device
// has gone to sleep.
//
// Threads: every command runs under the device lock its caller holds (the scan job
// controller's power calls, the button-detector thread, the job's reading thread).
#pragma once

#include "drivers/escape/QVDevCtlJ2460.h"

namespace qv {

// The J2460's ADF bits with the sleep bit (reply byte 2 bit 7).
struct J2460i_ADF_INFO {
    J2460_ADF_INFO adf;
    uint8_t bfReserved4 : 7;
    uint8_t bfSleep : 1;
};
static_assert(sizeof(J2460i_ADF_INFO) == 3);

class QVDevCtlJ2460i : public QVDevCtlJ2460 {
public:
    // Main thread.
    QVDevCtlJ2460i();
    // A job still running ends before this class's part goes away.
    ~QVDevCtlJ2460i() override { EndScanJob(); }

    QVResult DoButtonDectect(bool* pressed) override;
    // start true: the batch mode begins (data byte 0); false: it ends (1).
    QVResult DoBatch(bool start) override;

    // ---- commands (any thread holding the device lock) ----
    QVResult GetADFInformation(J2460i_ADF_INFO* info);
    QVResult DoSetDevicePowerOffTime(uint8_t value, uint8_t second);
    QVResult DoGetDevicePowerOffTime(uint8_t* value, uint8_t* second);
    // The power-off value: bit 7 on, bits 0-6 the time in steps of 15 minutes (3 minutes:
    // the device's special value 127); a time it cannot keep leaves the device's own.
    QVResult DoSetPowerOff(bool enable, uint32_t minutes, uint32_t notUsed);

    // Set by the scan job controller each time it restarts the device's power-off timer;
    // the button poll then reports the device's sleep.
    std::atomic<bool> m_bAutoSleepArmed{false};

private:
    QVResult ReadAdfBits(AdfBits* bits) override;

    // Whether the last poll saw the device asleep: a sleep is posted once, when it begins.
    bool m_bAutoSleepSeen = false; // button-detector thread
};

} // namespace qv
