// Error handling for libjpeg: failures jump back to the caller; warnings (a truncated
// stream, for one) are not fatal, as libjpeg pads what is missing.
#include "platform/imaging/JpegIo.h"

namespace {

[[noreturn]] void ErrorExit(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<JpegErrorJump*>(cinfo->err);
    std::longjmp(err->jump, 1);
}

void OutputMessage(j_common_ptr) {}

} // namespace

jpeg_error_mgr* JpegInstallErrors(JpegErrorJump& err)
{
    jpeg_std_error(&err.mgr);
    err.mgr.error_exit = ErrorExit;
    err.mgr.output_message = OutputMessage;
    return &err.mgr;
}
