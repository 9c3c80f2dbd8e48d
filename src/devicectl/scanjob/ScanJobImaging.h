// What the scan job threads use of the page image processing: the per-page parameters,
// the image framework's job set-up and reset and the JPEG height rewrite.
#pragma once

#include <cstdint>

#include "devicectl/QVDevCtl.h"
#include "devicectl/imageproc/QVImageProcRecords.h"

#include "platform/imaging/QvImgFrmwk.h"
#include "platform/imaging/QvJpeg.h"

namespace qv {

// Image parameters of one page from its record and the property block. fixedResolutions:
// the kT300 and the overhead scanner use their own resolutions.
void FillImageParams(QVDevCtl* dev, const QV_SCAN_IMAGE& page, bool fixedResolutions, QV_IMAGE_PARAMS* p);

} // namespace qv
