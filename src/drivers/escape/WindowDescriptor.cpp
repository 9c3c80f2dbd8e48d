// The window descriptors and the image-length reply; see WindowDescriptor.h.
#include "drivers/escape/WindowDescriptor.h"

namespace qv::escape {

namespace {

// Columns: USB power off on the J2460i, off on the others, on.
struct WidthRow {
    // Inclusive upper bound. The rows must ascend because Lookup takes the first match, and
    // UINT32_MAX in the last row catches everything above 300.
    uint32_t upTo;
    uint32_t j2460i, other, powered;
};
constexpr WidthRow kScanWidths[] = {
    {150, 1360, 1480, 2960}, {225, 2064, 2100, 4320}, {300, 2752, 2800, 6640}, {UINT32_MAX, 5440, 5440, 5440}};
constexpr WidthRow kCalibrationWidths[] = {
    {150, 2720, 2960, 5920}, {225, 2752, 2800, 5760}, {300, 2752, 2800, 6640}, {UINT32_MAX, 5440, 5440, 5440}};

// USB power outranks the hardware type: 200 dpi falls in the 225 row and gives 4320 on USB power,
// else 2064 on the J2460i and 2100 on the others.
uint32_t Lookup(const WidthRow (&table)[4], uint32_t xRes, bool usbPower, uint8_t hardwareType)
{
    for (const WidthRow& row : table)
        if (xRes <= row.upTo)
            return usbPower ? row.powered : hardwareType == kHardwareTypeJ2460i ? row.j2460i : row.other;
    return 0;
}

void PutBE16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
void PutBE32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}
void PutLE16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

} // namespace

uint32_t ScanWidth(uint32_t xRes, bool usbPower, uint8_t hardwareType)
{
    return Lookup(kScanWidths, xRes, usbPower, hardwareType);
}

uint32_t CalibrationWidth(uint32_t xRes, bool usbPower, uint8_t hardwareType)
{
    return Lookup(kCalibrationWidths, xRes, usbPower, hardwareType);
}

std::array<uint8_t, kWindowDescriptorSize> BuildWindowDescriptor(enmJ620WndDescType kind, const J620_WINDOW_INFO& w,
                                                                 bool usbPower, uint8_t hardwareType,
                                                                 uint32_t tableLength)
{
    // Starts all zero, so a field that a kind does not write goes out as 0, such as the upper-left
    // position in the calibration kinds.
    std::array<uint8_t, kWindowDescriptorSize> d{};
    uint8_t* p = d.data();
    PutBE16(p + 6, 64);
    p[33] = 5;
    if (kind == J620_WND_SCAN) {
        PutBE16(p + 10, w.uiXRes);
        PutBE16(p + 12, w.uiYRes);
        PutBE32(p + 14, w.ulULX);
        PutBE32(p + 18, w.ulULY);
        PutBE32(p + 22, ScanWidth(w.uiXRes, usbPower, hardwareType));
        PutBE32(p + 26, w.ulLength);
        p[34] = 8;
        p[49] = 0x80;
        p[50] = 0x80;
        p[51] = 1;
        // Least significant byte first, unlike the fields above. A window of 100 lines with
        // uiDMALines 128 stores 100, a longer one stores 128.
        PutLE16(p + 52, w.ulLength < w.uiDMALines ? w.ulLength : w.uiDMALines);
        return d;
    }
    // Calibration reads at the sensor's own 300 or 600 dpi and names the asked resolution apart.
    const uint32_t sensorRes = w.uiXRes <= 300 ? 300 : 600;
    const uint32_t lines = kind == J620_WND_AGC ? 1 : 16;
    PutBE16(p + 10, sensorRes);
    PutBE16(p + 12, kind == J620_WND_AGC ? sensorRes : 800);
    // The width is looked up by the asked resolution, not sensorRes: at 150 dpi an unpowered
    // J2460i gets 2720, where 300 would give 2752. For shading parameters it follows from the
    // table instead, so 16320 bytes give 2720.
    PutBE32(p + 22, kind == J620_WND_SEND_SHADING_PARAMS ? tableLength / 6
                                                         : CalibrationWidth(w.uiXRes, usbPower, hardwareType));
    PutBE32(p + 26, lines);
    p[34] = 16;
    PutLE16(p + 52, lines);
    PutLE16(p + 58, w.uiXRes);
    return d;
}

bool DecodeImageLenInfo(std::span<const uint8_t> r, J620_ADF_IMAGE_INFO& out)
{
    if (r.size() < kImageLenReplySize)
        return false;
    // Clears whatever the caller's record held before, so nothing from an earlier reply survives
    // in fields not set below.
    out = {};
    out.bfHobberEmpty = r[0] & 1;
    out.bfEndPaper = (r[0] >> 1) & 1;
    out.bfADFCoverOpen = (r[0] >> 5) & 1;
    out.bfADFCoverOpen2 = (r[1] >> 5) & 1;
    out.bfEmpty = (r[1] >> 6) & 1;
    out.bfTop = (r[1] >> 7) & 1;
    // Both lengths are big-endian pairs: side 0 reads bytes 2-3 and 6-7, side 1 reads 4-5 and 8-9.
    // Bytes 0x0D 0x9C give 3484.
    for (int side = 0; side < 2; ++side) {
        out.wImageLength[side] = uint16_t(r[2 + 2 * side] << 8 | r[3 + 2 * side]);
        out.wPaperLength[side] = uint16_t(r[6 + 2 * side] << 8 | r[7 + 2 * side]);
    }
    return true;
}

} // namespace qv::escape
