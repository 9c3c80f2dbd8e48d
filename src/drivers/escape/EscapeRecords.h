// Plain records of the escape-code scanner classes (J620 family), shared with the J2180 and
// overhead classes. The records that travel to the device keep their wire layout, pinned by
// the asserts below; they are sent through the explicit serialisers, never by address, so the
// host's byte order never reaches the wire.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

// A scan window as the scan preparation computes it and the window descriptors read it.
struct J620_WINDOW_INFO {
    uint8_t ucImageComposition = 0;
    uint16_t uiXRes = 0;
    uint16_t uiYRes = 0;
    uint32_t ulULX = 0;
    uint32_t ulULY = 0;
    uint32_t ulWidth = 0;
    uint32_t ulLength = 0;
    uint32_t ulPaperWidth = 0;
    uint32_t ulPaperLength = 0;
    uint32_t ulSkipLine = 0;       // lines to skip at the top of the device's stream
    uint32_t ulBytesPerLine = 0;
    uint16_t uiDMALines = 0;       // lines per transfer block
};

// Where the colour planes of one device line lie, and the sizes of the line before and
// after the plane-to-pixel conversion.
struct _2PagesFunc {
    uint32_t dwSrcBytePerLine = 0, dwDstBytePerLine = 0, dwBL0 = 0, dwBL1 = 0, dwBL2 = 0, dwBL6 = 0,
             dwDstBytePerLine_8 = 0;
    uint32_t dwLeftOverscan = 0; // pixels at each end of a line the top-of-paper search leaves out
};

// Decoded image-length reply. The bit word sits in the low bits first (GCC allocates
// bit-fields from the least significant bit on every target we build for).
struct J620_ADF_IMAGE_INFO {
    uint16_t bfHobberEmpty : 1;
    uint16_t bfEndPaper : 1;
    uint16_t bfReserve1 : 3;
    uint16_t bfADFCoverOpen : 1;
    uint16_t bfReserve2 : 2;
    uint16_t bfReqEnd : 1;
    uint16_t bfReserve3 : 4;
    uint16_t bfADFCoverOpen2 : 1;
    uint16_t bfEmpty : 1;
    uint16_t bfTop : 1;
    uint16_t wImageLength[2];  // lines the device reports, 0 front, 1 back
    uint16_t wPaperLength[2];
};
static_assert(sizeof(J620_ADF_IMAGE_INFO) == 10);
static_assert(offsetof(J620_ADF_IMAGE_INFO, wImageLength) == 2);

// How the host-side correction emits a side.
struct J620_CONTROL_PARA {
    bool bReverseColor = false;  // never set by the escape-code family
    uint8_t ucCompType = 0;      // bit 7: JPEG strips; clear: raw lines
    uint8_t ucCompArg = 0;       // JPEG quality code of the strip encoder
};
static_assert(sizeof(J620_CONTROL_PARA) == 3);

// Per-side corrections decoded from the device's EEPROM; index 0 front, 1 back.
struct J620_PARA_FROM_EEPROM {
    int8_t s8XOffset[2];                   // pixels at 600 dpi
    int8_t s8XUserOffset[2];               // pixels at 600 dpi
    int8_t s8YOffset[2];                   // lines at 600 dpi
    int8_t s8YUserOffset[2];               // lines at 600 dpi
    int8_t s8XMagnification[2];            // 1/1000
    int8_t s8XUserMagnification[2];        // 1/1000
    int8_t s8YMagnification[2];            // 1/2000
    int8_t s8YUserMagnificaiton[2];        // 1/1000
    int8_t s8YThermistorMagnification[2];  // 1/2000
    uint8_t u8WhtAdjColor[2][3];           // white-adjust factor per side and colour
    uint8_t u8PrnuVersion;                 // version of the defect-pixel data
    uint8_t u8Slice[2][2];                 // slice values of the defect-pixel data
    uint8_t u8Thermistor;
};
static_assert(sizeof(J620_PARA_FROM_EEPROM) == 30);
static_assert(offsetof(J620_PARA_FROM_EEPROM, u8WhtAdjColor) == 18);
static_assert(offsetof(J620_PARA_FROM_EEPROM, u8Thermistor) == 29);

// The USB speed and power bits of the hardware status, kept at creation.
struct J620_USB_INFO {
    uint8_t USBSpeed = 0;
    uint8_t USBPower = 0;
};

