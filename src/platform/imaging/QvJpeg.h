// JPEG in and out on libjpeg-turbo: decoding a page, a strip of it or one face of a split
// duplex page; splitting a duplex page without re-encoding; compression at a quality
// table value; saving with a comment; rewriting the height of a stream written in strips.
// Any thread may call these; they share no state.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/imaging/QvImage.h"

// libjpeg quality (1..100) for a compression table value 0..1024 of the settings
// (smaller values keep more detail: 0 best, 286 the page streams, 389 the default).
int JpegQualityFromTable(uint32_t tableValue);

// Decodes a whole JPEG into a new image (24-bit colour or 8-bit grey) and a new
// description with its size and resolution. flags is accepted for the callers and unused.
int32_t QvSvcReadJPEG(const uint8_t* data, uint32_t size, ImageDescriptionHandle* descOut,
                      QVIMG** imageOut, int32_t flags);
// The same into a description that the caller owns (a face of a split page).
int32_t QvSvcReadSplitedJPEG(const uint8_t* data, uint32_t size, ImageDescriptionHandle desc,
                             QVIMG** imageOut, int32_t flags);
// A new description of the stream read from its header alone (nothing is decoded): size,
// depth, resolution, cType "jpeg" and dataSize.
int32_t QvSvcReadJPEGDescription(const uint8_t* data, uint32_t size, ImageDescriptionHandle* descOut);
// Decodes only lines [firstLine, firstLine + lines) (cut at the bottom of the image).
int32_t QvSvcReadJPEGForSubImage(const uint8_t* data, uint32_t size, ImageDescriptionHandle* descOut,
                                 QVIMG** imageOut, uint32_t lines, uint32_t firstLine);

// Splits a duplex page (front above back, equal heights) into two JPEG streams, allocated
// with malloc for the caller to free. When the halves meet on a block boundary the
// coefficients are copied without a decode; otherwise each half is re-encoded.
// descOut receives the description of one face.
int32_t QvSvcSplitJPEG(const uint8_t* data, uint32_t size, uint8_t** front, uint32_t* frontSize,
                       uint8_t** back, uint32_t* backSize, ImageDescriptionHandle* descOut);

// Image types of the output layer.
inline constexpr uint16_t kImageTypeJpeg = 0;
inline constexpr uint16_t kImageTypePng = 1;
// Compresses image at the table value's quality with the description's resolution into
// out; the description's data size and quality are set. A 1-bit image is written as grey.
int32_t QvSvcCompressJPEG(const QVIMG* image, ImageDescriptionHandle desc, uint32_t tableValue,
                          uint16_t imageType, std::vector<uint8_t>* out);
// Writes JPEG data to path with comment (up to 127 bytes) as its first marker, through a
// temporary file renamed into place. File errors come back as -34 (disk full), -43 (folder
// missing), -5000 (access denied) or kImgErrFile.
int32_t QvSvcSaveJPEGImgFile(const char* path, const uint8_t* data, uint32_t size, uint16_t imageType,
                             const char* comment);
// Rewrites the height in the frame header of a JPEG stream in place.
int32_t QvSvcChangeJPEGHeight(uint8_t* data, uint32_t size, uint16_t height);

// Chroma sampling of an encode: the library's default (4:2:0), or every component at full
// resolution (4:4:4), which strip splicing needs so that blocks count the same in all three.
enum class JpegSampling { kDefault, kFull };
// Encodes raw pixels; the shared core of the compression calls, the renderer and the image
// plug-in. Always baseline with the standard Huffman tables and no restart interval, so
// equal inputs give equal headers.
int32_t EncodeJpeg(const QVIMG& image, int quality, uint32_t hRes, uint32_t vRes, std::vector<uint8_t>* out,
                   JpegSampling sampling = JpegSampling::kDefault);
