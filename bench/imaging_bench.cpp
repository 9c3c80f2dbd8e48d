// Single-face processing of an A4 colour page at 300 dpi (skewed and straight), beside a
// plain libjpeg-turbo decode and encode of the same page, so the cost of the correction
// shows against the codec's own; and a blank page's verdict beside its decode.
#include <benchmark/benchmark.h>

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

void Codec(benchmark::State& state, const std::vector<uint8_t>& jpeg)
{
    for (auto _ : state) {
        const Decoded page = Decode(jpeg);
        std::vector<uint8_t> out;
        QvSvcCompressJPEG(page.image.get(), page.desc.get(), 389, kImageTypeJpeg, &out);
        benchmark::DoNotOptimize(out.data());
    }
}

void Process(benchmark::State& state, const std::vector<uint8_t>& jpeg)
{
    QVSVC_IMAGE_PARAMS params{};
    params.bKatamuki = 1;
    params.u32PageSizeCode = 0x8001;
    for (auto _ : state) {
        const Decoded page = Decode(jpeg);
        QVIMG* result = nullptr;
        ImageDescriptionHandle resultDesc = nullptr;
        QvPreview* preview = nullptr;
        uint32_t flags = 0;
        BLANK_PAPER_INFO blank{};
        QvSvcDoSingleFaceImageProcess(page.image.get(), page.desc.get(), &result, &resultDesc, &preview, &flags, kFaceModeFront, nullptr,
                                      &params, &blank, nullptr);
        QvImgPtr ownedResult(result);
        QvDescPtr ownedResultDesc(resultDesc);
        QvSvcDisposePreview(preview);
        std::vector<uint8_t> out;
        QvSvcCompressJPEG(result, resultDesc, 389, kImageTypeJpeg, &out);
        benchmark::DoNotOptimize(out.data());
    }
}

void DecodeEncode(benchmark::State& state) { Codec(state, A4Page()); }
BENCHMARK(DecodeEncode)->Unit(benchmark::kMillisecond);

void SingleFaceProcess(benchmark::State& state) { Process(state, A4Page()); }
BENCHMARK(SingleFaceProcess)->Unit(benchmark::kMillisecond);

void DecodeEncodeStraight(benchmark::State& state) { Codec(state, StraightA4Page()); }
BENCHMARK(DecodeEncodeStraight)->Unit(benchmark::kMillisecond);

void SingleFaceProcessStraight(benchmark::State& state) { Process(state, StraightA4Page()); }
BENCHMARK(SingleFaceProcessStraight)->Unit(benchmark::kMillisecond);

void DecodeBlank(benchmark::State& state)
{
    const auto& jpeg = BlankPage();
    for (auto _ : state) {
        const Decoded page = Decode(jpeg);
        benchmark::DoNotOptimize(page.image->pPixels);
    }
}
BENCHMARK(DecodeBlank)->Unit(benchmark::kMillisecond);

// The verdict alone on the decoded blank page, skipped as blank-skip asks.
void BlankVerdict(benchmark::State& state)
{
    const Decoded page = Decode(BlankPage());
    QVSVC_IMAGE_PARAMS params{};
    params.bKatamuki = 1;
    params.bBlankSkip = 1;
    params.u32PageSizeCode = 0x8001;
    for (auto _ : state) {
        QVIMG* result = nullptr;
        ImageDescriptionHandle resultDesc = nullptr;
        uint32_t flags = 0;
        BLANK_PAPER_INFO blank{};
        QvSvcDoSingleFaceImageProcess(page.image.get(), page.desc.get(), &result, &resultDesc, nullptr, &flags,
                                      kFaceModeFront, nullptr, &params, &blank, nullptr);
        if (!blank.bFaceBlank || result)
            state.SkipWithError("the blank page was not found blank");
        QvSvcDisposeQVIMG(result);
        DisposeImageDescriptionHandle(resultDesc);
    }
}
BENCHMARK(BlankVerdict)->Unit(benchmark::kMillisecond);

} // namespace
