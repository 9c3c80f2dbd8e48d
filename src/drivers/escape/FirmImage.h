// Host-side correction of one page side, band by band while the sheet is scanned: the
// valid area of the sensor lines (EEPROM offset and magnification), the colour-fringe limit,
// a bilinear resample to the output resolution, the output window cut (centred on the paper
// path, or a fixed margin in where a family's options say so), and the band appended to the
// side's page buffer as a JPEG strip or as raw lines; then the source lines the next band no
// longer needs are consumed. A shared page height cuts or pads the side that finishes second.
//
// Threads: the front and back imaging threads call one object at once; per-side members
// are touched only by their side, m_dwEndLength is atomic (set once per page under its
// region by the imaging thread), strip compression is serialised through
// gCriticalSectionRegist while the compressor is not thread safe.
#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <vector>

#include "drivers/escape/EscapeRecords.h"
#include "drivers/escape/QVDevCtlJ620_AutoBuffer.h"
#include "drivers/escape/QVDevCtlJ620_LoopBuffer.h"
#include "drivers/escape/StripJpeg.h"

// The geometry record of the escape-code pipeline.
struct _larch_image_info {
    uint8_t byImageComposition = 0; // 5: 24-bit colour; 2: 8-bit grey
    uint16_t wXResolution = 0;
    uint16_t wYResolution = 0;
    uint32_t dwWidth = 0;
    uint32_t dwLength = 0;
    uint32_t dwULX = 0;
    uint32_t dwULY = 0; // in a band record: the band's first line within the page
    uint32_t dwPaperWidth = 0;  // 1/1200 inch
    uint32_t dwPaperLength = 0; // 1/1200 inch
    uint8_t byBitPerPixel = 8;
    uint32_t dwBytePerLine = 0;
    uint32_t dwSkipLine = 0;
    uint32_t dwBytePerSkipLine = 0;
};

// Caller-given quantisation tables for quality codes above 7: lengths in bytes 4-5 and
// 6-7, the luminance table from byte 10 and the chrominance table right after it.
struct Larch_SEND_JPEGQ_DATA {
    uint8_t reserved0[4] = {};
    uint16_t wLumLength = 0;
    uint16_t wChromLength = 0;
    uint8_t reserved1[2] = {};
    uint8_t tables[128] = {};
};
static_assert(offsetof(Larch_SEND_JPEGQ_DATA, wLumLength) == 4);
static_assert(offsetof(Larch_SEND_JPEGQ_DATA, tables) == 10);

namespace qv {

// How a scanner family's correction departs from the J620's (all off).
struct FirmImageOptions {
    // The user's Y magnification scales every model's feed direction, not only hardware
    // types 22 and 23.
    bool bUserMagnificationAlways = false;
    // Samples keep pixel centres where 300 dpi becomes 150 (at 0.5, 2.5 ...) or 200 (0.7,
    // 2.2 ...), and every sample position is clamped into the valid area.
    bool bCentredSamples = false;
    // The output window starts a fixed 1.68 mm margin in (none in over-scan mode) instead of
    // being centred on the paper path.
    bool bFixedMargin = false;
    // Band lines, strips and the page length keep their exact counts (no JPEG block rounding).
    bool bExactHeights = false;
};

class FirmImage {
public:
    // Results of ExecImageProc and TransEndImage.
    static constexpr int kBandDone = 0;
    static constexpr int kCancelled = 2;
    static constexpr int kPageComplete = 3;
    static constexpr int kErrMemory = -2;
    static constexpr int kErrMissingRecord = -3;
    static constexpr int kErrFailed = -99;
    // The paper path's width in 1/1200 inch.
    static constexpr uint32_t kPaperPathWidth = 10368;
    // The left margin of the fixed-margin window, in millimetres.
    static constexpr double kFixedMarginMm = 1.68;

    explicit FirmImage(const FirmImageOptions& options = {});
    ~FirmImage();
    FirmImage(const FirmImage&) = delete;
    FirmImage& operator=(const FirmImage&) = delete;

    // One band of side (0 front, 1 back): 0 done, 3 done and the side complete, 2 cancelled,
    // -2 memory or processing, -3 a record missing, -99 another failure (event written).
    int ExecImageProc(int side, QVDevCtlJ620_LoopBuffer* ring, _larch_image_info* src,
                      const J620_PARA_FROM_EEPROM* eeprom, QVDevCtlJ620_AutoBuffer* page, uint32_t byteCount,
                      _larch_image_info* dst, const J620_CONTROL_PARA* control, uint8_t unused,
                      _larch_image_info* pageInfo, const Larch_SEND_JPEGQ_DATA* qTables, bool lastBand);
    // At the end of the side's stream: 0 go on with the (maybe shortened) band, 3 the side
    // was closed, -99 failure. blank fills the rows a closing first strip encodes.
    int TransEndImage(int side, QVDevCtlJ620_LoopBuffer* ring, const _larch_image_info* src,
                      QVDevCtlJ620_AutoBuffer* page, _larch_image_info* dst, _larch_image_info* band,
                      _larch_image_info* pageInfo, const J620_CONTROL_PARA* control,
                      const J620_PARA_FROM_EEPROM* eeprom, const Larch_SEND_JPEGQ_DATA* qTables,
                      uint32_t sourceLines, uint32_t bytesGot, uint8_t blank = 0);
    // The valid area of every line as a new image (free()), or null.
    uint8_t* ExtractValidArea(int side, const uint8_t* lines, _larch_image_info in,
                              const J620_PARA_FROM_EEPROM* eeprom, _larch_image_info* out);
    // Limits colour fringes across the feed direction; *image is replaced on success.
    bool AdjustSAT_2(uint8_t** image, const _larch_image_info* info, int side);
    // Bilinear resample of image by the maps into a new image (free()), or null.
    uint8_t* RemapImg(const uint8_t* image, _larch_image_info in, const float* xMap, const float* yMap,
                      _larch_image_info out);
    // The JPEG strip of a band into m_pWorkBuf[side]: 0, -2 (memory) or -99.
    int CreateJpegStream(int side, const uint8_t* image, const J620_CONTROL_PARA* control, _larch_image_info* band,
                         _larch_image_info* dst, _larch_image_info* pageInfo, bool last,
                         const Larch_SEND_JPEGQ_DATA* qTables, uint32_t* stripSize);
    // One event of the image correction; more: up to four values, ended early by 0xFFFFFFFF.
    static bool ImageEvtLog(int side, uint32_t point, uint32_t kind, uint32_t value,
                            std::initializer_list<uint32_t> more = {});

