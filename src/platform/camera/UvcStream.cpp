#include "platform/camera/UvcStream.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

namespace qv::platform::camera {
namespace {

int Rank(RawFormat f) {
    switch (f) {
    case RawFormat::Yuyv:
    case RawFormat::Uyvy:
    case RawFormat::Rgb:
    case RawFormat::Bgr: return 0;
    case RawFormat::Mjpeg: return 1;
    case RawFormat::Other: break;
    }
    return -1;
}

uint8_t Clamp(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// BT.601 studio range, the colour space of uncompressed UVC video.
void YuvToRgb(int y, int u, int v, uint8_t* rgb) {
    const int c = 298 * (y - 16), d = u - 128, e = v - 128;
    rgb[0] = Clamp((c + 409 * e + 128) >> 8);
    rgb[1] = Clamp((c - 100 * d - 208 * e + 128) >> 8);
    rgb[2] = Clamp((c + 516 * d + 128) >> 8);
}

// The size in the JPEG's frame header; false when there is none in the data.
bool JpegSize(const uint8_t* p, size_t n, int* width, int* height) {
    if (n < 4 || p[0] != 0xFF || p[1] != 0xD8) return false;
    size_t i = 2;
    while (i + 4 <= n) {
        if (p[i] != 0xFF) return false;
        const uint8_t marker = p[i + 1];
        if (marker == 0xFF) { ++i; continue; }
        const size_t length = (size_t(p[i + 2]) << 8) | p[i + 3];
        if (length < 2 || i + 2 + length > n) return false;
        const bool frameHeader = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frameHeader) {
            if (length < 7) return false;
            *height = (p[i + 5] << 8) | p[i + 6];
            *width = (p[i + 7] << 8) | p[i + 8];
            return true;
        }
        if (marker == 0xDA || marker == 0xD9) return false;
        i += 2 + length;
    }
    return false;
}

// Whether the JPEG's scan ends in its end-of-image marker. The decoder pads a frame cut short
// with grey and calls it a success; inside the entropy-coded data an 0xFF is always followed
// by a stuffed zero or a restart marker, so an 0xFF 0xD9 after the scan header is the end.
bool JpegEnds(const uint8_t* p, size_t n) {
    size_t i = 2;
    while (i + 4 <= n && p[i] == 0xFF && p[i + 1] != 0xDA) {
        if (p[i + 1] == 0xFF) { ++i; continue; }
        i += 2 + ((size_t(p[i + 2]) << 8) | p[i + 3]);
    }
    if (i + 4 > n || p[i] != 0xFF || p[i + 1] != 0xDA) return false;
    for (i += 2 + ((size_t(p[i + 2]) << 8) | p[i + 3]); i + 1 < n; ++i)
        if (p[i] == 0xFF && p[i + 1] == 0xD9) return true;
    return false;
}

std::shared_ptr<CameraFrame> NewRgb(int width, int height) {
    auto out = std::make_shared<CameraFrame>();
    out->width = width;
    out->height = height;
    out->bytesPerRow = width * 3;
    out->pixels.resize(size_t(out->bytesPerRow) * size_t(height));
    return out;
}

std::shared_ptr<CameraFrame> FromUncompressed(const RawFrame& f) {
    const size_t bpp = (f.format == RawFormat::Yuyv || f.format == RawFormat::Uyvy) ? 2 : 3;
    if ((bpp == 2 && f.width % 2 != 0) || f.bytesPerRow < size_t(f.width) * bpp ||
        f.bytes / f.bytesPerRow < size_t(f.height))
        return nullptr;
    auto out = NewRgb(f.width, f.height);
    for (int r = 0; r < f.height; ++r) {
        const uint8_t* s = f.data + size_t(r) * f.bytesPerRow;
        uint8_t* d = out->pixels.data() + size_t(r) * size_t(out->bytesPerRow);
        switch (f.format) {
        case RawFormat::Rgb: std::memcpy(d, s, size_t(f.width) * 3); break;
        case RawFormat::Bgr:
            for (int x = 0; x < f.width; ++x) {
                d[3 * x] = s[3 * x + 2];
                d[3 * x + 1] = s[3 * x + 1];
                d[3 * x + 2] = s[3 * x];
            }
            break;
        default: {
            const bool yuyv = f.format == RawFormat::Yuyv;
            for (int x = 0; x < f.width; x += 2, s += 4, d += 6) {
                const int y0 = yuyv ? s[0] : s[1], y1 = yuyv ? s[2] : s[3];
                const int u = yuyv ? s[1] : s[0], v = yuyv ? s[3] : s[2];
                YuvToRgb(y0, u, v, d);
                YuvToRgb(y1, u, v, d + 3);
            }
        }
        }
    }
    return out;
}

// libjpeg's failures return here by longjmp; its warnings that say the picture data was
// damaged (a marker or the end met inside the scan, a bad code) mark the frame as damaged,
// since the decoder then makes up the rest of the picture. Other warnings leave the
// picture whole.
struct DecodeErrors {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    bool damaged = false;
};

[[noreturn]] void DecodeFailed(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<DecodeErrors*>(cinfo->err)->jump, 1);
}

void DecodeMessage(j_common_ptr cinfo, int level) {
    if (level >= 0) return;
    switch (cinfo->err->msg_code) {
    case JWRN_HIT_MARKER:
    case JWRN_JPEG_EOF:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_BOGUS_PROGRESSION:
        reinterpret_cast<DecodeErrors*>(cinfo->err)->damaged = true;
        break;
    default: break;
    }
}

// Decodes the JPEG into out's rows: false when it fails or its picture data is damaged.
bool DecodeJpegInto(const uint8_t* data, size_t bytes, CameraFrame& out) {
    jpeg_decompress_struct cinfo;
    DecodeErrors err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = DecodeFailed;
    err.mgr.emit_message = DecodeMessage;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(bytes));
    // A camera's MJPEG frame often leaves out the Huffman tables; libjpeg then takes the
    // standard ones, as those cameras expect.
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    bool ok = int(cinfo.output_width) == out.width && int(cinfo.output_height) == out.height &&
              cinfo.output_components == 3;
    while (ok && !err.damaged && cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out.pixels.data() + size_t(cinfo.output_scanline) * size_t(out.bytesPerRow);
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    if (ok && !err.damaged)
        jpeg_finish_decompress(&cinfo);
    else
        jpeg_abort_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return ok && !err.damaged;
}

std::shared_ptr<CameraFrame> FromMjpeg(const RawFrame& f) {
    // The decoder writes the JPEG's own rows into a buffer of the stream's size.
    int w = 0, h = 0;
    if (!JpegSize(f.data, f.bytes, &w, &h) || w != f.width || h != f.height || !JpegEnds(f.data, f.bytes))
        return nullptr;
    auto out = NewRgb(f.width, f.height);
    return DecodeJpegInto(f.data, f.bytes, *out) ? out : nullptr;
}

} // namespace

