// The Wi-Fi class's scan steps: job start and end, pre-read record, scan parameters,
// feeder check, start of a sheet, the faces' image data and information, the next-sheet
// step, hardware status and sense, and the device settings.
#include <cstdlib>
#include <cstring>

#include "devicectl/scanjob/QVScanJobServices.h"
#include "drivers/cmdblock/CmdBlockTrace.h"
#include "drivers/cmdblock/J3960Codec.h"
#include "drivers/cmdblock/PageGeometry.h"
#include "drivers/cmdblock/QVDevCtlkT900Wifi.h"
#include "drivers/cmdblock/WifiScanRecords.h"

namespace qv {

using namespace cmdblock;
using namespace qv::platform;

namespace {

// Compared with m_ucHardWareType in DoGetImageData, where this model takes its own transfer and
// error paths.
constexpr uint8_t kHwKT900 = 16;
// Compared with byte 7 of the status reply. DoLoadPaperEx reports a multi feed when the reply
// carries this detail code together with its multi-feed bit.
constexpr int32_t kToleratedMultiFeedDetail = 0x55;
constexpr int32_t kNoDocumentEdgeDetail = 0x50;

// Without job services the answer is 0, and MakeWifiParams then sends the same byte as for a
// switch that is off.
int32_t ContinueFeeding()
{
    QVScanJobServices* s = GetScanJobServices();
    return s ? s->continueFeeding() : 0;
}

// A buffer of exactly the face's size for the reading loop (freed with free()).
char* CopyFace(const uint8_t* data, uint32_t size)
{
    // A missing or empty face gives nullptr, as a failed malloc does below. DoGetImageData turns
    // both into a size of 0, so pointer and size agree.
    if (!data || size == 0)
        return nullptr;
    char* copy = static_cast<char*>(std::malloc(size));
    if (copy)
        std::memcpy(copy, data, size);
    return copy;
}

} // namespace

// Sends the job start or end when it changes m_bBatchMode. A second start, or an end without a
// start, returns 0 and sends nothing, so callers may repeat either.
QVResult QVDevCtlkT900Wifi::DoBatch(bool start)
{
    static constexpr const char* fn = "QVDevCtlkT900Wifi::DoBatch";
    if (start == m_bBatchMode)
        return 0;
    // Batch mode is dropped when the link is not ready. Left set, it would make the next start
    // return early without a startJob.
    if (QVResult r = Ready(fn); r != 0) {
        m_bBatchMode = false;
        return r;
    }
    int32_t status = 0;
    const uint32_t r = start ? m_pPCWIFIFrmwk->startJob(&status) : m_pPCWIFIFrmwk->endJob(&status);
    if (r != 0)
        return Failed(fn, r, status, "startJob or EndJob is Failed");
    // The call can succeed while the scanner's own status is not 0. That counts as a refusal and
    // leaves batch mode off, for a refused end as well as a refused start.
    if (status != 0) {
        m_bBatchMode = false;
        return kQVErrCmdStatusNotGood;
    }
    m_bBatchMode = start;
    return 0;
}

QVResult QVDevCtlkT900Wifi::DoScanModeSetting()
{
    const QVResult r = DoSetPreReadMode();
    if (r != 0)
        LogFailure("QVDevCtlkT900Wifi::DoScanModeSetting", r, "SetPreReadMode failed");
    return r;
}

QVResult QVDevCtlkT900Wifi::DoSetPreReadMode()
{
    static constexpr const char* fn = "QVDevCtlkT900Wifi::DoSetPreReadMode";
    QvWifiPreReadRecord record;
    // The record is built before the link is looked at, so a page size the model does not take is
    // reported without a message to the scanner.
    if (!MakeWifiPreRead(m_stProp, m_ucHardWareType, &record)) {
        LogFailure(fn, kQVErrPageSize, "Proper page size");
        return kQVErrPageSize;
    }
    if (QVResult r = Ready(fn); r != 0)
        return r;
    int32_t status = 0;
    if (uint32_t r = m_pPCWIFIFrmwk->setPreReadMode(record, &status); r != 0)
        return Failed(fn, r, status, "setPreReadMode failed");
    return 0;
}

// Sends the parameter block and, with a front window, its descriptor in one setParams call. The
// second window is not read, so the back has no descriptor of its own.
QVResult QVDevCtlkT900Wifi::SetWindow(const QV7342_WINDOW_INFO* front, const QV7342_WINDOW_INFO*)
{
    static constexpr const char* fn = "QVDevCtlkT900Wifi::SetWindow";
    if (QVResult r = Ready(fn); r != 0)
        return r;
    const WifiJpegSwitches jpeg = ReadWifiJpegSwitches();
    // The block is built even without a front window. MakeWifiParams takes most of it from the
    // property block and accepts a null window.
    const QvWifiParamsBlock params = MakeWifiParams(m_stProp, m_ucHardWareType, front, ContinueFeeding(), jpeg);
    _QvSvcPCWIFI_SendDataOutSetParamsWindowDescriptor descriptor{};
    if (front)
        descriptor = MakeWifiWindowDescriptor(*front, m_stProp, m_ucHardWareType, jpeg);
    int32_t status = 0;
    if (uint32_t r = m_pPCWIFIFrmwk->setParams(kQvWifiParamsTotalSize, params, front ? &descriptor : nullptr, &status);
        r != 0)
        return Failed(fn, r, status, "setParams failed");
    return 0;
}

// Reads the hardware status first and returns its failure as it is; the feeder's condition then
// comes from GetProperError.
QVResult QVDevCtlkT900Wifi::DoADFCheck()
{
    QV3960_HARDWARE_STATUS status;
    if (QVResult r = GetHardwareStatus(&status); r != 0)
        return r;
    const QVResult proper = GetProperError();
    // The codes are compared as plain numbers. A code outside the range from paper jam to data not
    // enough is no feeder error here and becomes 0.
    return proper >= kQVErrPaperJam && proper <= kQVErrDataNotEnough ? proper : 0;
}

QVResult QVDevCtlkT900Wifi::DoStartScan()
{
    static constexpr const char* fn = "QVDevCtlkT900Wifi::DoStartScan";
    if (QVResult r = Ready(fn); r != 0)
        return r;
    int32_t status = 0;
    if (uint32_t r = m_pPCWIFIFrmwk->startPaper(&status); r != 0)
        return Failed(fn, r, status, "startPaper is Failed");
    return 0;
}

// Image buffers come from the framework and go back through it, not through free(). The call takes
// the pointer's address, and without a framework it does nothing.
void QVDevCtlkT900Wifi::ReleaseImageData(uint8_t** data)
{
    if (m_pPCWIFIFrmwk)
        m_pPCWIFIFrmwk->deleteImageData(data);
}

// Reads a sheet's faces and hands the caller malloc copies, to be freed with free(). The
// framework's own buffers are given back before returning. On failure both pointers are null and
// both sizes 0, so the caller has nothing to free.
QVResult QVDevCtlkT900Wifi::DoGetImageData(char** front, uint32_t* frontSize, char** back, uint32_t* backSize)
{
    static constexpr const char* fn = "QVDevCtlkT900Wifi::DoGetImageData";
    *front = *back = nullptr;
    *frontSize = *backSize = 0;
    const uint8_t face = m_stProp.SCAN_FACE;
    // Face setting 2 is answered with success and no images before the link is even checked.
    if (face == 2)
        return 0;
    if (QVResult r = Ready(fn); r != 0)
        return r;
    const bool kT900 = m_ucHardWareType == kHwKT900;
    // One call fetches both faces for the automatic long page or for 600 by 600, if both faces are
    // wanted or the model is the kT900. With SCAN_FACE 1 at 600 by 600, the kT900 takes this path,
    // while another model reads its front with getImageData.
    const bool mutual = (m_stProp.PAGES_SIZE_CODE == kPageAutoLong ||
                         (m_stProp.SCAN_RES_X == 600 && m_stProp.SCAN_RES_Y == 600)) &&
                        (face == 3 || kT900);
    // Both pointers start as null because a path may fill just one of them, yet both go to
    // ReleaseImageData below.
    uint8_t* f = nullptr;
    uint8_t* b = nullptr;
    uint32_t fs = 0, bs = 0;
    int32_t status = 0;
    uint32_t r = 0;
    if (mutual) {
        r = m_pPCWIFIFrmwk->getImageDataForMutualTransfer(&f, &fs, &b, &bs, &status);
        if (r == 0) {
            *front = CopyFace(f, fs);
            *frontSize = *front ? fs : 0;
            // A one-sided scan may still have received a back here. It is not copied, and its
            // buffer is released with the front's.
            if (face == 3) {
                *back = CopyFace(b, bs);
                *backSize = *back ? bs : 0;
            }
        }
    } else {
        r = m_pPCWIFIFrmwk->getImageData(kQvWifiSideFront, &f, &fs, &status);
        if (r == 0) {
            *front = CopyFace(f, fs);
            *frontSize = *front ? fs : 0;
            // The kT900 sends the back of every sheet; one-sided, it is read and dropped.
            if (face == 3 || kT900) {
                // This result replaces the front's, so a failed back read fails the whole sheet,
                // even when the back would have been dropped. The front copy already made is freed
                // further down.
                r = m_pPCWIFIFrmwk->getImageData(kQvWifiSideBack, &b, &bs, &status);
                if (r == 0 && face == 3) {
                    *back = CopyFace(b, bs);
                    *backSize = *back ? bs : 0;
                }
            }
        }
    }
    // Release comes before the result is tested, so a failed transfer hands back its buffers too.
    // The copies made above do not depend on them.
    ReleaseImageData(&f);
    ReleaseImageData(&b);
    if (r == 0)
        return 0;
    SetAndConvertScannerStatus(status);
    QVResult code = r;
    // For the kT900 the transfer's own result is returned; for other models it is translated first
    // and a reported jam is looked into.
    if (!kT900) {
        code = DoCheckReturnError(r);
        // A jam code can hide a lost link, so the hardware status is asked. A network error, or a
        // battery level of 2 or less, makes it a lost scanner. Otherwise detail 0x50 makes it a
        // missing document edge. Level 2 with detail 0x50 gives the lost scanner because the level
        // is tested first; level 5 with 0x50 gives the missing edge. Another failure of the status
        // call leaves the jam code standing.
        if (code == kQVErrPaperJam) {
            int32_t level = 0, detail = 0;
            const QVResult s = JamStatus(&level, &detail);
            if (s == QVSVCPCWIFI_ERR_NETWORK || (s == 0 && level <= 2))
                code = kQVErrWifiScannerLost;
            else if (s == 0 && detail == kNoDocumentEdgeDetail)
                code = kQVErrNoDocumentEdge;
        }
    }
    // The front may have been copied before the back failed. Freeing a null pointer does nothing,
    // so both can be freed without a test.
    std::free(*front);
    std::free(*back);
    *front = *back = nullptr;
    *frontSize = *backSize = 0;
    LogFailure(fn, code, "getImageData failed");
    return code;
}

// The two outputs are written on success alone, so the caller must test the result before it looks
// at them.
QVResult QVDevCtlkT900Wifi::JamStatus(int32_t* batteryLevel, int32_t* detailCode)
{
    QV3960_HARDWARE_STATUS status;
    const QVResult r = GetHardwareStatus(&status);
    if (r != 0)
        return r;
    *batteryLevel = status.slBatteryLevel;
    *detailCode = status.slDetailCode;
    return 0;
}

// Shared by the two readers below. The function name passed in puts the caller, not this helper,
// in the failure log.
QVResult QVDevCtlkT900Wifi::ReadImageInfo(const char* function, uint8_t code, uint8_t* record, uint32_t size)
{
    if (QVResult r = Ready(function); r != 0)
        return r;
    int32_t status = 0;
    if (uint32_t r = m_pPCWIFIFrmwk->getImageInfo(code, record, size, &status); r != 0)
        return Failed(function, r, status, "getImageInfo failed");
    return 0;
}

// The face argument is not used. Three 32-bit values are copied in the host's byte order from
// offsets 0, 4 and 12; bytes 8 to 11 are skipped. On failure *info keeps its old contents.
QVResult QVDevCtlkT900Wifi::GetImageDataInfo(uint8_t, QV_IMAGEDATA_INFO* info)
{
    uint8_t record[kQvWifiImageInfoSize] = {};
    if (QVResult r = ReadImageInfo("QVDevCtlkT900Wifi::GetImageDataInfo", kQvWifiImageInfoCode, record, sizeof record);
        r != 0)
        return r;
    std::memcpy(&info->ulInfo1, record, 4);
    std::memcpy(&info->ulInfo2, record + 4, 4);
    std::memcpy(&info->ulPageLength, record + 12, 4);
    return 0;
}

QVResult QVDevCtlkT900Wifi::GetPaperLength(uint8_t, uint16_t* length)
{
    uint8_t record[kQvWifiPaperLengthSize] = {};
    if (QVResult r = ReadImageInfo("QVDevCtlkT900Wifi::GetPaperLength", kQvWifiPaperLengthCode, record, sizeof record);
        r != 0)
        return r;
    // The length is a 16-bit value at offset 4, copied with memcpy because a byte array promises
    // no alignment.
    std::memcpy(length, record + 4, 2);
    return 0;
}

// Decides after a sheet whether the feeder is empty, whether an error ended the scan and whether
// two sheets went through together. *paperEnd is set to true at the end of the paper and otherwise
// left as it was, so the caller must start it as false.
QVResult QVDevCtlkT900Wifi::DoLoadPaperEx(bool* paperEnd, char* frontData, long frontSize, bool* carrierSheet,
                                          int* carrierKind)
{
    static constexpr const char* fn = "QVDevCtlkT900Wifi::DoLoadPaperEx";
    QV3960_HARDWARE_STATUS status;
    if (QVResult r = GetHardwareStatus(&status); r != 0) {
        LogFailure(fn, r, "Getting hardware status failed");
        return r;
    }
    // Three conditions must hold together: the paper setting is 2, the multi-feed bit is set and
    // the detail code is 0x55. With detail 0x50, for example, the bit alone reports nothing here.
    const bool multiFeed = m_stProp.MIXEDPAPERSIZE_SUPPORT == 2 && status.bMultiFeed &&
                           status.slDetailCode == kToleratedMultiFeedDetail;
    if (status.bPaperEnd) {
        *paperEnd = true;
        // An error waiting at the end of the paper goes before the multi feed. The multi feed is
        // reported here just when there is no sense to report.
        const QVResult r = GetProperError();
        if (r == kQVErrNoSense) {
            if (multiFeed) {
                LogFailure(fn, kQVJobErrMultiFeed, "Multi feed checkout");
                return kQVJobErrMultiFeed;
            }
            return 0;
        }
        if (r != 0)
            LogFailure(fn, r, "EJECT the paper after scan end");
        return r;
    }
    // A multi feed may really be a carrier sheet, so the front image is judged when the caller
    // supplied it and both outputs. The multi-feed code is still returned afterwards; the caller
    // has to weigh it against *carrierSheet.
    if (frontData && frontSize > 0 && carrierSheet && carrierKind && m_stProp.MIXEDPAPERSIZE_SUPPORT == 2 && multiFeed)
        DoJudgeCarrierSheetForUSSensor(frontData, frontSize, carrierSheet, carrierKind);
    return multiFeed ? kQVJobErrMultiFeed : 0;
}

QVResult QVDevCtlkT900Wifi::NeedLoadPaper(bool* sheetWaiting, bool* buttonPressed)
{
    // Other models return success with both outputs untouched, so the caller must initialise them.
    if (!KT300())
        return 0;
    QV3960_HARDWARE_STATUS status;
    if (QVResult r = GetHardwareStatus(&status); r != 0)
        return r;
    *sheetWaiting = status.bPaperSet && !status.bStatus3Bit7;
    *buttonPressed = status.bScanButton;
    return 0;
}

// Gives the same two answers as NeedLoadPaper but asks the scanner whatever the model is.
QVResult QVDevCtlkT900Wifi::ReadSlot(bool* sheetReady, bool* buttonPressed)
{
    QV3960_HARDWARE_STATUS status;
    if (QVResult r = GetHardwareStatus(&status); r != 0)
        return r;
    *sheetReady = status.bPaperSet && !status.bStatus3Bit7;
    *buttonPressed = status.bScanButton;
    return 0;
}

bool QVDevCtlkT900Wifi::isMultiScan() { return KT300() && m_stProp.PAGES_SIZE_CODE == kPageAuto; }

QVResult QVDevCtlkT900Wifi::DoClearDeviceDataBuf(bool cancel)
{
    // Nothing is sent unless the caller cancels or a stop has been requested; an ordinary end of
    // scan returns 0 here.
    return cancel || m_bStopScan ? CancelReadImageData() : 0;
}

QVResult QVDevCtlkT900Wifi::CancelReadImageData()
{
    static constexpr const char* fn = "QVDevCtlkT900Wifi::CancelReadImageData";
    if (QVResult r = Ready(fn); r != 0)
        return r;
    int32_t status = 0;
    if (uint32_t r = m_pPCWIFIFrmwk->cancelScan(0, &status); r != 0)
        return Failed(fn, r, status, "Cancel Scan is failed");
    return 0;
}

QVResult QVDevCtlkT900Wifi::CloseConnection()
{
    if (m_pPCWIFIFrmwk)
        m_pPCWIFIFrmwk->closeScannerCtrlConnection();
    return 0;
}

// No table is sent by this class. Returning 0 lets a sequence that includes this step go on.
QVResult QVDevCtlkT900Wifi::SendLUT(uint8_t, const uint8_t*) { return 0; }

// Turns the raw reply into the status record in two stages: the shared decoder first, then the
// fields that Wi-Fi fills differently. The caller's record is input as well as output, because
// some of its values are kept.
QVResult QVDevCtlkT900Wifi::GetHardwareStatus(QV3960_HARDWARE_STATUS* status)
{
    static constexpr const char* fn = "QVDevCtlkT900Wifi::GetHardwareStatus";
    if (QVResult r = Ready(fn); r != 0)
        return r;
    QvWifiHardwareStatusReply reply{};
    int32_t scannerStatus = 0;
    if (uint32_t r = m_pPCWIFIFrmwk->getHardwareStatus(&reply, &scannerStatus, m_bNormalTimeout); r != 0)
        return Failed(fn, r, scannerStatus, "getHardwareStatus failed");
    J3960StatusContext context;
    context.kT300 = KT300();
    // The cloud bits are read only while the cloud service is on; else the caller's values stay.
    context.disableCloud = g_iDisableQvCloud.load() == 0 ? 0 : 2;
    // Over Wi-Fi the occupancy kinds are not read: the caller's values stay.
    const QV3960_HARDWARE_STATUS kept = *status;
    // The overrides below must follow the decoder, which writes to the same record. The four
    // occupancy kinds come back from the copy taken before it, and bOccupied is bit 6 of byte 16,
    // so 0x40 there means occupied.
    DecodeJ3960HardwareStatus(reply, context, status);
    status->bOccupied = (reply[16] >> 6) & 1;
    status->bOccupiedByWifi = kept.bOccupiedByWifi;
    status->bOccupiedByTool = kept.bOccupiedByTool;
    status->bOccupiedByFirmUpTool = kept.bOccupiedByFirmUpTool;
    status->bOccupiedByCloudTool = kept.bOccupiedByCloudTool;
    // The unconverted byte 7 is what the 0x50 and 0x55 comparisons in this class work on.
    status->slDetailCode = reply[7];
    // Byte 18 is taken as the battery level for this model; for others the field stays as the
    // decoder left it.
    if (KT300())
        status->slBatteryLevel = reply[18];
    return 0;
}

QVResult QVDevCtlkT900Wifi::GetHardwareStatus(QVOccupancyFlags* flags)
{
    QV3960_HARDWARE_STATUS s;
    const QVResult r = GetHardwareStatus(&s);
    // The fixed false entries are occupancy kinds that the call above does not read. On failure
    // *flags is not written.
    if (r == 0)
        *flags = {s.bOccupied, false, false, false, s.bOccupiedByCloud, false, s.bCloudEnabled};
    return r;
}

QVResult QVDevCtlkT900Wifi::RequestSense(QV7342_SENSE* sense)
{
    static constexpr const char* fn = "QVDevCtlkT900Wifi::RequestSense";
    if (QVResult r = Ready(fn); r != 0)
        return r;
    QvWifiSenseData data{};
    // This call delivers no scanner status, so its failure is logged directly instead of going
    // through Failed.
    if (uint32_t r = m_pPCWIFIFrmwk->requestSense(&data); r != 0) {
        LogFailure(fn, r, "requestSense failed");
        return r;
    }
    // The bytes follow the SCSI fixed sense format. A byte 2 of 0x63 gives bEOM 1, bILI 1 and
    // sense key 3.
    sense->bEOM = (data[2] >> 6) & 1;
    sense->bILI = (data[2] >> 5) & 1;
    // The information field is big-endian, so it is put together by shifts: bytes 00 00 01 00 give
    // 256 on every host.
    sense->ulInformation = (uint32_t(data[3]) << 24) | (uint32_t(data[4]) << 16) | (uint32_t(data[5]) << 8) | data[6];
    sense->ucSenseKey = data[2] & 0x0F;
    sense->ucASC = data[12];
    sense->ucASCQ = data[13];
    return 0;
}

QVResult QVDevCtlkT900Wifi::DoGetCount(uint32_t* c1, uint32_t* c2, uint32_t* c3)
{
    static constexpr const char* fn = "QVDevCtlkT900Wifi::DoGetCount";
    if (QVResult r = Ready(fn); r != 0)
        return r;
    QvWifiConsumables record{};
    int32_t status = 0;
    const uint32_t r = m_pPCWIFIFrmwk->getConsumablesInfo(&record, &status);
    // The three counters are written on success alone. They lie one after another as 32-bit values
    // in host byte order.
    if (r == 0) {
        std::memcpy(c1, &record[0], 4);
        std::memcpy(c2, &record[4], 4);
        std::memcpy(c3, &record[8], 4);
    }
    // The connection is closed after success and failure alike. The result and status are already
    // in locals, so the failure can still be reported afterwards.
    CloseConnection();
    return r == 0 ? 0 : Failed(fn, r, status, "getConsumablesInfo failed");
}

// The argument is not used: one call resets the consumables record, and the connection is closed
// whatever the outcome, as in DoGetCount.
QVResult QVDevCtlkT900Wifi::DoClearCount(uint8_t)
{
    static constexpr const char* fn = "QVDevCtlkT900Wifi::DoClearCount";
    if (QVResult r = Ready(fn); r != 0)
        return r;
    int32_t status = 0;
    const uint32_t r = m_pPCWIFIFrmwk->resetConsumablesInfo(&status);
    CloseConnection();
    return r == 0 ? 0 : Failed(fn, r, status, "resetConsumablesInfo failed");
}

// Common path of the power-off and battery-save readers; power picks the framework call, as both
// records are two bytes. The outputs stay untouched on failure.
QVResult QVDevCtlkT900Wifi::GetTwoBytes(const char* fn, bool power, uint8_t* first, uint8_t* second)
{
    if (QVResult r = Ready(fn); r != 0)
        return r;
    QvWifiPowerRecord record{};
    int32_t status = 0;
    const uint32_t r = power ? m_pPCWIFIFrmwk->getPowerInfo(&record, &status)
                             : m_pPCWIFIFrmwk->getBatterySaveMode(&record, &status);
    if (r != 0)
        return Failed(fn, r, status, "getting the time failed");
    *first = record[0];
    *second = record[1];
    return 0;
}

// Counterpart of GetTwoBytes. The bytes go out unchanged, so a model's special form must be
// applied by the caller, as DoSetDevicePowerOffTime does.
QVResult QVDevCtlkT900Wifi::SetTwoBytes(const char* fn, bool power, uint8_t first, uint8_t second)
{
    if (QVResult r = Ready(fn); r != 0)
        return r;
    const QvWifiPowerRecord record{first, second};
    int32_t status = 0;
    const uint32_t r = power ? m_pPCWIFIFrmwk->setPowerInfo(record, &status)
                             : m_pPCWIFIFrmwk->setBatterySaveMode(record, &status);
    return r == 0 ? 0 : Failed(fn, r, status, "setting the time failed");
}

QVResult QVDevCtlkT900Wifi::DoGetDevicePowerOffTime(uint8_t* value, uint8_t* unit)
{
    return GetTwoBytes("QVDevCtlkT900Wifi::DoGetDevicePowerOffTime", true, value, unit);
}

// A value of 15 (0x0F) goes to the kT300 as 0x8F and to other models as 0x0F. The unit byte is the
// same for both.
QVResult QVDevCtlkT900Wifi::DoSetDevicePowerOffTime(uint8_t value, uint8_t unit)
{
    // Over Wi-Fi the kT300 reads the power-off value with bit 7 set.
    return SetTwoBytes("QVDevCtlkT900Wifi::DoSetDevicePowerOffTime", true, KT300() ? uint8_t(value | 0x80) : value,
                       unit);
}

QVResult QVDevCtlkT900Wifi::DoGetBatterySaveTime(uint8_t* value, uint8_t* unit)
{
    return GetTwoBytes("QVDevCtlkT900Wifi::DoGetBatterySaveTime", false, value, unit);
}

QVResult QVDevCtlkT900Wifi::DoSetBatterySaveTime(uint8_t value, uint8_t unit)
{
    return SetTwoBytes("QVDevCtlkT900Wifi::DoSetBatterySaveTime", false, value, unit);
}

} // namespace qv
