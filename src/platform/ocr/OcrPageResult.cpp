/*
 * Turns a page result into one run of bytes and back. The layout is the magic, the word count,
 * then for each word five numbers, the text length and the text, and last the PDF's length and
 * bytes. The decoder reads in exactly the order the encoder writes, so a change to one needs the
 * same change in the other.
 */
#include "platform/ocr/OcrPageResult.h"

#include <algorithm>
#include <cstring>

namespace qv::platform {
namespace {

constexpr uint8_t kMagic[4] = {'Q', 'V', 'O', 'W'};

// Lowest byte first whatever the host's order: 0x01020304 goes out as 04 03 02 01.
void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Walks the received bytes. Each read compares with left before it moves, so a failed read leaves
// the position where it was.
struct Reader {
    const uint8_t* p;
    size_t left;
    bool U32(uint32_t* v)
    {
        if (left < 4)
            return false;
        *v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        p += 4;
        left -= 4;
        return true;
    }
    bool I32(int32_t* v)
    {
        uint32_t u = 0;
        if (!U32(&u))
            return false;
        *v = static_cast<int32_t>(u);
        return true;
    }
    // Hands out a pointer into the caller's buffer, not a copy; the decoder copies from it before
    // it returns.
    bool Bytes(size_t n, const uint8_t** at)
    {
        if (left < n)
            return false;
        *at = p;
        p += n;
        left -= n;
        return true;
    }
};

} // namespace

// Applies none of the decoder's bounds: a word of 4097 bytes is written here, but the decoder
// refuses the whole result.
std::vector<uint8_t> EncodeOcrPageResult(const OcrPageResult& result)
{
    std::vector<uint8_t> out(kMagic, kMagic + 4);
    PutU32(out, static_cast<uint32_t>(result.words.size()));
    for (const OcrWord& w : result.words) {
        for (int32_t v : {w.left, w.top, w.width, w.height, w.confidence})
            PutU32(out, static_cast<uint32_t>(v));
        PutU32(out, static_cast<uint32_t>(w.text.size()));
        out.insert(out.end(), w.text.begin(), w.text.end());
    }
    PutU32(out, static_cast<uint32_t>(result.textPdf.size()));
    out.insert(out.end(), result.textPdf.begin(), result.textPdf.end());
    return out;
}

std::optional<OcrPageResult> DecodeOcrPageResult(const uint8_t* data, size_t size)
{
    if (!data || size < 4 || std::memcmp(data, kMagic, 4) != 0)
        return std::nullopt;
    Reader r{data + 4, size - 4};
    OcrPageResult result;
    uint32_t count = 0;
    if (!r.U32(&count) || count > kOcrMaxWords)
        return std::nullopt;
    // Each word takes at least 24 bytes: a count that the bytes cannot hold reserves no more.
    result.words.reserve(std::min<size_t>(count, r.left / 24));
    for (uint32_t i = 0; i < count; ++i) {
        OcrWord w;
        uint32_t length = 0;
        const uint8_t* text = nullptr;
        if (!r.I32(&w.left) || !r.I32(&w.top) || !r.I32(&w.width) || !r.I32(&w.height) || !r.I32(&w.confidence) ||
            !r.U32(&length) || length > kOcrMaxWordBytes || !r.Bytes(length, &text))
            return std::nullopt;
        w.text.assign(reinterpret_cast<const char*>(text), length);
        result.words.push_back(std::move(w));
    }
    uint32_t pdfSize = 0;
    const uint8_t* pdf = nullptr;
    // Bytes left over after the PDF are refused as well as missing ones.
    if (!r.U32(&pdfSize) || !r.Bytes(pdfSize, &pdf) || r.left != 0)
        return std::nullopt;
    result.textPdf.assign(pdf, pdf + pdfSize);
    return result;
}

std::string OcrPageText(const OcrPageResult& result)
{
    std::string text;
    for (const OcrWord& w : result.words) {
        // The space goes in only once there is text, so empty words at the start add none.
        if (!text.empty())
            text += ' ';
        text += w.text;
    }
    return text;
}

} // namespace qv::platform
