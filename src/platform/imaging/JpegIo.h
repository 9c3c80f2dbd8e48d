// libjpeg plumbing shared by the JPEG modules: an error manager that returns by longjmp,
// so that a corrupt stream gives a result code instead of ending the process.
#pragma once

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

struct JpegErrorJump {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

// Installs the error manager on cinfo's err pointer.
jpeg_error_mgr* JpegInstallErrors(JpegErrorJump& err);
