// QVCreateMarkerPDF <target.pdf> <source.pdf> <keywords.plist>
//
// Writes the source PDF to the target with the document information "Keywords" and
// "Creator" taken from the property list (a dictionary: "Keywords" an array of strings,
// "Creator" a string). The target is written through a temporary file beside it and
// renamed into place, so target and source may be the same file. Exit status 0 on
// success; 1 bad arguments, 2 unreadable property list, 3 unreadable PDF, 4 write failed.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <unistd.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include "platform/plist/PlistValue.h"

namespace {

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
    QPDF pdf;
    try {
        pdf.processFile(source.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "QVCreateMarkerPDF: %s\n", e.what());
        return 3;
    }
    const std::filesystem::path temp = target.parent_path() / (".QVCreateMarkerPDF." + std::to_string(getpid()));
    try {
        QPDFObjectHandle trailer = pdf.getTrailer();
        QPDFObjectHandle docInfo = trailer.getKey("/Info");
        if (!docInfo.isDictionary()) {
            docInfo = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
            trailer.replaceKey("/Info", docInfo);
        }
        if (const PlistValue* keys = info.find("Keywords"))
            docInfo.replaceKey("/Keywords", QPDFObjectHandle::newUnicodeString(JoinedKeywords(*keys)));
        if (const PlistValue* creator = info.find("Creator"); creator && creator->string())
            docInfo.replaceKey("/Creator", QPDFObjectHandle::newUnicodeString(*creator->string()));
        QPDFWriter writer(pdf, temp.c_str());
        writer.setStaticID(false);
        writer.write();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "QVCreateMarkerPDF: %s\n", e.what());
        unlink(temp.c_str());
        return 4;
    }
    if (std::rename(temp.c_str(), target.c_str()) != 0) {
        std::perror("QVCreateMarkerPDF: rename");
        unlink(temp.c_str());
        return 4;
    }
    return 0;
}
