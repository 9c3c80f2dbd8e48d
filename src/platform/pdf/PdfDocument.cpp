/*
 * Builds a PDF from images and from pages of other PDF files, and writes it with qpdf. Adding a
 * page makes its dictionaries at once, but the image or stream data of source files is fetched
 * only while the document is written, so those files must stay unchanged until then. After
 * CreateEmptyFile come the pages and information entries, then one Save, which closes the document
 * to additions; SaveAs may follow while no save has succeeded. Failures come back as an errno
 * value or one of the kPdfErr codes, never as an exception from qpdf's calls.
 */
#include "platform/pdf/PdfDocument.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFSystemError.hh>
#include <qpdf/QPDFWriter.hh>

#include "platform/folders/NewFile.h"
#include "platform/pdf/JpegFacts.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;

// Enough of a JPEG stream's start to reach its frame header past the usual markers
// (a large embedded profile or thumbnail is read in a second, larger try).
constexpr size_t kHeaderProbe = 64 * 1024;
constexpr size_t kHeaderProbeLarge = 1024 * 1024;
// Piece size of the plain copy in PipeFileRange, used when the file cannot be mapped.
constexpr size_t kCopyChunk = 256 * 1024;

// Reads up to n bytes at offset; errno on failure.
int ReadAt(int fd, uint64_t offset, uint8_t* buf, size_t n, size_t* got)
{
    *got = 0;
    // pread may return less than asked, so it is repeated until n bytes are there or the file
    // ends. Reaching the end is no error: 0 comes back with got below n, and callers that need all
    // the bytes must compare.
    while (*got < n) {
        ssize_t r = pread(fd, buf + *got, n - *got, static_cast<off_t>(offset + *got));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (r == 0)
            break;
        *got += static_cast<size_t>(r);
    }
    return 0;
}

// Owns one descriptor and closes it on every way out, exceptions included. It cannot be copied,
// which would close the number twice.
class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Pipes bytes [offset, offset + length) of file; throws when the file changed or vanished,
// so that the save fails rather than writing a broken page.
// length 0 takes the file to its end as it is when written.
void PipeFileRange(Pipeline* p, const fs::path& file, uint64_t offset, uint64_t length)
{
    // Opened by path when the writer asks, not when the page was added, so waiting pages hold no
    // descriptors.
    Fd fd(open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        throw QPDFSystemError("open " + file.string(), errno);
    if (!length) {
        struct stat st {};
        if (fstat(fd.get(), &st) != 0)
            throw QPDFSystemError("stat " + file.string(), errno);
        if (static_cast<uint64_t>(st.st_size) <= offset)
            throw QPDFSystemError("read " + file.string() + ": no page data", EIO);
        length = static_cast<uint64_t>(st.st_size) - offset;
    }
    // One write of the mapped range: the writer buffers each stream whole anyway, and
    // one write lets it size that buffer once instead of growing it chunk by chunk.
    const uint64_t pageSize = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    // mmap takes offsets on page boundaries only. With 4096-byte pages, offset 10000 and length
    // 500 give base 8192 and span 2308, and the data starts 1808 bytes into the map.
    const uint64_t base = offset / pageSize * pageSize;
    const size_t span = static_cast<size_t>(offset - base + length);
    void* map = mmap(nullptr, span, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd.get(), static_cast<off_t>(base));
    if (map != MAP_FAILED) {
        struct stat st {};
        // A file cut short since it was mapped would fault on access: checked first.
        if (fstat(fd.get(), &st) != 0 || static_cast<uint64_t>(st.st_size) < offset + length) {
            munmap(map, span);
            throw QPDFSystemError("read " + file.string() + ": file shorter than its page", EIO);
        }
        madvise(map, span, MADV_SEQUENTIAL);
        p->write(static_cast<const unsigned char*>(map) + (offset - base), static_cast<size_t>(length));
        munmap(map, span);
        p->finish();
        return;
    }
    // Reached when mapping failed, for instance on a file system without it: the same range goes
    // through a buffer of at most kCopyChunk.
    std::vector<uint8_t> buf(static_cast<size_t>(std::min<uint64_t>(kCopyChunk, length)));
    uint64_t done = 0;
    while (done < length) {
        size_t want = static_cast<size_t>(std::min<uint64_t>(buf.size(), length - done)), got = 0;
        if (int err = ReadAt(fd.get(), offset + done, buf.data(), want, &got))
            throw QPDFSystemError("read " + file.string(), err);
        // A short read means the file shrank. The pieces already passed on do no harm, since the
        // exception fails the whole save.
        if (got != want)
            throw QPDFSystemError("read " + file.string() + ": file shorter than its page", EIO);
        p->write(buf.data(), got);
        done += got;
    }
    p->finish();
}

// Writes a length for PDF syntax with at most four decimals and no idle zeros: 595.2 becomes
// "595.2000" and then "595.2", 612 becomes "612". The point stops the zeros from being taken off
// the whole part.
std::string Number(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.4f", v);
    std::string s(buf);
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    return s;
}

// Turns an exception into a result code. A system error that carries errno 0 becomes EIO, because
// 0 would read as success; exceptions of other kinds count as a format error.
int32_t ResultOf(const std::exception& e)
{
    if (auto* sys = dynamic_cast<const QPDFSystemError*>(&e))
        return sys->getErrno() ? sys->getErrno() : EIO;
    if (dynamic_cast<const QPDFExc*>(&e))
        return kPdfErrFormat;
    if (dynamic_cast<const std::bad_alloc*>(&e))
        return ENOMEM;
    return kPdfErrFormat;
}

// The pages of a PDF file read into in, each carrying the attributes it inherits, so that
// a page copied on its own keeps its size and resources.
std::vector<QPDFPageObjectHelper> PagesOfFile(QPDF& in, const fs::path& file)
{
    in.setSuppressWarnings(true);
    in.processFile(file.c_str());
    QPDFPageDocumentHelper helper(in);
    // A page may take its size and resources from nodes above it in the page tree, and CopyLazy
    // leaves out /Parent, so they must be moved onto the page first. The pages returned belong to
    // in, which has to outlive their use.
    helper.pushInheritedAttributesToPage();
    return helper.getAllPages();
}

} // namespace

