// Choosing the camera's stream and turning its frames into RGB. Plain functions so that a test
// can feed them made-up format lists and frames without a camera on the bus.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/camera/CameraDevice.h"

namespace qv::platform::camera {

enum class RawFormat { Yuyv, Uyvy, Rgb, Bgr, Mjpeg, Other };

// One frame size of one format that the camera offers, with its frame rates.
struct StreamOffer {
    RawFormat format = RawFormat::Other;
    int width = 0;
    int height = 0;
    std::vector<int> framesPerSecond;
};

struct StreamChoice {
    size_t offer = 0;         // index into the offers
    int framesPerSecond = 0;  // one of that offer's rates
};

// The asked size, uncompressed before MJPEG (an MJPEG frame costs a decode and some
// cameras send ones that do not decode); of the rates, the asked one or the nearest to it,
// preferring a lower one on a tie. Nothing when no offer of a usable format has the size.
std::optional<StreamChoice> ChooseStream(const std::vector<StreamOffer>& offers, const CameraFormat& wanted);

// A frame as the camera delivered it.
struct RawFrame {
    RawFormat format = RawFormat::Other;
    int width = 0;
    int height = 0;
    size_t bytesPerRow = 0;  // uncompressed formats only
    const uint8_t* data = nullptr;
    size_t bytes = 0;
};

// The frame as 24-bit RGB; nullptr when it does not convert (unknown format, short or damaged data).
std::shared_ptr<CameraFrame> ConvertRawFrame(const RawFrame& frame);

} // namespace qv::platform::camera
