// A recognised page as the OCR helper hands it over: the words with their boxes (pixels of
// the page image, origin top left) and a one-page PDF holding only the invisible text,
// sized like the page. The serialised form travels as the page result's "OCRRESULT" data;
// decoding checks every length against the bytes that arrived. Any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qv::platform {

struct OcrWord {
    std::string text; // UTF-8
    int32_t left = 0, top = 0, width = 0, height = 0;
    int32_t confidence = 0; // 0..100
    bool operator==(const OcrWord&) const = default;
};

struct OcrPageResult {
    std::vector<OcrWord> words;
    std::vector<uint8_t> textPdf; // the text layer; empty when the page has no text
    bool operator==(const OcrPageResult&) const = default;
};

// Bounds on what a decoder accepts.
inline constexpr size_t kOcrMaxWords = 1 << 18;
inline constexpr size_t kOcrMaxWordBytes = 4096;

std::vector<uint8_t> EncodeOcrPageResult(const OcrPageResult& result);
// nullopt for bytes that are not a whole, well-formed result.
std::optional<OcrPageResult> DecodeOcrPageResult(const uint8_t* data, size_t size);

// The words joined by spaces, in reading order (what a text search of the page finds).
std::string OcrPageText(const OcrPageResult& result);

} // namespace qv::platform
