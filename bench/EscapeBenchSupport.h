// What the escape-code benchmarks share: the image plug-in opened as start-up opens it, and
// the peer, libjpeg-turbo encoding a whole page in one call (every component at full
// resolution, the quality of the strip encoder's code 5).
#pragma once

#include <dlfcn.h>
#include <jpeglib.h>

#include <cstdint>
#include <cstdlib>

#include "core/apps/BundlePaths.h"
#include "core/services/ShellGlobals.h"
#include "platform/imaging/QvJpeg.h"

namespace qv::bench {

inline bool PlugIn()
{
    if (!qv::gIPPDylib_MiniDriver)
        qv::gIPPDylib_MiniDriver =
            ::dlopen(qv::BundleFile("Contents/PlugIns/libIPP_dlib_ext_v7_0.so").c_str(), RTLD_NOW);
    return qv::gIPPDylib_MiniDriver != nullptr;
}

// RGB rows of stride bytes; returns the size of the stream.
inline size_t PeerEncode(const uint8_t* px, uint32_t width, uint32_t height, uint32_t stride)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &mem, &size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, JpegQualityFromTable(286), TRUE);
    cinfo.dct_method = JDCT_ISLOW;
    for (int c = 0; c < 3; ++c)
        cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(px + size_t(cinfo.next_scanline) * stride);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::free(mem);
    return size;
}

} // namespace qv::bench
