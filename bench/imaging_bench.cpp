// Single-face processing of an A4 colour page at 300 dpi, beside a plain libjpeg-turbo
// decode and encode of the same page, so the cost of the correction shows against the
// codec's own.
#include <benchmark/benchmark.h>

#include "platform/imaging/QvImgOps.h"
#include "platform/imaging/QvJpeg.h"
#include "sim/render/PageRenderer.h"

namespace {

const std::vector<uint8_t>& A4Page()
{
    static const std::vector<uint8_t> jpeg = [] {
        qv::sim::PageLayout layout;
        layout.dpi = 300;
        layout.documents[0] = {210, 297, 4, 6, 2.0, 40, 2, 0};
        return qv::sim::PageRenderer::RenderJpeg(layout);
    }();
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

void DecodeEncode(benchmark::State& state)
{
    const auto& jpeg = A4Page();
    for (auto _ : state) {
        const Decoded page = Decode(jpeg);
        std::vector<uint8_t> out;
        QvSvcCompressJPEG(page.image.get(), page.desc.get(), 389, kImageTypeJpeg, &out);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(DecodeEncode)->Unit(benchmark::kMillisecond);

void SingleFaceProcess(benchmark::State& state)
{
    const auto& jpeg = A4Page();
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
BENCHMARK(SingleFaceProcess)->Unit(benchmark::kMillisecond);

} // namespace
