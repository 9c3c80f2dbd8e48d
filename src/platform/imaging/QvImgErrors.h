// Result codes of the image operations: signed, 0 for success, like the platform's own
// results, so that a caller can hand one on unchanged as its 32-bit result.
#pragma once

#include <cstdint>

inline constexpr int32_t kImgErrParam = -50;              // bad argument
inline constexpr int32_t kImgErrMemory = -108;            // out of memory
inline constexpr int32_t kImgErrBadJpeg = 0x1F000001;     // data that is not a decodable JPEG
inline constexpr int32_t kImgErrUnsupported = 0x1F000002; // format or depth not offered
inline constexpr int32_t kImgErrFile = 0x1F000003;        // a file could not be read or written
inline constexpr int32_t kImgErrProfile = 0x1F000004;     // unusable colour profile or table
inline constexpr int32_t kImgErrTooLarge = 0x1F000005;    // a stream larger than any page a scanner produces
inline constexpr int32_t kImgErrBadImage = 0x1F001001;    // image unusable for a document search
inline constexpr int32_t kImgErrNoDocument = 0x1F001002;  // no document found
inline constexpr int32_t kImgErrDocCutOff = 0x1F002001;   // a document runs off the image
