// The last step of every preview: a page already scaled to the preview's size, given the
// job's colour world when it has one, as JPEG at the preview quality.
#pragma once

#include <cstdint>

#include <opencv2/core.hpp>

#include "platform/imaging/QvSvcTypes.h"

// scaled is CV_8UC1 or CV_8UC3; previewDpi its resolution. The preview is new and the
// caller's; kImgErrMemory or the encoder's code on failure.
int32_t PreviewFromScaled(const cv::Mat& scaled, uint32_t previewDpi, QvColorWorld* world, QvPreview** preview);
