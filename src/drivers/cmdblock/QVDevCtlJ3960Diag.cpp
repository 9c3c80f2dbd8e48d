// The J3960 class's diagnostic texts and the device settings they carry: automatic
// power-off and battery save, the first-read date (with the time zone when the device
// takes it), the serial number, the EEPROM with the device information and area code,
// the EEPROM fix-up from a table of known devices, and the USB-information page.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <ctime>

#include "core/services/ScanControllerServices.h"
#include "devicectl/DevCtlLog.h"
#include "drivers/cmdblock/CmdBlockTrace.h"
#include "drivers/cmdblock/DiagnosticTexts.h"
#include "drivers/cmdblock/QVDevCtlJ3960.h"
#include "platform/clock/Clock.h"

namespace qv {

using namespace cmdblock;

namespace {

// Nearly all exchanges here are a 16-character command text, padded with spaces where needed,
// which MakeDiagParams joins with any parameter bytes and RunDiag carries out; GetDeviceStatus
// alone builds a Transaction and uses Run. The power-off and battery settings are changed by
// reading the current value, computing the new one from it and writing that back. The EEPROM
// methods share m_pROMInfo, the whole image in memory: DoReadROMInfo has to fill it before
// DoWriteROMInfo can change a byte, and DoEEPRomUpdate runs read, lookup, write and read-back in
// that order.
constexpr uint8_t kHwKT300 = 32;
// Image bytes the fix-up writes, in the order of a table row's values.
constexpr int32_t kFixupBytes[9] = {2, 3, 4, 5, 7, 83, 84, 85, 221};

} // namespace

// The value and then its unit follow the command text as two bytes; GetTimeText takes its answer
// apart in the same order.
QVResult QVDevCtlJ3960::SetTimeText(const char* fn, const char* text, const char* logName, uint8_t value,
                                    uint8_t unit)
{
    FunctionTrace trace(fn);
    const uint8_t params[2] = {value, unit};
    DiagExchange d;
    d.function = fn;
    d.logName = logName;
    d.params = MakeDiagParams(text, params);
    d.status1FailText = "Receive status byte for  command failed";
    d.endTimeEntry = false;
    return RunDiag(d);
}

QVResult QVDevCtlJ3960::GetTimeText(const char* fn, const char* text, const char* logName, uint8_t* value,
                                    uint8_t* unit)
{
    FunctionTrace trace(fn);
    // The answer is stored as a pair, so with either pointer null the call ends before anything is
    // sent to the device.
    if (!value || !unit) {
        LogFailureIn(kSourceJ3960, fn, kQVErrArgument, std::string(std::string(fn) + " failed").c_str());
        return kQVErrArgument;
    }
    // Starts at zero because the pair is also copied out after a not-good status, when fewer than
    // two bytes may have arrived.
    uint8_t reply[2] = {};
    DiagExchange d;
    d.function = fn;
    d.logName = logName;
    d.params = MakeDiagParams(text);
    d.allocation = 2;
    d.reply = reply;
    d.replyCapacity = sizeof reply;
    d.minimumReply = sizeof reply;
    d.outFailText = "Sending parameter list to device failed";
    d.status1FailText = "Receiving status byte for 1st command failed";
    const QVResult r = RunDiag(d);
    // The answer reaches the caller before its status is judged.
    if (r == 0 || r == kQVErrCmdStatusNotGood) {
        *value = reply[0];
        *unit = reply[1];
    }
    return r;
}

QVResult QVDevCtlJ3960::DoSetDevicePowerOffTime(uint8_t value, uint8_t unit)
{
    return SetTimeText("QVDevCtlJ3960::DoSetDevicePowerOffTime", "SET POWOFF TIME ", "Set Device Powoff Time", value,
                       unit);
}

QVResult QVDevCtlJ3960::DoGetDevicePowerOffTime(uint8_t* value, uint8_t* unit)
{
    return GetTimeText("QVDevCtlJ3960::DoGetDevicePowerOffTime", "GET POWOFF TIME ", "Get Device Powoff Time", value,
                       unit);
}

// Setting bit 7 leaves the lower seven bits alone, so 10 (0x0A) goes out as 0x8A on the kT300, and
// a value that already has the bit is unchanged.
QVResult QVDevCtlJ3960::DoSetBatterySaveTime(uint8_t value, uint8_t unit)
{
    // The kT300 reads the value with bit 7 set.
    return SetTimeText("QVDevCtlJ3960::DoSetBatterySaveTime", "SET BTR SAVE TIM", "Set Battery Save Time",
                       IsKT300() ? uint8_t(value | 0x80) : value, unit);
}

QVResult QVDevCtlJ3960::DoGetBatterySaveTime(uint8_t* value, uint8_t* unit)
{
    return GetTimeText("QVDevCtlJ3960::DoGetBatterySaveTime", "GET BTR SAVE TIM", "Get Battery Save Time", value,
                       unit);
}

// The present value is read first because PowerOffValue takes it as well as the request. The unit
// just read is passed by address, so the unit written is whatever PowerOffValue leaves there. If
// the read fails, nothing is written.
QVResult QVDevCtlJ3960::DoSetPowerOff(bool disable, uint32_t minutes)
{
    uint8_t current = 0, unit = 0;
    if (const QVResult r = DoGetDevicePowerOffTime(&current, &unit); r != 0)
        return r;
    uint8_t value = 0;
    PowerOffValue(disable, minutes, current, m_ucHardWareType == kHwKT300, &value, &unit);
    return DoSetDevicePowerOffTime(value, unit);
}

// Same read-then-write order as DoSetPowerOff, but the unit is written as a fixed 1 and the one
// read from the device is dropped.
QVResult QVDevCtlJ3960::DoSetBatterySave(bool disable, uint32_t minutes)
{
    uint8_t current = 0, unit = 0;
    if (const QVResult r = DoGetBatterySaveTime(&current, &unit); r != 0)
        return r;
    return DoSetBatterySaveTime(BatterySaveValue(disable, minutes, current, m_ucHardWareType == kHwKT300), 1);
}

// Both date forms go out under the same command text and differ in the bytes after it: 7 from
// SetSelfTestDate and 11 from SetSelfTestDateGMT, a leading zero included in each.
QVResult QVDevCtlJ3960::SendDateText(const char* fn, const char* logName, std::vector<uint8_t> params)
{
    DiagExchange d;
    d.function = fn;
    d.logName = logName;
    d.params = MakeDiagParams("FIRST READ DATE ", params);
    d.endTimeEntry = false;
    return RunDiag(d);
}

QVResult QVDevCtlJ3960::SetSelfTestDate(uint8_t yy, uint8_t mm, uint8_t dd, uint8_t hh, uint8_t mi, uint8_t ss)
{
    static constexpr const char* fn = "QVDevCtlJ3960::SetSelfTestdate";
    FunctionTrace trace(fn);
    return SendDateText(fn, "Set Self Test Date", {0, yy, mm, dd, hh, mi, ss});
}

QVResult QVDevCtlJ3960::SetSelfTestDateGMT(uint8_t yy, uint8_t mm, uint8_t dd, uint8_t hh, uint8_t mi, uint8_t ss,
                                           uint8_t o0, uint8_t o1, uint8_t o2, uint8_t o3)
{
    static constexpr const char* fn = "QVDevCtlJ3960::SetSelfTestDateGMT";
    FunctionTrace trace(fn);
    return SendDateText(fn, "Set Self Test Date GMT", {0, yy, mm, dd, hh, mi, ss, o0, o1, o2, o3});
}

QVResult QVDevCtlJ3960::SetFirstReadDate()
{
    static constexpr const char* fn = "QVDevCtlJ3960::SetFirstReadDate";
    FunctionTrace trace(fn);
    const std::time_t now = std::chrono::system_clock::to_time_t(platform::GetClock().WallNow());
    std::tm t{};
    localtime_r(&now, &t);
    // tm_year counts from 1900 and tm_mon from 0, so March 2025 arrives as 125 and 2 and is sent
    // as 25 and 3.
    const auto yy = uint8_t(t.tm_year % 100), mm = uint8_t(t.tm_mon + 1), dd = uint8_t(t.tm_mday);
    const auto hh = uint8_t(t.tm_hour), mi = uint8_t(t.tm_min), ss = uint8_t(t.tm_sec);
    QVResult r;
    // The long form needs both the flag that GetDeviceStatus obtains from the USB-information page
    // and a firmware revision that passes the limit. The revision is handed over as exactly four
    // characters, so no terminating zero is relied on.
    if (m_bGMTDateSupport && FirmwareAboveGmtLimit(std::span<const char, 4>(m_stProp.FIRMWARE_REVISION, 4))) {
        // tm_gmtoff is in seconds east of UTC: one hour ahead is 3600, one hour behind is -3600,
        // hence the signed type.
        const auto o = GmtOffsetBytes(int32_t(t.tm_gmtoff));
        r = SetSelfTestDateGMT(yy, mm, dd, hh, mi, ss, o[0], o[1], o[2], o[3]);
    } else {
        r = SetSelfTestDate(yy, mm, dd, hh, mi, ss);
    }
    if (r != 0)
        LogFailureIn(kSourceJ3960, fn, r, "Setting test date failed");
    return r;
}

QVResult QVDevCtlJ3960::GetDeviceID()
{
    uint8_t reply[kDeviceIdReplySize] = {};
    DiagExchange d;
    d.function = "QVDevCtlJ3960::GetDeviceID";
    d.logName = "";
    d.params = MakeDiagParams("GET DEVICE ID   ");
    d.allocation = kDeviceIdReplySize;
    d.reply = reply;
    d.replyCapacity = sizeof reply;
    d.minimumReply = sizeof reply;
    // The serial number stays out of the command log.
    d.logEntries = false;
    const QVResult r = RunDiag(d);
    // On failure m_szDeviceID keeps what it held before.
    if (r != 0)
        return r;
    SerialText(reply, m_szDeviceID);
    return 0;
}

// The device is asked for the full image whatever length is, while the reply capacity is the
// smaller of the two. *received is cleared before the exchange, so received must not be null; the
// caller compares it with the size it needs.
QVResult QVDevCtlJ3960::GetEEPROMInfo(char* buffer, uint32_t length, uint32_t* received)
{
    static constexpr const char* fn = "QVDevCtl3960::GetEEPROMInfo";
    FunctionTrace trace(fn);
    DiagExchange d;
    d.function = fn;
    d.logName = "EEPROM read";
    d.params = MakeDiagParams("DEBUG,E2T,RED  W");
    d.allocation = kJ3960EepromSize;
    d.reply = reinterpret_cast<uint8_t*>(buffer);
    d.replyCapacity = std::min(length, kJ3960EepromSize);
    d.received = received;
    *received = 0;
    return RunDiag(d);
}

// Reads into a fresh buffer and hands it to m_pROMInfo only when the whole image has arrived, so
// success means a non-null image of full length. A failed exchange leaves the former image in
// place, whereas a short reply drops it.
QVResult QVDevCtlJ3960::DoReadROMInfo()
{
    static constexpr const char* fn = "QVDevCtl3960::DoReadROMInfo";
    FunctionTrace trace(fn);
    auto image = std::make_unique<uint8_t[]>(kJ3960EepromSize);
    std::memset(image.get(), 0, kJ3960EepromSize);
    uint32_t received = 0;
    QVResult r = GetEEPROMInfo(reinterpret_cast<char*>(image.get()), kJ3960EepromSize, &received);
    if (r != 0) {
        // If DoCheckReturnError maps the code to 0 the original code is kept, so a failed read
        // does not come back as success.
        if (const QVResult mapped = DoCheckReturnError(r); mapped != 0)
            r = mapped;
        LogFailureIn(kSourceJ3960, fn, r, "read EEPROM failed");
        return r;
    }
    if (received < kJ3960EepromSize) {
        m_pROMInfo.reset();
        LogFailureIn(kSourceJ3960, fn, kQVErrCmdDataLength, "can't get EEPROM value");
        return kQVErrGeneral;
    }
    m_pROMInfo = std::move(image);
    return 0;
}

QVResult QVDevCtlJ3960::GetDeviceInfomation()
{
    static constexpr const char* fn = "QVDevCtl3960::GetDeviceInfomation";
    FunctionTrace trace(fn);
    if (const QVResult r = DoReadROMInfo(); r != 0) {
        DevCtlSysLog("EEPROM read operation failed");
        return r;
    }
    // Only bit 4 counts: 0x10 gives 1 and 0xEF gives 0.
    m_stProp.DEVICEINFOMATION = (m_pROMInfo[127] >> 4) & 1;
    const uint8_t area = m_pROMInfo[119];
    // The accepted codes have gaps: 5 is kept, while 4, 6 and anything above 7 become 0.
    m_stProp.DEVICEAREACODE = area == 1 || area == 2 || area == 3 || area == 5 || area == 7 ? area : 0;
    return 0;
}

// The byte sent is image[address], so image must point to the start of the whole image and not to
// the byte itself; length is only tested for zero.
QVResult QVDevCtlJ3960::WriteEEPROMInfo(const char* image, uint32_t length, uint32_t address)
{
    static constexpr const char* fn = "QVDevCtl3960::WriteEEPROMInfo";
    FunctionTrace trace(fn);
    // One data byte after the header: all this system writes.
    if (length == 0 || address >= kJ3960EepromSize)
        return kQVErrArgument;
    // The address goes high byte first: 221 is sent as 0x00, 0xDD.
    const uint8_t params[5] = {uint8_t(address >> 8), uint8_t(address), 0, 1, uint8_t(image[address])};
    DiagExchange first;
    first.function = fn;
    first.logName = "EEPROM write";
    first.params = MakeDiagParams("DEBUG,E2T,WRT  W", params);
    first.endTimeEntry = false;
    // The first status only moves the exchange on; the second one is judged.
    if (const QVResult r = RunDiag(first); r != 0 && r != kQVErrCmdStatusNotGood)
        return r;
    // The copy keeps the log name and settings of the first exchange; this one carries a command
    // text without address or data.
    DiagExchange second = first;
    second.params = MakeDiagParams("DEBUG,E2P,WRT   ");
    second.status1FailText = "Receive status byte for 2nd command failed";
    return RunDiag(second);
}

// The byte is changed in memory first because WriteEEPROMInfo takes it from there. After a failed
// write the memory image therefore already has the new value, and it takes another DoReadROMInfo
// to see what the device holds.
QVResult QVDevCtlJ3960::DoWriteROMInfo(int32_t address, uint8_t value)
{
    static constexpr const char* fn = "QVDevCtl3960::DoWriteROMInfo";
    FunctionTrace trace(fn);
    if (!m_pROMInfo || address < 0 || uint32_t(address) >= kJ3960EepromSize)
        return kQVErrArgument;
    m_pROMInfo[size_t(address)] = value;
    QVResult r = WriteEEPROMInfo(reinterpret_cast<const char*>(m_pROMInfo.get()), 1, uint32_t(address));
    if (r != 0) {
        // Unlike in DoReadROMInfo, a code that DoCheckReturnError maps to 0 counts as success
        // here.
        r = DoCheckReturnError(r);
        if (r != 0)
            LogFailureIn(kSourceJ3960, fn, r, "write EEPROM failed");
    }
    return r;
}

// The record carries the key in and the values out. No services object, an empty table or a null
// record gives -1, which DoEEPRomUpdate treats like an unknown device and writes nothing.
int32_t QVDevCtlJ3960::GetValueFromCSV(CSVDeviceInfo* record)
{
    FunctionTrace trace("QVDevCtl3960::GetValueFromCSV");
    const std::string table = g_pScanControllerServices ? g_pScanControllerServices->eepromFixupTable() : "";
    if (table.empty() || !record)
        return -1;
    return FixupTableLookup(table, record);
}

void QVDevCtlJ3960::DoEEPRomUpdate()
{
    FunctionTrace trace("QVDevCtl3960::DoEEPRomUpdate");
    if (DoReadROMInfo() != 0) {
        DevCtlSysLog("EEPROM read operation failed");
        return;
    }
    // A zero in either byte is enough to start the update. These are also the last two bytes
    // written, so a run that stops at an earlier one leaves the zero in place and the next call
    // tries again.
    if (m_pROMInfo[85] != 0 && m_pROMInfo[221] != 0)
        return;
    // Three bytes, highest first: 0x01, 0xE2, 0x40 give 65536 + 57856 + 64 = 123456.
    const uint32_t n = uint32_t(m_pROMInfo[100]) * 65536 + uint32_t(m_pROMInfo[101]) * 256 + m_pROMInfo[102];
    if (n > 2999999) {
        DevCtlSysLog("EEPROM read operation failed");
        return;
    }
    CSVDeviceInfo record;
    // The lookup key is these four bytes, then six digits and a terminating zero at index 10.
    // Leading zeros keep the digits in fixed places: n = 123 becomes 000123.
    const uint8_t prefix[4] = {m_pROMInfo[92], m_pROMInfo[93], m_pROMInfo[94], m_pROMInfo[120]};
    std::memcpy(record.szKey, prefix, 4);
    char digits[12];
    std::snprintf(digits, sizeof digits, "%06u", unsigned(n));
    std::memcpy(record.szKey + 4, digits, 6);
    record.szKey[10] = '\0';
    // Calibration values are written only for a device the table knows; guessed
    // values could spoil the scanner's calibration.
    if (GetValueFromCSV(&record) != 0) {
        DevCtlSysLog("EEPROM update skipped: the device is not in the table");
        return;
    }
    // The loop ends at the first byte that fails, and the bytes before it stay written.
    for (size_t i = 0; i < 9; ++i)
        if (DoWriteROMInfo(kFixupBytes[i], record.ucValue[i]) != 0) {
            DevCtlSysLog("EEPROM write operation failed");
            return;
        }
    // DoWriteROMInfo has already put the new values into the memory image, so without this second
    // read the check below would compare the values with themselves.
    if (DoReadROMInfo() != 0) {
        DevCtlSysLog("EEPROM read operation failed");
        return;
    }
    for (size_t i = 0; i < 9; ++i)
        if (m_pROMInfo[size_t(kFixupBytes[i])] != record.ucValue[i]) {
            DevCtlSysLog("EEPROM check operation failed");
            return;
        }
    DevCtlSysLog("Update completed");
}

// Sends a SCSI INQUIRY for vital product data page 0xF0. The page size travels in one byte of the
// command, so it must not exceed 255. Decoding also sets m_bGMTDateSupport, on which the choice of
// date form in SetFirstReadDate depends.
QVResult QVDevCtlJ3960::GetDeviceStatus(J3960_DEVICE_STATUS* status)
{
    static constexpr const char* fn = "QVDevCtlJ3960::GetDeviceStatus";
    FunctionTrace trace(fn);
    uint8_t page[kUsbInfoPageSize];
    Transaction t;
    t.function = fn;
    t.logName = "Get Usb Info";
    t.cdb.bytes = {0x12, 0x01, 0xF0, 0x00, uint8_t(kUsbInfoPageSize), 0x00};
    t.cdb.length = 6;
    t.dataIn = page;
    t.dataInLength = sizeof page;
    t.replyUsed = 121; // up to the date-support byte
    return Run(t, [&](std::span<const uint8_t> r) { DecodeUsbInfoPage(r, status, &m_bGMTDateSupport); });
}

} // namespace qv
