// One recognition engine (Tesseract) for one language: a page image in, its words and its
// text-only PDF page out. An engine belongs to one thread at a time; run one per worker
// to recognise pages side by side.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/ocr/OcrPageResult.h"

namespace qv::platform {

// A page image as a page PDF holds it.
struct OcrPageImage {
    enum class Kind { Jpeg, Bitonal } kind = Kind::Jpeg;
    std::vector<uint8_t> data; // the JPEG stream, or rows of packed bits (a set bit black)
    uint32_t width = 0, height = 0; // pixels (needed for Bitonal)
    uint32_t dpi = 0;               // 0: taken from the JPEG, else 300
};

// Results of Init and Recognize.
inline constexpr int kOcrErrLanguage = 1;  // the language's data is missing or would not load
inline constexpr int kOcrErrImage = 2;     // the image does not decode
inline constexpr int kOcrErrRecognise = 3; // the engine failed on the page
inline constexpr int kOcrErrTextLayer = 4; // the text layer could not be written

class OcrEngine {
public:
    OcrEngine();
    ~OcrEngine();
    OcrEngine(const OcrEngine&) = delete;
    OcrEngine& operator=(const OcrEngine&) = delete;

    // Loads the language ("eng", "eng+deu") from tessdata. 0 or kOcrErrLanguage. Loading
    // the language already loaded does nothing.
    int Init(const std::string& language, const std::filesystem::path& tessdata);
    const std::string& Language() const { return m_language; }

    // 0 and *out, or an error above.
    int Recognize(const OcrPageImage& image, OcrPageResult* out);

private:
    struct Impl;
    std::unique_ptr<Impl> m;
    std::string m_language;
};

} // namespace qv::platform
