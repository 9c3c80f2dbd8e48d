// The device class of the J840 and J850 scanners (product ids 0x10FE, 0x1135, 0x1155,
// 0x116F) and the base of the J860 family. It speaks the first-generation command set and
// changes what differs: window sizes per page size from one table, the long automatic
// size 0x8003 with the A3 carrier-sheet test by length, mixed paper sizes, no distortion
// correction and no correction values, a crop by paper kind, and no waits between sheets.
//
// Threads: as its base; every command runs under the device lock held by the caller.
#pragma once

#include <atomic>

#include "drivers/cmdblock/QVDevCtl7342.h"

namespace qv {

// The poll counter of the battery report of the J3960 family; every device creation of a
// J840-derived object resets it.
extern std::atomic<int> g_nCount;

class QVDevCtlJ840 : public QVDevCtl7342 {
public:
    static constexpr const char* DEVICE_CLR_FILE = "Quorvane J840.icm";

    // Main thread.
    QVDevCtlJ840() = default;
    // A job still running ends before this class's part goes away.
    ~QVDevCtlJ840() override { EndScanJob(); }

    // Main thread.
    QVResult DoInitailize(std::string* profileName) override;
    QVResult DoCreateDevice() override;
    QVResult DoCheckDeviceCondition() override;
    QVResult DoCheckPropList() override;
    // Reading thread, under the device lock.
    QVResult DoScanModeSetting() override;
    QVResult DoSetWindowInfo() override;
    QVResult DoADFCheck() override;
    QVResult DoAdjustmentAfterPageScan(bool firstSheet, QV_IMAGEDATA_INFO* info) override;
    QVResult DoScanDelay(bool firstSheet, uint64_t* startUs) override;
    // Image thread.
    QVResult DoStartImageProcessing(ImageDescription** desc, QV_IMAGE_PARAMS* params) override;
    QVResult DoFinishImageProcessing() override;
    QVResult DoSingleFacePreProcess(QVIMG** img, ImageDescription** desc, bool front,
                                    QV_IMAGE_PARAMS* params) override;
    QVResult DoDistortion(QVIMG** img, ImageDescription** desc, bool front) override;
    bool FaceKeptByClassSteps(const ImageDescription& face, bool front, const QV_IMAGE_PARAMS& params) override;
    bool IsA3CarrierSheetSize(uint32_t length) override;

protected:
    // Snaps a business card read at res lines an inch to its upright or crosswise size; a
    // page read to the end of the card's window (window, 1200ths of an inch) is cut at it.
    void CardToItsSize(double res, uint32_t window, QV_IMAGEDATA_INFO* info);
    // The length of the window a business card is read through, 1200ths of an inch.
    uint32_t CardWindowLength() const;
    // The property limits of this class; the J860 family allows a longer custom page.
    QVResult CheckJ840PropList(const char* function, double maxCustLength, double maxLengthDots);
};

} // namespace qv
