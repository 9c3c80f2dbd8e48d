// A PDF file being made: the name checked first, then document information, pages and
// one save that writes the file and gives it the name.
//
// Pages keep no image data in memory until the save: a JPEG page names the file (or the
// byte range of a file) that holds its stream, and pages taken from a PDF file name that
// file; the writer pulls each page's data when it writes it. So a document of a thousand
// pages costs no more memory than one of ten. The files named must stay unchanged until
// Save. JPEG data goes in as it is (no decode, no re-encode); one-bit pages go in as
// one-bit images.
//
// One thread at a time. Results: 0; -50 bad argument; -4960 data that is not what it
// claims to be (not a JPEG, not a PDF, no page); or the errno (positive) of a failed file
// operation (ENOSPC for a full disk, ENOENT for a missing file).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include <sys/types.h>

namespace qv::platform {

inline constexpr int32_t kPdfErrArgument = -50;
inline constexpr int32_t kPdfErrFormat = -4960;

class PdfDocument {
public:
    ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    // A document for the file, mode 0666 less the umask. Nothing is made until Save, which
    // writes a new file of its own and gives it the name when whole; a name that is taken
    // (EEXIST) or holds a link (ELOOP) is refused, and a missing or refused folder fails
    // here already. On failure nothing is left behind.
    static int32_t CreateEmptyFile(const std::filesystem::path& file, std::unique_ptr<PdfDocument>* out);

    // An entry of the document information, "Creator" or "Keywords" for example.
    int32_t SetInfo(const std::string& key, const std::string& value);

    // A page showing the JPEG stream held in file from offset (length bytes; 0: to the
    // end), scaled to widthPt x heightPt points. Its frame header is read now.
    int32_t AddJpegPageFromFile(const std::filesystem::path& file, uint64_t offset, uint64_t length,
                                double widthPt, double heightPt);
    // The same for a stream in memory; the document keeps the bytes until the save.
    int32_t AddJpegPage(std::vector<uint8_t> jpeg, double widthPt, double heightPt);
    // A one-bit page: height rows of rowBytes bytes, most significant bit first, a set bit
    // black. The bits are copied (packed to whole bytes per row).
    int32_t AddBitonalPage(const uint8_t* rows, uint32_t width, uint32_t height, uint32_t rowBytes,
                           double widthPt, double heightPt);
    // Appends the pages of the PDF file (at most maxPages of them, 0: all); *added (may
    // be null) gets the count. Their streams are read from the file when the document is
    // saved.
    int32_t AddPagesOfFile(const std::filesystem::path& file, size_t maxPages = 0, size_t* added = nullptr);

    // Appends the first page of the PDF file with the text layer laid over it: textPdf is
    // a one-page PDF of invisible text, scaled onto the page. The page's own content and
    // images go in unchanged. An empty textPdf appends the page as it is.
    int32_t AddPageOfFileWithTextLayer(const std::filesystem::path& file, const std::vector<uint8_t>& textPdf);

    size_t PageCount() const;
    const std::filesystem::path& File() const;

    // Writes the document into its file and closes it; the document takes no more pages.
    // A failed write answers its error and leaves no file of it. When the name was taken
    // meanwhile, the file takes the first free one of otherNames (names in the same
    // folder), and File() names where it went; EEXIST when all are taken.
    int32_t Save(const std::vector<std::string>& otherNames = {});
    // After a Save that failed (its folder gone, refused or full): writes the document
    // into file instead, on the same terms. The pages' files must still be there.
    int32_t SaveAs(const std::filesystem::path& file);
    // The device and inode of the file Save placed; 0 before.
    dev_t PlacedDevice() const;
    ino_t PlacedInode() const;

    struct Impl;

private:
    explicit PdfDocument(std::unique_ptr<Impl> impl);
    int32_t Write(const std::vector<std::string>& otherNames);
    std::unique_ptr<Impl> m;
};

// The number of pages of a PDF file; -1 when it does not open as a PDF.
int64_t PdfPageCount(const std::filesystem::path& file);

// An entry of a PDF file's document information ("Creator" for example), as UTF-8: 0 with
// *value (empty when the file has no such entry), kPdfErrArgument, kPdfErrFormat for a
// file that is not a PDF, or the errno of a failed read.

int32_t PdfReadInfo(const std::filesystem::path& file, const std::string& key, std::string* value);

} // namespace qv::platform
