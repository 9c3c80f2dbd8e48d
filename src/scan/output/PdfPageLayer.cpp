#include "scan/output/PdfPageLayer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "core/ResultCodes.h"
#include "core/files/FileDelete.h"
#include "core/files/FileErrors.h"
#include "core/files/FileQueries.h"
#include "core/log/Log.h"
#include "core/services/LogMode.h"
#include "core/util/ModelComment.h"
#include "devicectl/QVDevCtl.h"
#include "platform/clock/Clock.h"
#include "platform/folders/VolumeSpace.h"
#include "platform/imaging/QvJpeg.h"
#include "scan/controller/QVScanController.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

constexpr const char* kStartTag = "JPI/PDF_Start()";
constexpr const char* kAddTag = "JPI/PDF_AddImage()";
constexpr const char* kBitmapTag = "JPI/readBitmapInfo()";
constexpr const char* kEndTag = "JPI/PDF_End()";
constexpr uint32_t kPageHandOffFailed = 0xD0040028;

void Trace(const char* tag, uint32_t code, const char* message)
{
    if (dwTrcOnOffFlg & kTrcGateText)
        WriteLog(0, tag, 0, code, message);
}

QVScanController* Controller() { return g_pScanController.load(std::memory_order_acquire); }

bool FileExists(const fs::path& p)
{
    struct stat st {};
    return !p.empty() && lstat(p.c_str(), &st) == 0;
}

// The names a result PDF takes when its own is taken: name000.pdf .. name255.pdf.
std::vector<std::string> NumberedNames(const fs::path& file)
{
    std::vector<std::string> names;
    const std::string stem = file.stem().string();
    for (int n = 0; n <= 255; ++n) {
        char number[16];
        std::snprintf(number, sizeof number, "%.3d.pdf", n);
        names.push_back(stem + number);
    }
    return names;
}

// Where a result PDF went: its entry in the job's lists follows it to the name it took, and
// the file written is recorded, so that the job hands on no other file under that name.
void RecordPlacedResult(const fs::path& started, const platform::PdfDocument& doc)
{
    QVScanController* c = Controller();
    if (!c || !g_OCRResultLock)
        return;
    std::lock_guard<std::mutex> names(*g_OCRResultLock);
    bool isFinal = false;
    for (auto* list : {&c->m_ArrayFilesURL, &c->m_aFileURL})
        for (fs::path& entry : *list)
            if (entry == started) {
                entry = doc.File();
                isFinal = isFinal || list == &c->m_ArrayFilesURL;
            }
    // A working PDF is rewritten by the recognition later: only a final one stays as written.
    if (isFinal)
        c->m_placedResultFiles[doc.File()] = {doc.PlacedDevice(), doc.PlacedInode()};
}

// The free bytes of the volume holding path; false when it cannot be read.
bool FreeBytesOf(const fs::path& path, uint64_t* free)
{
    fs::path copy = path;
    return GetVolumeInfo(&copy, free) == 0;
}

bool SameVolume(const fs::path& a, const fs::path& b)
{
    uint64_t ia = 0, ib = 0;
    auto& space = platform::GetVolumeSpace();
    return space.VolumeId(a, &ia) == 0 && space.VolumeId(b, &ib) == 0 && ia == ib;
}

uint64_t LessMargin(uint64_t free) { return free > kFreeSpaceMargin ? free - kFreeSpaceMargin : 0; }

// A compressed or one-bit page, ready to go into a PDF.
struct PreparedPage {
    std::vector<uint8_t> jpeg;                 // type 0
    std::vector<uint8_t> bits;                 // type 2: the bitmap's rows
    QVBitmapInfo bitmap;
    uint32_t dataSize = 0;                     // what the free-space tests count
    double widthPt = 0;
    double heightPt = 0;
};

