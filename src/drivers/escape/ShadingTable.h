// The shading table of the escape-code scanners: the calibration line geometry, the averaging
// of sixteen line blocks, and the packing of the black and white references into one table of
// 16-bit entries (black in the low 8 - n bits, white in the high 8 + n). Plain functions over
// the byte layout the scanner sends: row r at r x S, pixel i at 6 x i, front, back and a third
// sample, 16-bit least significant byte first.
#pragma once

#include <cstdint>

#include "drivers/escape/EscapeRecords.h"

namespace qv::escape {

struct CalibrationGeometry {
    uint32_t stride;    // S: bytes from one colour row to the next
    uint32_t blockSize; // L: one line block
};

// 0 up to 150 dpi, 1 for 151..200, 2 for 201..300, 3 above.
int ResolutionClass(uint32_t xRes);
CalibrationGeometry CalibrationGeometryOf(uint32_t xRes, bool usbPower, uint8_t hardwareType);
// The last sensor pixel read at xRes.
uint32_t LastCalibrationPixel(uint32_t xRes);

// The black part's bit number and shift for the black line's range (max - min).
void BlackTableBits(uint32_t range, uint8_t* bits, uint8_t* shift);
// The white part's shift for the white line's range beside a black part of bits bits.
uint8_t WhiteTableShift(uint32_t range, uint32_t bits);

// Per row, pixel and face: the sum of the sixteen blocks' samples (block k at k x L) >> 4.
void GetAveLine(const uint8_t* blocks, uint32_t blockSize, uint32_t stride, uint32_t first, uint32_t last,
                uint8_t* line);
// black := black - (white - black) / 100, clamped to 0..65535.
void AdjustShdB(const uint8_t* white, uint8_t* black, uint32_t stride, uint32_t first, uint32_t last);
// Bases, bit number and shift of the black part, and the black part of each entry.
void CalcShdB(const uint8_t* black, uint32_t stride, uint32_t first, uint32_t last, _SHDPRM& out);
// The white-adjust factors per face and colour (0 counts as 100) and the face gains 1.6 and 1.8.
void AdjustShdTbl(uint8_t* white, uint32_t stride, uint32_t first, uint32_t last, const uint8_t (&adjust)[2][3]);
// white := white - black (0 below), adjusted, then packed above the black part.
void CalcShdW(uint8_t* white, const uint8_t* black, uint32_t stride, uint32_t first, uint32_t last,
              const uint8_t (&adjust)[2][3], _SHDPRM& out);

} // namespace qv::escape
