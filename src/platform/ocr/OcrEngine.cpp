#include "platform/ocr/OcrEngine.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/renderer.h>

#include "platform/folders/Folders.h"
#include "platform/ocr/OcrPrivateFolders.h"

namespace qv::platform {
namespace {

constexpr uint32_t kDefaultDpi = 300;

struct PixDeleter {
    void operator()(Pix* p) const { pixDestroy(&p); }
};
using PixPtr = std::unique_ptr<Pix, PixDeleter>;

PixPtr DecodeImage(const OcrPageImage& image)
{
    PixPtr pix;
    if (image.kind == OcrPageImage::Kind::Jpeg) {
        // The engine reads grey: the luminance alone decodes faster and spares the engine
        // its colour thresholding, a third of a colour page's time, for the same words. A
        // stream without one (CMYK) is read whole. The library's note that it reads the
        // luminance only is no news.
        static std::once_flag quiet;
        std::call_once(quiet, [] { setMsgSeverity(L_SEVERITY_WARNING); });
        l_int32 format = 0, w = 0, h = 0, bps = 0, spp = 0, cmap = 0;
        const bool luminance = pixReadHeaderMem(image.data.data(), image.data.size(), &format, &w, &h, &bps, &spp,
                                                &cmap) == 0 &&
                               format == IFF_JFIF_JPEG && (spp == 1 || spp == 3);
        if (luminance)
            pix.reset(pixReadMemJpeg(image.data.data(), image.data.size(), 0, 1, nullptr, L_JPEG_READ_LUMINANCE));
        if (!pix)
            pix.reset(pixReadMem(image.data.data(), image.data.size()));
    } else {
        const uint32_t rowBytes = (image.width + 7) / 8;
        if (!image.width || !image.height || image.data.size() < size_t(rowBytes) * image.height)
            return nullptr;
        pix.reset(pixCreate(int(image.width), int(image.height), 1));
        if (!pix)
            return nullptr;
        // Leptonica keeps 1-bit rows as 32-bit words, most significant bit first, 1 black.
        l_uint32* data = pixGetData(pix.get());
        const int wpl = pixGetWpl(pix.get());
        for (uint32_t y = 0; y < image.height; ++y) {
            const uint8_t* src = image.data.data() + size_t(y) * rowBytes;
            l_uint32* line = data + size_t(y) * wpl;
            for (uint32_t b = 0; b < rowBytes; ++b)
                line[b / 4] |= l_uint32(src[b]) << (24 - 8 * (b % 4));
        }
    }
    if (!pix)
        return nullptr;
    uint32_t dpi = image.dpi;
    if (!dpi) {
        const l_int32 x = pixGetXRes(pix.get());
        dpi = x > 0 ? uint32_t(x) : kDefaultDpi;
    }
    pixSetResolution(pix.get(), int(dpi), int(dpi));
    return pix;
}

// The engine library runs parts of a page on OpenMP threads of its own. Pages are recognised
// one per core, so those threads only compete with the other workers, and their spinning
// burns more CPU than they save. The OpenMP environment variables are read when the runtime
// loads, before main, so each thread that recognises turns its parallel regions off itself,
// through the runtime already loaded (nothing to do when the engine was built without it).
void OneThreadPerEngine()
{
    thread_local bool done = false;
    if (done)
        return;
    done = true;
    using SetLevels = void (*)(int);
    if (auto set = reinterpret_cast<SetLevels>(dlsym(RTLD_DEFAULT, "omp_set_max_active_levels")))
        set(0);
}

// A folder of the engine's own (mode 0700, made by mkdtemp, so it cannot be a name someone
// planted) for the renderer's file: the renderer opens it by name with a plain fopen, so no
// one but us may be able to reach that name. In the application's temporary folder when it
// is ours, else in TMPDIR.
std::string PrivateFolder()
{
    std::string parent = EnsureTempFolder().string();
    if (parent.empty()) {
        const char* dir = std::getenv("TMPDIR");
        parent = dir && *dir == '/' ? dir : "/tmp";
    }
    std::string tmpl = parent + "/" + kOcrFolderPrefix + "XXXXXX";
    if (!mkdtemp(tmpl.data()))
        return {};
    return tmpl;
}

// Reads the renderer's file back; only a regular file, never a FIFO someone left there.
bool ReadRegularFile(const std::string& file, std::vector<uint8_t>* out)
{
    const int fd = open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid();
    out->clear();
    char buf[1 << 16];
    while (ok) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n == 0)
            break;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ok = false;
        else
            out->insert(out->end(), buf, buf + n);
    }
    close(fd);
    return ok && !out->empty();
}

} // namespace

