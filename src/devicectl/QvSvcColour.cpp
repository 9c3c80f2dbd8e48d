/*
 * Builds and frees two colour objects: an lcms2 transform from a device profile to sRGB, and a
 * gamma table read raw from a file. Both creators set the caller's pointer to null before any
 * work, so a failure leaves it null, and a success must be paired with the matching release call.
 */
#include "devicectl/QvSvcColour.h"

#include <fstream>
#include <iterator>

#include <lcms2.h>

namespace qv {

QVResult QvSvcCreateCWfromDevClrProfile(QVColorWorld** world, const std::filesystem::path& profile,
                                        int hardwareType)
{
    if (!world)
        return kQVErrGeneral;
    *world = nullptr;
    cmsHPROFILE device = cmsOpenProfileFromFile(profile.c_str(), "r");
    if (!device)
        return kQVErrGeneral;
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM transform =
        cmsCreateTransform(device, TYPE_RGB_8, srgb, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
    // An lcms2 transform does not need its profiles once made, so both are closed before the
    // result is checked.
    cmsCloseProfile(srgb);
    cmsCloseProfile(device);
    if (!transform)
        return kQVErrGeneral;
    *world = new QVColorWorld{transform, hardwareType};
    return 0;
}

void QvSvcDisposeColorWorld(QVColorWorld* world)
{
    if (!world)
        return;
    if (world->transform)
        cmsDeleteTransform(world->transform);
    delete world;
}

QVResult QvSvcReadGammaLUT(GAMMA_LUT** lut, const std::filesystem::path& file)
{
    if (!lut)
        return kQVErrGeneral;
    *lut = nullptr;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return kQVErrGeneral;
    std::vector<uint8_t> bytes;
    char c;
    // Stops at 769 bytes, enough to reject an oversized file without loading it.
    while (bytes.size() <= 768 && in.get(c))
        bytes.push_back(uint8_t(c));
    if (bytes.size() != 256 && bytes.size() != 768)
        return kQVErrGeneral;
    *lut = new GAMMA_LUT{std::move(bytes)};
    return 0;
}

void QvSvcReleaseGammaLUT(GAMMA_LUT* lut) { delete lut; }

} // namespace qv
