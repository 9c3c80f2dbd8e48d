// Decoding, compression and saving of JPEG pages with libjpeg-turbo.
// Decoding writes straight into the image's rows; a strip decode skips the lines above it
// without decoding them and stops after its last line.
#include "platform/imaging/QvJpeg.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "platform/folders/FileWrite.h"
#include "platform/imaging/JpegIo.h"
#include "platform/imaging/JpegScaled.h"
#include "platform/folders/NewFile.h"
#include "platform/imaging/QvImgErrors.h"

namespace {

// Turns JPEG streams into images and back, and stores finished streams on disk. Reading goes
// through DecodeLines, which fills a DecodeOut; the functions around it then make or refresh a
// description and hand the image to the caller, who owns it from there. Compression goes through
// EncodeJpeg, with the resolution and quality taken from the caller's description and table value.
// Saving and the height change work on the stream's segments and leave the coded pixels as they
// are. A libjpeg failure jumps back to the setjmp of the running function, so what must be
// released there is declared before it.
struct DecodeOut {
    // Volatile makes the store reach memory before a later libjpeg call can jump back to the
    // cleanup, which disposes of the image through this field.
    QVIMG* volatile image = nullptr;
    // Dots per inch, or 0 when the stream states no unit.
    uint32_t hRes = 0;
    uint32_t vRes = 0;
    uint32_t fullHeight = 0;
};

using RowsDone = std::function<void(const QVIMG&, int)>;

// Decodes lines [first, first + lines) of the stream; lines 0 means to the bottom. rows,
// when given, hears of each line decoded.
int32_t DecodeLines(const uint8_t* data, uint32_t size, uint32_t first, uint32_t lines, DecodeOut& out,
                    const RowsDone* rows = nullptr)
{
    if (!data || size < 4)
        return kImgErrParam;
    jpeg_decompress_struct cinfo;
    JpegErrorJump err;
    // The error manager has to be in place before jpeg_create_decompress, which can already fail
    // through it.
    cinfo.err = JpegInstallErrors(err);
    // Fatal libjpeg errors below land here, during the header as well as halfway through the rows.
    // Clearing out.image keeps the caller from seeing a released image.
    if (setjmp(err.jump)) {
        QvSvcDisposeQVIMG(out.image);
        out.image = nullptr;
        jpeg_destroy_decompress(&cinfo);
        return kImgErrBadJpeg;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, size);
    jpeg_read_header(&cinfo, TRUE);
    if (const int32_t rc = JpegCheckHeader(cinfo); rc != 0) {
        jpeg_destroy_decompress(&cinfo);
        return rc;
    }
    const bool grey = cinfo.num_components == 1;
    // Set after the header read, which puts in a default, and before the start, which fixes the
    // conversion. A layout libjpeg cannot turn into RGB, such as CMYK, fails in the start and
    // returns as a bad JPEG.
    cinfo.out_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&cinfo);
    out.fullHeight = cinfo.output_height;
    // Checked before the subtraction below, which is unsigned and would wrap. With 100 lines, a
    // first line of 100 is refused and 99 is the last accepted.
    if (first >= cinfo.output_height) {
        jpeg_destroy_decompress(&cinfo);
        return kImgErrParam;
    }
    uint32_t count = cinfo.output_height - first;
    if (lines != 0)
        count = std::min(count, lines);
    // The rows need no clearing because the loop below writes each one before the image is handed
    // out.
    out.image = QvImgCreateUncleared(cinfo.output_width, count, grey ? 8 : 24);
    if (!out.image) {
        jpeg_destroy_decompress(&cinfo);
        return kImgErrMemory;
    }
    // Skipping advances output_scanline to first, so the loop starts there and line first lands in
    // row 0 of the image.
    if (first > 0)
        jpeg_skip_scanlines(&cinfo, first);
    QVIMG* image = out.image;
    while (cinfo.output_scanline < first + count) {
        JSAMPROW row = image->pPixels + size_t(cinfo.output_scanline - first) * image->uiRowBytes;
        jpeg_read_scanlines(&cinfo, &row, 1);
        // Each row is heard of while it is still in the first-level cache.
        if (rows)
            (*rows)(*image, int(cinfo.output_scanline - first));
    }
    out.hRes = JpegDensityToDpi(cinfo.density_unit, cinfo.X_density);
    out.vRes = JpegDensityToDpi(cinfo.density_unit, cinfo.Y_density);
    // jpeg_finish_decompress raises an error while lines remain unread, so a strip that ends above
    // the bottom is aborted instead.
    if (cinfo.output_scanline == cinfo.output_height)
        jpeg_finish_decompress(&cinfo);
    else
        jpeg_abort_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return 0;
}