// The document being built and what its streams need until it is written. The stream providers
// keep a plain pointer to this object, which holds as long as the object stays where it is: the
// pdf that owns those streams lives inside it.
struct PdfDocument::Impl {
    fs::path file;
    // Device and inode of the finished file; 0 until a save has placed it.
    dev_t placedDevice = 0;
    ino_t placedInode = 0;
    QPDF pdf;
    QPDFObjectHandle info;
    size_t pages = 0;
    // Set by Save before it writes and never cleared, so a failed save does not reopen the
    // document for pages.
    bool closed = false;
    // Set when a file has been placed; SaveAs refuses from then on.
    bool written = false;
    // The PDF file the writer is pulling streams from: one open at a time, so a document
    // made of a thousand page files holds one of them open, not a thousand.
    struct OpenSource {
        fs::path path;
        std::unique_ptr<QPDF> pdf;
    };
    std::shared_ptr<OpenSource> source = std::make_shared<OpenSource>();

    // The text layers' documents: their streams are copied when the document is written.
    std::vector<std::unique_ptr<QPDF>> layers;
    // The bytes behind each entry of layers. qpdf reads a document in memory from the caller's
    // buffer without copying it, so the buffer is kept as long as its document.
    std::vector<std::shared_ptr<const std::string>> layerBytes;

    // The errno of the first page file that could not be read while writing: the writer
    // reports such failures in its own words, the caller needs the file system's.
    int sourceErrno = 0;

    // Notes the errno and throws on, so the writer still stops. Only the first failure is kept.
    template <typename F> void Guard(F&& pipe)
    {
        try {
            pipe();
        } catch (const QPDFSystemError& e) {
            if (!sourceErrno)
                sourceErrno = e.getErrno() ? e.getErrno() : EIO;
            throw;
        }
    }

