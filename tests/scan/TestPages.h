// Page records with images of their own, and volumes of chosen sizes, for the tests of
// the page output.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "devicectl/imageproc/QVImageProcRecords.h"
#include "platform/folders/VolumeSpace.h"
#include "platform/imaging/QvImage.h"

namespace qv::test {

namespace fs = std::filesystem;

// A volume of a chosen size for each folder given (by prefix); other paths are on the
// file system. Volume ids follow the prefixes, so two folders can share a volume.
class FakeVolumes : public platform::VolumeSpace {
public:
    FakeVolumes() { platform::SetVolumeSpace(this); }
    ~FakeVolumes() override { platform::SetVolumeSpace(nullptr); }
    int FreeBytes(const fs::path& p, uint64_t* b) override
    {
        const Entry* e = Find(p);
        if (!e)
            return m_real.FreeBytes(p, b);
        *b = e->free;
        return 0;
    }
    int VolumeId(const fs::path& p, uint64_t* id) override
    {
        const Entry* e = Find(p);
        if (!e)
            return m_real.VolumeId(p, id);
        *id = e->id;
        return 0;
    }
    void Set(const fs::path& prefix, uint64_t free, uint64_t id) { m_entries[prefix.string()] = {free, id}; }

private:
    struct Entry {
        uint64_t free;
        uint64_t id;
    };
    const Entry* Find(const fs::path& p) const
    {
        const Entry* best = nullptr;
        size_t len = 0;
        for (const auto& [prefix, e] : m_entries)
            if (p.string().rfind(prefix, 0) == 0 && prefix.size() >= len)
                best = &e, len = prefix.size();
        return best;
    }
    std::map<std::string, Entry> m_entries;
    platform::FileSystemVolumeSpace m_real;
};

// One page record with its own image and description.
struct TestPage {
    TestPage(uint32_t w, uint32_t h, uint32_t bits, uint32_t dpi, uint8_t seed = 1)
        : image(QvImgCreate(w, h, bits)), desc(NewImageDescriptionHandle())
    {
        for (uint32_t i = 0; i < image->uiSize; ++i)
            image->pPixels[i] = static_cast<uint8_t>((i / 3) * 31 + seed * 17 + (i % 7));
        QvImgDescribe(**desc, *image);
        (*desc)->hRes = (*desc)->vRes = dpi;
        page.uiImageType = bits == 1 ? 2 : 0;
        page.theQVIMG = &image;
        page.hDesc = &desc;
        page.bFront = true;
    }
    QvImgPtr image;
    QvDescPtr desc;
    QV_PAGE_IMG page;
};

} // namespace qv::test
