// Colour worlds on lcms2 and gamma tables from resource files.
#include <array>
#include <cstdio>
#include <mutex>
#include <vector>

#include <lcms2.h>

#include "platform/imaging/QvColorWorld.h"
#include "platform/imaging/QvImgErrors.h"

// Converts 24-bit images from a device's RGB profile to sRGB, and separately maps 8-bit or 24-bit
// images through byte tables read from a file. Each object is allocated by its create or read call
// and must be freed by the matching dispose or release call. Both apply calls rewrite the caller's
// pixels in place, row by row.
struct QvColorWorld {
    cmsHTRANSFORM transform = nullptr;
    std::mutex mutex; // lcms transforms keep a cache; one caller at a time
};

struct QvGammaLUT {
    std::array<std::array<uint8_t, 256>, 3> curve{};
    bool forDocument = false;
};

int32_t QvSvcCreateCWfromDevClrProfile(QvColorWorld** world, const char* profilePath, uint8_t)
{
    if (!world || !profilePath)
        return kImgErrParam;
    *world = nullptr;
    cmsHPROFILE device = cmsOpenProfileFromFile(profilePath, "r");
    if (!device)
        return kImgErrProfile;
    if (cmsGetColorSpace(device) != cmsSigRgbData) {
        cmsCloseProfile(device);
        return kImgErrProfile;
    }
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM transform =
        cmsCreateTransform(device, TYPE_RGB_8, srgb, TYPE_RGB_8, INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE);
    // The finished transform no longer needs its profiles, so both are closed before the null
    // check and neither leaks when creation fails.
    cmsCloseProfile(device);
    cmsCloseProfile(srgb);
    if (!transform)
        return kImgErrProfile;
    auto* w = new QvColorWorld;
    w->transform = transform;
    *world = w;
    return 0;
}

void QvSvcDisposeColorWorld(QvColorWorld* world)
{
    if (!world)
        return;
    // Deleting world frees only the struct that holds this handle, so the transform has to go
    // first.
    cmsDeleteTransform(world->transform);
    delete world;
}

int32_t QvSvcApplyColorWorld(QvColorWorld* world, QVIMG* image)
{
    if (!world || !image || !image->pPixels)
        return kImgErrParam;
    // Other depths count as success and stay unchanged, since the transform reads and writes three
    // bytes per pixel.
    if (image->uiBitsPerPixel != 24)
        return 0;
    std::lock_guard lock(world->mutex);
    for (uint32_t y = 0; y < image->uiHeight; ++y) {
        uint8_t* row = image->pPixels + size_t(y) * image->uiRowBytes;
        cmsDoTransform(world->transform, row, row, image->uiWidth);
    }
    return 0;
}

namespace {

int32_t ReadTable(const char* path, QvGammaLUT** table, bool forDocument)
{
    if (!path || !table)
        return kImgErrParam;
    *table = nullptr;
    std::FILE* f = std::fopen(path, "rb");
    if (!f)
        return kImgErrFile;
    // One byte more than the largest valid table, so a longer file reads as 769 bytes and is
    // refused instead of passing as 768.
    std::vector<uint8_t> bytes(769);
    const size_t n = std::fread(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    if (n != 256 && n != 768)
        return kImgErrProfile;
    auto* lut = new QvGammaLUT;
    // A 256-byte file fills all three curves alike; in a 768-byte file entry 10 of curve 1 is byte
    // 266.
    for (size_t c = 0; c < 3; ++c)
        for (size_t i = 0; i < 256; ++i)
            lut->curve[c][i] = bytes[(n == 768 ? c * 256 : 0) + i];
    lut->forDocument = forDocument;
    *table = lut;
    return 0;
}

} // namespace

int32_t QvSvcReadGammaLUT(const char* path, QvGammaLUT** table) { return ReadTable(path, table, false); }
int32_t QvSvcReadGammaLUTForDoc(const char* path, QvGammaLUT** table) { return ReadTable(path, table, true); }
void QvSvcReleaseGammaLUT(QvGammaLUT* table) { delete table; }

int32_t QvSvcApplyGammaLUT(const QvGammaLUT* table, QVIMG* image)
{
    if (!table || !image || !image->pPixels)
        return kImgErrParam;
    if (image->uiBitsPerPixel != 8 && image->uiBitsPerPixel != 24)
        return kImgErrUnsupported;
    const uint32_t channels = image->uiBitsPerPixel / 8;
    for (uint32_t y = 0; y < image->uiHeight; ++y) {
        uint8_t* p = image->pPixels + size_t(y) * image->uiRowBytes;
        // x counts bytes, not pixels: byte 4 of a 24-bit row takes curve 1, as does every byte of
        // an 8-bit image.
        for (uint32_t x = 0; x < image->uiWidth * channels; ++x)
            p[x] = table->curve[channels == 3 ? x % 3 : 1][p[x]];
    }
    return 0;
}
