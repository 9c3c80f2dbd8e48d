// QVCreateMarkerPDF <target.pdf> <source.pdf> <keywords.plist>
//
// Writes the source PDF to the target with the document information "Keywords" and
// "Creator" taken from the property list (a dictionary: "Keywords" an array of strings,
// "Creator" a string). The target is written through a temporary file beside it and
// renamed into place, so target and source may be the same file. Exit status 0 on
// success; 1 bad arguments, 2 unreadable property list, 3 unreadable PDF, 4 write failed.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/random.h>
#include <unistd.h>

#include "platform/pdf/PdfDocument.h"
#include "platform/plist/PlistValue.h"

namespace {

using qv::platform::PdfDocument;
using qv::platform::PlistValue;

std::string JoinedKeywords(const PlistValue& list)
{
    std::string joined;
    if (const auto* keys = list.array())
        for (const PlistValue& key : *keys)
            if (const std::string* s = key.string()) {
                if (!joined.empty())
                    joined += ", ";
                joined += *s;
            }
    return joined;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <target.pdf> <source.pdf> <keywords.plist>\n", argv[0]);
        return 1;
    }
    const std::filesystem::path target = argv[1], source = argv[2], plist = argv[3];
    PlistValue info;
    if (qv::platform::ReadPlistFile(plist, info) != qv::platform::PlistFileError::None || !info.isDictionary()) {
        std::fprintf(stderr, "QVCreateMarkerPDF: cannot read %s\n", plist.c_str());
        return 2;
    }
    if (qv::platform::PdfPageCount(source) <= 0) {
        std::fprintf(stderr, "QVCreateMarkerPDF: %s is no PDF with pages\n", source.c_str());
        return 3;
    }
    // The pages are read from the source when the new file is written, so the source
    // stays in place until the rename below.
    // A name no one can guess, so that a name planted in a shared folder cannot stop it.
    uint32_t nonce = 0;
    if (getrandom(&nonce, sizeof nonce, 0) != sizeof nonce)
        nonce = uint32_t(getpid());
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%08x", nonce);
    const std::filesystem::path temp =
        target.parent_path() / (".QVCreateMarkerPDF." + std::to_string(getpid()) + suffix);
    std::unique_ptr<PdfDocument> pdf;
    int32_t rc = PdfDocument::CreateEmptyFile(temp, &pdf);
    if (rc == 0)
        rc = pdf->AddPagesOfFile(source);
    if (rc == 0)
        if (const PlistValue* keys = info.find("Keywords"))
            rc = pdf->SetInfo("Keywords", JoinedKeywords(*keys));
    if (rc == 0)
        if (const PlistValue* creator = info.find("Creator"); creator && creator->string())
            rc = pdf->SetInfo("Creator", *creator->string());
    if (rc == 0)
        rc = pdf->Save();
    if (rc != 0 || std::rename(temp.c_str(), target.c_str()) != 0) {
        std::fprintf(stderr, "QVCreateMarkerPDF: writing %s failed (%d)\n", target.c_str(), int(rc));
        unlink(temp.c_str());
        return 4;
    }
    return 0;
}
