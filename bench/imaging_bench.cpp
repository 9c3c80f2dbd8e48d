// Single-face processing of an A4 colour page at 300 dpi (skewed and straight) from its
// JPEG to the result's JPEG, beside a plain libjpeg-turbo decode and encode of the same
// page, so the cost of the correction shows against the codec's own (also the two in turn
// within each iteration, whose ratio a busy machine disturbs less); a blank page's
// verdict beside its decode, read from the stream and on the small copy; and a duplex
// sheet (the two pages as its faces) beside the same two faces processed one after the
// other.
#include <benchmark/benchmark.h>

#include <chrono>
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

#include "platform/imaging/FaceJudge.h"
#include "platform/imaging/FacePair.h"
#include "platform/imaging/JpegScaled.h"
#include "platform/imaging/QvImgOps.h"
#include "platform/imaging/QvJpeg.h"
#include "sim/render/PageRenderer.h"

namespace {

std::vector<uint8_t> RenderA4(double skew)
{
    qv::sim::PageLayout layout;
    layout.dpi = 300;
    layout.documents[0] = {210, 297, 4, 6, skew, 40, 2, 0};
    return qv::sim::PageRenderer::RenderJpeg(layout);
}

const std::vector<uint8_t>& A4Page()
{
    static const std::vector<uint8_t> jpeg = RenderA4(2.0);
    return jpeg;
}

const std::vector<uint8_t>& StraightA4Page()
{
    static const std::vector<uint8_t> jpeg = RenderA4(0.0);
    return jpeg;
}

const std::vector<uint8_t>& BlankPage()
{
    static const std::vector<uint8_t> jpeg = qv::sim::PageRenderer::RenderJpeg(qv::sim::PageRenderer::Blank(300));
    return jpeg;
}

// The page decoded, owned by the caller.
struct Decoded {
    QvImgPtr image;
    QvDescPtr desc;
};

Decoded Decode(const std::vector<uint8_t>& jpeg)
{
    ImageDescriptionHandle desc = nullptr;
    QVIMG* image = nullptr;
    QvSvcReadJPEG(jpeg.data(), uint32_t(jpeg.size()), &desc, &image, 512);
    return {QvImgPtr(image), QvDescPtr(desc)};
}

void DecodeAndEncode(const std::vector<uint8_t>& jpeg)
{
    const Decoded page = Decode(jpeg);
    std::vector<uint8_t> out;
    QvSvcCompressJPEG(page.image.get(), page.desc.get(), 389, kImageTypeJpeg, &out);
    benchmark::DoNotOptimize(out.data());
}

void Codec(benchmark::State& state, const std::vector<uint8_t>& jpeg)
{
    for (auto _ : state)
        DecodeAndEncode(jpeg);
}

QVSVC_IMAGE_PARAMS DocumentParams()
{
    QVSVC_IMAGE_PARAMS params{};
    params.bKatamuki = 1;
    params.u32PageSizeCode = 0x8001;
    return params;
}

// One face from its JPEG through the face step to the result's JPEG, as the image thread
// runs it; false when no result came.
bool ProcessFace(const std::vector<uint8_t>& jpeg, uint32_t mode)
{
    const QVSVC_IMAGE_PARAMS params = DocumentParams();
    QVIMG* result = nullptr;
    ImageDescriptionHandle resultDesc = nullptr;
    QvPreview* preview = nullptr;
    uint32_t flags = 0;
    BLANK_PAPER_INFO blank{};
    QvSvcDoSingleFaceJpegProcess(jpeg.data(), uint32_t(jpeg.size()), nullptr, &result, &resultDesc, nullptr, &preview,
                                 &flags, mode, &params, &blank, nullptr);
    QvImgPtr ownedResult(result);
    QvDescPtr ownedResultDesc(resultDesc);
    QvSvcDisposePreview(preview);
    if (!result)
        return false;
    std::vector<uint8_t> out;
    QvSvcCompressJPEG(result, resultDesc, 389, kImageTypeJpeg, &out);
    benchmark::DoNotOptimize(out.data());
    return true;
}

void Process(benchmark::State& state, const std::vector<uint8_t>& jpeg)
{
    for (auto _ : state)
        if (!ProcessFace(jpeg, kFaceModeFront))
            state.SkipWithError("the face step gave no result");
}

// The face step and the plain decode and encode of the same page taken in turn within each
// iteration, so that a busy machine slows both alike: the counter is the face step's time
// over the codec's.
void FaceOverCodec(benchmark::State& state, const std::vector<uint8_t>& jpeg)
{
    using Clock = std::chrono::steady_clock;
    Clock::duration face{}, codec{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        DecodeAndEncode(jpeg);
        const auto t1 = Clock::now();
        if (!ProcessFace(jpeg, kFaceModeFront)) {
            state.SkipWithError("the face step gave no result");
            break;
        }
        face += Clock::now() - t1;
        codec += t1 - t0;
    }
    if (codec.count() > 0)
        state.counters["face_over_codec"] = double(face.count()) / double(codec.count());
}

void DecodeEncode(benchmark::State& state) { Codec(state, A4Page()); }
BENCHMARK(DecodeEncode)->Unit(benchmark::kMillisecond);

void SingleFaceProcess(benchmark::State& state) { Process(state, A4Page()); }
BENCHMARK(SingleFaceProcess)->Unit(benchmark::kMillisecond);

void DecodeEncodeStraight(benchmark::State& state) { Codec(state, StraightA4Page()); }
BENCHMARK(DecodeEncodeStraight)->Unit(benchmark::kMillisecond);

void SingleFaceProcessStraight(benchmark::State& state) { Process(state, StraightA4Page()); }
BENCHMARK(SingleFaceProcessStraight)->Unit(benchmark::kMillisecond);

void FaceOverCodecSkewed(benchmark::State& state) { FaceOverCodec(state, A4Page()); }
BENCHMARK(FaceOverCodecSkewed)->Unit(benchmark::kMillisecond);

void FaceOverCodecStraight(benchmark::State& state) { FaceOverCodec(state, StraightA4Page()); }
BENCHMARK(FaceOverCodecStraight)->Unit(benchmark::kMillisecond);

// The skewed page with blank skip on: its blank test reads the stream until the page's
// ink shows, then the face step goes on as without it. Against DecodeEncode.
void SingleFaceProcessBlankSkip(benchmark::State& state)
{
    QVSVC_IMAGE_PARAMS params = DocumentParams();
    params.bBlankSkip = 1;
    for (auto _ : state) {
        QVIMG* result = nullptr;
        ImageDescriptionHandle resultDesc = nullptr;
        QvPreview* preview = nullptr;
        uint32_t flags = 0;
        BLANK_PAPER_INFO blank{};
        QvSvcDoSingleFaceJpegProcess(A4Page().data(), uint32_t(A4Page().size()), nullptr, &result, &resultDesc,
                                     nullptr, &preview, &flags, kFaceModeFront, &params, &blank, nullptr);
        QvImgPtr ownedResult(result);
        QvDescPtr ownedResultDesc(resultDesc);
        QvSvcDisposePreview(preview);
        if (!result) {
            state.SkipWithError("the face step gave no result");
            break;
        }
        std::vector<uint8_t> out;
        QvSvcCompressJPEG(result, resultDesc, 389, kImageTypeJpeg, &out);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(SingleFaceProcessBlankSkip)->Unit(benchmark::kMillisecond);

// The blank page's full decode: the yardstick of the blank rows below.
void DecodeBlank(benchmark::State& state)
{
    const auto& jpeg = BlankPage();
    for (auto _ : state) {
        const Decoded page = Decode(jpeg);
        benchmark::DoNotOptimize(page.image->pPixels);
    }
}
BENCHMARK(DecodeBlank)->Unit(benchmark::kMillisecond);

// The least that reading the blank page's stream costs: libjpeg-turbo's 1/8 decode to grey,
// which decodes every block's entropy-coded data but transforms only the luma's DC terms,
// no chroma transform, upsampling or colour conversion. No verdict read from the stream
// can cost less than this.
void BlankStreamScaledGreyDecode(benchmark::State& state)
{
    const auto& jpeg = BlankPage();
    std::vector<uint8_t> row;
    for (auto _ : state) {
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr err;
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
        jpeg_read_header(&cinfo, TRUE);
        cinfo.out_color_space = JCS_GRAYSCALE;
        cinfo.scale_num = 1;
        cinfo.scale_denom = 8;
        cinfo.do_fancy_upsampling = FALSE;
        jpeg_start_decompress(&cinfo);
        row.resize(cinfo.output_width);
        JSAMPROW rows[1] = {row.data()};
        while (cinfo.output_scanline < cinfo.output_height)
            jpeg_read_scanlines(&cinfo, rows, 1);
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        benchmark::DoNotOptimize(row.data());
    }
}
BENCHMARK(BlankStreamScaledGreyDecode)->Unit(benchmark::kMillisecond);

// The verdict on the blank page read straight from its JPEG, as the face step with blank
// skip makes it before any full decode: the 1/4 decode of the stream and the judgement of
// that copy; the page is skipped.
void BlankVerdictFromTheStream(benchmark::State& state)
{
    const auto& jpeg = BlankPage();
    QVSVC_IMAGE_PARAMS params = DocumentParams();
    params.bBlankSkip = 1;
    for (auto _ : state) {
        QVIMG* result = nullptr;
        ImageDescriptionHandle resultDesc = nullptr;
        uint32_t flags = 0;
        BLANK_PAPER_INFO blank{};
        QvSvcDoSingleFaceJpegProcess(jpeg.data(), uint32_t(jpeg.size()), nullptr, &result, &resultDesc, nullptr,
                                     nullptr, &flags, kFaceModeFront, &params, &blank, nullptr);
        if (!blank.bFaceBlank || result)
            state.SkipWithError("the blank page was not found blank");
        QvSvcDisposeQVIMG(result);
        DisposeImageDescriptionHandle(resultDesc);
    }
}
BENCHMARK(BlankVerdictFromTheStream)->Unit(benchmark::kMillisecond);

// The verdict the face step makes on the small copy it reduces from the rows of its one
// full decode (that decode not counted): the whole judgement (page search, cut of the
// copy, ink count), an upper bound; and, with the page already found, the cut of the copy
// and the ink count alone, the verdict's own cost.
void SmallCopyVerdict(benchmark::State& state, bool pageFound)
{
    const auto& jpeg = BlankPage();
    QVSVC_IMAGE_PARAMS params = DocumentParams();
    params.bBlankSkip = 1;
    constexpr uint32_t kDpi = 300;
    qv::imaging::FaceScratch& scratch = qv::imaging::Scratch();
    scratch.small.factor = qv::imaging::ScaledFactor(kDpi);
    qv::imaging::JpegScaledInfo info;
    if (qv::imaging::JpegDecodeScaled(jpeg.data(), uint32_t(jpeg.size()), scratch.small.factor, scratch.small.grey,
                                      scratch.small.colour, &info) != 0) {
        state.SkipWithError("the small copy could not be decoded");
        return;
    }
    qv::imaging::FaceJudgement judged;
    qv::imaging::JudgeFace(scratch, info.fullSize, cv::Mat(), kDpi, nullptr, params, true, judged);
    QV_FACE_POSITION found{};
    found.bValid = 1;
    found.pos = judged.found.cropPos;
    for (auto _ : state) {
        qv::imaging::JudgeFace(scratch, info.fullSize, cv::Mat(), kDpi, pageFound ? &found : nullptr, params, true, judged);
        if (!judged.found.bBlank)
            state.SkipWithError("the blank page was not found blank");
    }
}
void BlankVerdictOnTheSmallCopy(benchmark::State& state) { SmallCopyVerdict(state, false); }
void BlankVerdictOnTheSmallCopy_PageFound(benchmark::State& state) { SmallCopyVerdict(state, true); }
BENCHMARK(BlankVerdictOnTheSmallCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BlankVerdictOnTheSmallCopy_PageFound)->Unit(benchmark::kMillisecond);

// A duplex sheet, the skewed page its front and the straight one its back, the two faces
// side by side, beside the same two faces one after the other. Real time, as the faces'
// CPU time is spread over two threads. The counter says whether the job would pair them
// now (a second core free at this load).
void Sheet(benchmark::State& state, bool pair)
{
    bool frontOk = true, backOk = true; // one for each thread
    for (auto _ : state)
        qv::imaging::RunFaces([&] { frontOk &= ProcessFace(A4Page(), kFaceModeFront); },
                              [&] { backOk &= ProcessFace(StraightA4Page(), 0); }, pair);
    if (!frontOk || !backOk)
        state.SkipWithError("a face gave no result");
    state.counters["second_core_free"] = qv::imaging::SecondCoreFree() ? 1 : 0;
}

void DuplexSheet(benchmark::State& state) { Sheet(state, true); }
BENCHMARK(DuplexSheet)->Unit(benchmark::kMillisecond)->UseRealTime();

void TwoSingleFaces(benchmark::State& state) { Sheet(state, false); }
BENCHMARK(TwoSingleFaces)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
