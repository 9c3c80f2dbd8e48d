/*
 * Looks up one string in the trailer's /Info dictionary through qpdf. The result starts out empty
 * and is filled only when the entry is a string, so a missing entry still returns 0.
 */
#include "platform/pdf/PdfInfo.h"

#include <unistd.h>

#include <cerrno>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFSystemError.hh>

#include "platform/pdf/PdfDocument.h"

namespace qv::platform {

int32_t ReadPdfInfo(const std::filesystem::path& file, const std::string& key, std::string* value)
{
    if (!value || key.empty())
        return kPdfErrArgument;
    value->clear();
    if (access(file.c_str(), R_OK) != 0)
        return errno;
    try {
        QPDF in;
        in.setSuppressWarnings(true);
        in.processFile(file.c_str());
        QPDFObjectHandle info = in.getTrailer().getKey("/Info");
        if (info.isDictionary() && info.getKey("/" + key).isString())
            *value = info.getKey("/" + key).getUTF8Value();
    } catch (const QPDFSystemError& e) {
        // Must come before the std::exception handler, which would otherwise turn a read error
        // into kPdfErrFormat; EIO stands in for a zero errno.
        return e.getErrno() ? e.getErrno() : EIO;
    } catch (const std::exception&) {
        return kPdfErrFormat;
    }
    return 0;
}

} // namespace qv::platform
