// Steps of a sheet's image processing shared by the simplex and duplex paths (the job's
// image thread). Each logs its failure under "QVDeviceCtl::DoImageProcess".
#pragma once

#include <cstdlib>
#include <memory>

#include "devicectl/QVDevCtl.h"
#include "devicectl/imageproc/FaceHandOff.h"
#include "devicectl/imageproc/QVImageProcRecords.h"
#include "platform/clock/Clock.h"

namespace qv {

// Logs a failure (console text, and trace text or the console text) and returns code.
QVResult ImageProcessFail(uint32_t code, const char* console, const char* trace = nullptr);
// With the command log on (LOG_MODE 1) a face decode is timed into the text log: the
// sheet's number line, then format with the decode time in seconds since start.
void LogSheetNumber(const QVDevCtl& dev);
void LogDecodeTime(const char* format, platform::Clock::TimePoint start);
void LogDecodeDuration(const char* format, platform::Clock::Duration took);
// DoDistortion and DoSingleFacePreProcess of the class on a face held in handles.
// Decodes the front JPEG of a simplex sheet: the sheet number and the decode time go to the
// text log, the data is let go once decoded, and the description takes the resolutions of p.
QVResult DecodeFront(QVDevCtl& dev, QV_IMAGE_PARAMS* p, JpegPtr& faceData, QvImgPtr& image, QvDescPtr& desc);
QVResult CorrectFace(QVDevCtl& dev, QvImgPtr& image, QvDescPtr& desc, bool front);
QVResult PreProcess(QVDevCtl& dev, QvImgPtr& image, QvDescPtr& desc, bool front, QV_IMAGE_PARAMS* p);
// The carrier-sheet judgement of a decoded face; sets m_bCarrierSheet and the sheet's fields.
QVResult JudgeCarrierSheet(QVDevCtl& dev, const QVIMG* image, ImageDescriptionHandle desc, QV_IMAGE_PARAMS* p,
                           QV_SHEET_IMG* sheet, bool duplex);
// The union of a carrier sheet's faces (second null: its front alone); 0xD004002B on failure.
QVResult Unite(QVDevCtl& dev, QvImgPtr& united, const QVIMG* first, ImageDescriptionHandle firstDesc,
               const QVIMG* second, ImageDescriptionHandle secondDesc, int32_t option, int32_t flag);
// Whether a face may reach the face step still as its JPEG: no carrier-sheet judgement
// needs its pixels, the class crops it with the sheet-fed step, and judging first may
// spare the decode (keeps: the class's corrections leave the face as scanned; or a blank
// face may be skipped).
bool MayGoAsJpeg(QVDevCtl& dev, const QV_IMAGE_PARAMS& p, bool keeps);
// A new description of the face in jpeg from its header, as its decode will describe it,
// at the device's resolution; null when the header cannot be read.
QvDescPtr FaceDescFromHeader(const uint8_t* jpeg, uint32_t size, const QV_IMAGE_PARAMS& p);
// The face step on a face still as JPEG; decided is false when the face must first be
// decoded and corrected by the class (out is then untouched). Touches only the image
// operations, so the two faces of a sheet may run it side by side.
void RunJpegStep(const uint8_t* jpeg, uint32_t size, ImageDescriptionHandle desc, bool front, bool keeps,
                 QVSVC_IMAGE_PARAMS* svc, BLANK_PAPER_INFO* blank, FaceOutcome& out, bool& decided);
// The duplex path of DoImageProcess: faceData holds both faces, or, when the device
// delivered them separately, the front with the back in backData.
QVResult ProcessDuplexSheet(QVDevCtl& dev, QV_IMAGE_PARAMS* p, JpegPtr faceData, JpegPtr backData,
                            QV_SHEET_IMG* sheet, bool firstPage, QVSVC_IMAGE_PARAMS& svc);

} // namespace qv
