// Construction of the overhead pipeline: the zeroed shading blocks (the white block holds
// one line of gains per two image lines) and the plug-in's functions.
#include "drivers/overhead/FirmImageW730.h"

#include <dlfcn.h>

#include <cstdlib>

#include "core/services/ShellGlobals.h"

namespace qv {

using namespace overhead;

FirmImageW730::FirmImageW730()
{
    BuildNormalLUT();
    m_pClbMapW730W = static_cast<uint8_t*>(std::calloc(1, kWhiteBlockSize));
    m_pClbMapW730BInfo = static_cast<CLBMAP_W730SHD*>(std::calloc(1, sizeof(CLBMAP_W730SHD)));
    m_pClbMapW730BData = static_cast<uint8_t*>(std::calloc(1, kBlackDataSize));
    if (m_pClbMapW730W)
        m_pClbMapW730W[kOffHalfY] = 1;
    LoadPlugInFunctions();
    // The shared end of a side's stream scales by the user's Y magnification as this
    // pipeline does; strips keep their exact line counts.
    m_FirmImage.m_options.bUserMagnificationAlways = true;
    m_FirmImage.m_options.bExactHeights = true;
    for (int i = 0; i < 256; ++i)
        m_pbySoftLUTbuf[i] = uint8_t(i);
}

FirmImageW730::~FirmImageW730()
{
    m_shadingWorker.reset(); // a conversion under way ends before its blocks go
    FreeDistortionArrays();
    DeosSharpnessTerm();
    std::free(m_pClbMapW730W);
    std::free(m_pClbMapW730BInfo);
    std::free(m_pClbMapW730BData);
}

void FirmImageW730::LoadPlugInFunctions()
{
    void* lib = gIPPDylib_MiniDriver;
    auto find = [lib]<typename Fn>(Fn& member, const char* name) {
        member = lib ? reinterpret_cast<Fn>(::dlsym(lib, name)) : nullptr;
    };
    find(mf_ippiMalloc_8u_C3, "IPPMini_ippiMalloc_8u_C3");
    find(mf_ippiFree, "IPPMini_ippiFree");
    find(mf_ippiCopy_8u_C3P3R, "IPPMini_ippiCopy_8u_C3P3R");
    find(mf_ippiFilterBilateralGetBufSize_8u_C1R, "IPPMini_ippiFilterBilateralGetBufSize_8u_C1R");
    find(mf_ippiFilterBilateralInit_8u_C1R, "IPPMini_ippiFilterBilateralInit_8u_C1R");
    find(mf_ippiFilterBilateral_8u_C1R, "IPPMini_ippiFilterBilateral_8u_C1R");
    find(mf_ippsFree, "IPPMini_ippsFree");
    find(mf_ippiCopy_8u_P3C3R, "IPPMini_ippiCopy_8u_P3C3R");
    find(mf_ippsMalloc_8u, "IPPMini_ippsMalloc_8u");
    find(mf_ippiFilter32f_8u_C3R, "IPPMini_ippiFilter32f_8u_C3R");
    find(mf_ippiRGBToYUV_8u_C3P3R, "IPPMini_ippiRGBToYUV_8u_C3P3R");
    find(mf_ippiFilterMin_8u_C1R, "IPPMini_ippiFilterMin_8u_C1R");
    find(mf_ippiFilterMax_8u_C1R, "IPPMini_ippiFilterMax_8u_C1R");
    find(mf_IrozureRGBToYUV_8u_C3P3R, "IPPMini_ippiRGBToYUV_8u_C3P3R");
    find(mf_IrozureYUVToRGB_8u_P3C3R, "IPPMini_ippiYUVToRGB_8u_P3C3R");
    find(mf_IrozureFilter_8u_C1R, "IPPMini_ippiFilterMedian_8u_C1R");
    find(mf_ippiFilterBox_8u_C3IR, "IPPMini_ippiFilterBox_8u_C3IR");
    find(mf_ippiResize_8u_C3R, "IPPMini_ippiResize_8u_C3R");
}

} // namespace qv