    void AddImagePage(QPDFObjectHandle image, double widthPt, double heightPt)
    {
        // An image fills the unit square, and the matrix stretches it to the page: a 595.2 by
        // 841.8 point page gets "595.2 0 0 841.8 0 0 cm". The q and Q keep that matrix from
        // reaching content added after it.
        std::string content = "q\n" + Number(widthPt) + " 0 0 " + Number(heightPt) + " 0 0 cm\n/Im0 Do\nQ\n";
        QPDFObjectHandle contents = QPDFObjectHandle::newStream(&pdf, content);
        QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
        xobjects.replaceKey("/Im0", image);
        QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
        resources.replaceKey("/XObject", xobjects);
        QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
        page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
        page.replaceKey("/MediaBox", QPDFObjectHandle::parse("[0 0 " + Number(widthPt) + " " + Number(heightPt) + "]"));
        page.replaceKey("/Resources", resources);
        page.replaceKey("/Contents", contents);
        // The false argument appends at the end, so pages stand in the order in which they were
        // added.
        QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
        ++pages;
    }

    // Describes a JPEG as a PDF image whose data stays JPEG, marked by /DCTDecode. The provider
    // runs when the document is written; size and colour space come from facts now and must still
    // fit the data then.
    QPDFObjectHandle JpegImage(const JpegFacts& facts, std::function<void(Pipeline*)> provider)
    {
        QPDFObjectHandle image = QPDFObjectHandle::newStream(&pdf);
        QPDFObjectHandle dict = image.getDict();
        dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
        dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
        dict.replaceKey("/Width", QPDFObjectHandle::newInteger(facts.width));
        dict.replaceKey("/Height", QPDFObjectHandle::newInteger(facts.height));
        dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
        const char* space = facts.components == 1 ? "/DeviceGray" : facts.components == 3 ? "/DeviceRGB" : "/DeviceCMYK";
        dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName(space));
        // Each pair 1 0 turns one of the four inks round, as an Adobe marked stream stores them
        // inverted.
        if (facts.components == 4 && facts.adobeInverted)
            dict.replaceKey("/Decode", QPDFObjectHandle::parse("[1 0 1 0 1 0 1 0]"));
        image.replaceStreamData(std::move(provider), QPDFObjectHandle::newName("/DCTDecode"),
                                QPDFObjectHandle::newNull());
        return image;
    }

    QPDF& OpenSourceFile(const fs::path& path)
    {
        // Streams pulled one after another from one file share a single open document. On a new
        // path the old one is closed before the next is opened.
        if (!source->pdf || source->path != path) {
            source->pdf.reset();
            auto in = std::make_unique<QPDF>();
            in->setSuppressWarnings(true);
            in->processFile(path.c_str());
            source->pdf = std::move(in);
            source->path = path;
        }
        return *source->pdf;
    }

    // Copies a foreign object into this document. Streams get their dictionaries now and
    // their data, raw as stored, from the file when the writer asks for it.
    QPDFObjectHandle CopyLazy(QPDFObjectHandle f, std::map<QPDFObjGen, QPDFObjectHandle>& memo, const fs::path& from)
    {
        // memo maps objects of the source file to their copies, so a font used twice is copied
        // once and references that run in a circle come to an end. Object numbers mean something
        // only within one file, so each source file needs a memo of its own.
        if (f.isIndirect()) {
            auto it = memo.find(f.getObjGen());
            if (it != memo.end())
                return it->second;
        }
        if (f.isStream()) {
            QPDFObjectHandle s = QPDFObjectHandle::newStream(&pdf);
            // Entered before the dictionary is copied, so that an entry leading back to this
            // stream finds the copy instead of starting again.
            memo[f.getObjGen()] = s;
            QPDFObjectHandle fd = f.getDict();
            QPDFObjectHandle nd = s.getDict();
            for (const auto& key : fd.getKeys()) {
                // The writer works out /Length itself, and the filter entries go in through
                // replaceStreamData below, so these three are not copied here.
                if (key != "/Length" && key != "/Filter" && key != "/DecodeParms")
                    nd.replaceKey(key, CopyLazy(fd.getKey(key), memo, from));
            }
            QPDFObjectHandle filter = fd.hasKey("/Filter") ? CopyLazy(fd.getKey("/Filter"), memo, from)
                                                           : QPDFObjectHandle::newNull();
            QPDFObjectHandle parms = fd.hasKey("/DecodeParms") ? CopyLazy(fd.getKey("/DecodeParms"), memo, from)
                                                               : QPDFObjectHandle::newNull();
            // The provider takes along the object's number and the path, not the handle: the
            // document that f belongs to is gone by the time of writing.
            QPDFObjGen og = f.getObjGen();
            Impl* self = this;
            s.replaceStreamData(
                [self, from, og](Pipeline* p) {
                    self->Guard([&] {
                        // Tried inside Guard so that a page file gone since it was added is
                        // reported with its errno. Failures in the lines after this are not noted
                        // in sourceErrno.
                        if (access(from.c_str(), R_OK) != 0)
                            throw QPDFSystemError("open " + from.string(), errno);
                    });
                    // The object is looked up by number in the file opened anew, so the file must
                    // still be the one the page was copied from.
                    QPDFObjectHandle obj = self->OpenSourceFile(from).getObjectByObjGen(og);
                    // No decoding: the bytes pass as stored, which is what the copied filter and
                    // its parameters describe.
                    if (!obj.isStream() || !obj.pipeStreamData(p, nullptr, 0, qpdf_dl_none, true, false))
                        throw std::runtime_error("stream of " + from.string() + " unreadable");
                },
                filter, parms);
            return s;
        }
        if (f.isDictionary()) {
            QPDFObjectHandle d = QPDFObjectHandle::newDictionary();
            if (f.isIndirect()) {
                // Made indirect and noted before its entries are copied, so an annotation that
                // points back to its page finds the copy.
                d = pdf.makeIndirectObject(d);
                memo[f.getObjGen()] = d;
            }
            // Following /Parent would pull in the source's page tree and with it the other pages.
            // addPage gives the copy its new parent.
            bool isPage = f.getKey("/Type").isNameAndEquals("/Page");
            for (const auto& key : f.getKeys()) {
                // A page's parent is the other file's page tree, never copied.
                if (isPage && key == "/Parent")
                    continue;
                d.replaceKey(key, CopyLazy(f.getKey(key), memo, from));
            }
            return d;
        }
        if (f.isArray()) {
            QPDFObjectHandle a = QPDFObjectHandle::newArray();
            if (f.isIndirect()) {
                a = pdf.makeIndirectObject(a);
                memo[f.getObjGen()] = a;
            }
            for (int i = 0, n = f.getArrayNItems(); i < n; ++i)
                a.appendItem(CopyLazy(f.getArrayItem(i), memo, from));
            return a;
        }
        // Simple values are rebuilt one kind at a time; a kind not listed becomes null. A real is
        // carried over as its text, so its digits do not change.
        QPDFObjectHandle v;
        if (f.isBool())
            v = QPDFObjectHandle::newBool(f.getBoolValue());
        else if (f.isInteger())
            v = QPDFObjectHandle::newInteger(f.getIntValue());
        else if (f.isReal())
            v = QPDFObjectHandle::newReal(f.getRealValue());
        else if (f.isName())
            v = QPDFObjectHandle::newName(f.getName());
        else if (f.isString())
            v = QPDFObjectHandle::newString(f.getStringValue());
        else
            v = QPDFObjectHandle::newNull();
        // A shared number or name stays one shared object in the copy.
        if (f.isIndirect()) {
            v = pdf.makeIndirectObject(v);
            memo[f.getObjGen()] = v;
        }
        return v;
    }
};

