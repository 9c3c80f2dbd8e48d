// libjpeg-turbo's scaled decode of a page: the DCT blocks are transformed straight to the
// smaller size, so a 1/4 or 1/8 copy costs little more than reading the stream. The face
// step judges a page (its edges, skew, blank test) on such a copy before, or instead of,
// decoding it whole.
#pragma once

#include <cstdint>
#include <functional>

#include <opencv2/core.hpp>

#include "platform/imaging/QvImage.h"

namespace qv::imaging {

struct JpegScaledInfo {
    cv::Size fullSize;   // the page's size in pixels
    uint32_t hRes = 0;   // the stream's resolution, 0 when it gives none
    uint32_t vRes = 0;
    bool colour = false; // a three-component stream
};

// The factors the decoder scales by: 1, 2, 4 and 8; another factor is refused.
bool JpegScalesBy(int factor);
// Reads the stream's header alone into info. 0, or the decoder's or size check's code.
int32_t JpegReadInfo(const uint8_t* data, uint32_t size, JpegScaledInfo* info);
// Decodes data at 1/factor into grey (CV_8UC1) and, for a colour stream, colour (CV_8UC3,
// RGB), reusing their buffers; colour is released for a grey stream. Each pixel stands for
// a factor x factor block of the page. With maxRows only the first maxRows rows of the
// reduced page are decoded (the matrices hold just those). goOn, when given, hears of the
// grey rows decoded so far after each row; when it answers false the decode stops there
// and *stopped is set. 0, or the decoder's or size check's code.
using ScaledRows = std::function<bool(const cv::Mat& grey, int rows)>;
int32_t JpegDecodeScaled(const uint8_t* data, uint32_t size, int factor, cv::Mat& grey, cv::Mat& colour,
                         JpegScaledInfo* info, int maxRows = 0, const ScaledRows& goOn = {}, bool* stopped = nullptr);
// Decodes the whole stream into a new image, as QvSvcReadJPEG, and calls rows with the
// count of rows decoded so far after each row, so that the caller reads them while they
// are still in cache. *imageOut is the caller's.
int32_t JpegDecodeWithRows(const uint8_t* data, uint32_t size, QVIMG** imageOut, JpegScaledInfo* info,
                           const std::function<void(const QVIMG&, int)>& rows);

} // namespace qv::imaging
