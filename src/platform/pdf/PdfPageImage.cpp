/*
 * Takes the largest image from the first page of a PDF, together with the page size in points.
 * JPEG data comes out still encoded, while one-bit data is decoded and brought to a set bit
 * meaning black. The resolution is worked out from the pixel width and the page width, so it holds
 * for an image that spans the page.
 */
#include "platform/pdf/PdfPageImage.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFLogger.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFSystemError.hh>

#include "platform/pdf/PdfDocument.h"

namespace qv::platform {

uint32_t PdfPageImage::Dpi() const
{
    // Guards the division, so a page without width gives 0. Otherwise 2480 pixels across 595
    // points give 2480 * 72 / 595, rounded to 300.
    if (widthPt <= 0)
        return 0;
    return static_cast<uint32_t>(std::lround(width * 72.0 / widthPt));
}

// Makes qpdf's shared default logger exist at this call instead of at its first use on some
// thread, so call it before threads start using qpdf.
void PreparePdfLibraryForThreads()
{
    (void)QPDFLogger::defaultLogger();
}

int32_t ReadPdfPageImage(const std::filesystem::path& file, PdfPageImage* out)
{
    if (file.empty() || !out)
        return kPdfErrArgument;
    if (access(file.c_str(), R_OK) != 0)
        return errno;
    try {
        QPDF in;
        in.setSuppressWarnings(true);
        in.processFile(file.c_str());
        std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(in).getAllPages();
        if (pages.empty())
            return kPdfErrFormat;
        QPDFPageObjectHelper& page = pages.front();
        QPDFObjectHandle box = page.getMediaBox();
        if (!box.isRectangle())
            return kPdfErrFormat;
        const QPDFObjectHandle::Rectangle r = box.getArrayAsRectangle();
        QPDFObjectHandle best;
        long long bestArea = 0;
        for (auto& [name, image] : page.getImages()) {
            QPDFObjectHandle d = image.getDict();
            const long long w = d.getKey("/Width").isInteger() ? d.getKey("/Width").getIntValue() : 0;
            const long long h = d.getKey("/Height").isInteger() ? d.getKey("/Height").getIntValue() : 0;
            // The limit of 65536 per side keeps the later casts to uint32_t exact. On equal areas
            // the image met first stays, and a missing or non-integer size counts as 0 and drops
            // out.
            if (w > 0 && h > 0 && w * h > bestArea && w <= 1 << 16 && h <= 1 << 16) {
                best = image;
                bestArea = w * h;
            }
        }
        if (!best.isInitialized())
            return kPdfErrFormat;
        QPDFObjectHandle d = best.getDict();
        PdfPageImage img;
        img.width = static_cast<uint32_t>(d.getKey("/Width").getIntValue());
        img.height = static_cast<uint32_t>(d.getKey("/Height").getIntValue());
        img.widthPt = r.urx - r.llx;
        img.heightPt = r.ury - r.lly;
        QPDFObjectHandle filter = d.getKey("/Filter");
        // A filter may be a bare name or an array. An array of one is unwrapped to match the JPEG
        // test; a longer chain stays an array and never counts as JPEG.
        if (filter.isArray() && filter.getArrayNItems() == 1)
            filter = filter.getArrayItem(0);
        std::shared_ptr<Buffer> data;
        if (filter.isNameAndEquals("/DCTDecode")) {
            img.jpeg = true;
            data = best.getRawStreamData();
        } else if (d.getKey("/BitsPerComponent").isInteger() && d.getKey("/BitsPerComponent").getIntValue() == 1) {
            img.jpeg = false;
            // Undoes general filters such as Flate; a stream qpdf cannot decode at this level
            // throws and ends as kPdfErrFormat.
            data = best.getStreamData(qpdf_dl_generalized);
            // Our one-bit pages store 1 as black through their decode array; others as white.
            QPDFObjectHandle decode = d.getKey("/Decode");
            const bool oneIsBlack = decode.isArray() && decode.getArrayNItems() == 2 &&
                                    decode.getArrayItem(0).isNumber() && decode.getArrayItem(0).getNumericValue() == 1;
            // Without a decode array starting at 1, a set bit is white, so every byte is inverted:
            // 0xF0 becomes 0x0F.
            if (!oneIsBlack)
                for (size_t i = 0; i < data->getSize(); ++i)
                    data->getBuffer()[i] = static_cast<unsigned char>(~data->getBuffer()[i]);
        } else {
            return kPdfErrFormat;
        }
        img.data.assign(data->getBuffer(), data->getBuffer() + data->getSize());
        *out = std::move(img);
    } catch (const QPDFSystemError& e) {
        return e.getErrno() ? e.getErrno() : EIO;
    } catch (const std::exception&) {
        return kPdfErrFormat;
    }
    return 0;
}

} // namespace qv::platform