// Needs a decoded image in out. The stream's resolution overwrites what desc held, even with 0.
void Describe(ImageDescription& desc, const DecodeOut& out)
{
    QvImgDescribe(desc, *out.image);
    desc.hRes = out.hRes;
    desc.vRes = out.vRes;
}

// Both results are cleared first and set together at the end, so a failure leaves the caller with
// two nulls and nothing to release.
int32_t DecodeToNew(const uint8_t* data, uint32_t size, uint32_t first, uint32_t lines,
                    ImageDescriptionHandle* descOut, QVIMG** imageOut)
{
    if (!descOut || !imageOut)
        return kImgErrParam;
    *descOut = nullptr;
    *imageOut = nullptr;
    DecodeOut out;
    if (const int32_t rc = DecodeLines(data, size, first, lines, out); rc != 0)
        return rc;
    ImageDescriptionHandle desc = NewImageDescriptionHandle();
    if (!desc) {
        QvSvcDisposeQVIMG(out.image);
        return kImgErrMemory;
    }
    Describe(**desc, out);
    *descOut = desc;
    *imageOut = out.image;
    return 0;
}

} // namespace

// A larger table value means lower quality: 0 gives 100, 512 gives 55, and 1024 or more gives 10.
// Capping before the multiplication keeps the product within 32 bits.
int JpegQualityFromTable(uint32_t tableValue)
{
    const int q = 100 - static_cast<int>(std::min<uint32_t>(tableValue, 1024) * 90 / 1024);
    return std::clamp(q, 5, 100);
}

int32_t QvSvcReadJPEG(const uint8_t* data, uint32_t size, ImageDescriptionHandle* descOut, QVIMG** imageOut,
                      int32_t)
{
    return DecodeToNew(data, size, 0, 0, descOut, imageOut);
}

// Refreshes the caller's description in place instead of making one; when the decode fails, the
// description is unchanged and *imageOut is null.
int32_t QvSvcReadSplitedJPEG(const uint8_t* data, uint32_t size, ImageDescriptionHandle desc, QVIMG** imageOut,
                             int32_t)
{
    if (!desc || !*desc || !imageOut)
        return kImgErrParam;
    *imageOut = nullptr;
    DecodeOut out;
    if (const int32_t rc = DecodeLines(data, size, 0, 0, out); rc != 0)
        return rc;
    // Taken now because Describe overwrites both values.
    const uint32_t hRes = (*desc)->hRes, vRes = (*desc)->vRes;
    Describe(**desc, out);
    // The split description already carries the page's resolution; keep it when the face
    // stream has none of its own.
    if (out.hRes == 0)
        (*desc)->hRes = hRes;
    // Each axis falls back separately.
    if (out.vRes == 0)
        (*desc)->vRes = vRes;
    *imageOut = out.image;
    return 0;
}

int32_t QvSvcReadJPEGForSubImage(const uint8_t* data, uint32_t size, ImageDescriptionHandle* descOut,
                                 QVIMG** imageOut, uint32_t lines, uint32_t firstLine)
{
    // DecodeLines takes 0 as "to the bottom", so an empty strip is refused here before it turns
    // into a larger decode.
    if (lines == 0)
        return kImgErrParam;
    return DecodeToNew(data, size, firstLine, lines, descOut, imageOut);
}

