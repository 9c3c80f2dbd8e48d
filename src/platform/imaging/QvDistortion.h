// The distortion correction of the first-generation scanners' faces: a set-up per job from
// the device's fourteen correction values and its read-position offsets, a correction per
// decoded face, and a reset. What this stand-in corrects is the read position: each face
// moves sideways by its signed offset (pixels), the uncovered edge white; the correction
// values are kept with the set-up but not modelled. Any thread; set-ups are shared.
#pragma once

#include <cstdint>

#include "platform/imaging/QvImage.h"

// Forgets every set-up.
void QvSvcQDDistClear();
// A set-up from 14 values (fixed point times 10000; kinds other than 1 refused) and the
// 6-byte offsets (front, back signed bytes, then two 16-bit position offsets; kinds other
// than 2 refused). True and a handle, or false.
bool QvSvcQDDistInit(ImageDescriptionHandle desc, const int32_t* correction, int32_t correctionKind,
                     const uint8_t* offsets, int32_t offsetKind, uint32_t* handle);
// A corrected copy of one face (the back face with back set); 0, or a non-zero 16-bit code
// and no image.
int16_t QvSvcQDDistCorr(const QVIMG* image, ImageDescriptionHandle desc, QVIMG** out, bool back, uint32_t handle);

