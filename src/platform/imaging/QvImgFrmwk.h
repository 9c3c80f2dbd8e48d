// The per-job state of the image operations: the job block given at the start of a scan
// job (gamma tables, colour world, hardware type) for the face steps to use, and the
// reset at its end. The image thread calls Init and Reset; the face steps read the state
// from the same thread; the output layer's reset may come from the main thread.
#pragma once

#include <cstdint>

#include "platform/imaging/QvSvcTypes.h"

// Starts a job (newJob 1) or continues the running one (0) with a copy of params.
int32_t QvSvcImgFrmwkInit(const QVSVC_IMAGE_GLOBAL_PARAMS* params, int32_t newJob);
// Ends the job: forgets the job block and lets the kept page buffers go. The mode argument
// is accepted for the callers.
int32_t QvSvcImgFrmwkReset(int32_t mode);

// The job block in force and whether a job is running (for the face steps).
bool QvImgFrmwkJob(QVSVC_IMAGE_GLOBAL_PARAMS* out);
// Faces processed since the job started.
uint32_t QvImgFrmwkFaceCount();
void QvImgFrmwkCountFace();