// Takes 24-bit RGB, 8-bit grey or 1-bit rows. out is replaced only once the stream is complete, so
// a failure leaves its old contents.
int32_t EncodeJpeg(const QVIMG& image, int quality, uint32_t hRes, uint32_t vRes, std::vector<uint8_t>* out,
                   JpegSampling sampling)
{
    if (!out || !image.pPixels || image.uiWidth == 0 || image.uiHeight == 0)
        return kImgErrParam;
    const uint32_t bpp = image.uiBitsPerPixel;
    if (bpp != 24 && bpp != 8 && bpp != 1)
        return kImgErrUnsupported;
    // Built before setjmp so that the error return destroys it normally; a longjmp does not run
    // the destructors of objects it jumps over.
    std::vector<uint8_t> expanded(bpp == 1 ? image.uiWidth : 0);
    unsigned char* mem = nullptr; // address handed to libjpeg, so it lives in memory
    unsigned long bufferSize = 0;
    jpeg_compress_struct cinfo;
    JpegErrorJump err;
    cinfo.err = JpegInstallErrors(err);
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(mem);
        return kImgErrMemory;
    }
    jpeg_create_compress(&cinfo);
    // Starting from null and 0, libjpeg allocates the buffer itself and may move it as it grows,
    // so mem and bufferSize are read only after the finish.
    jpeg_mem_dest(&cinfo, &mem, &bufferSize);
    cinfo.image_width = image.uiWidth;
    cinfo.image_height = image.uiHeight;
    cinfo.input_components = bpp == 24 ? 3 : 1;
    cinfo.in_color_space = bpp == 24 ? JCS_RGB : JCS_GRAYSCALE;
    // Chooses the defaults from in_color_space, so that comes first and the settings below, which
    // override defaults, come after.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, std::clamp(quality, 1, 100), TRUE);
    cinfo.density_unit = 1;
    // The density fields have 16 bits; a larger value is capped at 65535 instead of wrapping.
    cinfo.X_density = static_cast<UINT16>(std::min<uint32_t>(hRes, 65535));
    cinfo.Y_density = static_cast<UINT16>(std::min<uint32_t>(vRes, 65535));
    cinfo.dct_method = JDCT_ISLOW;
    cinfo.optimize_coding = FALSE;
    cinfo.restart_interval = 0;
    cinfo.restart_in_rows = 0;
    // The defaults store chroma at half size both ways; factors of 1 keep it at full size.
    if (sampling == JpegSampling::kFull)
        for (int c = 0; c < cinfo.num_components; ++c)
            cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        const uint8_t* src = image.pPixels + size_t(cinfo.next_scanline) * image.uiRowBytes;
        JSAMPROW row = const_cast<JSAMPROW>(src);
        // The leftmost pixel is the top bit and a set bit is black: 0xA0 expands to 0, 255, 0 and
        // then five times 255.
        if (bpp == 1) {
            for (uint32_t x = 0; x < image.uiWidth; ++x)
                expanded[x] = (src[x >> 3] & (0x80 >> (x & 7))) ? 0 : 255;
            row = expanded.data();
        }
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    out->assign(mem, mem + bufferSize);
    jpeg_destroy_compress(&cinfo);
    // Destroying the compressor does not release the memory destination's buffer.
    std::free(mem);
    return 0;
}

// The description changes only after a successful encode. Its quality field keeps the table value,
// not libjpeg's scale: 512 is stored as 512 though the encode ran at 55.
int32_t QvSvcCompressJPEG(const QVIMG* image, ImageDescriptionHandle desc, uint32_t tableValue,
                          uint16_t imageType, std::vector<uint8_t>* out)
{
    if (!image || !desc || !*desc || !out)
        return kImgErrParam;
    if (imageType != kImageTypeJpeg)
        return kImgErrUnsupported;
    const int32_t rc = EncodeJpeg(*image, JpegQualityFromTable(tableValue), (*desc)->hRes, (*desc)->vRes, out);
    if (rc != 0)
        return rc;
    (*desc)->dataSize = static_cast<uint32_t>(out->size());
    (*desc)->quality = static_cast<uint16_t>(std::min<uint32_t>(tableValue, 1024));
    std::memcpy((*desc)->cType, "jpeg", 4);
    return 0;
}

namespace {

// Groups errno values into result codes: no space or quota, path not found, no permission, and one
// general code for the rest.
int32_t FileError(int e)
{
    switch (e) {
    case ENOSPC: case EDQUOT: return -34;
    case ENOENT: case ENOTDIR: return -43;
    case EACCES: case EPERM: case EROFS: return -5000;
    default: return kImgErrFile;
    }
}

} // namespace

