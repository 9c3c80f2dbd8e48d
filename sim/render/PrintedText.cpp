/*
 * Prints UTF-8 lines into a page image with FreeType, and can first lay coloured boxes behind
 * chosen words. Both functions hold the lock of one process-wide face from start to end, because
 * the pixel size and the glyph slot they use belong to that face. Each sets the size anew and
 * moves a pen by the same glyph advances, which is what puts the boxes under the words. If the
 * face cannot be loaded or sized, nothing is drawn.
 */
#include "sim/render/PrintedText.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include <opencv2/imgproc.hpp>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace qv::sim {
namespace {

// One FreeType library and face for the process, used under its lock.
struct Font {
    std::mutex mutex;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    // Set before the attempt, so a failed load is not repeated on each call.
    bool tried = false;
};
Font& TheFont()
{
    static Font font;
    return font;
}

// The next code point of UTF-8 text; a broken sequence gives '?'.
char32_t NextCodePoint(const std::string& s, size_t& i)
{
    const auto c = static_cast<unsigned char>(s[i++]);
    if (c < 0x80)
        return c;
    // The lead byte tells how many bytes follow; -1 marks a continuation byte standing where a
    // character should start.
    const int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
    // i has already passed the lead byte, so a broken sequence still moves the caller on.
    if (extra < 0 || i + size_t(extra) > s.size())
        return U'?';
    // Keeps the lead byte's payload bits. For C3 A9, extra is 1 and the mask 0x1F: 3 shifted by 6,
    // with 0x29 added, gives U+00E9.
    char32_t cp = c & (0x3F >> extra);
    for (int k = 0; k < extra; ++k)
        cp = cp << 6 | (static_cast<unsigned char>(s[i++]) & 0x3F);
    return cp;
}

// The face, loaded on first use; null without the font. Called under the font's lock.
FT_Face Face(Font& font)
{
    if (!font.tried) {
        font.tried = true;
        if (FT_Init_FreeType(&font.library) != 0 || FT_New_Face(font.library, kPrintedTextFont, 0, &font.face) != 0)
            font.face = nullptr;
    }
    return font.face;
}

} // namespace

void HighlightPrintedWords(cv::Mat& doc, const std::vector<std::string>& lines, const std::vector<std::string>& words,
                           int x, int y, double sizePt, uint32_t dpi, const cv::Scalar& colour)
{
    Font& font = TheFont();
    std::lock_guard lock(font.mutex);
    if (!Face(font) || words.empty())
        return;
    const int pixels = std::max(6, int(std::lround(sizePt * dpi / 72.0)));
    if (FT_Set_Pixel_Sizes(font.face, 0, FT_UInt(pixels)) != 0)
        return;
    // FreeType's metrics are in 64ths of a pixel, hence the shift by 6.
    const int ascender = int(font.face->size->metrics.ascender >> 6);
    const int descender = int(font.face->size->metrics.descender >> 6); // negative
    const int lineHeight = int(std::lround(pixels * 1.5));
    const int pad = std::max(1, pixels / 8);
    for (const std::string& line : lines) {
        int penX = x, wordStart = x;
        std::string word;
        const auto mark = [&] {
            // Words match whole and byte for byte, so "total," does not match "total".
            if (!word.empty() && std::find(words.begin(), words.end(), word) != words.end())
                cv::rectangle(doc, cv::Point(wordStart - pad, y - pad / 2),
                              cv::Point(penX + pad, y + ascender - descender + pad / 2), colour, cv::FILLED);
            word.clear();
        };
        // Runs one step past the last character so that a word ending the line is closed too; the
        // break then prevents a read beyond the text.
        for (size_t i = 0; i <= line.size();) {
            if (i == line.size() || line[i] == ' ') {
                mark();
                if (i == line.size())
                    break;
            } else if (word.empty()) {
                // Set at a word's first character, after the spaces have moved the pen.
                wordStart = penX;
            }
            const size_t at = i;
            const char32_t cp = NextCodePoint(line, i);
            // Collects the original bytes, not the code point, so that word compares directly with
            // the UTF-8 in words.
            if (cp != U' ')
                word.append(line, at, i - at);
            if (FT_Load_Char(font.face, cp, FT_LOAD_DEFAULT) == 0)
                penX += int(font.face->glyph->advance.x >> 6);
        }
        y += lineHeight;
    }
}

int DrawPrintedLines(cv::Mat& doc, const std::vector<std::string>& lines, int x, int y, double sizePt, uint32_t dpi)
{
    Font& font = TheFont();
    std::lock_guard lock(font.mutex);
    if (!Face(font) || lines.empty())
        return y;
    const int pixels = std::max(6, int(std::lround(sizePt * dpi / 72.0)));
    if (FT_Set_Pixel_Sizes(font.face, 0, FT_UInt(pixels)) != 0)
        return y;
    const int ascender = int(font.face->size->metrics.ascender >> 6);
    const int lineHeight = int(std::lround(pixels * 1.5));
    const int channels = doc.channels();
    for (const std::string& line : lines) {
        int penX = x;
        const int baseline = y + ascender;
        for (size_t i = 0; i < line.size();) {
            // The index has moved on before the load can fail, so skipping a glyph cannot loop
            // forever.
            if (FT_Load_Char(font.face, NextCodePoint(line, i), FT_LOAD_RENDER) != 0)
                continue;
            const FT_GlyphSlot g = font.face->glyph;
            const FT_Bitmap& bm = g->bitmap;
            for (unsigned r = 0; r < bm.rows; ++r) {
                // bitmap_top counts upwards from the baseline, while rows count downwards. Rows
                // and columns off the page are skipped.
                const int py = baseline - g->bitmap_top + int(r);
                if (py < 0 || py >= doc.rows)
                    continue;
                uint8_t* row = doc.ptr<uint8_t>(py);
                for (unsigned c = 0; c < bm.width; ++c) {
                    const int px = penX + g->bitmap_left + int(c);
                    if (px < 0 || px >= doc.cols)
                        continue;
                    const int a = bm.buffer[r * unsigned(bm.pitch) + c];
                    for (int ch = 0; ch < channels; ++ch) {
                        // Coverage 0 leaves the paper and 255 gives full ink; 128 over 246 gives
                        // 135.
                        uint8_t& v = row[px * channels + ch];
                        // Ink of level 25 laid over the paper by the glyph's coverage.
                        v = static_cast<uint8_t>((v * (255 - a) + 25 * a) / 255);
                    }
                }
            }
            penX += int(g->advance.x >> 6);
        }
        y += lineHeight;
    }
    return y;
}

} // namespace qv::sim
