// A camera and a camera thread for the device side's tests: the camera reports in order
// and a delivered frame as told; the thread answers each posted command bit with the code
// set for it (none: the bit stays pending) and counts the posts it answered.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "drivers/overhead/QVDevCtlW730.h"

namespace qv::test {

class FakeCamera : public overhead::W730Camera {
public:
    std::atomic<bool> ok{true}, delivered{true};
    std::atomic<int> opens{0};
    void init(bool) override {}
    bool checkStatusOK() override { return ok; }
    int cameraOpen() override
    {
        ++opens;
        ok = true;
        return 0;
    }
    void cameraClose() override {}
    bool captureHaved() override { return delivered; }
    void cameraCapturePause() override {}
    void cameraCaptureStart() override {}
    bool getAddr(int32_t, int32_t* v) override
    {
        *v = 0;
        return true;
    }
    bool setAddr(int32_t, int32_t) override { return true; }
    bool getCaptureImage(uint8_t*) override { return true; }
};

class FakeCameraThread {
public:
    explicit FakeCameraThread(QVDevCtlW730& dev) : m_dev(dev)
    {
        dev.m_bCameraThreadRun = true;
        m_thread = std::thread([this] { Run(); });
    }
    ~FakeCameraThread()
    {
        m_dev.m_bCameraThreadRun = false;
        m_thread.join();
    }
    // Answers bit with code from now on; nullopt: leaves it pending.
    void Answer(uint32_t bit, std::optional<uint32_t> code)
    {
        std::lock_guard lock(m_mutex);
        m_codes[bit] = code;
    }
    // Runs on the thread before each answer of bit (a map the thread fills, a check of
    // the parameters the sender wrote).
    void Before(uint32_t bit, std::function<void(CAMERAMAP_INFO&)> hook)
    {
        std::lock_guard lock(m_mutex);
        m_hooks[bit] = std::move(hook);
    }
    int Posts(uint32_t bit)
    {
        std::lock_guard lock(m_mutex);
        return m_posts[bit];
    }

private:
    void Run()
    {
        while (m_dev.m_bCameraThreadRun) {
            const uint32_t pending = m_dev.m_CameraMap.info.dwCmdReq.load(std::memory_order_acquire);
            for (uint32_t bit = 1; bit != 0; bit <<= 1) {
                if (!(pending & bit))
                    continue;
                std::lock_guard lock(m_mutex);
                const auto it = m_codes.find(bit);
                if (it == m_codes.end() || !it->second)
                    continue;
                if (const auto hook = m_hooks.find(bit); hook != m_hooks.end())
                    hook->second(m_dev.m_CameraMap.info);
                ++m_posts[bit];
                m_dev.Camera_SetMinidriverMapReturnParam(bit, *it->second);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    QVDevCtlW730& m_dev;
    std::mutex m_mutex;
    std::map<uint32_t, std::optional<uint32_t>> m_codes;           // guarded by m_mutex
    std::map<uint32_t, std::function<void(CAMERAMAP_INFO&)>> m_hooks; // guarded by m_mutex
    std::map<uint32_t, int> m_posts;                                // guarded by m_mutex
    std::thread m_thread;
};

} // namespace qv::test