std::optional<StreamChoice> ChooseStream(const std::vector<StreamOffer>& offers, const CameraFormat& wanted) {
    std::optional<StreamChoice> best;
    int bestRank = 0, bestGap = 0;
    for (size_t i = 0; i < offers.size(); ++i) {
        const StreamOffer& o = offers[i];
        const int rank = Rank(o.format);
        if (rank < 0 || o.width != wanted.width || o.height != wanted.height) continue;
        for (const int fps : o.framesPerSecond) {
            if (fps <= 0) continue;
            // A lower rate of the same distance wins: fewer frames to move and convert.
            const int gap = 2 * std::abs(fps - wanted.maxFramesPerSecond) + (fps > wanted.maxFramesPerSecond ? 1 : 0);
            if (!best || rank < bestRank || (rank == bestRank && gap < bestGap)) {
                best = StreamChoice{i, fps};
                bestRank = rank;
                bestGap = gap;
            }
        }
    }
    return best;
}

std::shared_ptr<CameraFrame> ConvertRawFrame(const RawFrame& frame) {
    if (!frame.data || frame.width <= 0 || frame.height <= 0 || frame.width > 8192 || frame.height > 8192)
        return nullptr;
    switch (frame.format) {
    case RawFormat::Yuyv:
    case RawFormat::Uyvy:
    case RawFormat::Rgb:
    case RawFormat::Bgr: return FromUncompressed(frame);
    case RawFormat::Mjpeg: return FromMjpeg(frame);
    case RawFormat::Other: break;
    }
    return nullptr;
}

} // namespace qv::platform::camera
