// The overhead scanner's host image pipeline: its shading maps (loaded from the device or
// the cache files, expanded and turned into gains once per connection, applied to every
// band the scanning thread reads), and the functions it takes from the image plug-in.
//
// Threads: a load runs on the thread that creates the device or starts a scan while no
// band is processed; the band operations then read the maps from the page threads. The
// device's connect reads the headers and leaves the maps (a cache file of about a hundred
// megabytes, or the device's reads and seconds of conversion and caching) to the shading
// worker; the scan start waits for it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/util/SerialWorker.h"
#include "drivers/escape/FirmImage.h"
#include "drivers/overhead/R7QImage.h"
#include "drivers/overhead/W730FilterRecords.h"
#include "drivers/overhead/W730ShadingRecords.h"
#include "drivers/overhead/W730ShadingSource.h"
#include "platform/imaging/IppMini.h"

namespace qv {

class FirmImageW730 {
public:
    FirmImageW730();
    ~FirmImageW730();
    FirmImageW730(const FirmImageW730&) = delete;
    FirmImageW730& operator=(const FirmImageW730&) = delete;

    // Where the device's shading reads come from (the device class); not owned.
    void SetShadingSource(overhead::W730ShadingSource* source) { m_pShadingSource = source; }

    // --- shading ---
    bool LoadW730Shading(const uint8_t* deviceId);
    // As LoadW730Shading, but only the headers are read here. Unless the maps are kept in
    // memory, the cache file read, the device's map reads (made through the source's
    // WithDeviceHeld) and the conversion run on the shading worker: true then means only
    // that the load is under way, and loaded runs on the worker with its final result.
    // With the maps kept, or a header refused, the result is returned here and loaded is
    // not called.
    bool LoadW730ShadingInBackground(const uint8_t* deviceId, std::function<void(bool)> loaded);
    // Returns once a load under way has ended; the maps may then be read.
    void WaitW730Shading();
    // After LoadW730ShadingInBackground: false when it left nothing to the worker; else
    // true, and done runs on the worker once that load has ended.
    bool WhenW730ShadingEnds(std::function<void()> done);
    bool W730Shading(int side, _R7QIMG* image, int reductionIndex, int firstLine, int thread, bool pageTop,
                     bool pageBottom, const uint8_t* table);
    bool W730LoadShadingCompare(const uint8_t* deviceId, const CLBMAP_W730SHD* white, const CLBMAP_W730SHD* e,
                                const CLBMAP_W730SHD* black) const;
    bool W730LoadShadingConvertImg(int kind, int halve, int width, int height, int flags, CLBMAP_W730SHDINFO* info,
                                   uint8_t* map, int halfY, size_t capacity);
    bool W730LoadShadingAddPixel(int width, int height, CLBMAP_W730SHDINFO* info, uint8_t* map);
    void W730LoadShadingBuryBumpPart(const CLBMAP_W730SHDINFO* info, uint8_t* map);
    bool W730LoadShadingAve3(int flags, const CLBMAP_W730SHDINFO* info, uint8_t* map);
    bool W730LoadShadingExpand(CLBMAP_W730SHDINFO* info, uint8_t* map, bool* resized);
    bool W730LoadShadingExpandHalf(CLBMAP_W730SHDINFO* info, uint8_t* map, bool* resized);
    void W730LoadShadingHokan(int flags, int blockY, int blockX, const CLBMAP_W730SHDINFO* info, uint8_t* map);
    static int32_t W730CalcSHDvalueFunc(_CALC_KavikSHD_PARAM* param);
    static int32_t myConvert_8u16u_C3R_SHD(_CALC_KavikSHD_PARAM* param);
    static int32_t W730CalcCheckSumValue(const int32_t* words, int count);