struct OcrEngine::Impl {
    tesseract::TessBaseAPI api;
    std::filesystem::path tessdata;
    std::string folder; // the engine's private folder; the renderer writes "<folder>/page.pdf"
    ~Impl()
    {
        if (!folder.empty()) {
            unlink((folder + "/page.pdf").c_str());
            rmdir(folder.c_str());
        }
    }
};

OcrEngine::OcrEngine() : m(std::make_unique<Impl>()) {}

OcrEngine::~OcrEngine() = default;

int OcrEngine::Init(const std::string& language, const std::filesystem::path& tessdata)
{
    if (!m_language.empty() && language == m_language && tessdata == m->tessdata)
        return 0;
    m_language.clear();
    m->api.End();
    if (language.empty() || m->api.Init(tessdata.c_str(), language.c_str(), tesseract::OEM_LSTM_ONLY) != 0)
        return kOcrErrLanguage;
    // The page layout is found as a whole page of text would be.
    m->api.SetPageSegMode(tesseract::PSM_AUTO);
    m->tessdata = tessdata;
    m_language = language;
    return 0;
}

int OcrEngine::Recognize(const OcrPageImage& image, OcrPageResult* out)
{
    if (m_language.empty() || !out)
        return kOcrErrLanguage;
    OneThreadPerEngine();
    PixPtr pix = DecodeImage(image);
    if (!pix)
        return kOcrErrImage;
    // The engine keeps (and frees) the input image it is given: it gets a reference of its own.
    m->api.SetInputImage(pixClone(pix.get()));
    m->api.SetImage(pix.get());
    m->api.SetSourceResolution(pixGetYRes(pix.get()));
    if (m->api.Recognize(nullptr) != 0) {
        m->api.Clear();
        return kOcrErrRecognise;
    }
    OcrPageResult result;
    std::unique_ptr<tesseract::ResultIterator> it(m->api.GetIterator());
    if (it) {
        do {
            std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_WORD));
            if (!text || !text[0])
                continue;
            OcrWord w;
            w.text = text.get();
            // The engine may report a word of blanks; it is no word to search for.
            while (!w.text.empty() && std::isspace(static_cast<unsigned char>(w.text.back())))
                w.text.pop_back();
            if (w.text.empty())
                continue;
            int l = 0, t = 0, r = 0, b = 0;
            it->BoundingBox(tesseract::RIL_WORD, &l, &t, &r, &b);
            w.left = l;
            w.top = t;
            w.width = r - l;
            w.height = b - t;
            w.confidence = static_cast<int32_t>(it->Confidence(tesseract::RIL_WORD));
            result.words.push_back(std::move(w));
        } while (it->Next(tesseract::RIL_WORD));
    }
    int rc = 0;
    if (!result.words.empty()) {
        if (m->folder.empty())
            m->folder = PrivateFolder();
        const std::string base = m->folder + "/page";
        const std::string file = base + ".pdf";
        if (m->folder.empty()) {
            rc = kOcrErrTextLayer;
        } else {
            {
                // The engine's own PDF writer, text only: invisible text over nothing.
                tesseract::TessPDFRenderer renderer(base.c_str(), m->tessdata.c_str(), true);
                if (!renderer.BeginDocument("") || !renderer.AddImage(&m->api) || !renderer.EndDocument())
                    rc = kOcrErrTextLayer;
            }
            if (rc == 0 && !ReadRegularFile(file, &result.textPdf))
                rc = kOcrErrTextLayer;
            unlink(file.c_str());
        }
    }
    m->api.Clear();
    if (rc == 0)
        *out = std::move(result);
    return rc;
}

} // namespace qv::platform