PdfDocument::PdfDocument(std::unique_ptr<Impl> impl) : m(std::move(impl)) {}

// Defined here because destroying the unique_ptr needs the full definition of Impl.
PdfDocument::~PdfDocument() = default;

int32_t PdfDocument::CreateEmptyFile(const fs::path& file, std::unique_ptr<PdfDocument>* out)
{
    if (!out || file.empty() || !file.has_filename())
        return kPdfErrArgument;
    out->reset();
    struct stat st {};
    // lstat looks at the name itself, so a link whose target is missing still counts as taken. A
    // link gives ELOOP, anything else EEXIST; when lstat fails, the probe below finds out why the
    // folder is unusable.
    if (lstat(file.c_str(), &st) == 0)
        return S_ISLNK(st.st_mode) ? ELOOP : EEXIST;
    // The folder is tried now, so that a missing or refused one fails here; the file itself
    // is made only when the document is written (a job may take minutes, and a process
    // killed meanwhile leaves nothing).
    {
        NewFile probe;
        if (int rc = probe.Open(file, 0666))
            return rc;
    }
    auto impl = std::make_unique<Impl>();
    impl->file = file;
    try {
        impl->pdf.emptyPDF();
        // Hung into the trailer now as an object of its own, so SetInfo only has to add keys.
        impl->info = impl->pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
        impl->pdf.getTrailer().replaceKey("/Info", impl->info);
    } catch (const std::exception& e) {
        return ResultOf(e);
    }
    // out is set on success alone; after a failure past the argument check it holds null.
    out->reset(new PdfDocument(std::move(impl)));
    return 0;
}

