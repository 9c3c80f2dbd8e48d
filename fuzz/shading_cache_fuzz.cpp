// Shading cache files left by another run or another user: the input is the ".SHD" data
// file; its first byte says whether the ".bin" beside it carries the matching checksum (so
// that the geometry checks and the acceptance rules are reached) or the input's own text.
// The device's averaging is taken from the file so that a pair can be accepted.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

#include "drivers/overhead/FirmImageW730.h"
#include "drivers/overhead/ShadingCacheFolders.h"
#include "fuzz/FuzzFile.h"
#include "platform/folders/Folders.h"

using namespace qv;
using namespace qv::overhead;

namespace {

uint32_t SumWords(const uint8_t* p, uint64_t n, uint32_t sum)
{
    for (uint64_t i = 0; i + 4 <= n; i += 4) {
        uint32_t w;
        std::memcpy(&w, p + i, 4);
        sum += w;
    }
    return sum;
}

// Walks the blocks as the format lays them out, taking the device's averaging from the
// geometries and the checksum block by block; stops where the input ends.
std::string Walk(const uint8_t* data, size_t size, CLBMAP_W730SHD* w, CLBMAP_W730SHD* e, CLBMAP_W730SHD* b)
{
    uint32_t sum = SumWords(data, std::min<size_t>(size, 16), 0);
    uint64_t at = 16;
    CLBMAP_W730SHD* headers[3] = {w, e, b};
    for (int i = 0; i < 3 && at + 16 <= size; ++i) {
        CLBMAP_W730SHDINFO g;
        std::memcpy(&g, data + at, 16);
        headers[i]->stInfo.nAveX = g.nAveX;
        headers[i]->stInfo.nAveY = g.nAveY;
        sum = SumWords(data + at, 16, sum);
        at += 16;
        const bool present = i != 1 || (g.nSizeX > 0 && g.nSizeY > 0);
        const uint64_t bytes =
            present ? uint64_t(uint32_t(g.nSizeX)) * uint64_t(uint32_t(g.nSizeY)) * (i == 0 ? 6u : 3u) : 0;
        if (bytes > size - at)
            break;
        sum = SumWords(data + at, bytes, sum);
        at += bytes;
    }
    return std::to_string(int32_t(sum));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FirmImageW730* img = [] {
        fuzz::FuzzHome();
        return new FirmImageW730();
    }();
    if (size < 1 || size > (1u << 20))
        return 0;
    const bool matching = data[0] & 1;
    ++data;
    --size;
    static const uint8_t id[4] = {0x12, 0xAB, 0x00, 0x7F};
    CLBMAP_W730SHD w{}, e{}, b{};
    w.wYear = 2026;
    w.byMonth = 3;
    const std::string sum = Walk(data, size, &w, &e, &b);
    const std::string base =
        (platform::ApplicationSupportFolder() / "Quorvane" / "HW400-12ab007f-20260300000000-S246-C0").string();
    std::filesystem::create_directories(platform::ApplicationSupportFolder() / "Quorvane");
    fuzz::WriteInputFile(base + ".SHD", data, size);
    std::ofstream(base + ".bin") << (matching ? sum : std::string(reinterpret_cast<const char*>(data), std::min<size_t>(size, 12)));
    img->W730LoadShadingReadFile(0, id, &w, &e, &b, img->m_pClbMapW730W + kOffWhiteMap,
                                 img->m_pClbMapW730W + kOffEMap, img->m_pClbMapW730BData, 1);
    return 0;
}