// The PRNU diagnostic mode of the shading read.
struct _send_diagnostic_prnu_mode {
    uint8_t byMode_F = 0;
    uint16_t wValue_F = 0;
    uint8_t byMode_B = 0;
    uint8_t wValue_B = 0;
};

// One gain and offset result in the field order of its wire form. Fields hold host values;
// SerializeAgcData writes them most significant byte first.
struct _AGCDATA {
    uint32_t ulRsv = 0;
    uint16_t uiOff_Front = 0;   // two's complement, -128..127
    uint16_t uiOff_Back = 0;
    uint16_t uiOff_Rsv = 0;
    uint16_t uiGain_Front = 0;  // 0..63
    uint16_t uiGain_Back = 0;
    uint16_t uiGain_Rsv = 0;
    uint32_t ulSttG_Front = 0;
    uint32_t ulSttG_Back = 0;
    uint32_t ulSttG_Rsv = 0;
};
static_assert(sizeof(_AGCDATA) == 28);
static_assert(offsetof(_AGCDATA, uiOff_Front) == 4);
static_assert(offsetof(_AGCDATA, uiGain_Front) == 10);
static_assert(offsetof(_AGCDATA, ulSttG_Front) == 16);
static_assert(offsetof(_AGCDATA, ulSttG_Rsv) == 24);

inline constexpr size_t kAgcDataWireSize = 28;

// The 28 wire bytes of a gain and offset result, big-endian.
std::array<uint8_t, kAgcDataWireSize> SerializeAgcData(const _AGCDATA& agc);
// Reads 28 big-endian bytes back; false when fewer bytes are given.
bool ParseAgcData(std::span<const uint8_t> bytes, _AGCDATA& out);

// One cached gain and offset result.
struct _AGCPRM {
    bool bEnable = false;
    _AGCDATA stAGC;
};

// Shading headers, sent byte for byte (16-bit values least significant byte first).
struct J620_BLACK_SHADING_HEADER {
    uint16_t uiF_BBase = 0;
    uint16_t uiF_BBaseReserve = 0;
    uint16_t uiB_BBase = 0;
    uint16_t uiB_BBaseReserve = 0;
    uint16_t uiD_BBase = 0;
    uint16_t uiD_BBaseReserve = 0;
    uint8_t ucBTblBitNum = 0;
    uint8_t ucBTblBitShift = 0;
};
static_assert(sizeof(J620_BLACK_SHADING_HEADER) == 14);

struct J620_WHITE_SHADING_HEADER {
    uint16_t uiF_WBase = 0;
    uint16_t uiB_WBase = 0;
    uint16_t uiD_WBase = 0;
    uint8_t ucWTblBitShift = 0;
    uint8_t ucReserve = 0;
};
static_assert(sizeof(J620_WHITE_SHADING_HEADER) == 8);

inline constexpr size_t kShadingTableEntries = 48192;

// One cached shading result; value-initialised it is all zero and disabled.
struct _SHDPRM {
    bool bEnable = false;
    uint8_t ucReserve = 0;
    J620_BLACK_SHADING_HEADER stBShd;
    J620_WHITE_SHADING_HEADER stWShd;
    uint16_t uiShdTbl[kShadingTableEntries] = {};
    uint32_t ulSize = 0;  // table bytes that are sent
};
static_assert(sizeof(_SHDPRM) == 96412);
static_assert(offsetof(_SHDPRM, stBShd) == 2);
static_assert(offsetof(_SHDPRM, stWShd) == 16);
static_assert(offsetof(_SHDPRM, uiShdTbl) == 24);
static_assert(offsetof(_SHDPRM, ulSize) == 96408);

inline constexpr size_t kBlackShadingHeaderWireSize = 14;
inline constexpr size_t kWhiteShadingHeaderWireSize = 8;

// Wire bytes of the two shading headers and of the table, little-endian.
std::array<uint8_t, kBlackShadingHeaderWireSize> SerializeBlackShadingHeader(const J620_BLACK_SHADING_HEADER& h);
std::array<uint8_t, kWhiteShadingHeaderWireSize> SerializeWhiteShadingHeader(const J620_WHITE_SHADING_HEADER& h);
// Writes the first `entries` table entries into `out` (2 bytes each); returns the bytes
// written, 0 when `out` is too small or `entries` exceeds the table.
size_t SerializeShadingTable(const _SHDPRM& shd, size_t entries, std::span<uint8_t> out);
