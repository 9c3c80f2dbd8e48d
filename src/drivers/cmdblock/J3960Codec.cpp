// kT900 and kT300 encoding and decoding; see J3960Codec.h.
#include "drivers/cmdblock/J3960Codec.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "devicectl/SerialNumber.h"

namespace qv::cmdblock {
namespace {

// Translates between device bytes and the values used for the kT900 and kT300, keeping no state
// between calls. Status and information-page decoding tests the length before each byte, so a
// short reply leaves the matching fields as the caller set them. The encoders take the model as a
// flag, or the firmware text, because the accepted values differ between them.
bool Bit(std::span<const uint8_t> reply, size_t offset, int bit)
{
    return offset < reply.size() && ((reply[offset] >> bit) & 1) != 0;
}

// Unlike Bit, which reads an absent byte as false, this leaves the field untouched, so the record
// must be initialised before decoding.
void SetBit(std::span<const uint8_t> reply, size_t offset, int bit, bool* field)
{
    if (offset < reply.size())
        *field = ((reply[offset] >> bit) & 1) != 0;
}

} // namespace

void DecodeJ3960HardwareStatus(std::span<const uint8_t> r, const J3960StatusContext& c, QV3960_HARDWARE_STATUS* s)
{
    if (c.kT300)
        SetBit(r, 2, 7, &s->bPaperSet);
    SetBit(r, 3, 7, &s->bStatus3Bit7);
    SetBit(r, 3, 5, &s->bADFOpen);
    SetBit(r, 4, 7, &s->bStatus4Bit7);
    SetBit(r, 4, 5, &s->bLongPress);
    SetBit(r, 4, 0, &s->bScanButton);
    SetBit(r, 6, 7, &s->bPaperEnd);
    SetBit(r, 6, 0, &s->bMultiFeed);
    // The byte is signed: 0xFF becomes -1, not 255.
    if (r.size() > 7)
        s->slDetailCode = int32_t(int8_t(r[7]));
    // The override wins even when byte 16 did not arrive.
    if (c.occupyOverride)
        s->bOccupied = *c.occupyOverride;
    else
        SetBit(r, 16, 6, &s->bOccupied);
    SetBit(r, 16, 5, &s->bOccupiedByWifi);
    SetBit(r, 16, 4, &s->bOccupiedByTool);
    SetBit(r, 16, 3, &s->bOccupiedByFirmUpTool);
    if (c.disableCloud == 0) {
        SetBit(r, 16, 2, &s->bOccupiedByCloud);
        SetBit(r, 16, 1, &s->bOccupiedByCloudTool);
        SetBit(r, 6, 5, &s->bCloudEnabled);
    } else if (c.disableCloud == 1) {
        s->bOccupiedByCloud = s->bOccupiedByCloudTool = s->bCloudEnabled = false;
    }
    SetBit(r, 6, 4, &s->bAutoSleep);
    if (c.kT300) {
        SetBit(r, 17, 7, &s->bBatteryMode);
        SetBit(r, 17, 6, &s->bCharging);
        SetBit(r, 17, 5, &s->bStatus17Bit5);
        SetBit(r, 17, 4, &s->bBatterySleep);
        if (r.size() > 18)
            s->slBatteryLevel = int32_t(int8_t(r[18]));
    }
}

uint32_t BatteryState(const QV3960_HARDWARE_STATUS& s)
{
    // The charging flag counts only in battery mode; without it the result is 1 whatever bCharging
    // holds.
    if (!s.bBatteryMode)
        return 1;
    return s.bCharging ? 4 : 3;
}

void DecodeUsbInfoPage(std::span<const uint8_t> page, J3960_DEVICE_STATUS* status, bool* gmt)
{
    if (page.size() > 98) {
        const uint8_t v = page[98] & 7;
        // Only the low three bits select the version: 3 gives 0x0300, 2 gives 0x0200, and the
        // other values, 0 included, fall back to 0x0101.
        status->usUSBVersion = v == 3 ? 0x0300 : v == 2 ? 0x0200 : 0x0101;
        status->bUSBPower = Bit(page, 98, 4) ? 1 : 0;
    }
    if (page.size() > 120)
        *gmt = Bit(page, 120, 4);
}

bool KT300PageSize(uint32_t code, uint16_t xRes, double custWidth, double custLength, uint32_t* width,
                   uint32_t* length)
{
    struct Row {
        uint32_t code, width, length;
    };
    static constexpr Row kRows[] = {
        {1, 9936, 14032}, {2, 8608, 12144}, {3, 10208, 13200}, {4, 10208, 16800}, {5, 6992, 9920},
        {7, 6048, 8600},  {13, 4960, 6992}, {52, 4736, 6992},  {53, 10368, 4724}, {0x8036, 10368, 4724},
        {0x8003, 10368, 42307},
    };
    // This code depends on the resolution, so it is handled before the fixed table: 600 gives the
    // shorter length, other resolutions 42307.
    if (code == 0x8001) {
        *width = 10368;
        *length = xRes == 600 ? 17828 : 42307;
        return true;
    }
    if (code == 0x8002) {
        // Inches times 1200, truncated toward zero.
        *width = uint32_t(int64_t(custWidth * 1200));
        *length = uint32_t(int64_t(custLength * 1200));
        return true;
    }
    for (const Row& row : kRows)
        if (row.code == code) {
            *width = row.width;
            *length = row.length;
            return true;
        }
    return false;
}

uint8_t BatchModeValue(bool on, bool switching, bool kT300, std::span<const char, 4> firmware)
{
    // The revision is compared byte by byte as text, so "0F99" ranks below "0G01" and "0G10" above
    // it.
    const bool switchKinds = kT300 || std::memcmp(firmware.data(), "0G01", 4) >= 0;
    if (!switchKinds)
        return on ? 0 : 1;
    if (on)
        return switching ? 6 : 4;
    return switching ? 7 : 5;
}

void PowerOffValue(bool disable, uint32_t minutes, uint8_t current, bool kT300, uint8_t* value, uint8_t* unit)
{
    uint8_t v;
    // Multiples of 15 from 15 to 1890 become 1 to 126, so 60 minutes gives 4. The value 127 stands
    // for 3 minutes, and it alone has unit 6.
    if (minutes >= 15 && minutes <= 1890 && minutes % 15 == 0)
        v = uint8_t(minutes / 15);
    else if (minutes == 3)
        v = 127;
    else
        v = current & 0x7F;
    // Bit 7 means disabled. The kT300 gets the bare bit, while other models keep the time beside
    // it: 60 minutes disabled is 0x84.
    if (disable)
        v = kT300 ? 0x80 : uint8_t(v | 0x80);
    *value = v;
    *unit = v == 127 ? 6 : 30;
}

uint8_t BatterySaveValue(bool disable, uint32_t minutes, uint8_t current, bool kT300)
{
    // The range stops at 126 and leaves bit 7 free for the disable mark: 30 minutes disabled is
    // 0x9E on a kT900.
    uint8_t v = minutes >= 1 && minutes <= 126 ? uint8_t(minutes) : current;
    if (disable)
        v = kT300 ? 0x80 : uint8_t(v | 0x80);
    return v;
}

void SerialText(std::span<const uint8_t, kDeviceIdReplySize> r, char (&text)[11])
{
    const uint32_t n = (uint32_t(r[0]) << 24) | (uint32_t(r[1]) << 16) | (uint32_t(r[2]) << 8) | r[3];
    size_t at = 0;
    // The four-character prefix is written if at least one of its bytes is nonzero. With it, the
    // text takes 4 + 6 characters and the terminator, exactly the 11 of the buffer.
    if (r[6] || r[7] || r[8] || r[9]) {
        for (size_t i = 0; i < 4; ++i)
            text[at++] = char(r[6 + i]);
    }
    SerialNumberPart(n, text + at);
    text[at + 6] = '\0';
}

std::array<uint8_t, 4> GmtOffsetBytes(int32_t offsetEast)
{
    // Widening before the negation avoids signed overflow for the lowest int32_t. One hour east,
    // 3600, becomes 0xFFFFF1F0 and is sent as F0 F1 FF FF.
    const uint32_t o = uint32_t(-int64_t(offsetEast));
    return {uint8_t(o), uint8_t(o >> 8), uint8_t(o >> 16), uint8_t(o >> 24)};
}

bool FirmwareAboveGmtLimit(std::span<const char, 4> firmware)
{
    static constexpr char kLimit[] = "0h00";
    for (size_t i = 0; i < 4; ++i) {
        // tolower needs a value in the unsigned char range, and the limit is stored in lower case
        // to match its result.
        const int a = std::tolower(static_cast<unsigned char>(firmware[i]));
        const int b = kLimit[i];
        if (a != b)
            return a > b;
    }
    // All four characters match, and a revision equal to the limit is not above it.
    return false;
}

bool IsA3CarrierLengthJ3960(uint32_t lines, uint32_t resolution)
{
    if (lines == 0 || resolution == 0)
        return false;
    const double mm = double(lines) * 25.4 / double(resolution);
    // Takes off 10 mm and compares with 14 inches (355.6 mm). At 300 dpi, 4318 lines leave about
    // 355.59 mm and fail, while 4319 leave 355.68 mm and pass.
    return mm - 6.499999999999999 - 3.5 >= 355.59999999999997;
}

int FixupTableLookup(std::string_view table, CSVDeviceInfo* record)
{
    if (!record)
        return -1;
    while (!table.empty()) {
        const size_t end = table.find('\n');
        // For a last line without a newline, end is npos and substr takes the whole rest.
        std::string_view line = table.substr(0, end);
        table = end == std::string_view::npos ? std::string_view{} : table.substr(end + 1);
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.front())))
            line.remove_prefix(1);
        // Trimming the end also removes the carriage return of CRLF lines.
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
            line.remove_suffix(1);
        if (line.empty() || line.front() == ';')
            continue;
        const std::string text(line);
        char key[100] = {};
        unsigned v[9] = {};
        // The count is 10 only when the key and all nine numbers were read; %99 leaves room in key
        // for the terminator.
        if (std::sscanf(text.c_str(), "%99[^,],%x,%x,%x,%x,%x,%x,%x,%x,%x", key, &v[0], &v[1], &v[2], &v[3], &v[4],
                        &v[5], &v[6], &v[7], &v[8]) != 10)
            continue;
        if (std::strcmp(key, record->szKey) != 0)
            continue;
        // Only the low eight bits of each number are kept, so 1FF is stored as FF.
        for (size_t i = 0; i < 9; ++i)
            record->ucValue[i] = uint8_t(v[i]);
        return 0;
    }
    return 1;
}

} // namespace qv::cmdblock
