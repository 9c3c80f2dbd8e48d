// A PDF file read back: its page count, an entry of its document information, and its
// pages appended to a new document that is then saved, as the combining of result files
// does with the files a job wrote (or that someone put in their place). Nothing may crash,
// and a saved document holds the pages it said it took.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzFile.h"
#include "platform/pdf/PdfDocument.h"

using namespace qv::platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::filesystem::path in = qv::fuzz::WriteInputFile(qv::fuzz::FuzzHome() / "in.pdf", data, size);
    (void)PdfPageCount(in);
    for (const char* key : {"Creator", "Producer", "Keywords", "Title"}) {
        std::string value;
        (void)PdfReadInfo(in, key, &value);
    }
    const std::filesystem::path out = qv::fuzz::FuzzHome() / "out.pdf";
    std::unique_ptr<PdfDocument> doc;
    std::filesystem::remove(out); // a document never replaces a file
    if (PdfDocument::CreateEmptyFile(out, &doc) != 0)
        std::abort();
    size_t added = 0;
    if (doc->AddPagesOfFile(in, 0, &added) == 0 && added > 0 && doc->Save() == 0) {
        if (PdfPageCount(out) != int64_t(added))
            std::abort();
    }
    return 0;
}