int32_t PdfDocument::SetInfo(const std::string& key, const std::string& value)
{
    // The key becomes a PDF name as it stands, so characters that would end or escape a name are
    // refused, and so is a leading slash, which is added below.
    if (m->closed || key.empty() || key.find_first_of("/ ()<>[]{}%#") != std::string::npos)
        return kPdfErrArgument;
    m->info.replaceKey("/" + key, QPDFObjectHandle::newUnicodeString(value));
    return 0;
}

int32_t PdfDocument::AddJpegPageFromFile(const fs::path& file, uint64_t offset, uint64_t length, double widthPt,
                                         double heightPt)
{
    if (m->closed || widthPt <= 0 || heightPt <= 0)
        return kPdfErrArgument;
    Fd fd(open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return errno;
    struct stat st {};
    if (fstat(fd.get(), &st) != 0)
        return errno;
    uint64_t size = static_cast<uint64_t>(st.st_size);
    // Compared by subtraction so that a huge length cannot overflow offset + length. The first
    // test has already made sure that offset is below size.
    if (offset >= size || (length && length > size - offset))
        return kPdfErrArgument;
    uint64_t available = length ? length : size - offset;
    JpegFacts facts;
    bool read = false;
    // Two tries, 64 KiB and then 1 MiB. The second is skipped when the first got less than it
    // asked for, since it would see the same bytes: a stream of 40 KiB is judged once.
    for (size_t probe : {kHeaderProbe, kHeaderProbeLarge}) {
        std::vector<uint8_t> head(static_cast<size_t>(std::min<uint64_t>(probe, available)));
        size_t got = 0;
        if (int err = ReadAt(fd.get(), offset, head.data(), head.size(), &got))
            return err;
        if ((read = ReadJpegFacts(head.data(), got, &facts)) || got < probe)
            break;
    }
    if (!read)
        return kPdfErrFormat;
    try {
        Impl* self = m.get();
        // The length goes along as given: 0 means that PipeFileRange takes the file's end at the
        // time of writing, not the size seen here. The descriptor opened above serves only the
        // header.
        m->AddImagePage(m->JpegImage(facts,
                                     [self, file, offset, length](Pipeline* p) {
                                         self->Guard([&] { PipeFileRange(p, file, offset, length); });
                                     }),
                        widthPt, heightPt);
    } catch (const std::exception& e) {
        return ResultOf(e);
    }
    return 0;
}

int32_t PdfDocument::AddJpegPage(std::vector<uint8_t> jpeg, double widthPt, double heightPt)
{
    if (m->closed || widthPt <= 0 || heightPt <= 0)
        return kPdfErrArgument;
    JpegFacts facts;
    if (!ReadJpegFacts(jpeg.data(), jpeg.size(), &facts))
        return kPdfErrFormat;
    // A std::function must be copyable, so the provider shares the bytes instead of owning them.
    // They stay in memory as long as the image stream does.
    auto data = std::make_shared<const std::vector<uint8_t>>(std::move(jpeg));
    try {
        m->AddImagePage(m->JpegImage(facts,
                                     [data](Pipeline* p) {
                                         p->write(data->data(), data->size());
                                         p->finish();
                                     }),
                        widthPt, heightPt);
    } catch (const std::exception& e) {
        return ResultOf(e);
    }
    return 0;
}

int32_t PdfDocument::AddBitonalPage(const uint8_t* rows, uint32_t width, uint32_t height, uint32_t rowBytes,
                                    double widthPt, double heightPt)
{
    // Rows are stored without padding: 1001 pixels need 126 bytes, so with rowBytes of 128 the
    // last two of each row are dropped.
    uint32_t packed = (width + 7) / 8;
    if (m->closed || !rows || !width || !height || rowBytes < packed || widthPt <= 0 || heightPt <= 0)
        return kPdfErrArgument;
    auto bits = std::make_shared<std::string>();
    try {
        bits->resize(static_cast<size_t>(packed) * height);
        // Copied now, so the caller's buffer is free again on return.
        for (uint32_t y = 0; y < height; ++y)
            std::copy_n(rows + static_cast<size_t>(y) * rowBytes, packed, bits->data() + static_cast<size_t>(y) * packed);
        QPDFObjectHandle image = QPDFObjectHandle::newStream(&m->pdf);
        QPDFObjectHandle dict = image.getDict();
        dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
        dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
        dict.replaceKey("/Width", QPDFObjectHandle::newInteger(width));
        dict.replaceKey("/Height", QPDFObjectHandle::newInteger(height));
        dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(1));
        dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceGray"));
        // A set bit is black; in grey a one is white.
        dict.replaceKey("/Decode", QPDFObjectHandle::parse("[1 0]"));
        // The rows carry no filter; the writer compresses them, as Write asks for compressed
        // streams.
        image.replaceStreamData(
            [bits](Pipeline* p) {
                p->write(reinterpret_cast<const unsigned char*>(bits->data()), bits->size());
                p->finish();
            },
            QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
        m->AddImagePage(image, widthPt, heightPt);
    } catch (const std::exception& e) {
        return ResultOf(e);
    }
    return 0;
}

// Copies the first maxPages pages, or all of them for 0. A failure on the way keeps the pages
// already added, and added tells how many there are.
int32_t PdfDocument::AddPagesOfFile(const fs::path& file, size_t maxPages, size_t* added)
{
    if (added)
        *added = 0;
    if (m->closed || file.empty())
        return kPdfErrArgument;
    if (access(file.c_str(), R_OK) != 0)
        return errno;
    try {
        QPDF in;
        std::vector<QPDFPageObjectHelper> pages = PagesOfFile(in, file);
        if (pages.empty())
            return kPdfErrFormat;
        // One memo for all pages of the file, so resources they share are copied once.
        std::map<QPDFObjGen, QPDFObjectHandle> memo;
        size_t n = maxPages ? std::min(maxPages, pages.size()) : pages.size();
        for (size_t i = 0; i < n; ++i) {
            QPDFObjectHandle page = m->CopyLazy(pages[i].getObjectHandle(), memo, file);
            QPDFPageDocumentHelper(m->pdf).addPage(QPDFPageObjectHelper(page), false);
            ++m->pages;
            if (added)
                ++*added;
        }
    } catch (const std::exception& e) {
        return ResultOf(e);
    }
    return 0;
}

int32_t PdfDocument::AddPageOfFileWithTextLayer(const fs::path& file, const std::vector<uint8_t>& textPdf)
{
    // Without text only the page itself is needed; 1 keeps to the file's first page, as the path
    // with a layer does.
    if (textPdf.empty())
        return AddPagesOfFile(file, 1);
    if (m->closed || file.empty())
        return kPdfErrArgument;
    if (access(file.c_str(), R_OK) != 0)
        return errno;
    try {
        // The layer first: a layer that does not parse leaves the document as it was.
        auto bytes = std::make_shared<const std::string>(textPdf.begin(), textPdf.end());
        auto layer = std::make_unique<QPDF>();
        layer->setSuppressWarnings(true);
        layer->processMemoryFile("text layer", bytes->data(), bytes->size());
        std::vector<QPDFPageObjectHelper> layerPages = QPDFPageDocumentHelper(*layer).getAllPages();
        if (layerPages.empty())
            return kPdfErrFormat;
        // The layer's first page becomes a form, one object that the page can draw by name. Its
        // stream data still comes from layer when the document is written, which is why layer is
        // kept below.
        QPDFObjectHandle form = m->pdf.copyForeignObject(layerPages.front().getFormXObjectForPage());

        QPDF in;
        std::vector<QPDFPageObjectHelper> pages = PagesOfFile(in, file);
        if (pages.empty())
            return kPdfErrFormat;
        std::map<QPDFObjGen, QPDFObjectHandle> memo;
        QPDFObjectHandle page = m->CopyLazy(pages.front().getObjectHandle(), memo, file);
        QPDFPageObjectHelper ph(page);
        // These are the copies in this document, so adding to them does not touch the page file.
        // Either dictionary may be missing, as on a blank page, and is then made.
        QPDFObjectHandle resources = page.getKey("/Resources");
        if (!resources.isDictionary()) {
            resources = QPDFObjectHandle::newDictionary();
            page.replaceKey("/Resources", resources);
        }
        QPDFObjectHandle xobjects = resources.getKey("/XObject");
        if (!xobjects.isDictionary()) {
            xobjects = QPDFObjectHandle::newDictionary();
            resources.replaceKey("/XObject", xobjects);
        }
        int suffix = 0;
        // Takes the first free number, "/QvText0" unless the page already uses that name, so no
        // resource of the page is replaced.
        const std::string name = resources.getUniqueResourceName("/QvText", suffix);
        xobjects.replaceKey(name, form);
        // The layer is fitted into the page's MediaBox, so a layer made at the page's size lies
        // over the words of the image.
        QPDFObjectHandle::Rectangle box = ph.getMediaBox().getArrayAsRectangle();
        // Whatever state the page's content leaves, the layer starts from a clean one.
        ph.addPageContents(QPDFObjectHandle::newStream(&m->pdf, "q\n"), true);
        // The Q answers the q put in front of the page's content, and the layer is drawn after it.
        ph.addPageContents(QPDFObjectHandle::newStream(&m->pdf, "Q\n" + ph.placeFormXObject(form, name, box)), false);
        // Added once everything above has succeeded, so a page that could not be finished does not
        // appear in the document.
        QPDFPageDocumentHelper(m->pdf).addPage(ph, false);
        ++m->pages;
        // From here the document owns the layer and its bytes. Only the pointers move; the parsed
        // document and its buffer stay at their addresses.
        m->layers.push_back(std::move(layer));
        m->layerBytes.push_back(std::move(bytes));
    } catch (const std::exception& e) {
        return ResultOf(e);
    }
    return 0;
}

size_t PdfDocument::PageCount() const { return m->pages; }

const fs::path& PdfDocument::File() const { return m->file; }

dev_t PdfDocument::PlacedDevice() const { return m->placedDevice; }

ino_t PdfDocument::PlacedInode() const { return m->placedInode; }

// Can be called once: closed is set before writing, so after a failure a second Save is refused
// and SaveAs is the way to try again.
int32_t PdfDocument::Save(const std::vector<std::string>& otherNames)
{
    if (m->closed)
        return kPdfErrArgument;
    m->closed = true;
    return Write(otherNames);
}

int32_t PdfDocument::SaveAs(const fs::path& file)
{
    // Only for a document whose Save has failed, for example on a full disk. It may be repeated
    // with further names until one succeeds.
    if (!m->closed || m->written || file.empty() || !file.has_filename())
        return kPdfErrArgument;
    m->file = file;
    return Write({});
}

// Writes the whole document under a temporary state and then gives it its name, trying otherNames
// in turn when the first is taken. On failure m->written stays false, which leaves SaveAs open.
int32_t PdfDocument::Write(const std::vector<std::string>& otherNames)
{
    m->sourceErrno = 0;
    // Written into a new file of ours that takes the name when whole: the name never holds
    // a part of a PDF, whatever stops the writing, and nothing at the name is replaced.
    NewFile target;
    if (int rc = target.Open(m->file, 0666))
        return rc;
    // The stream gets a descriptor of its own, because fclose closes it while target still needs
    // one to place the file.
    const int fd = dup(target.Fd());
    FILE* out = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (!out) {
        // Kept before close, which may change errno.
        const int err = errno;
        if (fd >= 0)
            close(fd);
        return err ? err : EIO;
    }
    int32_t rc = 0;
    try {
        QPDFWriter w(m->pdf);
        // The name serves qpdf's messages only; false leaves the stream open, so that it can be
        // flushed and checked here.
        w.setOutputFile(m->file.c_str(), out, false);
        // Streams go out as they are stored: JPEG data untouched, pulled one at a time.
        w.setDecodeLevel(qpdf_dl_none);
        // Affects streams that have no filter yet, such as bitonal rows and page contents.
        w.setCompressStreams(true);
        // Cleared so that a value found after the flush does not stem from an earlier call.
        errno = 0;
        w.write();
        // The writer's own flush lets a full disk pass: the stream remembers the failure.
        if (fflush(out) != 0 || ferror(out))
            rc = errno ? errno : EIO;
    } catch (const std::exception& e) {
        // A noted page file failure goes before the writer's own exception, which may have lost
        // the errno.
        rc = m->sourceErrno ? m->sourceErrno : ResultOf(e);
    }
    // Lets go of the last page file, whether the writing succeeded or not.
    m->source->pdf.reset();
    // Closing can be the first to report a failed write; an earlier error is kept.
    if (fclose(out) != 0 && rc == 0)
        rc = errno ? errno : EIO;
    if (rc == 0) {
        // Someone may have made a file at the name since it was chosen: it stays theirs.
        rc = target.PlaceAs(m->file.filename().string());
        // Goes on only while the name is taken: with "a.pdf" there and the others "b.pdf" and
        // "c.pdf", a success at "b.pdf" ends the loop and File() names it. Any other error ends it
        // too, and EEXIST remains when all names are taken.
        for (size_t i = 0; rc == EEXIST && i < otherNames.size(); ++i)
            if ((rc = target.PlaceAs(otherNames[i])) == 0)
                m->file = m->file.parent_path() / otherNames[i];
    }
    if (rc == 0) {
        // Lets a caller tell later whether the file at the name is still the one written here.
        m->placedDevice = target.Device();
        m->placedInode = target.Inode();
    }
    m->written = rc == 0;
    // Nothing half-written stays: an unplaced file goes with target.
    return rc;
}

// Opens and parses the file for its count; -1 stands for each kind of failure, so the reason is
// lost to the caller.
int64_t PdfPageCount(const fs::path& file)
{
    try {
        QPDF in;
        in.setSuppressWarnings(true);
        in.processFile(file.c_str());
        return static_cast<int64_t>(QPDFPageDocumentHelper(in).getAllPages().size());
    } catch (const std::exception&) {
        return -1;
    }
}

int32_t PdfReadInfo(const fs::path& file, const std::string& key, std::string* value)
{
    if (!value || key.empty() || key.find_first_of("/ ()<>[]{}%#") != std::string::npos)
        return kPdfErrArgument;
    // Emptied first, so a file that cannot be read leaves no old text behind.
    value->clear();
    try {
        QPDF in;
        in.setSuppressWarnings(true);
        in.processFile(file.c_str());
        QPDFObjectHandle info = in.getTrailer().getKey("/Info");
        // A file without an information dictionary is no error: the result is 0 with an empty
        // value, the same as for a missing entry.
        if (!info.isDictionary())
            return 0;
        QPDFObjectHandle entry = info.getKey("/" + key);
        // Only a text entry is an answer; anything else reads as none.
        if (entry.isString())
            *value = entry.getUTF8Value();
        return 0;
    } catch (const std::exception& e) {
        return ResultOf(e);
    }
}

} // namespace qv::platform
