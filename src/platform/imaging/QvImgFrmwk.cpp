// Job state of the image operations.
#include "platform/imaging/QvImgFrmwk.h"

#include <atomic>
#include <mutex>

#include "platform/imaging/QvImage.h"
#include "platform/imaging/QvImgErrors.h"

namespace {

// Holds a copy of the job block, written by Init and Reset and handed out by value under one
// mutex, so no reader sees it half written. The face count is atomic and outlasts Reset; a new job
// sets it to zero.
std::mutex g_jobMutex;
QVSVC_IMAGE_GLOBAL_PARAMS g_job; // guarded by g_jobMutex
bool g_jobRunning = false;       // guarded by g_jobMutex
std::atomic<uint32_t> g_faceCount{0};

} // namespace

int32_t QvSvcImgFrmwkInit(const QVSVC_IMAGE_GLOBAL_PARAMS* params, int32_t newJob)
{
    if (!params)
        return kImgErrParam;
    std::lock_guard lock(g_jobMutex);
    g_job = *params;
    // Ends the comment even when the caller filled the whole array.
    g_job.szComment[sizeof g_job.szComment - 1] = '\0';
    g_jobRunning = true;
    if (newJob != 0)
        g_faceCount = 0;
    return 0;
}

int32_t QvSvcImgFrmwkReset(int32_t)
{
    {
        std::lock_guard lock(g_jobMutex);
        g_job = QVSVC_IMAGE_GLOBAL_PARAMS{};
        g_jobRunning = false;
    }
    // Runs after g_jobMutex is released, so the buffer pool's lock is never taken inside it.
    QvImgReleaseKeptBuffers();
    return 0;
}

bool QvImgFrmwkJob(QVSVC_IMAGE_GLOBAL_PARAMS* out)
{
    std::lock_guard lock(g_jobMutex);
    if (out)
        *out = g_job;
    return g_jobRunning;
}

uint32_t QvImgFrmwkFaceCount() { return g_faceCount.load(); }
void QvImgFrmwkCountFace() { ++g_faceCount; }
