// libjpeg plumbing shared by the JPEG modules: an error manager that returns by longjmp,
// so that a corrupt stream gives a result code instead of ending the process, and the
// size check that every decode makes once the header is read.
#pragma once

#include <csetjmp>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

struct JpegErrorJump {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

// Installs the error manager on cinfo's err pointer.
jpeg_error_mgr* JpegInstallErrors(JpegErrorJump& err);

// The largest stream a page can be: the widest scan window (18.6 in) and two faces of the
// longest page (35.3 in) one above the other, at 600 dpi, with some margin.
inline constexpr uint32_t kJpegMaxWidth = 12000;  // 20 in at 600 dpi
inline constexpr uint32_t kJpegMaxHeight = 43200; // 2 x 36 in at 600 dpi
// DCT coefficients of such a longest duplex page (5224 x 41424) in colour without chroma
// subsampling take 1.3 GB; libjpeg holds them whole for a progressive stream and a split.
inline constexpr uint64_t kJpegMaxCoefficientBytes = uint64_t(3) << 29; // 1.5 GiB

// Call right after jpeg_read_header: refuses with kImgErrTooLarge a stream whose header
// claims more than any page, before libjpeg allocates for it (a few hundred bytes can
// claim gigabytes), and caps libjpeg's memory for the rest of the job. 0 when it may go on.
int32_t JpegCheckHeader(jpeg_decompress_struct& cinfo);

// Dots per inch of a JFIF density (unit 1 dots per inch, 2 dots per centimetre); 0 without a unit.
uint32_t JpegDensityToDpi(uint8_t unit, uint16_t density);