int32_t QvSvcSaveJPEGImgFile(const char* path, const uint8_t* data, uint32_t size, uint16_t imageType,
                             const char* comment)
{
    if (!path || !data || size < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return kImgErrParam;
    if (imageType != kImageTypeJpeg)
        return kImgErrUnsupported;
    // The comment goes in as a marker right after SOI, so the pixels are not re-encoded.
    std::vector<uint8_t> marker;
    if (comment && *comment) {
        const size_t len = strnlen(comment, 127);
        // The segment length counts its own two bytes but not the marker: a 10-character comment
        // gives 00 0C.
        marker = {0xFF, 0xFE, static_cast<uint8_t>((len + 2) >> 8), static_cast<uint8_t>(len + 2)};
        marker.insert(marker.end(), comment, comment + len);
    }
    // Save folders may be shared: the file is a new one of ours, and it takes the name
    // only when whole, replacing nothing that is there. Readable as the umask says, as a
    // PDF result is.
    qv::platform::NewFile file;
    if (int e = file.Open(path, 0666))
        return FileError(e);
    const int fd = file.Fd();
    // Writes the SOI, then the comment, then the rest. The chain stops at the first failure, so
    // errno is still that write's.
    const bool ok = qv::platform::WriteAll(fd, data, 2) && qv::platform::WriteAll(fd, marker.data(), marker.size()) &&
                    qv::platform::WriteAll(fd, data + 2, size - 2);
    // The file gets its name only after all writes succeed. EIO stands in for an errno of 0, so a
    // failed write cannot return success.
    const int e = ok ? file.Place() : (errno ? errno : EIO);
    return e ? FileError(e) : 0;
}

// Walks the segments from SOI to the first frame header and overwrites the height there, in place;
// nothing is written when none is found.
int32_t QvSvcChangeJPEGHeight(uint8_t* data, uint32_t size, uint16_t height)
{
    if (!data || size < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return kImgErrParam;
    uint32_t pos = 2;
    while (pos + 4 <= size) {
        if (data[pos] != 0xFF)
            return kImgErrBadJpeg;
        const uint8_t marker = data[pos + 1];
        // Any number of 0xFF bytes may come before a marker, so move on by one and look again.
        if (marker == 0xFF) { // fill byte
            ++pos;
            continue;
        }
        const uint32_t len = (uint32_t(data[pos + 2]) << 8) | data[pos + 3];
        if (len < 2 || pos + 2 + len > size)
            return kImgErrBadJpeg;
        // C4, C8 and CC lie within the frame header range but are the Huffman table, a reserved
        // code and the arithmetic conditioning.
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (len < 8)
                return kImgErrBadJpeg;
            // The height follows the marker, the length and one precision byte, high byte first:
            // 2200 is written as 08 98.
            data[pos + 5] = static_cast<uint8_t>(height >> 8);
            data[pos + 6] = static_cast<uint8_t>(height);
            return 0;
        }
        if (marker == 0xDA)
            break; // scan data before any frame header
        // The length leaves out the marker's two bytes: a segment at 2 with length 16 is followed
        // by one at 20.
        pos += 2 + len;
    }
    return kImgErrBadJpeg;
}

// The image passed to rows is disposed of if the stream fails later, so the callback must not keep
// it.
int32_t qv::imaging::JpegDecodeWithRows(const uint8_t* data, uint32_t size, QVIMG** imageOut, JpegScaledInfo* info,
                                        const RowsDone& rows)
{
    if (!imageOut)
        return kImgErrParam;
    *imageOut = nullptr;
    DecodeOut out;
    if (const int32_t rc = DecodeLines(data, size, 0, 0, out, &rows); rc != 0)
        return rc;
    if (info) {
        info->fullSize = cv::Size(int(out.image->uiWidth), int(out.image->uiHeight));
        info->hRes = out.hRes;
        info->vRes = out.vRes;
        info->colour = out.image->uiBitsPerPixel == 24;
    }
    *imageOut = out.image;
    return 0;
}
