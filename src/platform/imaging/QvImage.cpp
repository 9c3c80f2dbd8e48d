// Allocation and disposal of image buffers and description handles.
#include "platform/imaging/QvImage.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {
constexpr uint64_t kMaxImageBytes = 1ull << 31; // far above any page the scanners produce
}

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
    const uint32_t rowBytes = QvImgRowBytes(width, bitsPerPixel);
    if (width == 0 || height == 0 || rowBytes == 0)
        return nullptr;
    const uint64_t size = uint64_t(rowBytes) * height;
    if (size >= kMaxImageBytes)
        return nullptr;
    auto* image = new (std::nothrow) QVIMG;
    if (!image)
        return nullptr;
    image->pPixels = static_cast<uint8_t*>(std::calloc(size, 1));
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

void QvSvcDisposeQVIMG(QVIMG* image)
{
    if (!image)
        return;
    std::free(image->pPixels);
    delete image;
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