// Steps common to both adds: compress (or read the bitmap of) the page, dispose of its
// image and work out its page rectangle. 0, 9 or 0xF0000001.
uint32_t PreparePage(QV_PAGE_IMG* page, uint32_t quality, PreparedPage* out)
{
    if (!page->theQVIMG || !*page->theQVIMG || !page->hDesc || !*page->hDesc || !**page->hDesc) {
        Trace(kAddTag, static_cast<uint32_t>(kParamErr), "pstrcCompBuf is NULL");
        return kQVErrGeneral;
    }
    QVIMG* image = page->theQVIMG->get();
    ImageDescriptionHandle desc = page->hDesc->get();
    const uint32_t hRes = (*desc)->hRes, vRes = (*desc)->vRes;
    if (hRes == 0 || vRes == 0) {
        Trace(kAddTag, static_cast<uint32_t>(kParamErr), "resolution is 0");
        return kQVErrGeneral;
    }
    // Whole points, as the page rectangle has always been computed.
    out->widthPt = static_cast<double>(image->uiWidth * 72u / hRes);
    out->heightPt = static_cast<double>(image->uiHeight * 72u / vRes);
    if (out->widthPt <= 0 || out->heightPt <= 0) {
        Trace(kAddTag, static_cast<uint32_t>(kParamErr), "page is smaller than a point");
        return kQVErrGeneral;
    }
    if (page->uiImageType == kImageTypeJpeg || page->uiImageType == kImageTypePng) {
        auto start = platform::Now();
        int32_t rc = QvSvcCompressJPEG(image, desc, quality, page->uiImageType, &out->jpeg);
        if (LOG_MODE == 1) {
            char line[96];
            std::snprintf(line, sizeof line, "          : Compress time is %fs.\n",
                          std::chrono::duration<double>(platform::Now() - start).count());
            WriteLogToFile(line);
        }
        if (rc != 0)
            return rc == static_cast<int32_t>(kPdfErrCompress) ? kPdfErrCompress : kQVErrGeneral;
        out->dataSize = (*desc)->dataSize;
    } else if (page->uiImageType == 2) {
        if (readBitmapInfo(image, &out->bitmap) != 0)
            return kQVErrGeneral;
        out->bits.assign(out->bitmap.data, out->bitmap.data + out->bitmap.dataSize);
        out->bitmap.data = out->bits.data();
        out->dataSize = out->bitmap.dataSize;
    } else {
        Trace(kAddTag, static_cast<uint32_t>(kParamErr), "u16ImgType is invalied");
        return kQVErrGeneral;
    }
    // The page's image is not needed any more: only its compressed form goes on.
    page->theQVIMG->reset();
    return 0;
}

int32_t AddPrepared(platform::PdfDocument& doc, const PreparedPage& p)
{
    if (!p.jpeg.empty())
        return doc.AddJpegPage(p.jpeg, p.widthPt, p.heightPt);
    return doc.AddBitonalPage(p.bits.data(), p.bitmap.width, p.bitmap.height, p.bitmap.bytesPerRow, p.widthPt,
                              p.heightPt);
}

// Writes the one-page PDF of a prepared page. 0, 38, 152 or 0xF0000001; a failure leaves
// no file behind.
uint32_t WriteOnePage(const fs::path& file, const PreparedPage& p)
{
    std::unique_ptr<platform::PdfDocument> doc;
    // A name that is taken is never ours to delete.
    if (platform::PdfDocument::CreateEmptyFile(file, &doc) != 0)
        return kPdfErrCreate;
    doc->SetInfo("Creator", PdfCreatorText());
    int32_t rc = AddPrepared(*doc, p);
    if (rc == 0)
        rc = doc->Save();
    if (rc != 0) {
        doc.reset();
        fs::path f = file;
        DeleteFile(f);
        return rc == ENOSPC || rc == EDQUOT ? static_cast<uint32_t>(kUIErrDiskFull) : kQVErrGeneral;
    }
    return 0;
}

// Holds the active device's image-data mutex while the first page past the throttle
// threshold is written, so that the reading side pauses meanwhile.
class Throttle {
public:
    explicit Throttle(bool engage)
    {
        QVDevCtl* dev = engage ? g_pobjActiveDeviceCtl.load() : nullptr;
        if (dev && dev->m_pImageMutex && QVDevCtl::WaitForImageProcessArray(dev->m_pImageMutex.get(), 10, -1) == 0)
            m_mutex = dev->m_pImageMutex.get();
    }
    ~Throttle()
    {
        if (m_mutex)
            m_mutex->unlock();
    }
    Throttle(const Throttle&) = delete;
    Throttle& operator=(const Throttle&) = delete;

private:
    std::mutex* m_mutex = nullptr;
};


