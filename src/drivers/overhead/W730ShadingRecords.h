// The overhead scanner's shading records as the device stores them and as the cache files
// carry them, the layout of the white shading block, and the process-wide tables of the
// shading step.
#pragma once

#include <cstddef>
#include <cstdint>

// Geometry of one shading map.
struct CLBMAP_W730SHDINFO {
    int32_t nSizeX = 0; // map columns (after expansion: image pixels)
    int32_t nSizeY = 0; // map lines (after expansion: table lines)
    int32_t nAveX = 0;  // image pixels one map column covers
    int32_t nAveY = 0;  // image lines one map line covers
};
static_assert(sizeof(CLBMAP_W730SHDINFO) == 16);

// The 32-byte map header, little-endian on the wire.
struct CLBMAP_W730SHD {
    uint16_t wYear = 0;
    uint8_t byMonth = 0; // 0xFF: no stamp
    uint8_t byDay = 0;
    uint8_t byHour = 0;
    uint8_t byMinute = 0;
    uint8_t bySecond = 0;
    uint8_t byKind = 0;  // a white header carries 0
    uint8_t byLevel = 0; // white: < 100 target 246, else 210; black in memory: 1 = flat
    uint8_t byReserved[7] = {};
    CLBMAP_W730SHDINFO stInfo;
};
static_assert(sizeof(CLBMAP_W730SHD) == 32);
static_assert(offsetof(CLBMAP_W730SHD, byLevel) == 8);
static_assert(offsetof(CLBMAP_W730SHD, stInfo) == 16);

// The camera calibration block the device keeps beside its shading maps.
struct CAMERA_AGC_INFO {
    int16_t sAGC_White_X1 = 0;
    int16_t sAGC_White_Y1 = 0;
    int16_t sAGC_White_X2 = 0;
    int16_t sAGC_White_Y2 = 0;
    int16_t sPaperTop_Y = 0;
    int16_t sPaperEnd_Y = 0;
    uint16_t wTime = 0;
    uint16_t wGain = 0;
    uint32_t dwPosAGCResult = 0; // 0 or 0xFFFFFFFF: empty
    uint16_t wGain3[3] = {};
    uint16_t wTimeNo = 0;
    uint16_t wGainNo = 0;
    uint8_t reserved[50] = {};
};
static_assert(sizeof(CAMERA_AGC_INFO) == 80);
static_assert(offsetof(CAMERA_AGC_INFO, dwPosAGCResult) == 16);

// Parameters of the gain conversions.
struct _CALC_KavikSHD_PARAM {
    int32_t nBlack = 0;         // 0 none, > 0 one level for all, < 0 the black map
    int32_t nValuesPerLine = 0; // 3 x map columns
    int32_t nBlackStep = 0;     // bytes per black-map line
    int32_t nLines = 0;
    uint8_t* pData = nullptr;         // first white value; widened to 16 bits in place
    const uint8_t* pBlack = nullptr;  // first black byte
};

namespace qv::overhead {

// The sensor geometry the maps expand to.
inline constexpr int32_t kShadingWidth = 5856;
inline constexpr int32_t kShadingHeight = 4464;

// The white shading block and its fixed regions.
inline constexpr size_t kWhiteBlockSize = 83'694'024;
inline constexpr size_t kMapRegionSize = 41'846'976; // 5856 x 2382 x 3
inline constexpr size_t kOffWhiteHeader = 0;
inline constexpr size_t kOffEHeader = 32;
inline constexpr size_t kOffDeviceId = 64;
inline constexpr size_t kOffStale = 68;
inline constexpr size_t kOffReload = 69;
inline constexpr size_t kOffHalfY = 70;
inline constexpr size_t kOffWhiteMap = 72;
inline constexpr size_t kOffEMap = 41'847'048;
inline constexpr size_t kBlackDataSize = kMapRegionSize;

// Map kinds of the device's shading reads.
inline constexpr int kShadingKindHeader = 0;
inline constexpr int kShadingKindWhiteData = 10;
inline constexpr int kShadingKindBlackData = 12;
inline constexpr int kShadingKindCamera = 23;

} // namespace qv::overhead

// 256 gains V / i (V for 0 and 1), V = 246 x 256 or 210 x 256 by the white level.
extern uint16_t g_wW730ShadingValue[256];
// The clamp table for indexes -1024..65535, reached through g_pbyNormalLUT.
extern uint8_t g_byNormalLUT[1024 + 65536];
extern uint8_t* const g_pbyNormalLUT;
// log2 of a reduction factor 1..16 (0 for 0).
extern const int32_t g_ShiftBit[17];

namespace qv::overhead {
// Fills g_byNormalLUT once for the process.
void BuildNormalLUT();
// Rebuilds g_wW730ShadingValue when its target differs from the one byLevel asks for.
void BuildShadingValues(uint8_t byLevel);
} // namespace qv::overhead
