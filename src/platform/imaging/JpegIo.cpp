// Error handling for libjpeg: failures jump back to the caller; warnings (a truncated
// stream, for one) are not fatal, as libjpeg pads what is missing. And the size check of
// a stream's header.
#include "platform/imaging/JpegIo.h"

#include <cmath>

#include "platform/imaging/QvImgErrors.h"

namespace {

[[noreturn]] void ErrorExit(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<JpegErrorJump*>(cinfo->err);
    std::longjmp(err->jump, 1);
}

void OutputMessage(j_common_ptr) {}

uint64_t RoundUp(uint64_t n, uint64_t step) { return (n + step - 1) / step * step; }

} // namespace

jpeg_error_mgr* JpegInstallErrors(JpegErrorJump& err)
{
    jpeg_std_error(&err.mgr);
    err.mgr.error_exit = ErrorExit;
    err.mgr.output_message = OutputMessage;
    return &err.mgr;
}

int32_t JpegCheckHeader(jpeg_decompress_struct& cinfo)
{
    if (cinfo.image_width > kJpegMaxWidth || cinfo.image_height > kJpegMaxHeight)
        return kImgErrTooLarge;
    // The whole-image coefficient arrays as libjpeg lays them out (whole MCUs); the header
    // read has sized every component.
    uint64_t coefficientBytes = 0;
    for (int c = 0; c < cinfo.num_components; ++c) {
        const jpeg_component_info& comp = cinfo.comp_info[c];
        coefficientBytes += RoundUp(comp.width_in_blocks, uint64_t(comp.h_samp_factor)) *
                            RoundUp(comp.height_in_blocks, uint64_t(comp.v_samp_factor)) * sizeof(JBLOCK);
    }
    if (coefficientBytes > kJpegMaxCoefficientBytes)
        return kImgErrTooLarge;
    // A split holds the page's coefficients and those of both faces at once; nothing else
    // libjpeg keeps comes near. Beyond this its arrays fail instead of growing.
    cinfo.mem->max_memory_to_use = long(2 * kJpegMaxCoefficientBytes + (uint64_t(256) << 20));
    return 0;
}

uint32_t JpegDensityToDpi(uint8_t unit, uint16_t density)
{
    if (unit == 1)
        return density;
    if (unit == 2)
        return static_cast<uint32_t>(std::lround(density * 2.54));
    return 0;
}
