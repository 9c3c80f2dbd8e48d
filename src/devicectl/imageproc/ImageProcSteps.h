// Steps of a sheet's image processing shared by the simplex and duplex paths (the job's
// image thread). Each logs its failure under "QVDeviceCtl::DoImageProcess".
#pragma once

#include <cstdlib>
#include <memory>

#include "devicectl/QVDevCtl.h"
#include "devicectl/imageproc/QVImageProcRecords.h"
#include "platform/clock/Clock.h"

namespace qv {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
using JpegPtr = std::unique_ptr<uint8_t, FreeDeleter>;

// Logs a failure (console text, and trace text or the console text) and returns code.
QVResult ImageProcessFail(uint32_t code, const char* console, const char* trace = nullptr);
// With the command log on (LOG_MODE 1) a face decode is timed into the text log: the
// sheet's number line, then format with the decode time in seconds since start.
void LogSheetNumber(const QVDevCtl& dev);
void LogDecodeTime(const char* format, platform::Clock::TimePoint start);
// DoDistortion and DoSingleFacePreProcess of the class on a face held in handles.
QVResult CorrectFace(QVDevCtl& dev, QvImgPtr& image, QvDescPtr& desc, bool front);
QVResult PreProcess(QVDevCtl& dev, QvImgPtr& image, QvDescPtr& desc, bool front, QV_IMAGE_PARAMS* p);
// The carrier-sheet judgement of a decoded face; sets m_bCarrierSheet and the sheet's fields.
QVResult JudgeCarrierSheet(QVDevCtl& dev, const QVIMG* image, ImageDescriptionHandle desc, QV_IMAGE_PARAMS* p,
                           QV_SHEET_IMG* sheet, bool duplex);
// The union of a carrier sheet's faces (second null: its front alone); 0xD004002B on failure.
QVResult Unite(QVDevCtl& dev, QvImgPtr& united, const QVIMG* first, ImageDescriptionHandle firstDesc,
               const QVIMG* second, ImageDescriptionHandle secondDesc, int32_t option, int32_t flag);
// The duplex path of DoImageProcess: faceData holds both faces, or, when the device
// delivered them separately, the front with the back in backData.
QVResult ProcessDuplexSheet(QVDevCtl& dev, QV_IMAGE_PARAMS* p, JpegPtr faceData, JpegPtr backData,
                            QV_SHEET_IMG* sheet, bool firstPage, QVSVC_IMAGE_PARAMS& svc);

} // namespace qv
