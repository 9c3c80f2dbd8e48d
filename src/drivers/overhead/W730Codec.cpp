// The overhead scanner's plain encodings; see W730Codec.h.
#include "drivers/overhead/W730Codec.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace qv::overhead {

namespace {

void PutBe32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

void PutBe16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}

// Searched from the top with the first match winning, so the 0xF row for qualifier 0xFF must stay
// ahead of the 0xF row that takes any qualifier.
constexpr W730SenseRow kSenseRows[] = {
    {0x0, -1, -1, 0xD004000B, "No sense"},
    {0x2, -1, -1, 0xD004000C, "Not ready"},
    {0x3, -1, 0x13, 0xD0040008, "Data not enough"},
    {0x4, -1, 0x00, 0xD004000D, "Inside device exeption"},
    {0x4, -1, 0x01, kW730CarrierFuse, "Carrier fuse blown"},
    {0x4, -1, 0x03, kW730LampFuse, "Lamp fuse blown"},
    {0x4, -1, 0x04, 0xD004000E, "ADF fuse disconnect"},
    {0x4, -1, 0x05, kW730FingerCaught, "Running error(Feeding system error)"},
    {0x4, -1, 0x06, 0xD004000F, "Brightness exception"},
    {0x5, 0x00, -1, 0xD0040004, "Paper jam"},
    {0x5, 0x20, -1, 0xD0040011, "Invalid command"},
    {0x5, 0x24, -1, 0xD0040012, "CDB invalidation field"},
    {0x5, 0x26, -1, 0xD0040013, "Paralist invalidation field"},
    {0x5, 0x2C, 0x00, 0xD0040014, "Command seuence wrong"},
    {0x5, 0x2C, 0x02, 0xD0040016, "Window combination wrong"},
    {0xB, 0x48, -1, 0xD0040018, "Initiator detected wrong"},
    {0xB, 0x80, 0x01, 0xD0040019, "Image transfer wrong"},
    {0xF, -1, 0xFF, 0xD0040091,
     "Checking condition, sense key is 0x0F, sense code is 0xFF, sense qualifer is 0xFF"},
    {0xF, -1, -1, 0xD0040090,
     "Checking condition, sense key is 0x0F, sense code isn't 0xFF, sense qualifer isn't 0xFF"},
};
constexpr W730SenseRow kSenseUnknown{0xFF, -1, -1, 0xD004001A, "Not understand exception"};

} // namespace

void MakeW730WindowDescriptor(uint8_t* d, const W730_WINDOW_INFO& w, bool* lengthCapped, uint32_t* computedLength)
{
    std::memset(d, 0, kW730DescriptorSize);
    // A zero resolution divides as 1 to avoid a division by zero, while the descriptor still
    // carries the zero itself.
    const uint32_t xRes = w.uiXRes ? w.uiXRes : 1;
    const uint32_t yRes = w.uiYRes ? w.uiYRes : 1;
    PutBe16(d + 2, w.uiXRes);
    PutBe16(d + 4, w.uiYRes);
    PutBe32(d + 10, w.ulULY * 1200 / yRes);
    // Pixels become 1/1200 inch: 2550 pixels at 300 dpi give 10200. The product is 32-bit and
    // wraps from 3,579,140 pixels up.
    const uint32_t width = w.ulWidth * 1200 / xRes;
    const uint32_t length = w.ulLength * 1200 / yRes;
    uint32_t right = (w.ulULX + w.ulWidth) * 1200 / xRes;
    // A sum that wrapped in 32 bits takes the width instead.
    if (right < width)
        right = width;
    PutBe32(d + 14, std::min(width, kW730MaxWidth1200));
    PutBe32(d + 18, length);
    d[25] = w.ucImageComposition;
    d[26] = 8;
    d[29] = 0x80;
    d[40] = 0xC1;
    d[41] = 0x80;
    d[42] = 0x01;
    d[53] = 0xC0;
    PutBe32(d + 54, std::min(right, kW730MaxWidth1200));
    PutBe32(d + 58, (w.ulULY + w.ulLength) * 1200 / yRes);
    *lengthCapped = length > kW730MaxLength1200;
    *computedLength = length;
    // Replaces both the length and the end position written above; *computedLength keeps the
    // uncapped length for the caller's event.
    if (*lengthCapped) {
        PutBe32(d + 18, kW730MaxLength1200);
        PutBe32(d + 58, kW730MaxLength1200);
    }
}