// The one-page files of a result that no folder took, kept in a new folder in "in" named
// after the result, as "Page 001.pdf" onwards in page order. They are linked, not moved:
// the job still owns (and removes) its own copies; a link needs no room for the data.
bool KeepPageFiles(const std::vector<fs::path>& pages, const fs::path& in, const fs::path& result, fs::path* keptIn)
{
    if (pages.empty())
        return false;
    const std::string base = "Kept pages of " + result.stem().string();
    fs::path folder;
    for (int n = 1; n <= 256 && folder.empty(); ++n) {
        const fs::path candidate = in / (n == 1 ? base : base + " " + std::to_string(n));
        std::error_code ec;
        if (fs::create_directory(candidate, ec))
            folder = candidate;
        else if (ec)
            return false;
    }
    if (folder.empty())
        return false;
    size_t kept = 0;
    for (size_t i = 0; i < pages.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "Page %.3zu.pdf", i + 1);
        const fs::path target = folder / name;
        std::error_code ec;
        if (::link(pages[i].c_str(), target.c_str()) == 0 || fs::copy_file(pages[i], target, ec))
            ++kept;
    }
    std::error_code ec;
    if (kept == 0) {
        fs::remove(folder, ec);
        return false;
    }
    if (keptIn)
        *keptIn = folder;
    return true;
}

} // namespace

std::string PdfCreatorText()
{
    QVDevCtl* dev = g_pobjActiveDeviceCtl.load();
    std::string text = dev && dev->m_stProp.ESCAN_MODE ? "Quorvane Manager Quality for e-Scan" : "Quorvane Manager";
    std::string model = GetCommentWithHardWareType(nullptr);
    AppendComment(&text, &model);
    return text;
}

int16_t GetVolumeInfo(fs::path* url, uint64_t* freeBytes)
{
    if (!url || !freeBytes || url->empty())
        return static_cast<int16_t>(kParamErr);
    fs::path item = std::move(*url);
    url->clear();
    if (!FileExists(item))
        return kFnfErr;
    int err = platform::GetVolumeSpace().FreeBytes(item, freeBytes);
    return err ? FileResultFromErrno(err) : 0;
}

int32_t readBitmapInfo(const QVIMG* image, QVBitmapInfo* bi)
{
    if (!image || !image->pPixels) {
        Trace(kBitmapTag, kBitmapInfoMissing, "theWorld is NULL");
        return kBitmapInfoMissing;
    }
    if (!bi) {
        Trace(kBitmapTag, kBitmapInfoMissing, "bi is NULL");
        return kBitmapInfoMissing;
    }
    if (image->uiBitsPerPixel != 1 || image->uiRowBytes < (image->uiWidth + 7) / 8 ||
        image->uiSize < image->uiRowBytes * image->uiHeight) {
        Trace(kBitmapTag, kBitmapInfoMissing, "not a one-bit image");
        return kBitmapInfoMissing;
    }
    *bi = {};
    bi->width = image->uiWidth;
    bi->height = image->uiHeight;
    bi->bytesPerRow = image->uiRowBytes;
    bi->dataSize = image->uiRowBytes * image->uiHeight;
    bi->data = image->pPixels;
    return 0;
}