    // --- shading cache files ---
    bool W730LoadShadingCreateFile(int format, const uint8_t* deviceId, const CLBMAP_W730SHD* white,
                                   const CLBMAP_W730SHD* e, const CLBMAP_W730SHD* black, const uint8_t* whiteTable,
                                   const uint8_t* eData, const uint8_t* blackData, int halfY);
    bool W730LoadShadingReadFile(int format, const uint8_t* deviceId, CLBMAP_W730SHD* white, CLBMAP_W730SHD* e,
                                 CLBMAP_W730SHD* black, uint8_t* whiteTable, uint8_t* eData, uint8_t* blackData,
                                 int halfY);

    // --- distortion ---
    // The five per-row arrays (green has no line offset), owned by this object.
    bool AllocateDistortionArrays();
    void FreeDistortionArrays();
    void MakeHorizonDistortionValue(int trace, int unused);
    bool ImageCorrection6(const _R7QIMG* in, _R7QIMG* out, int reductionIndex, int firstLine, int side, int thread,
                          bool firstBand, bool lastBand, int, uint8_t*);
    bool ImageCorrection2(const _R7QIMG* in, _R7QIMG* out, int firstLine, int, int thread, bool firstBand,
                          bool lastBand, int, uint8_t*);
    void GetMakeLineMidImg(char** data, int* size, unsigned long bytesPerLine, bool firstBand, bool lastBand,
                           int divisor, int thread, bool align) const;

    // --- the middle stages of a band ---
    // One band of a page side through the stages of thread (0: correction, noise, Deos;
    // 1: colour shift, flicker), from the input ring to the output ring. 0 band done, 3 the
    // side's stream ended and all of it is handed on, 2 cancelled, -2 memory, -3 an
    // argument missing, -99 another failure.
    int ExecMiddleImageProc(int side, QVDevCtlJ620_LoopBuffer* input, const _larch_image_info* inInfo,
                            const J620_PARA_FROM_EEPROM* eeprom, QVDevCtlJ620_LoopBuffer* output,
                            const _larch_image_info* band, const J620_CONTROL_PARA* control,
                            const _larch_image_info* outInfo, bool last, bool first, int32_t* lineCounter,
                            int thread, const Larch_SEND_JPEGQ_DATA* qTables, char* carry, int32_t* carryLength);

    // --- the last step of a band: scale, place and write into the page stream ---
    // As FirmImage's, from the ring straight to the resample, with the exact line counts of
    // the overhead scanner and its soft table on every output byte.
    int ExecImageProc(int side, QVDevCtlJ620_LoopBuffer* ring, _larch_image_info* src,
                      const J620_PARA_FROM_EEPROM* eeprom, QVDevCtlJ620_AutoBuffer* page, uint32_t,
                      _larch_image_info* dst, const J620_CONTROL_PARA* control, uint8_t, _larch_image_info* pageInfo,
                      const Larch_SEND_JPEGQ_DATA* qTables, bool lastBand);
    int CreateJpegStream(int side, const uint8_t* image, const J620_CONTROL_PARA* control, _larch_image_info* band,
                         _larch_image_info* dst, _larch_image_info* pageInfo, bool last,
                         const Larch_SEND_JPEGQ_DATA* qTables, uint32_t* stripSize);
    int TransEndImage(int side, const _larch_image_info* src, QVDevCtlJ620_AutoBuffer* page, _larch_image_info* dst,
                      _larch_image_info* band, _larch_image_info* pageInfo, const J620_CONTROL_PARA* control,
                      const J620_PARA_FROM_EEPROM* eeprom, const Larch_SEND_JPEGQ_DATA* qTables, uint32_t bytesGot);

