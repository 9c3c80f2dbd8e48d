// The image buffer and image description that every image operation works on, and the
// owning handles that make a double disposal impossible to write.
// A QVIMG holds raw pixels: 24 bits RGB, 8 bits grey, or 1 bit (set bit = black, most
// significant bit first). The description carries the size, resolution and depth that
// travel with an image between the device-control core and the output layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

struct QVIMG {
    uint8_t* pPixels = nullptr;
    uint32_t uiBitsPerPixel = 0; // the format word: 1, 8 or 24
    uint32_t uiWidth = 0;
    uint32_t uiHeight = 0;
    uint32_t uiRowBytes = 0;
    uint32_t uiSize = 0; // uiRowBytes * uiHeight
};

// 86 bytes, copied whole by the callers ("a copy of the 86-byte description").
#pragma pack(push, 2)
struct ImageDescription {
    uint32_t idSize = sizeof(ImageDescription);
    char cType[4] = {'r', 'a', 'w', ' '}; // "jpeg" while it describes a compressed stream
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t hRes = 0; // dots per inch, whole numbers
    uint32_t vRes = 0;
    uint32_t dataSize = 0; // bytes of the compressed data once compressed
    uint16_t depth = 0;    // bits per pixel: 1, 8 or 24
    uint16_t quality = 0;  // table value the data was compressed with
    char name[32] = {};
    uint8_t reserved[22] = {};
};
#pragma pack(pop)
static_assert(sizeof(ImageDescription) == 86);

using ImageDescriptionHandle = ImageDescription**;

// Row bytes of a buffer: 24 bits tightly packed, 8 and 1 bits padded to 16 bytes.
uint32_t QvImgRowBytes(uint32_t width, uint32_t bitsPerPixel);
// A new zero-filled image, or null for a bad size or depth or when memory runs out.
QVIMG* QvImgCreate(uint32_t width, uint32_t height, uint32_t bitsPerPixel);
// The same with pixels left as they are, for a buffer that its maker fills whole.
QVIMG* QvImgCreateUncleared(uint32_t width, uint32_t height, uint32_t bitsPerPixel);
// Frees an image and its pixels; null is ignored. A few page-sized buffers are kept for
// the next images of the job rather than handed back to the system.
void QvSvcDisposeQVIMG(QVIMG* image);
// Hands the kept buffers back to the system (at the end of a job), and how many are kept.
void QvImgReleaseKeptBuffers();
size_t QvImgKeptBufferCount();

// Description handles: created filled with defaults, disposed with their description.
ImageDescriptionHandle NewImageDescriptionHandle();
ImageDescriptionHandle CopyImageDescriptionHandle(ImageDescriptionHandle source);
void DisposeImageDescriptionHandle(ImageDescriptionHandle handle);
// Makes desc describe image (size and depth), keeping resolution and name.
void QvImgDescribe(ImageDescription& desc, const QVIMG& image);

struct QvImgDeleter {
    void operator()(QVIMG* image) const { QvSvcDisposeQVIMG(image); }
};
struct QvDescDeleter {
    void operator()(ImageDescriptionHandle handle) const { DisposeImageDescriptionHandle(handle); }
};
// Owning handles: whoever holds one is the only owner; release() hands the ownership on.
using QvImgPtr = std::unique_ptr<QVIMG, QvImgDeleter>;
using QvDescPtr = std::unique_ptr<ImageDescription*, QvDescDeleter>;
