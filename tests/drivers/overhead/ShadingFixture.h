// The overhead scanner's shading reads as the device answers them, for the shading and
// cache-file tests: headers, maps and the camera block it holds, and the reads it was asked
// for. Map reads write what the header given says, as the device does, so a read the driver
// should have refused shows under ASan.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include <dlfcn.h>

#include "core/apps/BundlePaths.h"
#include "core/services/ShellGlobals.h"
#include "drivers/overhead/FirmImageW730.h"
#include "drivers/overhead/W730ShadingSource.h"
#include "platform/folders/Folders.h"
#include "support/TempHome.h"

namespace qv::test {

class FakeShadingSource : public overhead::W730ShadingSource {
public:
    CLBMAP_W730SHD white{}, e{}, black{};
    std::vector<uint8_t> whiteMap, blackMap;
    CAMERA_AGC_INFO camera{};
    uint32_t length = 0;
    bool headerFails = false;
    std::vector<int> reads;       // kinds asked for
    std::vector<size_t> capacity; // capacity given with each read
    int cameraStored = 0;
    uint16_t agcRequest = 0;

    uint32_t GetShadingDataW730(int kind, CLBMAP_W730SHD* w, CLBMAP_W730SHD*, CLBMAP_W730SHD* b, uint8_t* dest,
                                size_t cap) override
    {
        reads.push_back(kind);
        capacity.push_back(cap);
        switch (kind) {
        case 0:
            if (headerFails)
                return 0xD0020004u;
            *w = white;
            // The E and black headers keep what the caller put there.
            return 0;
        case 23:
            std::memcpy(dest, &camera, sizeof camera);
            return 0;
        case 10: {
            const size_t n = size_t(w->stInfo.nSizeX) * size_t(w->stInfo.nSizeY) * 3;
            std::memcpy(dest, whiteMap.data(), std::min(n, whiteMap.size()));
            if (n > whiteMap.size())
                std::memset(dest + whiteMap.size(), 0x80, n - whiteMap.size());
            return 0;
        }
        case 12: {
            const size_t n = size_t(b->stInfo.nSizeX) * size_t(b->stInfo.nSizeY) * 3;
            std::memcpy(dest, blackMap.data(), std::min(n, blackMap.size()));
            return 0;
        }
        default:
            return 0xD0020004u;
        }
    }
    uint32_t GetShadingLenW730(uint32_t* out) override
    {
        reads.push_back(-1);
        *out = length;
        return 0;
    }
    uint32_t SetClbKavikCameraAGCInfo(const CAMERA_AGC_INFO*) override
    {
        ++cameraStored;
        return 0;
    }
    void SetCameraAGCRequest(uint16_t request) override { agcRequest = request; }
    // The worker's map reads: hold decides when (it may block) and whether the device is had.
    std::function<bool()> hold;
    bool WithDeviceHeld(const std::function<void()>& fn) override
    {
        if (hold && !hold())
            return false;
        fn();
        return true;
    }

    size_t Count(int kind) const { return size_t(std::count(reads.begin(), reads.end(), kind)); }

    // A calibrated device: a white map of sizeX x sizeY covering aveX x aveY pixels each,
    // channel c of every pixel filled by value(x, y, c).
    template <typename Fn>
    void Calibrate(int sizeX, int sizeY, int aveX, int aveY, uint8_t level, Fn value)
    {
        white = {};
        white.wYear = 2026;
        white.byMonth = 3;
        white.byDay = 14;
        white.byHour = 9;
        white.byMinute = 26;
        white.bySecond = 53;
        white.byLevel = level;
        white.stInfo = {sizeX, sizeY, aveX, aveY};
        whiteMap.resize(size_t(sizeX) * size_t(sizeY) * 3);
        for (int y = 0; y < sizeY; ++y)
            for (int x = 0; x < sizeX; ++x)
                for (int c = 0; c < 3; ++c)
                    whiteMap[(size_t(y) * size_t(sizeX) + size_t(x)) * 3 + size_t(c)] = value(x, y, c);
        length = uint32_t(std::min<size_t>(whiteMap.size() * 2, UINT32_MAX));
    }
};

inline constexpr uint8_t kDeviceId[4] = {0x12, 0xAB, 0x00, 0x7F};

// A shading object on a fake device, in a private home; withPlugIn opens the image plug-in
// first so the maps are expanded by its resize.
class ShadingTest : public ::testing::Test {
protected:
    TempHome home;
    FakeShadingSource device;

    std::unique_ptr<FirmImageW730> Make(bool withPlugIn = true)
    {
        void* saved = gIPPDylib_MiniDriver;
        if (!withPlugIn)
            gIPPDylib_MiniDriver = nullptr;
        auto img = std::make_unique<FirmImageW730>();
        gIPPDylib_MiniDriver = saved;
        img->SetShadingSource(&device);
        return img;
    }
    static void SetUpTestSuite()
    {
        if (!gIPPDylib_MiniDriver)
            gIPPDylib_MiniDriver =
                ::dlopen(BundleFile("Contents/PlugIns/libIPP_dlib_ext_v7_0.so").c_str(), RTLD_NOW);
        ASSERT_NE(gIPPDylib_MiniDriver, nullptr);
    }
    static std::filesystem::path UserFolder() { return platform::ApplicationSupportFolder() / "Quorvane"; }
    static std::filesystem::path LocalFolder() { return platform::LocalApplicationSupportFolder() / "Quorvane"; }
};

} // namespace qv::test
