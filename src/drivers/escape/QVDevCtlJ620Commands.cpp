// The command layer of the J620 class: the transport and the device commands it shares
// with the J2180 line, each taken by the shared layer (EscapeCommandLayer), and the ADF
// information in the J620's own record.
#include "drivers/escape/J620Line.h"
#include "drivers/escape/EscapeMarker.h"
#include "drivers/escape/QVDevCtlJ620.h"

namespace qv {

using namespace escape;

namespace {

// Load_PRNU and Save_PRNU both take their state from here, so reading and writing work on the same
// members. The braces fill PrnuState by position: a member added or moved there must be matched in
// this list.
PrnuState Prnu(QVDevCtlJ620& d)
{
    return {d.m_usPRNUValid, d.m_ucPRNUList, d.m_usSlice, d.m_ucPRNUMap, d.m_stParaFromEEPROM, d.m_szFirmRevision};
}

} // namespace

// Handing where on keeps the source location that came with the call; if it were left out, the
// place named could be this wrapper instead of the step that failed.
void QVDevCtlJ620::Fail(const char* function, QVResult code, const char* text, std::source_location where)
{
    J620Layer(*this).Fail(function, code, text, where);
}

// J620Layer(*this) is evaluated afresh in each of these forwarders, so whatever must last from one
// command to the next belongs in the device object. A result of 0 is success; callers such as
// GetADFInformation stop at any other value.
QVResult QVDevCtlJ620::Run(const Exchange& x) { return J620Layer(*this).Run(x); }
QVResult QVDevCtlJ620::SendByte(const char* function, uint8_t op, uint8_t value, uint8_t eventCode)
{
    return J620Layer(*this).SendByte(function, op, value, eventCode);
}
QVResult QVDevCtlJ620::RawReadStatus(const char* command) { return J620Layer(*this).RawReadStatus(command); }
QVResult QVDevCtlJ620::ConvertHardwareErr(QVResult code) { return J620Layer(*this).ConvertHardwareErr(code); }
// Callers pass the error code of a status reply whose error flag is set. The result may be 0, and
// DoCheckScanReady and DoADFCheck then go on as if no error had been flagged.
QVResult QVDevCtlJ620::GetProperError(QVResult code) { return J620Layer(*this).GetProperError(code); }
QVResult QVDevCtlJ620::CheckCreated(const char* function) { return J620Layer(*this).CheckCreated(function); }

QVResult QVDevCtlJ620::GetHardwareStatus(J620_DEVICE_STATUS* s) { return J620Layer(*this).GetHardwareStatus(s); }
QVResult QVDevCtlJ620::GetHardwareInfo(J620_HARDWARE_INFO* i) { return J620Layer(*this).GetHardwareInfo(i); }
QVResult QVDevCtlJ620::GetThermistor(_J620_THERMISTOR_INFO* i) { return J620Layer(*this).GetThermistor(i); }
QVResult QVDevCtlJ620::E2TRead(char* b, uint32_t n, uint32_t* c) { return J620Layer(*this).E2TRead(b, n, c); }
QVResult QVDevCtlJ620::SecondE2TRead(uint8_t* b, uint32_t n, uint32_t* c) { return J620Layer(*this).SecondE2TRead(b, n, c); }
QVResult QVDevCtlJ620::E2TWrite(uint32_t a, uint32_t n, const char* d) { return J620Layer(*this).E2TWrite(a, n, d); }
QVResult QVDevCtlJ620::SecondE2TWrite(uint32_t a, uint32_t n, const char* d)
{
    return J620Layer(*this).SecondE2TWrite(a, n, d);
}
QVResult QVDevCtlJ620::E2PWrite() { return J620Layer(*this).E2PWrite(); }
QVResult QVDevCtlJ620::SecondE2TInitialize() { return J620Layer(*this).SecondE2TInitialize(); }
QVResult QVDevCtlJ620::CancelScan() { return J620Layer(*this).CancelScan(); }
QVResult QVDevCtlJ620::ModeSelectPaperLengthDetec(bool on)
{
    return J620Layer(*this).SendByte("ModeSelectPaperLengthDetec", kOpPaperLengthDetect, on ? 1 : 0);
}
// Off is sent as 2 and on as 3, not as the 0 and 1 of paper-length detection, so the two operands
// can't be exchanged.
QVResult QVDevCtlJ620::ModeSelectOverScan(bool on)
{
    return J620Layer(*this).SendByte("ModeSelectOverScan", kOpOverScan, on ? 3 : 2);
}
QVResult QVDevCtlJ620::ModeSelectDoubleFeedDetec(uint8_t value)
{
    return J620Layer(*this).SendByte("ModeSelectDoubleFeedDetec", kOpDoubleFeedDetect, value);
}
// The cast keeps the bit pattern where char is signed: -1 goes out as 0xFF.
QVResult QVDevCtlJ620::DoEnergySavingSetting(char value)
{
    return J620Layer(*this).SendByte("DoEnergySavingSetting", kOpEnergySaving, uint8_t(value));
}
// The bool becomes 1 or 0 in the byte sent. DoTryLampOn repeats this command while it fails, so it
// has to bear being sent many times in a row.
QVResult QVDevCtlJ620::LampControl(bool on) { return J620Layer(*this).SendByte("LampControl", kOpLampControl, on); }
QVResult QVDevCtlJ620::PaperControl(bool feed)
{
    return J620Layer(*this).SendByte("PaperControl", kOpPaperControl, feed ? 1 : 0);
}
QVResult QVDevCtlJ620::PowerLEDCtl(uint8_t value) { return J620Layer(*this).SendByte("PowerLEDCtl", kOpLed, value); }
QVResult QVDevCtlJ620::ShowOpticalErr(uint8_t code) { return J620Layer(*this).ShowOpticalErr(code); }
QVResult QVDevCtlJ620::SwitchFirmware(uint8_t target) { return J620Layer(*this).SwitchFirmware(target); }
QVResult QVDevCtlJ620::DownloadFirmwareToDevice(J620_FIRMWARE_TBL* t) { return J620Layer(*this).DownloadFirmwareToDevice(t); }
QVResult QVDevCtlJ620::GetLittleImageDataCmd() { return J620Layer(*this).GetLittleImageDataCmd(); }
QVResult QVDevCtlJ620::GetImageDataCmd() { return J620Layer(*this).GetImageDataCmd(); }
QVResult QVDevCtlJ620::GetImageData(uint8_t* b, uint32_t n, uint32_t* r) { return J620Layer(*this).GetImageData(b, n, r); }
QVResult QVDevCtlJ620::SendAGCParameter(const uint8_t* d, uint32_t n) { return J620Layer(*this).SendAGCParameter(d, n); }
QVResult QVDevCtlJ620::GetAGCParameter(uint8_t* b, uint32_t n) { return J620Layer(*this).GetAGCParameter(b, n); }
QVResult QVDevCtlJ620::SendShdB(const uint8_t* h, uint32_t hn, const uint16_t* t, uint32_t tn)
{
    return J620Layer(*this).SendShdB(h, hn, t, tn);
}
QVResult QVDevCtlJ620::SendShdW(const uint8_t* h, uint32_t hn, const uint16_t* t, uint32_t tn)
{
    return J620Layer(*this).SendShdW(h, hn, t, tn);
}
QVResult QVDevCtlJ620::SendLUT(const char* t, uint32_t n) { return J620Layer(*this).SendLUT(t, n); }
QVResult QVDevCtlJ620::StartGetImageDataOfPage() { return J620Layer(*this).StartGetImageDataOfPage(); }
QVResult QVDevCtlJ620::GetImageLenInfo(J620_ADF_IMAGE_INFO* i) { return J620Layer(*this).GetImageLenInfo(i); }
QVResult QVDevCtlJ620::GetImg(uint8_t* b, uint32_t n) { return J620Layer(*this).GetImg(b, n); }
// The parameter is a reference to an array of exactly 256 bytes, so a buffer of another size does
// not compile and no length has to be passed.
QVResult QVDevCtlJ620::ReadEeprom(uint8_t (&image)[256]) { return J620Layer(*this).ReadEeprom(image); }
QVResult QVDevCtlJ620::DoGetCount(uint32_t* c1, uint32_t* c2, uint32_t* c3) { return J620Layer(*this).DoGetCount(c1, c2, c3); }
QVResult QVDevCtlJ620::DoClearCount(uint8_t which) { return J620Layer(*this).DoClearCount(which); }
QVResult QVDevCtlJ620::SetFirstReadDate() { return J620Layer(*this).SetFirstReadDate(); }
QVResult QVDevCtlJ620::Load_PRNU() { return J620Layer(*this).LoadPrnu(Prnu(*this)); }
QVResult QVDevCtlJ620::Save_PRNU() { return J620Layer(*this).SavePrnu(Prnu(*this)); }
QVResult QVDevCtlJ620::DownloadFirmware() { return J620Layer(*this).DownloadFirmware(nullptr); }
int16_t QVDevCtlJ620::GetNalFileName(std::string* path, char* revision, bool* found)
{
    return J620Layer(*this).GetNalFileName(path, revision, found);
}
int16_t QVDevCtlJ620::ReadFirmwareFile(const std::string& path, J620_FIRMWARE_TBL** table)
{
    return J620Layer(*this).ReadFirmwareFile(path, table);
}

// info is written only after the exchange has succeeded, so a failed call leaves the caller's
// record as it was. ReadAdfBits builds on this for the ADF check, the paper load, the scan start
// and the button poll.
QVResult QVDevCtlJ620::GetADFInformation(J620_ADF_INFO* info)
{
    const OpName fn(kJ620Line, "GetADFInformation");
    Marker marker(fn);
    if (!info)
        return J620Layer(*this).NullAdfRecord();
    uint8_t reply[kAdfInfoReplySize];
    // The reply buffer is not initialised, so the required length equals the asked one: a short
    // reply accepted here would let DecodeAdfInfo read bytes the device did not send.
    if (QVResult r = Run({.function = fn, .op = kOpAdfInfo, .reply = reply, .replyAsked = sizeof reply,
                          .replyRequired = sizeof reply}))
        return r;
    DecodeAdfInfo(reply, *info);
    return 0;
}

} // namespace qv
