// Build-time tool: writes a neutral RGB device profile (plain sRGB) to the path given.
// Scanner models for which we have no measured calibration ship it, so their colour world
// initialises and changes no colour. Written beside the path first, then renamed into place,
// so an interrupted build never leaves half a profile that a later build would trust.
#include <cstdio>
#include <filesystem>
#include <system_error>

#include <lcms2.h>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-neutral-profile <output.icm>\n");
        return 2;
    }
    const std::filesystem::path out = argv[1];
    const std::filesystem::path tmp = out.string() + ".tmp";
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    if (!profile) {
        std::fprintf(stderr, "make-neutral-profile: cannot create the sRGB profile\n");
        return 1;
    }
    const bool saved = cmsSaveProfileToFile(profile, tmp.c_str());
    cmsCloseProfile(profile);
    std::error_code ec;
    if (saved)
        std::filesystem::rename(tmp, out, ec);
    if (!saved || ec) {
        std::filesystem::remove(tmp, ec);
        std::fprintf(stderr, "make-neutral-profile: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}
