// Allocation and disposal of image buffers and description handles.
// Page-sized pixel buffers lie above the allocator's mmap threshold, so each one freed goes
// back to the kernel and the next page faults all of its memory in again. A few freed page
// buffers are therefore kept and handed out again while a job runs; the job's end lets
// them go. Under AddressSanitizer a kept buffer is poisoned, so a use after disposal still
// shows.
#include "platform/imaging/QvImage.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define QV_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define QV_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define QV_POISON(p, n) ((void)(p), (void)(n))
#define QV_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {
constexpr uint64_t kMaxImageBytes = 1ull << 31; // far above any page the scanners produce
constexpr size_t kPooledMinBytes = size_t(1) << 20;
constexpr size_t kPoolBuffers = 6; // a duplex sheet's decode, cut and scratch, both faces

struct Pooled {
    uint8_t* pixels;
    size_t capacity;
};

// Capacities of live pooled-size buffers, so disposal knows how large a buffer is.
struct Live {
    uint8_t* pixels;
    size_t capacity;
};

std::mutex g_poolMutex;

struct KeptBuffers {
    std::vector<Pooled> buffers; // guarded by g_poolMutex
    ~KeptBuffers()
    {
        for (const Pooled& p : buffers) {
            QV_UNPOISON(p.pixels, p.capacity);
            std::free(p.pixels);
        }
    }
};
KeptBuffers g_kept;
std::vector<Pooled>& g_pool = g_kept.buffers;
std::vector<Live> g_live; // guarded by g_poolMutex

uint8_t* TakePooled(size_t size)
{
    std::lock_guard lock(g_poolMutex);
    // The smallest kept buffer that holds size without wasting more than half of it.
    auto best = g_pool.end();
    for (auto it = g_pool.begin(); it != g_pool.end(); ++it)
        if (it->capacity >= size && it->capacity / 2 <= size && (best == g_pool.end() || it->capacity < best->capacity))
            best = it;
    if (best == g_pool.end())
        return nullptr;
    const Pooled found = *best;
    g_pool.erase(best);
    QV_UNPOISON(found.pixels, found.capacity);
    g_live.push_back({found.pixels, found.capacity});
    return found.pixels;
}

uint8_t* AllocatePixels(size_t size, bool zero)
{
    if (size >= kPooledMinBytes) {
        if (uint8_t* p = TakePooled(size)) {
            if (zero)
                std::memset(p, 0, size);
            return p;
        }
    }
    auto* p = static_cast<uint8_t*>(zero ? std::calloc(size, 1) : std::malloc(size));
    if (p && size >= kPooledMinBytes) {
        std::lock_guard lock(g_poolMutex);
        try {
            g_live.push_back({p, size});
        } catch (const std::bad_alloc&) {
            std::free(p);
            return nullptr;
        }
    }
    return p;
}

void FreePixels(uint8_t* p)
{
    if (!p)
        return;
    {
        std::lock_guard lock(g_poolMutex);
        const auto it = std::find_if(g_live.begin(), g_live.end(), [p](const Live& l) { return l.pixels == p; });
        if (it != g_live.end()) {
            const Live live = *it;
            g_live.erase(it);
            if (g_pool.size() < kPoolBuffers) {
                try {
                    g_pool.push_back({live.pixels, live.capacity});
                    QV_POISON(live.pixels, live.capacity);
                    return;
                } catch (const std::bad_alloc&) {
                }
            }
        }
    }
    std::free(p);
}

QVIMG* Create(uint32_t width, uint32_t height, uint32_t bitsPerPixel, bool zero)
{
    const uint32_t rowBytes = QvImgRowBytes(width, bitsPerPixel);
    if (width == 0 || height == 0 || rowBytes == 0)
        return nullptr;
    const uint64_t size = uint64_t(rowBytes) * height;
    if (size >= kMaxImageBytes)
        return nullptr;
    auto* image = new (std::nothrow) QVIMG;
    if (!image)
        return nullptr;
    image->pPixels = AllocatePixels(size, zero);
    if (!image->pPixels) {
        delete image;
        return nullptr;
    }
    image->uiBitsPerPixel = bitsPerPixel;
    image->uiWidth = width;
    image->uiHeight = height;
    image->uiRowBytes = rowBytes;
    image->uiSize = static_cast<uint32_t>(size);
    return image;
}

} // namespace

uint32_t QvImgRowBytes(uint32_t width, uint32_t bitsPerPixel)
{
    switch (bitsPerPixel) {
    case 24: return 3 * width;
    case 8: return (width + 15) & ~15u;
    case 1: return ((width + 7) / 8 + 15) & ~15u;
    default: return 0;
    }
}

QVIMG* QvImgCreate(uint32_t width, uint32_t height, uint32_t bitsPerPixel)
{
    return Create(width, height, bitsPerPixel, true);
}

QVIMG* QvImgCreateUncleared(uint32_t width, uint32_t height, uint32_t bitsPerPixel)
{
    return Create(width, height, bitsPerPixel, false);
}

void QvSvcDisposeQVIMG(QVIMG* image)
{
    if (!image)
        return;
    FreePixels(image->pPixels);
    delete image;
}

void QvImgReleaseKeptBuffers()
{
    std::vector<Pooled> kept;
    {
        std::lock_guard lock(g_poolMutex);
        kept.swap(g_pool);
    }
    for (const Pooled& p : kept) {
        QV_UNPOISON(p.pixels, p.capacity);
        std::free(p.pixels);
    }
}

size_t QvImgKeptBufferCount()
{
    std::lock_guard lock(g_poolMutex);
    return g_pool.size();
}

ImageDescriptionHandle NewImageDescriptionHandle()
{
    auto* handle = new (std::nothrow) ImageDescription*;
    if (!handle)
        return nullptr;
    *handle = new (std::nothrow) ImageDescription;
    if (!*handle) {
        delete handle;
        return nullptr;
    }
    return handle;
}

ImageDescriptionHandle CopyImageDescriptionHandle(ImageDescriptionHandle source)
{
    if (!source || !*source)
        return nullptr;
    ImageDescriptionHandle copy = NewImageDescriptionHandle();
    if (copy)
        std::memcpy(*copy, *source, sizeof(ImageDescription));
    return copy;
}

void DisposeImageDescriptionHandle(ImageDescriptionHandle handle)
{
    if (!handle)
        return;
    delete *handle;
    delete handle;
}

void QvImgDescribe(ImageDescription& desc, const QVIMG& image)
{
    desc.width = image.uiWidth;
    desc.height = image.uiHeight;
    desc.depth = static_cast<uint16_t>(image.uiBitsPerPixel);
    std::memcpy(desc.cType, "raw ", 4);
}
