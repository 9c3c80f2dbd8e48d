// The scaled decode: rows come out of libjpeg already reduced, in RGB for a colour stream,
// and the grey copy is made from them with the same luma weights as the face step's own
// reduction of a decoded page.
#include "platform/imaging/JpegScaled.h"

#include <algorithm>
#include <cstring>

#include "platform/imaging/JpegIo.h"
#include "platform/imaging/QvImgErrors.h"
#include "platform/imaging/QvJpeg.h"

namespace qv::imaging {
namespace {

// Reads a page's size and resolution from the JPEG header, or decodes the page at reduced size
// into matrices. JpegReadInfo and JpegDecodeScaled open the stream in the same order: error
// manager, setjmp, header, then the size check before the decoder allocates for the page. Both
// report through Fill, which gives the unreduced size whatever the factor and accepts a null info.
// QvSvcReadJPEGDescription turns the header's values into a new description that the caller owns.
void Fill(const jpeg_decompress_struct& cinfo, JpegScaledInfo* info)
{
    if (!info)
        return;
    info->fullSize = cv::Size(static_cast<int>(cinfo.image_width), static_cast<int>(cinfo.image_height));
    info->hRes = JpegDensityToDpi(cinfo.density_unit, cinfo.X_density);
    info->vRes = JpegDensityToDpi(cinfo.density_unit, cinfo.Y_density);
    info->colour = cinfo.num_components != 1;
}

} // namespace

int32_t JpegReadInfo(const uint8_t* data, uint32_t size, JpegScaledInfo* info)
{
    if (!data || size < 4)
        return kImgErrParam;
    jpeg_decompress_struct cinfo;
    JpegErrorJump err;
    cinfo.err = JpegInstallErrors(err);
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return kImgErrBadJpeg;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, size);
    jpeg_read_header(&cinfo, TRUE);
    const int32_t rc = JpegCheckHeader(cinfo);
    // Filled only when the check passes, so a refused stream leaves info unchanged; either way the
    // decoder is destroyed below.
    if (rc == 0)
        Fill(cinfo, info);
    jpeg_destroy_decompress(&cinfo);
    return rc;
}

bool JpegScalesBy(int factor) { return factor == 1 || factor == 2 || factor == 4 || factor == 8; }

int32_t JpegDecodeScaled(const uint8_t* data, uint32_t size, int factor, cv::Mat& grey, cv::Mat& colour,
                         JpegScaledInfo* info, int maxRows, const ScaledRows& goOn, bool* stopped)
{
    // Cleared ahead of the parameter checks, so an error return never looks like a stop asked for
    // by goOn.
    if (stopped)
        *stopped = false;
    if (!data || size < 4 || !JpegScalesBy(factor))
        return kImgErrParam;
    jpeg_decompress_struct cinfo;
    JpegErrorJump err;
    cinfo.err = JpegInstallErrors(err);
    // The matrices are the caller's, so only the decoder is released; they may hold part of the
    // page after a failure.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return kImgErrBadJpeg;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, size);
    jpeg_read_header(&cinfo, TRUE);
    if (const int32_t rc = JpegCheckHeader(cinfo); rc != 0) {
        jpeg_destroy_decompress(&cinfo);
        return rc;
    }
    const bool isColour = cinfo.num_components != 1;
    cinfo.out_color_space = isColour ? JCS_RGB : JCS_GRAYSCALE;
    cinfo.scale_num = 1;
    // Must be set before the start, which works out the output size, rounding up: a width of 1001
    // at factor 4 gives 251.
    cinfo.scale_denom = static_cast<unsigned>(factor);
    // Judgements read means of blocks: smooth chroma upsampling adds nothing to them.
    cinfo.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&cinfo);
    const int w = static_cast<int>(cinfo.output_width);
    int h = static_cast<int>(cinfo.output_height);
    if (maxRows > 0)
        h = std::min(h, maxRows);
    // OpenCV keeps the existing buffer when size and type already match, so repeated calls can
    // reuse it.
    grey.create(h, w, CV_8UC1);
    if (isColour)
        colour.create(h, w, CV_8UC3);
    else
        colour.release();
    while (int(cinfo.output_scanline) < h) {
        const int y = static_cast<int>(cinfo.output_scanline);
        // A grey stream decodes straight into grey; a colour row goes into colour first and its
        // grey is computed from it.
        JSAMPROW row = isColour ? colour.ptr<uint8_t>(y) : grey.ptr<uint8_t>(y);
        jpeg_read_scanlines(&cinfo, &row, 1);
        if (isColour) {
            uint8_t* g = grey.ptr<uint8_t>(y);
            // The weights add up to 256 and 128 rounds the shift: white stays 255, pure red gives
            // 77.
            for (int x = 0; x < w; ++x, row += 3)
                g[x] = static_cast<uint8_t>((77 * row[0] + 150 * row[1] + 29 * row[2] + 128) >> 8);
        }
        // Asked once the grey row is complete. A false answer on the last row also counts as
        // stopped.
        if (goOn && !goOn(grey, y + 1)) {
            if (stopped)
                *stopped = true;
            break;
        }
    }
    Fill(cinfo, info);
    // Finishing is an error while rows remain, as after maxRows or a stop, so those decodes are
    // aborted.
    if (cinfo.output_scanline == cinfo.output_height)
        jpeg_finish_decompress(&cinfo);
    else
        jpeg_abort_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return 0;
}

} // namespace qv::imaging

int32_t QvSvcReadJPEGDescription(const uint8_t* data, uint32_t size, ImageDescriptionHandle* descOut)
{
    if (!descOut)
        return kImgErrParam;
    *descOut = nullptr;
    qv::imaging::JpegScaledInfo info;
    if (const int32_t rc = qv::imaging::JpegReadInfo(data, size, &info); rc != 0)
        return rc;
    ImageDescriptionHandle desc = NewImageDescriptionHandle();
    if (!desc)
        return kImgErrMemory;
    (*desc)->width = uint32_t(info.fullSize.width);
    (*desc)->height = uint32_t(info.fullSize.height);
    (*desc)->depth = info.colour ? 24 : 8;
    (*desc)->hRes = info.hRes;
    (*desc)->vRes = info.vRes;
    (*desc)->dataSize = size;
    // Four characters, with no terminator written.
    std::memcpy((*desc)->cType, "jpeg", 4);
    *descOut = desc;
    return 0;
}
