/*
 * Creates empty files, property-list files and 24-bit bitmap dumps. CreateFileWithUrl checks and
 * traces around CreateFile, which refuses a name already in use. The plist and bitmap writers hand
 * complete content to platform helpers instead, and may replace an older file. Failures come back
 * as 16-bit result codes, except from the bitmap writer, which answers false.
 */
#include "core/files/FileCreate.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "core/ResultCodes.h"
#include "core/files/FileErrors.h"
#include "core/log/TextLog.h"
#include "core/log/TraceRing.h"
#include "platform/folders/FileWrite.h"
#include "platform/folders/NewFile.h"

namespace qv {
namespace {

constexpr size_t kMaxNameLength = 255;

// memcpy allows unaligned offsets such as 2. The bytes keep the machine's order, which has to be
// little-endian because BMP fields are.
void Put16(std::vector<uint8_t>& b, size_t off, uint16_t v) { std::memcpy(b.data() + off, &v, 2); }
void Put32(std::vector<uint8_t>& b, size_t off, uint32_t v) { std::memcpy(b.data() + off, &v, 4); }

} // namespace

int16_t CreateFile(const std::filesystem::path& url)
{
    // size() counts bytes, not characters, so a name in UTF-8 with accents reaches the limit
    // sooner.
    if (url.filename().string().size() > kMaxNameLength)
        return static_cast<int16_t>(kParamErr);
    int fd = open(url.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return FileResultFromErrno(errno);
    close(fd);
    return 0;
}

int16_t CreateFileWithUrl(const std::filesystem::path& url)
{
    static const char* const kFunction = "CreateFileWithUrl()";
    // Read once, so the enter and exit lines stay paired even if the flag changes during the call.
    bool trace = (dwTrcOnOffFlg & kTrcGateText) != 0;
    if (trace)
        WriteLog(0, kFunction, 0, 0, "Enter Function");
    int16_t rc;
    if (url.empty()) {
        if (trace)
            WriteLog(3, kFunction, 2, static_cast<uint32_t>(kParamErr), "Url point is NULL");
        rc = static_cast<int16_t>(kParamErr);
    } else if (!url.has_parent_path() || !url.has_filename()) {
        // Catches a bare name such as "a.pdf", which has no folder, and a path such as "/tmp/",
        // which has no file name.
        rc = kCFObjectErr;
    } else {
        rc = CreateFile(url);
    }
    if (trace)
        WriteLog(0, kFunction, 0, 0, "Exit Function");
    return rc;
}

int16_t WritePropertyListToFile(const platform::PlistValue& plist, const std::filesystem::path& url)
{
    if (plist.isNone() || url.empty())
        return static_cast<int16_t>(kParamErr);
    int error = 0;
    // A file handed to another program at once, written on the main thread: the program
    // reads it whole from the start, and the flush to the disk is made behind it.
    if (platform::WritePlistFileAtomic(url, plist, &error, platform::kMaxPlistFileSize,
                                       platform::PlistFlush::InBackground) != platform::PlistFileError::None) {
        std::printf("WritePropertyListToFile failed:%d\n", error);
        return kCFObjectErr;
    }
    return 0;
}

bool WriteBmpToFile(const void* pixels, int width, int height, int bytesPerRow, int bitsPerPixel, const char* path)
{
    if (!pixels || !path || width <= 0 || height <= 0 || bytesPerRow <= 0)
        return false;
    if (bitsPerPixel != 1 && bitsPerPixel != 8 && bitsPerPixel != 24 && bitsPerPixel != 32)
        return false;
    // Compared in bits and in 64-bit arithmetic, so large sizes do not overflow. A 1-bit row of 10
    // pixels needs 10 bits and fits in 2 bytes.
    if (static_cast<int64_t>(width) * bitsPerPixel > static_cast<int64_t>(bytesPerRow) * 8)
        return false; // rows shorter than the width
    // BMP rows are padded to a multiple of 4 bytes: a width of 10 gives 30 bytes, rounded up to
    // 32.
    const size_t outRow = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
    const size_t imageSize = outRow * static_cast<size_t>(height);
    // The 54 bytes are the 14-byte file header and the 40-byte info header. The total must fit the
    // 32-bit size field.
    if (imageSize + 54 > 0xFFFFFFFFu)
        return false;
    // The zero fill supplies the row padding and the header fields not set below, among them
    // compression, where 0 means uncompressed.
    std::vector<uint8_t> file(54 + imageSize, 0);
    file[0] = 'B';
    file[1] = 'M';
    Put32(file, 2, static_cast<uint32_t>(file.size()));
    Put32(file, 10, 54);
    Put32(file, 14, 40);
    Put32(file, 18, static_cast<uint32_t>(width));
    Put32(file, 22, static_cast<uint32_t>(height)); // bottom-up rows
    Put16(file, 26, 1);
    Put16(file, 28, 24);
    Put32(file, 34, static_cast<uint32_t>(imageSize));
    const auto* src = static_cast<const uint8_t*>(pixels);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = src + static_cast<size_t>(y) * static_cast<size_t>(bytesPerRow);
        // Source rows run top-down, so they are stored in reverse: with a height of 3, row 0 lands
        // in output row 2.
        uint8_t* out = file.data() + 54 + static_cast<size_t>(height - 1 - y) * outRow;
        for (int x = 0; x < width; ++x) {
            uint8_t r, g, b;
            switch (bitsPerPixel) {
            case 32:
                // Byte 0 of each 32-bit pixel is skipped; the colours follow it as red, green,
                // blue.
                r = row[x * 4 + 1], g = row[x * 4 + 2], b = row[x * 4 + 3];
                break;
            case 24:
                r = row[x * 3], g = row[x * 3 + 1], b = row[x * 3 + 2];
                break;
            case 8:
                r = g = b = row[x];
                break;
            default:
                // The leftmost pixel is the highest bit: x = 10 reads byte 1 shifted right by 5. A
                // set bit becomes white.
                r = g = b = (row[x / 8] >> (7 - x % 8)) & 1 ? 0xFF : 0;
                break;
            }
            // BMP stores blue first, the reverse of the source order.
            out[x * 3] = b;
            out[x * 3 + 1] = g;
            out[x * 3 + 2] = r;
        }
    }
    // A new file of ours that takes the place of an older dump only when whole: a FIFO or
    // a link at the name is never opened.
    platform::NewFile out;
    return out.Open(path, 0600) == 0 && platform::WriteAll(out.Fd(), file.data(), file.size()) && out.Place(true) == 0;
}

} // namespace qv
