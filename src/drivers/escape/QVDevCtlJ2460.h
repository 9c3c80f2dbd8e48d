// The device class of the J2460 sheet-fed scanner (product id 0x11ED, hardware type 22)
// and the base of the J2460i. It is the J620 class with its own ADF information, which also
// says whether the scan button was held (a long-page scan), its own identity check and its
// own colour profile.
//
// Threads: as the J620 class; every command runs under the device lock its caller holds.
#pragma once

#include "drivers/escape/QVDevCtlJ620.h"

namespace qv {

// The J620's ADF bits with the long press of the scan button (reply byte 1 bit 2).
struct J2460_ADF_INFO {
    uint8_t bfReserved0 : 5;
    uint8_t bfADFCoverOpen : 1;
    uint8_t bfNoPaper : 1;
    uint8_t bfTop : 1;
    uint8_t bfScanButton : 1;
    uint8_t bfReserved1 : 1;
    uint8_t bfLongPress : 1;
    uint8_t bfReserved2 : 1;
    uint8_t bfCalibReset1 : 1;
    uint8_t bfCalibReset2 : 1;
    uint8_t bfNoNextSheet : 1;
    uint8_t bfReserved3 : 1;
};
static_assert(sizeof(J2460_ADF_INFO) == 2);

class QVDevCtlJ2460 : public QVDevCtlJ620 {
public:
    static constexpr const char* DEVICE_CLR_FILE = "Quorvane J2460.icm";

    // Main thread.
    QVDevCtlJ2460();
    // A job still running ends before this class's part goes away.
    ~QVDevCtlJ2460() override { EndScanJob(); }

    QVResult DoInitailize(std::string* profileName) override;
    QVResult DoButtonDectect(bool* pressed) override;

    // Any thread holding the device lock: copies the taken bits of reply bytes 0 and 1; the
    // caller's other bits keep their values.
    QVResult GetADFInformation(J2460_ADF_INFO* info);

protected:
    // Reads the reply of the ADF query (4 bytes) into reply.
    QVResult ReadAdfReply(const char* function, uint8_t (&reply)[4]);
    QVResult ReadAdfBits(AdfBits* bits) override;
    // The button poll: a press (with its long press) goes to the scan controller; *handled
    // tells whether the poll ended with it. adf gets the bits read.
    QVResult PollButton(const char* function, bool* pressed, AdfBits* adf, bool* handled);
    const ScanTexts& Texts() const override;
    bool ExpectedProduct(uint16_t productId, const char** product, const char** deviceName) const override;
};

} // namespace qv
