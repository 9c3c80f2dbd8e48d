// Cleans dust specks out of an averaged white reference line before the shading table is
// computed: a pixel noticeably darker than the pixels one pellet to each side is replaced by
// their mean unless a bright neighbour, a listed sensor defect or a one-pixel dip explains it
// better. Every pixel found out of line is marked in the face's defect map (+2). Plain
// functions over plain records; no state between calls.
#pragma once

#include <cstdint>

#include "core/ResultCodes.h"

namespace qv::escape {

// Bytes of one face's defect map: one per 600-dpi sensor position; 1 marks a listed defect.
inline constexpr uint32_t kDefectMapSize = 5184;

// One face of one colour row.
struct _crrct_dust_info {
    uint8_t* map = nullptr;             // kDefectMapSize bytes
    uint16_t slice = 0;
    const uint16_t* reference = nullptr; // white minus black before any correction
    uint16_t* work = nullptr;           // the samples being corrected
    uint32_t step = 1;                  // samples between two pixels of the face
    uint32_t pixels = 0;
    bool lowRes = true;                 // any resolution but 600
    uint16_t dustLevel = 0, whiteLevel = 0, noiseLevel = 0, downLevel = 0;
};

// The pixel being examined.
struct _ibutu_check_info {
    const uint8_t* map = nullptr;
    uint16_t pixel = 0;
    bool lowRes = true;
    uint8_t defectNote = 0; // 1: a listed defect next to a neighbour pellet; 2: too many in the down window
};

// Position flags of a pellet from its place inside its chip.
inline constexpr uint16_t kPelletChipFirst = 0x01, kPelletChipLast = 0x02, kPelletNoWhiteLeft = 0x04,
                          kPelletNoWhiteRight = 0x08, kPelletNoDownLow = 0x10, kPelletNoDownHigh = 0x20,
                          kPelletNoNoiseLeft = 0x40, kPelletNoNoiseRight = 0x80;

// oneFace: every sample is the one face's; otherwise a pixel is three samples (front, back, a
// third). rowStridePixels: pixels between two colour rows. Returns 0, or 0xF0000001 when the
// work memory cannot be had (output untouched). Maps hold kDefectMapSize bytes; in the one-face
// layout the back's may be null.
QVResult CrrctDustShdData(bool oneFace, uint32_t firstPixel, uint32_t lastPixel, const uint16_t* white,
                          const uint16_t* black, uint16_t* out, uint32_t rowStridePixels, uint32_t lineBytes,
                          uint32_t resolution, uint16_t frontSlice, uint8_t* frontMap, uint16_t backSlice,
                          uint8_t* backMap);

// Level split and restore of the N first pixels of every row and face: m = min(white, black).
void CalcW_Down_B_forCrrctDust(bool oneFace, uint32_t pixels, uint32_t rowStridePixels, const uint16_t* white,
                               const uint16_t* black, uint16_t* out, uint16_t* minimum);
void CalcW_Plus_B_forCrrctDust(bool oneFace, uint32_t pixels, uint32_t rowStridePixels, uint16_t* out,
                               const uint16_t* minimum);

void discriminateDust(_crrct_dust_info& info);
uint16_t JudgePelletPosiDSweep(uint32_t pellet);
// false: the window holds too few usable values.
bool SetPelletThrshDSweep(_crrct_dust_info& info, uint32_t pixel);
// true: a neighbour pellet is bright enough to explain the dip.
bool JudgWhiteDust(const _crrct_dust_info& info, _ibutu_check_info& check, uint16_t flags);
// true: the pixel lies below its surroundings by more than the down level.
bool CheckDownLevelDstSweep(const _crrct_dust_info& info, _ibutu_check_info& check, uint16_t flags);
// true: two adjacent pixels dip in the reference copy.
bool JudgDustNoise(const _crrct_dust_info& info, const _ibutu_check_info& check, uint16_t flags, uint32_t inPellet);
bool CheckIbutsuSweepDust(const uint8_t* map, int64_t pixel, bool lowRes);
bool CheckIbutsuFandBdotSweepDust(const uint8_t* map, int64_t pixel, bool lowRes);

} // namespace qv::escape