int32_t PDF_Start(fs::path* url, QVPdfContext** context)
{
    if (context)
        *context = nullptr;
    if (!url || url->empty() || !context) {
        Trace(kStartTag, static_cast<uint32_t>(kParamErr), "urlPDFFile is NULL");
        return kParamErr;
    }
    struct stat st {};
    if (!url->has_parent_path() || stat(url->parent_path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        Trace(kStartTag, static_cast<uint32_t>(kParamErr), "folder of urlPDFFile does not exist");
        return kParamErr;
    }
    if (FileExists(*url)) {
        fs::path free;
        for (const std::string& name : NumberedNames(*url))
            if (fs::path candidate = url->parent_path() / name; !FileExists(candidate)) {
                free = candidate;
                break;
            }
        if (free.empty()) {
            Trace(kStartTag, static_cast<uint32_t>(kPdfErrNoFreeName), "Invalid File Name.");
            return kPdfErrNoFreeName;
        }
        *url = free;
    }
    const std::string creator = PdfCreatorText();
    if (QVScanController* c = Controller()) {
        c->m_strMutableComment = creator;
        c->m_dicPDFCreator.clear();
        c->m_dicPDFCreator.emplace("Creator", platform::PlistValue(creator));
    }
    std::unique_ptr<platform::PdfDocument> doc;
    if (int32_t rc = platform::PdfDocument::CreateEmptyFile(*url, &doc)) {
        int32_t result = rc > 0 ? FileResultFromErrno(rc) : rc;
        char line[96];
        std::snprintf(line, sizeof line, "[QvSvcPDFCreateEmptyFileWithQuartz]:return error result %d", result);
        Trace(kStartTag, static_cast<uint32_t>(result), line);
        return result;
    }
    if (doc->SetInfo("Creator", creator) != 0)
        Trace(kStartTag, 0, "[QvSvcPDFSetPDFAttributeWithQuartz]:find error when setting PDF Attribute");
    *context = new QVPdfContext{std::move(doc)};
    return 0;
}

uint32_t PDF_AddImage(QVPdfContext* context, QV_PAGE_IMG* page, uint32_t quality, uint32_t* sizeEstimate,
                      uint32_t closedFilesTotal, uint64_t* diskEstimate, fs::path* saveFolder, fs::path* onePage,
                      const uint8_t* flags, uint32_t pageNumber, bool* saveFolderFull)
{
    if (saveFolderFull)
        *saveFolderFull = false;
    if (!context || !context->document) {
        Trace(kAddTag, static_cast<uint32_t>(kParamErr), "pdfContext is NULL");
        return kQVErrGeneral;
    }
    if (!page || !sizeEstimate || !diskEstimate) {
        Trace(kAddTag, static_cast<uint32_t>(kParamErr), "pstrcCompBuf is NULL");
        return kQVErrGeneral;
    }
    // The caller's folder reference goes with the first free-space lookup; this one stays.
    const fs::path folder = saveFolder ? *saveFolder : fs::path();
    const uint64_t diskBefore = *diskEstimate;
    const uint32_t sizeBefore = *sizeEstimate;
    const bool haveOnePage = onePage && !onePage->empty();
    auto fail = [&](uint32_t code) {
        *diskEstimate = diskBefore;
        *sizeEstimate = sizeBefore;
        if (haveOnePage && FileExists(*onePage)) {
            fs::path f = *onePage;
            DeleteFile(f);
        }
        return code;
    };

    PreparedPage prepared;
    if (uint32_t rc = PreparePage(page, quality, &prepared))
        return rc;
    *diskEstimate += prepared.dataSize;
    uint64_t free = 0;
    if (!saveFolder)
        return fail(kUIErrDiskFull);
    // A folder that went away (or can no longer be looked into), or whose disk is short of
    // room, does not lose the page: it still goes into the result, which is kept elsewhere
    // when it closes, and the folder's failure stops the job so that the user hears why.
    int32_t folderLost = 0;
    auto saveFolderShort = [&] {
        if (saveFolderFull)
            *saveFolderFull = true;
        folderLost = kDskFulErr;
    };
    if (int16_t rc = GetVolumeInfo(saveFolder, &free); rc == kDskFulErr)
        saveFolderShort();
    else if (rc != 0)
        folderLost = FolderCannotTakeResult(rc) ? rc : kFnfErr;
    // Compressed pages keep a margin; the one-bit path never had one. Both leave room for
    // the PDF's own structure, which grows with its pages.
    uint64_t usable = prepared.jpeg.empty() ? free : LessMargin(free);
    const uint64_t structure = (context->document->PageCount() + 1) * kPdfPageOverhead;
    if (!folderLost && usable < *diskEstimate + structure)
        saveFolderShort();

    uint64_t onePageSize = 0;
    if (haveOnePage) {
        uint64_t onePageFree = 0;
        if (!FreeBytesOf(onePage->parent_path(), &onePageFree))
            return fail(kUIErrDiskFull);
        // On the save folder's volume the page is written twice: once alone, once in the result.
        uint64_t needed = SameVolume(onePage->parent_path(), folder) ? 2ull * prepared.dataSize : prepared.dataSize;
        if (LessMargin(onePageFree) < needed)
            return fail(kUIErrDiskFull);
        if (uint32_t rc = WriteOnePage(*onePage, prepared))
            return fail(rc);
        onePageSize = GetFileSize(*onePage);
    }
    const uint64_t newSize = static_cast<uint64_t>(*sizeEstimate) + onePageSize;
    if (newSize > kPdfSizeLimit)
        return fail(kPdfErrFileTooLarge);
    if (newSize + closedFilesTotal > kPdfSizeLimit)
        return fail(kPdfErrJobTooLarge);
    *sizeEstimate = static_cast<uint32_t>(newSize);

    uint64_t reserve = 0;
    if (haveOnePage && flags && flags[kPdfFlagSearchable]) {
        uint64_t again = 0;
        if (!folderLost &&
            (!FreeBytesOf(folder, &again) || again < static_cast<uint64_t>(closedFilesTotal) + *sizeEstimate))
            saveFolderShort();
        reserve = flags[kPdfFlagFirstPageOcr] ? kOcrReservePerPage : static_cast<uint64_t>(pageNumber) * kOcrReservePerPage;
    }
    if (haveOnePage && flags && flags[kPdfFlagMarkerOcr])
        reserve += kMarkerOcrReserve;
    const uint64_t threshold = reserve + kThrottleThreshold;

    QVScanController* c = Controller();
    bool engage = false;
    if (*sizeEstimate < threshold) {
        if (c)
            c->m_bPDFMakeThreadLock = false;
    } else {
        engage = !c || !c->m_bPDFMakeThreadLock;
    }
    {
        Throttle throttle(engage);
        if (c) {
            std::string model = GetCommentWithHardWareType(nullptr);
            AppendComment(&c->m_strMutableComment, &model);
            c->m_dicPDFCreator["Creator"] = platform::PlistValue(c->m_strMutableComment);
        }
        // In document-unite mode a page that is not united waits as its one-page file: the
        // next page may replace it, and PDF_AddPageByFile commits it later.
        const bool deferred = c && c->m_ScanningSettingForQVCrop.iDocuniteMode == 1 && !page->bDocUnite;
        if (!deferred) {
            int32_t rc = haveOnePage ? context->document->AddPagesOfFile(*onePage, 1)
                                     : AddPrepared(*context->document, prepared);
            if (rc != 0) {
                char line[80];
                std::snprintf(line, sizeof line, "[QvSvcPDFAddImageWithQuartz]: return Error code %d", rc);
                Trace(kAddTag, static_cast<uint32_t>(rc), line);
                return fail(kQVErrGeneral);
            }
            if (haveOnePage)
                context->pageFiles.push_back(*onePage);
        }
    }
    if (engage && c)
        c->m_bPDFMakeThreadLock = true;
    if (c) {
        c->m_PreOnePDFInfo.ulPrePDFDiskSimilarSize = prepared.dataSize;
        c->m_PreOnePDFInfo.ulPrePDFSimilarSize = static_cast<uint32_t>(onePageSize);
    }
    return static_cast<uint32_t>(folderLost);
}

uint32_t PDF_AddImageForAfterDo(QV_PAGE_IMG* page, uint32_t quality, uint32_t* sizeEstimate,
                                uint32_t closedFilesTotal, fs::path* onePage)
{
    if (!page || !sizeEstimate) {
        Trace(kAddTag, static_cast<uint32_t>(kParamErr), "pstrcCompBuf is NULL");
        return kQVErrGeneral;
    }
    PreparedPage prepared;
    if (uint32_t rc = PreparePage(page, quality, &prepared))
        return rc;
    if (!onePage || onePage->empty())
        return 0;
    uint64_t free = 0;
    if (!FreeBytesOf(onePage->parent_path(), &free) || LessMargin(free) < prepared.dataSize)
        return kUIErrDiskFull;
    if (uint32_t rc = WriteOnePage(*onePage, prepared))
        return rc;
    const uint64_t size = GetFileSize(*onePage);
    const uint64_t newSize = static_cast<uint64_t>(*sizeEstimate) + size;
    if (newSize > kPdfSizeLimit || newSize + closedFilesTotal > kPdfSizeLimit) {
        fs::path f = *onePage;
        DeleteFile(f);
        return newSize > kPdfSizeLimit ? kPdfErrFileTooLarge : kPdfErrJobTooLarge;
    }
    *sizeEstimate = static_cast<uint32_t>(newSize);
    if (QVScanController* c = Controller())
        c->m_PreOnePDFInfo.ulPrePDFSimilarSize = static_cast<uint32_t>(size);
    return 0;
}

uint32_t PDF_AddPageByFile(QVPdfContext** context, const fs::path& onePage, int32_t ocrLanguageId,
                           uint32_t pagesPerFile, uint32_t pageNumber, const fs::path& targetVolumeFile)
{
    (void)ocrLanguageId; // the pages carry no language of their own; the OCR helper sets the text layer's
    if (onePage.empty())
        return 0;
    if (!context || !*context || !(*context)->document)
        return kPageHandOffFailed;
    uint32_t rc = 0;
    uint64_t free = 0;
    const int64_t pages = platform::PdfPageCount(onePage);
    fs::path volume = targetVolumeFile;
    if (pages <= 0) {
        rc = kPageHandOffFailed;
    } else if (GetVolumeInfo(&volume, &free) != 0 && !FreeBytesOf(targetVolumeFile.parent_path(), &free)) {
        rc = kPageHandOffFailed;
    } else if (free < GetFileSize(onePage)) {
        rc = kUIErrDiskFull;
    } else if ((*context)->document->AddPagesOfFile(onePage, 1) != 0) {
        Trace(kAddTag, kPageHandOffFailed, "QvSvcPDFAddPDFPageWithQuartz is fail");
        rc = kPageHandOffFailed;
    } else {
        (*context)->pageFiles.push_back(onePage);
    }
    const bool firstOfFile = pagesPerFile == 1 || (pageNumber > 0 && pagesPerFile && pageNumber % pagesPerFile == 1);
    if (rc != 0 && firstOfFile) {
        // The file would start with a missing page: it goes, with its working copy.
        PDF_End(context);
        if (QVScanController* c = Controller(); c && !c->m_aFileURL.empty()) {
            fs::path last = c->m_aFileURL.back();
            DeleteFile(last);
            c->m_aFileURL.pop_back();
        }
    }
    return rc;
}

int32_t SaveResultPdf(platform::PdfDocument& doc)
{
    const fs::path started = doc.File();
    // A name taken meanwhile by someone else leaves that file alone: the PDF takes the next
    // free name, as a taken name does at the start; names the job gave its other files are
    // not free.
    std::vector<std::string> others = NumberedNames(started);
    if (QVScanController* c = Controller(); c && g_OCRResultLock) {
        std::lock_guard<std::mutex> names(*g_OCRResultLock);
        std::erase_if(others, [&](const std::string& name) {
            const fs::path path = started.parent_path() / name;
            for (const auto* list : {&c->m_ArrayFilesURL, &c->m_aFileURL})
                if (std::find(list->begin(), list->end(), path) != list->end())
                    return true;
            return false;
        });
    }
    const int32_t rc = doc.Save(others);
    if (rc == 0)
        RecordPlacedResult(started, doc);
    return rc;
}

int32_t PDF_End(QVPdfContext** context)
{
    if (!context || !*context)
        return kParamErr;
    int32_t rc = kParamErr;
    if (platform::PdfDocument* doc = (*context)->document.get())
        rc = SaveResultPdf(*doc);
    delete *context;
    *context = nullptr;
    return rc > 0 ? FileResultFromErrno(rc) : rc;
}

int32_t PDF_EndKeeping(QVPdfContext** context, const std::vector<fs::path>& elsewhere, fs::path* keptAs,
                       const fs::path& pagesIn, fs::path* pagesKeptIn)
{
    if (keptAs)
        keptAs->clear();
    if (pagesKeptIn)
        pagesKeptIn->clear();
    if (!context || !*context)
        return kParamErr;
    std::unique_ptr<QVPdfContext> owned(std::exchange(*context, nullptr));
    if (!owned->document)
        return kParamErr;
    platform::PdfDocument& doc = *owned->document;
    const fs::path started = doc.File();
    const fs::path name = started.filename();
    // As PDF_End: a name taken meanwhile by someone else makes the PDF take the next free one.
    const int32_t rc = doc.Save(NumberedNames(started));
    if (rc == 0)
        RecordPlacedResult(started, doc);
    if (rc <= 0)
        return rc;
    const int32_t result = FileResultFromErrno(rc);
    // Only a folder that cannot take the file sends it elsewhere; a page file that cannot be
    // read would fail there as well.
    if (!FolderCannotTakeResult(result))
        return result;
    for (const fs::path& folder : elsewhere) {
        if (folder.empty())
            continue;
        // Made when missing: the callers name only folders of the application's own.
        std::error_code ec;
        fs::create_directory(folder, ec);
        for (int n = -1; n <= 255; ++n) {
            fs::path file = folder / name;
            if (n >= 0) {
                char number[16];
                std::snprintf(number, sizeof number, "%.3d", n);
                file = folder / (name.stem().string() + number + name.extension().string());
            }
            const int32_t again = doc.SaveAs(file);
            if (again == 0) {
                if (keptAs)
                    *keptAs = file;
                return result;
            }
            // A taken name tries the next; anything else, the next folder.
            if (again != EEXIST && again != ELOOP)
                break;
        }
    }
    if (!pagesIn.empty() && KeepPageFiles(owned->pageFiles, pagesIn, name, pagesKeptIn))
        Trace(kEndTag, static_cast<uint32_t>(result), "the result's pages are kept as one-page files");
    return result;
}

bool FolderCannotTakeResult(int32_t rc)
{
    return rc == kFnfErr || rc == kAccessDeniedErr || rc == kDskFulErr || rc == kDirFulErr;
}

} // namespace qv
