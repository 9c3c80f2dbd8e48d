// The data both escape-code lines keep in the device's two memories: the page counters,
// the first-read date, the PRNU defect list the shading loads and saves, and the connection
// event of a fresh image. The decoding itself is in EepromData.cpp.
#include <chrono>
#include <cstring>
#include <ctime>

#include "core/log/Log.h"
#include "devicectl/QVDevCtl.h"
#include "drivers/escape/EepromData.h"
#include "drivers/escape/EscapeCommandLayer.h"
#include "drivers/escape/EscapeMarker.h"
#include "platform/clock/Clock.h"

namespace qv::escape {

// Moves page counters, the first-read date and PRNU correction data between the host and the
// device's two memories. Readers take the whole 256-byte image through ReadEeprom and pick bytes
// by address. Writers send small E2TWrite pieces and end with one E2PWrite, which runs only if the
// pieces before it succeeded. The first failing call's code goes back to the caller unchanged.
// LogConnectionEvent works on an image its caller already holds and reads nothing from the device.
QVResult EscapeCommandLayer::ReadEeprom(uint8_t (&image)[256])
{
    uint32_t got = 0;
    if (QVResult r = E2TRead(reinterpret_cast<char*>(image), sizeof image, &got))
        return r;
    // A short read without an error code still fails, so callers never decode bytes that were not
    // filled.
    return got == sizeof image ? 0 : kResRead;
}

QVResult EscapeCommandLayer::DoGetCount(uint32_t* c1, uint32_t* c2, uint32_t* c3)
{
    const OpName fn(m_line, "DoGetCount");
    Marker marker(fn);
    if (!c1 || !c2 || !c3)
        return kQVErrArgument;
    uint8_t e[kEepromBytes];
    if (QVResult r = ReadEeprom(e))
        return r;
    // The outputs are set only after a complete read; on failure the caller's values stay as they
    // were.
    const auto counters = DecodeCounters(e);
    *c1 = counters[0];
    *c2 = counters[1];
    *c3 = counters[2];
    return 0;
}

QVResult EscapeCommandLayer::DoClearCount(uint8_t which)
{
    const OpName fn(m_line, "DoClearCount");
    Marker marker(fn);
    const char zeros[2] = {};
    QVResult r;
    // Only counters 2 and 3 can be cleared, with which as 1 and 2. Each is three bytes kept in two
    // places; counter 2 has two low bytes and one high byte.
    if (which == 1) {
        if ((r = E2TWrite(kAddrCounter2Low, 2, zeros)) || (r = E2TWrite(kAddrCounter2High, 1, zeros)))
            return r;
    } else if (which == 2) {
        // Counter 3 is split the other way, one low byte and two high ones, so the lengths swap.
        if ((r = E2TWrite(kAddrCounter3Low, 1, zeros)) || (r = E2TWrite(kAddrCounter3High, 2, zeros)))
            return r;
    } else {
        return kQVErrArgument;
    }
    return E2PWrite();
}

QVResult EscapeCommandLayer::SetFirstReadDate()
{
    const OpName fn(m_line, "SetFirstReadDate");
    Marker marker(fn);
    uint8_t e[kEepromBytes];
    if (QVResult r = ReadEeprom(e))
        return r;
    // One nonzero byte is enough to count as a date, so the first date stays and later calls write
    // nothing.
    if (e[kAddrFirstReadDate] || e[kAddrFirstReadDate + 1] || e[kAddrFirstReadDate + 2])
        return 0;
    const std::time_t now = std::chrono::system_clock::to_time_t(platform::GetClock().WallNow());
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0: 5 March 2024 is stored as 24, 3, 5. Month and
    // day are at least 1, so even a year byte of 0 leaves a date the test above recognises.
    const char date[3] = {char(local.tm_year % 100), char(local.tm_mon + 1), char(local.tm_mday)};
    if (QVResult r = E2TWrite(kAddrFirstReadDate, 3, date))
        return r;
    return E2PWrite();
}

namespace {

// Firmware before any numbered revision keeps no PRNU data.
bool RevisionBeforeNumbered(const char* revision) { return std::strcmp(revision, kDefaultRevision) < 0; }

} // namespace

QVResult EscapeCommandLayer::LoadPrnu(PrnuState p)
{
    const OpName fn(m_line, "Load_PRNU");
    Marker marker(fn);
    p.valid = 0;
    const uint8_t version = p.params.u8PrnuVersion;
    // Version 0, which SavePrnu sets while it works, also lands here. Having no data is not an
    // error, so callers must look at valid and not only at the result.
    if (RevisionBeforeNumbered(p.revision) || version < 1 || version > 3) {
        p.slice[0] = p.slice[1] = 0;
        std::memset(p.maps, 0, sizeof p.maps);
        return 0;
    }
    uint32_t got = 0;
    if (QVResult r = SecondE2TRead(p.page, sizeof p.page, &got))
        return r;
    // The low byte comes first: 0x34, 0x12 gives 0x1234. SavePrnu splits the slices the same way.
    for (int side = 0; side < 2; ++side)
        p.slice[side] = uint16_t(p.params.u8Slice[side][0] | p.params.u8Slice[side][1] << 8);
    PrnuMapsFromList(p.page, p.maps);
    p.valid = 1;
    return 0;
}

QVResult EscapeCommandLayer::SavePrnu(PrnuState p)
{
    const OpName fn(m_line, "Save_PRNU");
    Marker marker(fn);
    if (RevisionBeforeNumbered(p.revision)) {
        p.valid = 1;
        p.slice[0] = p.slice[1] = 0;
        std::memset(p.maps, 0, sizeof p.maps);
        return 0;
    }
    // Both marks are withdrawn before the list changes and come back only after the last write, so
    // a save that fails midway leaves valid and the version at 0.
    p.valid = 0;
    p.params.u8PrnuVersion = 0;
    const char none = 0;
    if (QVResult r = E2TWrite(kAddrPrnuVersion, 1, &none))
        return r;
    const auto list = BuildPrnuList(p.maps);
    const char* bytes = reinterpret_cast<const char*>(list.data());
    QVResult r;
    // The 256-byte list goes out in two pieces, 255 bytes at offset 0 and the last byte at offset
    // 255.
    if ((r = SecondE2TWrite(0, 255, bytes)) || (r = SecondE2TWrite(255, 1, bytes + 255)))
        return r;
    std::memcpy(p.page, list.data(), sizeof p.page);
    for (int side = 0; side < 2; ++side) {
        p.params.u8Slice[side][0] = uint8_t(p.slice[side]);
        p.params.u8Slice[side][1] = uint8_t(p.slice[side] >> 8);
    }
    const char one = 1;
    // The version follows the slices and the list, since it announces that they are there.
    if ((r = E2TWrite(kAddrPrnuSlices, 4, reinterpret_cast<const char*>(p.params.u8Slice))) ||
        (r = E2TWrite(kAddrPrnuVersion, 1, &one)) || (r = E2PWrite()))
        return r;
    p.valid = 1;
    p.params.u8PrnuVersion = 1;
    return 0;
}

bool EscapeCommandLayer::LogConnectionEvent(const uint8_t (&e)[256], uint8_t usbPower)
{
    constexpr uint32_t kEventDeviceInfo = 100;
    constexpr uint32_t kEventDeviceInfoLong = 1001;
    constexpr uint8_t kEventCodeDeviceInfo = 201;
    uint8_t record[82] = {};
    record[0] = usbPower ? 1 : 0;
    std::memcpy(&record[4], &e[kAddrCounter1], 4);
    // Each three-byte counter is laid out low part first and padded to four bytes, so bytes 11 and
    // 15 stay 0.
    record[8] = e[kAddrCounter3Low];
    record[9] = e[kAddrCounter3High];
    record[10] = e[kAddrCounter3High + 1];
    record[12] = e[kAddrCounter2Low];
    record[13] = e[kAddrCounter2Low + 1];
    record[14] = e[kAddrCounter2High];
    const bool pending = e[kAddrPendingEvent] != 0;
    // The 65 bytes after the flag fill record bytes 16 to 80; without a pending event only the
    // first 16 bytes are logged.
    if (pending)
        std::memcpy(&record[16], &e[kAddrPendingEvent + 1], 65);
    WriteSysLog("J620M", pending ? kEventDeviceInfoLong : kEventDeviceInfo, kEvtLevelInfo, 1, kEventCodeDeviceInfo,
                pending ? 82 : 16, record, kEvtInsertDeviceName, kEvtInsertUsbConnection, kEvtInsertEnd);
    return pending;
}

} // namespace qv::escape
