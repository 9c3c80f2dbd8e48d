// The camera's stream choice and frame conversion, fed with made-up offers and frames.
#include "platform/camera/UvcStream.h"
#include "platform/camera/UvcCamera.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace qv::platform::camera {
namespace {

TEST(ChooseStream, PrefersUncompressedAndTheNearestRate) {
    const CameraFormat vga{640, 480, 20};
    struct Case {
        const char* what;
        std::vector<StreamOffer> offers;
        bool found;
        size_t offer;
        int fps;
    };
    const Case cases[] = {
        {"MJPEG listed first, YUYV taken", {{RawFormat::Mjpeg, 640, 480, {30, 20}}, {RawFormat::Yuyv, 640, 480, {30, 20}}}, true, 1, 20},
        {"only MJPEG at the size", {{RawFormat::Yuyv, 320, 240, {20}}, {RawFormat::Mjpeg, 640, 480, {30, 15}}}, true, 1, 15},
        {"no 20 fps: the nearest", {{RawFormat::Yuyv, 640, 480, {30, 24, 5}}}, true, 0, 24},
        {"a tie goes to the lower rate", {{RawFormat::Uyvy, 640, 480, {25, 15}}}, true, 0, 15},
        {"uncompressed at a far rate beats MJPEG at the exact rate",
         {{RawFormat::Mjpeg, 640, 480, {20}}, {RawFormat::Yuyv, 640, 480, {5}}}, true, 1, 5},
        {"an unknown format is not taken", {{RawFormat::Other, 640, 480, {20}}}, false, 0, 0},
        {"no offer of the size", {{RawFormat::Yuyv, 1280, 720, {20}}}, false, 0, 0},
        {"no rates", {{RawFormat::Yuyv, 640, 480, {}}}, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto pick = ChooseStream(c.offers, vga);
        ASSERT_EQ(pick.has_value(), c.found);
        if (!pick) continue;
        EXPECT_EQ(pick->offer, c.offer);
        EXPECT_EQ(pick->framesPerSecond, c.fps);
    }
}

// A JPEG picture of the size, each sample from pixel(x, y, channel).
std::vector<uint8_t> Encode(int width, int height, int quality, const std::function<uint8_t(int, int, int)>& pixel) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = static_cast<JDIMENSION>(width);
    c.image_height = static_cast<JDIMENSION>(height);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
    while (c.next_scanline < c.image_height) {
        for (int x = 0; x < width; ++x)
            for (int ch = 0; ch < 3; ++ch) row[3 * x + ch] = pixel(x, int(c.next_scanline), ch);
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    std::vector<uint8_t> out(mem, mem + size);
    jpeg_destroy_compress(&c);
    std::free(mem);
    return out;
}

std::vector<uint8_t> EncodeJpeg(int width, int height, const uint8_t rgb[3]) {
    return Encode(width, height, 95, [rgb](int, int, int ch) { return rgb[ch]; });
}

void ExpectNear(const CameraFrame& f, int x, int y, int r, int g, int b) {
    const uint8_t* p = f.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(f.bytesPerRow) + 3 * x;
    EXPECT_NEAR(p[0], r, 3);
    EXPECT_NEAR(p[1], g, 3);
    EXPECT_NEAR(p[2], b, 3);
}

TEST(ConvertRawFrame, UncompressedFormatsBecomeRgb) {
    // Two rows of four pixels with padding at the row ends; a mid-grey and a red-ish pair.
    const uint8_t yuyv[] = {126, 128, 126, 128, 82, 90, 82, 240, 0, 0,
                            126, 128, 126, 128, 82, 90, 82, 240, 0, 0};
    const uint8_t uyvy[] = {128, 126, 128, 126, 90, 82, 240, 82, 0, 0,
                            128, 126, 128, 126, 90, 82, 240, 82, 0, 0};
    for (const auto& [format, data] : {std::pair{RawFormat::Yuyv, yuyv}, std::pair{RawFormat::Uyvy, uyvy}}) {
        const auto f = ConvertRawFrame({format, 4, 2, 10, data, sizeof yuyv});
        ASSERT_TRUE(f);
        EXPECT_EQ(f->format, PixelFormat::Rgb24);
        EXPECT_EQ(f->bytesPerRow, 12);
        ExpectNear(*f, 0, 1, 128, 128, 128);
        ExpectNear(*f, 3, 1, 255, 0, 0);
    }
    const uint8_t bgr[] = {1, 2, 3, 4, 5, 6};
    const auto f = ConvertRawFrame({RawFormat::Bgr, 2, 1, 6, bgr, sizeof bgr});
    ASSERT_TRUE(f);
    EXPECT_EQ(f->pixels, (std::vector<uint8_t>{3, 2, 1, 6, 5, 4}));
}

TEST(ConvertRawFrame, MjpegDecodesAtTheStreamSize) {
    if (!UvcCameraAvailable()) GTEST_SKIP() << "built without libuvc";
    const uint8_t blue[3] = {20, 40, 200};
    const std::vector<uint8_t> jpeg = EncodeJpeg(64, 48, blue);
    const auto f = ConvertRawFrame({RawFormat::Mjpeg, 64, 48, 0, jpeg.data(), jpeg.size()});
    ASSERT_TRUE(f);
    EXPECT_EQ(f->width, 64);
    EXPECT_EQ(f->height, 48);
    ExpectNear(*f, 10, 30, 20, 40, 200);
}

TEST(ConvertRawFrame, FramesThatDoNotConvertGiveNothing) {
    const uint8_t grey[3] = {128, 128, 128};
    const std::vector<uint8_t> jpeg = EncodeJpeg(64, 48, grey);
    std::vector<uint8_t> cut(jpeg.begin(), jpeg.begin() + 20);
    // Its headers whole, its picture data cut short: the decoder would fill the rest with grey.
    const uint8_t blue[3] = {20, 40, 200};
    const std::vector<uint8_t> picture = EncodeJpeg(64, 48, blue);
    size_t scan = 2;
    while (scan + 4 < picture.size() && picture[scan + 1] != 0xDA)
        scan += 2 + ((size_t(picture[scan + 2]) << 8) | picture[scan + 3]);
    ASSERT_LT(scan + 4, picture.size());
    const size_t data = scan + 2 + ((size_t(picture[scan + 2]) << 8) | picture[scan + 3]);
    ASSERT_LT(data + 4, picture.size());
    std::vector<uint8_t> cutData(picture.begin(), picture.begin() + long(data + 4));
    std::vector<uint8_t> garbage(4096, 0x55);
    const uint8_t yuyv[8] = {};
    struct Case {
        const char* what;
        RawFrame frame;
    };
    const Case cases[] = {
        {"a JPEG larger than the stream's frame", {RawFormat::Mjpeg, 32, 24, 0, jpeg.data(), jpeg.size()}},
        {"a JPEG smaller than the stream's frame", {RawFormat::Mjpeg, 640, 480, 0, jpeg.data(), jpeg.size()}},
        {"a cut JPEG", {RawFormat::Mjpeg, 64, 48, 0, cut.data(), cut.size()}},
        {"a JPEG cut in its picture data", {RawFormat::Mjpeg, 64, 48, 0, cutData.data(), cutData.size()}},
        {"not a JPEG", {RawFormat::Mjpeg, 64, 48, 0, garbage.data(), garbage.size()}},
        {"a short uncompressed frame", {RawFormat::Yuyv, 4, 2, 8, yuyv, sizeof yuyv}},
        {"rows narrower than the width", {RawFormat::Yuyv, 4, 1, 6, yuyv, sizeof yuyv}},
        {"an unknown format", {RawFormat::Other, 2, 1, 8, yuyv, sizeof yuyv}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(ConvertRawFrame(c.frame));
    }
}

// A picture that changes across the frame, with a fine pattern over it so that its picture
// data is long: red grows to the right, green downwards.
uint8_t GradientAt(int x, int y, int channel, int width, int height) {
    const int fine = ((x * 7 + y * 13) % 5) * 6;
    const int v = channel == 0 ? x * 255 / (width - 1) : channel == 1 ? y * 255 / (height - 1) : 96;
    return static_cast<uint8_t>(std::clamp(v + fine - 12, 0, 255));
}

std::vector<uint8_t> EncodeGradient(int width, int height) {
    return Encode(width, height, 90, [&](int x, int y, int ch) { return GradientAt(x, y, ch, width, height); });
}

// Where the picture data starts: just after the scan header.
size_t ScanDataStart(const std::vector<uint8_t>& jpeg) {
    size_t i = 2;
    while (i + 4 < jpeg.size() && jpeg[i + 1] != 0xDA) i += 2 + ((size_t(jpeg[i + 2]) << 8) | jpeg[i + 3]);
    return i + 2 + ((size_t(jpeg[i + 2]) << 8) | jpeg[i + 3]);
}

// The frame as many cameras send it: without Huffman tables, the standard ones implied.
std::vector<uint8_t> WithoutHuffmanTables(const std::vector<uint8_t>& jpeg) {
    std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
    size_t i = 2;
    while (i + 4 < jpeg.size() && jpeg[i + 1] != 0xDA) {
        const size_t next = i + 2 + ((size_t(jpeg[i + 2]) << 8) | jpeg[i + 3]);
        if (jpeg[i + 1] != 0xC4) out.insert(out.end(), jpeg.begin() + long(i), jpeg.begin() + long(next));
        i = next;
    }
    out.insert(out.end(), jpeg.begin() + long(i), jpeg.end());
    return out;
}

// Its headers, the start of its picture data and its last bytes up to the end marker: total
// bytes in all, the middle lost.
std::vector<uint8_t> LostMiddle(const std::vector<uint8_t>& whole, size_t total) {
    const size_t start = ScanDataStart(whole), keep = total - start, head = keep / 2, tail = keep - head;
    std::vector<uint8_t> out(whole.begin(), whole.begin() + long(start + head));
    out.insert(out.end(), whole.end() - long(tail), whole.end());
    return out;
}

// A frame that lost the middle of its picture data in transfer still ends in the
// end-of-image marker: the decoder would make up the rest of the picture and only warn.
// Such a frame is refused; whole frames, with or without their Huffman tables and with
// bytes after the picture data, still decode, to the same picture.
TEST(ConvertRawFrame, AFrameThatLostItsMiddleIsRefusedWholeFramesDecode) {
    const int w = 64, h = 48;
    const std::vector<uint8_t> full = EncodeGradient(w, h), mjpeg = WithoutHuffmanTables(full);
    ASSERT_LT(ScanDataStart(mjpeg) + 100, 300u);
    ASSERT_GT(mjpeg.size(), 900u);
    const std::vector<uint8_t> short300 = LostMiddle(mjpeg, 300);
    ASSERT_EQ(short300.size(), 300u);
    ASSERT_EQ(short300.end()[-2], 0xFF);
    ASSERT_EQ(short300.end()[-1], 0xD9);
    const std::vector<uint8_t> halfLost = LostMiddle(full, ScanDataStart(full) + (full.size() - ScanDataStart(full)) / 2);
    // The end marker after some bytes the decoder passes over, and padding after the end.
    std::vector<uint8_t> extraneous(mjpeg.begin(), mjpeg.end() - 2);
    extraneous.insert(extraneous.end(), {0x00, 0x00, 0x00, 0xFF, 0xD9});
    std::vector<uint8_t> padded = mjpeg;
    padded.insert(padded.end(), 64, 0x00);

    const auto reference = ConvertRawFrame({RawFormat::Mjpeg, w, h, 0, full.data(), full.size()});
    ASSERT_TRUE(reference);
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{w - 1, h - 1}, std::pair{32, 24}}) {
        const uint8_t* p = reference->pixels.data() + size_t(y) * size_t(reference->bytesPerRow) + 3 * x;
        for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(p[ch], GradientAt(x, y, ch, w, h), 24) << x << "," << y;
    }
    struct Case {
        const char* what;
        const std::vector<uint8_t>& bytes;
        bool decodes;
    };
    const Case cases[] = {
        {"a 300-byte MJPEG frame that lost its middle", short300, false},
        {"a frame with its tables that lost half its picture data", halfLost, false},
        {"a whole MJPEG frame without Huffman tables", mjpeg, true},
        {"bytes between the picture data and the end marker", extraneous, true},
        {"padding after the end marker", padded, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto f = ConvertRawFrame({RawFormat::Mjpeg, w, h, 0, c.bytes.data(), c.bytes.size()});
        ASSERT_EQ(f != nullptr, c.decodes);
        if (f) {
            EXPECT_EQ(f->pixels, reference->pixels);
        }
    }
}

// Wake-ups of every thread but the calling one, from the kernel's switch counts.
long OtherThreadsSwitches() {
    const long self = static_cast<long>(syscall(SYS_gettid));
    long total = 0;
    DIR* dir = opendir("/proc/self/task");
    if (!dir) return -1;
    while (const dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.' || std::stol(e->d_name) == self) continue;
        std::ifstream status(std::string("/proc/self/task/") + e->d_name + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                total += std::stol(line.substr(line.find(':') + 1));
    }
    closedir(dir);
    return total;
}

TEST(UvcCamera, AnIdleCameraLayerIsNotWoken) {
    if (!UvcCameraAvailable()) GTEST_SKIP() << "built without libuvc";
    auto cam = MakeUvcCamera();
    for (const bool watched : {false, true}) {
        SCOPED_TRACE(watched ? "watching for the camera" : "no camera, no watch");
        if (watched) cam->WatchPresence(0x04C5, 0x13BA, [](bool) {});
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // let start-up settle
        const long before = OtherThreadsSwitches();
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        EXPECT_LE(OtherThreadsSwitches() - before, 1);
    }
    cam->WatchPresence(0x04C5, 0x13BA, nullptr);
    // Opening a camera that is not there leaves no loop running either.
    EXPECT_FALSE(cam->Open(0x04C5, 0x13BA, CameraFormat{}));
    const long before = OtherThreadsSwitches();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_LE(OtherThreadsSwitches() - before, 1);
}

} // namespace
} // namespace qv::platform::camera
