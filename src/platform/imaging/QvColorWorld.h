// Colour worlds from device colour profiles (ICC, lcms2) and gamma tables read from
// ".gmm" resources. Both are opaque to the callers, who hand them on in the job block.
// Any thread may create or release them; one world may be applied by one thread at a time.
#pragma once

#include <cstdint>

#include "platform/imaging/QvImage.h"
#include "platform/imaging/QvSvcTypes.h"

// A transform from the device profile at path to sRGB, for 24-bit RGB pixels.
int32_t QvSvcCreateCWfromDevClrProfile(QvColorWorld** world, const char* profilePath, uint8_t hardwareType);
void QvSvcDisposeColorWorld(QvColorWorld* world);
// Converts the pixels of a 24-bit image in place; other depths are left alone.
int32_t QvSvcApplyColorWorld(QvColorWorld* world, QVIMG* image);

// A ".gmm" file holds 256 bytes (one curve for every channel) or 768 bytes (red, green,
// blue curves); the document variant is the same table, marked for document pages.
int32_t QvSvcReadGammaLUT(const char* path, QvGammaLUT** table);
int32_t QvSvcReadGammaLUTForDoc(const char* path, QvGammaLUT** table);
// Releases a table; null is ignored.
void QvSvcReleaseGammaLUT(QvGammaLUT* table);
// Applies a table to an 8-bit or 24-bit image in place.
int32_t QvSvcApplyGammaLUT(const QvGammaLUT* table, QVIMG* image);