    // --- sharpening and noise reduction ---
    void SetFuncDeosSub();
    static int GetDeosConvKernelValue(int dpiType, int radius, int level, float* kernel);
    int DeosConv(const _R7QIMG* in, _R7QIMG* out, const _DEOS* params, int* work, bool firstBand, bool lastBand,
                 int margin, const float* kernel, int);
    int DeosConvRGB2(const uint8_t* src, uint8_t* dst, int width, int height, int dpiType, int radius, int level,
                     const float* kernel);
    int DeosSharpnessInit();
    void DeosSharpnessTerm();
    int DeosSharpness(const _R7QIMG* in, _R7QIMG* out, int firstLine, bool firstBand, bool lastBand, int margin);
    int DeosNrRGBCustum(const _R7QIMG* in, _R7QIMG* out, const _DEOS* params, int* work);
    int DeosNr(const _R7QIMG* in, _R7QIMG* out, const _DEOS* params, int* work);

    // --- colour shift and flicker ---
    bool KavikIrozureHosei(const _R7QIMG* in, _R7QIMG* out, int rangeX, int rangeY, bool copyEdges, bool firstBand,
                           bool lastBand, int margin, int side);
    bool FlickerFilter7(const _R7QIMG* in, const _Flicker* params, _R7QIMG* out, bool copyEdges, int* work,
                        bool firstBand, bool lastBand, int margin);
    bool FlickerFilter5(const _R7QIMG* in, const _Flicker* params, _R7QIMG* out, bool copyEdges, int* work,
                        bool firstBand, bool lastBand, int margin);
    bool FlickerFilter6(const _R7QIMG* in, const _Flicker* params, _R7QIMG* out, bool copyEdges, int* work,
                        bool firstBand, bool lastBand, int margin);

    // The stored headers inside the white block.
    CLBMAP_W730SHD* StoredWhiteHeader() { return reinterpret_cast<CLBMAP_W730SHD*>(m_pClbMapW730W); }
    CLBMAP_W730SHD* StoredEHeader()
    {
        return reinterpret_cast<CLBMAP_W730SHD*>(m_pClbMapW730W + overhead::kOffEHeader);
    }