void DecodeW730HardwareStatus(std::span<const uint8_t> r, W730_HARDWARE_STATUS* s)
{
    *s = {};
    // Bits beyond a short reply read as clear. No reply bit sets bPageTurn and the reset above
    // clears it, so the host has to raise it after decoding.
    auto bit = [&](size_t byte, int b) { return byte < r.size() && (r[byte] >> b & 1) != 0; };
    s->bByte4Bit4 = bit(4, 4);
    s->bByte4Bit1 = bit(4, 1);
    s->bIRLEDOff = bit(4, 7);
    s->bScanRequest = bit(4, 0);
    s->bByte4Bit2 = bit(4, 2);
    s->bByte4Bit3 = bit(4, 3);
    s->bLongPress = bit(14, 4);
    s->bStopButton = bit(14, 3);
    s->bFingerCaught = bit(17, 2);
    s->bSleep = bit(6, 4);
}

void DecodeW730Sense(std::span<const uint8_t> r, W730_SENSE* s)
{
    *s = {};
    // Missing bytes read as 0, so an empty reply decodes to key 0, which W730SenseLookup reports
    // as "No sense".
    auto at = [&](size_t i) -> uint8_t { return i < r.size() ? r[i] : 0; };
    s->bValid = (at(0) & 0x80) != 0;
    s->bEOM = (at(2) & 0x40) != 0;
    s->bILI = (at(2) & 0x20) != 0;
    s->ulInformation = uint32_t(at(3)) << 24 | uint32_t(at(4)) << 16 | uint32_t(at(5)) << 8 | at(6);
    s->ucSenseKey = at(2) & 0x0F;
    s->ucASC = at(12);
    s->ucASCQ = at(13);
}

const W730SenseRow& W730SenseLookup(uint8_t key, uint8_t asc, uint8_t ascq)
{
    for (const W730SenseRow& row : kSenseRows)
        if (row.key == key && (row.asc < 0 || row.asc == asc) && (row.ascq < 0 || row.ascq == ascq))
            return row;
    // Reached also for a known key with an unlisted pair, such as key 0x5 with 0x2C and 0x01.
    return kSenseUnknown;
}