    // The saturation limit's integer colour model.
    static void RGB2HLS_INT(int r, int g, int b, int* h, int* l, int* s);
    static int RGB2HLS_S_INT(int r, int g, int b);
    static void HLS2RGB_INT(int h, int l, int s, uint8_t* rgb);

    uint8_t* m_pWorkBuf[2] = {};
    uint32_t m_cbWorkBuf[2] = {};
    uint8_t m_byImgEmph[2] = {};
    // The page height fixed by the side that finished first; 0 while open.
    std::atomic<uint32_t> m_dwEndLength{0};
    JPGCONV_HANDLE* m_hJpeg[2] = {};
    std::mutex m_ImgEndLengthCheck_CriticalSectionRegist;
    uint8_t m_byOverScanMode = 0;
    uint8_t m_byAutoLengthDetect = 0;
    FirmImageOptions m_options;

private:
    // One output column of a band's resample: the byte offsets of its two source pixels in
    // a source line and their weights (0 where the kernel would not read the pixel).
    struct BandColumn {
        alignas(16) float w[4]; // w0, w1, w0, w1: the weights of both lines' taps
        uint32_t o0, o1;
    };
    // What a side's bands reuse, so that no band allocates or faults in fresh pages.
    struct SideWork {
        std::vector<uint8_t> lines; // the band's source lines, fringe-limited in place
        std::vector<uint8_t> out;   // the band's window rows
        std::vector<BandColumn> columns;
        std::vector<uint8_t> fringeRow;
        std::vector<int16_t> fringeHls;
        std::vector<float> rowPos;
    };
    // The tap of the bilinear kernel at x in an image of maxX + 1 columns, as source byte
    // offsets through the valid area's shift into a line of srcWidth pixels.
    static BandColumn ColumnAt(float x, int32_t maxX, int64_t shift, int64_t srcWidth, int channels);
    // Rows of the bilinear kernel's output straight from the source lines: row r samples
    // line position rowPos[r] (n lines readable) at the given columns.
    static void ResampleRows(const uint8_t* src, size_t srcStep, int channels, int32_t n, const BandColumn* columns,
                             size_t count, const float* rowPos, size_t rows, uint8_t* dst, size_t dstStep);
    // The colour-fringe limit in place on columns [x0, x0 + pixels) of rows lines of stride
    // bytes; the first and last line are left as they are.
    static void LimitFringes(uint8_t* lines, size_t stride, size_t x0, size_t pixels, size_t rows, bool secondPass,
                             SideWork& work);
    // The valid area of a source line: its first pixel (may lie outside the line) and width.
    static void ValidArea(const _larch_image_info& in, const J620_PARA_FROM_EEPROM& eeprom, int side, int64_t* shift,
                          int64_t* width);
    SideWork m_work[2];

    // JPEG heights are whole blocks unless over-scan and automatic length are both on.
    bool KeepsExactHeight() const
    {
        return m_options.bExactHeights || (m_byOverScanMode && m_byAutoLengthDetect);
    }
    int CompressStrips(int side, const uint8_t* image, const _larch_image_info* band, _larch_image_info* pageInfo,
                       uint32_t lines, uint32_t mode, uint32_t* stripSize);
};

// The bilinear kernels: -50 for a null buffer or a size or step below 1. Neighbours outside
// the source size are never read.
struct RemapSize {
    int32_t width;
    int32_t height;
};
struct RemapRect {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};
int DoRemap_8u_C3R_Linear(const uint8_t* src, RemapSize srcSize, int32_t srcStep, RemapRect srcRect,
                          const float* xMap, int32_t xMapStep, const float* yMap, int32_t yMapStep, uint8_t* dst,
                          int32_t dstStep, RemapSize dstSize);
int DoRemap_8u_C1R_Linear(const uint8_t* src, RemapSize srcSize, int32_t srcStep, RemapRect srcRect,
                          const float* xMap, int32_t xMapStep, const float* yMap, int32_t yMapStep, uint8_t* dst,
                          int32_t dstStep, RemapSize dstSize);

} // namespace qv