    uint8_t* m_pClbMapW730W = nullptr;
    CLBMAP_W730SHD* m_pClbMapW730BInfo = nullptr;
    uint8_t* m_pClbMapW730BData = nullptr;
    CLBMAP_W730SHDINFO m_W730ShdW;
    CLBMAP_W730SHDINFO m_W730ShdE;
    CLBMAP_W730SHDINFO m_W730ShdB;
    // The shared band code: work buffers, strip encoders, the page height fixed first.
    FirmImage m_FirmImage;
    bool m_bSoftLUT = true;
    uint8_t m_pbySoftLUTbuf[256] = {};
    uint32_t m_dwLeaveLineNum[2] = {};
    int32_t m_nMidMaxImgPlus[2] = {};
    // The middle-stage plan, one letter per position.
    char m_byMiddleImgThread[7] = "SCNDIF";
    // [position][0]: lines at each end of a band a stage hands on unfiltered.
    int16_t m_sMiddleImgJobSkip[15][2] = {};
    // Page lines from which set k of m_pfDeosParas replaces the kernels; -1 none.
    int16_t m_sChgDeosParasLine[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    const float* m_pfDeosParas = nullptr; // [10][3 * 243], not owned
    _DEOS m_stDeos;
    _DEOS m_stDeosNr;
    _Flicker m_stFlicker;
    int32_t m_nUseFlickerNo = 7;
    // Epsilon-filter tables over a difference -255..255 (index 255 is 0), set with the
    // flicker parameters.
    int8_t m_cEpsilonFilterABS[511] = {};
    int8_t m_cEpsilonFilterAlpha[511] = {};
    int16_t m_nUseDeosPara = 0;
    // The current sharpening kernels, R, G and B one after the other.
    float m_fDeosPara[3 * 243] = {};
    uint8_t* m_pbyDeosSharpnessPara = nullptr; // 4700 rows of 256
    uint32_t m_dwDeosSharpnessParaSize = 0;
    int16_t m_sIrozureRangeX = 3;
    int16_t m_sIrozureRangeY = 3;
    int32_t m_nAngleImgHight = 0;
    // [0][c] horizontal scale (19 fraction bits), [1][c] line offset (12 fraction bits).
    int32_t* m_pfAngleAndLineOffset[2][3] = {};
    int32_t m_nImgCorrectionLineOffsetMin = 0;
    int32_t m_nImgCorrectionLineOffsetMax = 0;
    int32_t m_nImgCorrectionLineOffsetABSMax = 0;
    int16_t m_sImgCorrectionInOut = 4;
    double m_dXMagnificationValue = 0;
    double m_dUserXMagnificationValue = 0;
    float m_fImgCorrectionHorizontalMax = 0;
    // The device's distortion parameter byte, set by the device class before the values
    // are made.
    uint8_t m_byDistortionPara = 0;
    int32_t m_nOtherImgCorrectLine[2] = {};

    // The plug-in's functions, looked up once; null when the export is missing.
    ippmini::MallocC3Fn mf_ippiMalloc_8u_C3 = nullptr;
    ippmini::FreeFn mf_ippiFree = nullptr;
    ippmini::CopyC3P3Fn mf_ippiCopy_8u_C3P3R = nullptr;
    ippmini::BilateralBufSizeFn mf_ippiFilterBilateralGetBufSize_8u_C1R = nullptr;
    ippmini::BilateralInitFn mf_ippiFilterBilateralInit_8u_C1R = nullptr;
    ippmini::BilateralFn mf_ippiFilterBilateral_8u_C1R = nullptr;
    ippmini::FreeFn mf_ippsFree = nullptr;
    ippmini::CopyP3C3Fn mf_ippiCopy_8u_P3C3R = nullptr;
    ippmini::SignalMallocFn mf_ippsMalloc_8u = nullptr;
    ippmini::Filter32fFn mf_ippiFilter32f_8u_C3R = nullptr;
    ippmini::RgbToYuvFn mf_ippiRGBToYUV_8u_C3P3R = nullptr;
    ippmini::RankFilterFn mf_ippiFilterMin_8u_C1R = nullptr;
    ippmini::RankFilterFn mf_ippiFilterMax_8u_C1R = nullptr;
    ippmini::RgbToYuvFn mf_IrozureRGBToYUV_8u_C3P3R = nullptr;
    ippmini::YuvToRgbFn mf_IrozureYUVToRGB_8u_P3C3R = nullptr;
    ippmini::RankFilterFn mf_IrozureFilter_8u_C1R = nullptr;
    ippmini::FilterBoxInPlaceFn mf_ippiFilterBox_8u_C3IR = nullptr;
    ippmini::ResizeFn mf_ippiResize_8u_C3R = nullptr;

private:
    // Looks the plug-in's exports up (all null without the library).
    void LoadPlugInFunctions();
    // A white (or black) geometry the blocks can hold after padding and expansion.
    static bool ShadingGeometryFits(const CLBMAP_W730SHDINFO& info);
    void ClearShadingSizes();
    bool ConvertDeviceMaps(bool blackKept, bool blackFlat);
    struct ShadingHeaders {
        CLBMAP_W730SHD white{}, e{}, black{};
    };
    bool LoadShading(const uint8_t* deviceId, std::function<void(bool)>* background);
    bool LoadMaps(const uint8_t* deviceId, ShadingHeaders headers, bool elsewhere);
    bool KeepLoadedMaps(const uint8_t* deviceId, bool fromDevice, bool blackKept, bool flat);
    // The conversion's last steps: the geometries stored beside the maps, the load's result.
    bool FinishShadingLoad();

    overhead::W730ShadingSource* m_pShadingSource = nullptr;
    // Made on the first conversion left to it; ended first in the destructor, since its job
    // works on the blocks.
    std::unique_ptr<SerialWorker> m_shadingWorker;
    bool m_bShadingLeft = false; // the last background load went to the worker (creating thread)
};

} // namespace qv