void W730SerialText(std::span<const uint8_t, 12> reply, char (&text)[11])
{
    std::memset(text, 0, sizeof text);
    size_t k = 0;
    // The four-byte prefix is left out when all its bytes are zero. With it the text fills 10
    // characters, and the memset supplies the final NUL.
    if (reply[6] || reply[7] || reply[8] || reply[9]) {
        std::memcpy(text, &reply[6], 4);
        k = 4;
    }
    const uint32_t n = uint32_t(reply[0]) << 24 | uint32_t(reply[1]) << 16 | uint32_t(reply[2]) << 8 | reply[3];
    // Keeps n / 100,000 within the 30 letters of kLetters (index 0 to 29); larger numbers show as
    // six dashes.
    if (n > 2'999'999) {
        std::memset(text + k, '-', 6);
        return;
    }
    static constexpr char kLetters[] = "0123456789ABCDEFGHJKLMNPRTUVWY";
    char digits[16];
    // Seven padded digits let the last five be copied from offset 2: 1234567 gives letter 12, 'C',
    // then "34567", so "C34567".
    std::snprintf(digits, sizeof digits, "%07u", n);
    text[k] = kLetters[n / 100'000];
    std::memcpy(text + k + 1, digits + 2, 5);
}

void W730PowerOffCode(bool disable, uint32_t minutes, uint8_t current, uint8_t* code, uint8_t* value)
{
    // The low seven bits hold the time and the top bit means disabled. Minutes that fit neither
    // case below keep the device's current time.
    uint8_t c = current & 0x7F;
    // Counts quarter hours: 60 minutes give 4, or 0x84 when disabled. The limit of 1890 gives 126,
    // which leaves 127 free for the 3-minute setting.
    if (minutes >= 15 && minutes <= 1890 && minutes % 15 == 0)
        c = uint8_t(minutes / 15);
    else if (minutes == 3)
        c = 127;
    if (disable)
        c |= 0x80;
    *code = c;
    *value = c == 0x7F ? 6 : 30;
}

int32_t W730LampOffMs(std::span<const uint8_t, 6> a, int64_t elapsedMs)
{
    constexpr int32_t kUnknown = 60000;
    if ((a[0] != 0x01 && a[0] != 0x81) || elapsedMs < 0 || elapsedMs >= 120000)
        return kUnknown;
    // The answer counts in units of 100 ms, high byte first.
    const int64_t t = (int64_t(a[2]) * 256 + a[3]) * 100;
    int64_t v;
    // With 0x01 the lamp was already off for t when the answer was taken; with 0x81 it was still
    // to go off after t. For 0x81 and t = 5000, an elapsed 2000 gives -3000 and an elapsed 7000
    // gives 2000.
    if (a[0] == 0x01)
        v = t + elapsedMs;
    else
        v = elapsedMs < t ? -(t - elapsedMs) : elapsedMs - t;
    // A lamp off for more than a minute therefore returns the same 60000 as an unknown state.
    return int32_t(std::clamp<int64_t>(v, -60000, 60000));
}

void MakeW730LUTTable(uint8_t* table, double gamma)
{
    table[255] = 255;
    for (int i = 0; i < 255; ++i) {
        // Adding 0.5 makes the cast round to nearest. A gamma above 1 lifts the midtones: with
        // 2.2, entry 128 becomes 186.
        const double v = 255.0 * std::pow(i / 255.0, 1.0 / gamma) + 0.5;
        table[i] = v >= 255.0 ? 255 : uint8_t(v);
    }
}

uint16_t W730RingBlocks(uint32_t lines, uint32_t blockLines)
{
    if (blockLines == 0)
        return 1;
    // Whole blocks for the page plus two spare, for both rings together: 3000 lines at 128 a block
    // give 24 + 2 = 26, so 13 per ring.
    uint32_t e = std::min<uint32_t>((lines + blockLines - 1) / blockLines + 2, 100);
    // Runs after the cap of 100 and may exceed it: one line a block ends at 400 blocks, 200 per
    // ring.
    while (e * blockLines < 400)
        ++e;
    // Makes the halving below round up: 25 becomes 27, and 27 / 2 is 13.
    if (e % 2)
        e += 2;
    return uint16_t(std::max<uint32_t>(e / 2, 1));
}

int32_t W730ShadingBlockSize(const CLBMAP_W730SHD& h)
{
    // Sizes from the device: at most 2^31 each, so the product fits 64 bits before the x 3.
    const int64_t cells = std::max<int64_t>(h.stInfo.nSizeX, 0) * std::max<int64_t>(h.stInfo.nSizeY, 0);
    // The cap keeps the x 3 (three bytes a cell) within 64 bits.
    const int64_t data = std::min<int64_t>(cells, INT64_C(1) << 40) * 3;
    // Adds the 32 header bytes and rounds up. An empty map still takes one block, and 21845 cells
    // (65535 + 32 bytes) take two.
    const int64_t blocks = (data + 32 + 65535) / 65536;
    // The mask keeps the capped size a multiple of 64 KiB as well.
    return int32_t(std::min<int64_t>(blocks * 65536, INT32_MAX & ~0xFFFF));
}

} // namespace qv::overhead
