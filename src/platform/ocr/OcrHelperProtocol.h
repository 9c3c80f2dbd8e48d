// The OCR helper's events: one event class, its ids, parameter keywords and the keys of
// the dictionaries they carry, shared by the manager's side and the helper program. The
// helper owns a bus name of its own; it answers the manager at the connection that briefed
// it, and takes events only from the process that started it.
#pragma once

#include <cstdint>

namespace qv::platform::ocrhelper {

inline constexpr const char* kHelperExecutable = "quorvane-ocr-helper";
inline constexpr const char* kHelperBusName = "com.kyr.QuorvaneOCRHelper";
// Where the manager takes the helper's events.
inline constexpr const char* kManagerLinkBusName = "com.kyr.QuorvaneManager.OCRLink";

inline constexpr const char* kClass = "ocec";
// Manager to helper.
inline constexpr const char* kScanStart = "ocsc";  // param kScanStartParam
inline constexpr const char* kAddPage = "ocap";    // param kPageParam
inline constexpr const char* kPageStatus = "ocps"; // param kPageStatusParam; reply kStatusReply (+ kPageParam)
inline constexpr const char* kScanFinish = "ocec"; // param kFinishParam: 1 normal end, 2 cancel
// Helper to manager.
inline constexpr const char* kPageResult = "ocrp"; // param kPageParam
inline constexpr const char* kHelperEnd = "opsf";  // param kEndParam: non-zero = OCR error

inline constexpr const char* kScanStartParam = "occk";
inline constexpr const char* kPageParam = "ocpo";
inline constexpr const char* kPageStatusParam = "opic";
inline constexpr const char* kStatusReply = "opsk";
inline constexpr const char* kFinishParam = "oeok";
inline constexpr const char* kEndParam = "opck";

inline constexpr const char* kScanMode = "SCANMODE";
inline constexpr const char* kResolution = "RESOLUTION";
inline constexpr const char* kLangId = "LANGID";
inline constexpr const char* kWaitMode = "WAITMODE";
inline constexpr const char* kFileIndex = "FILEINDEX";
inline constexpr const char* kPdfPath = "PDFPATH";
inline constexpr const char* kSearchableFlag = "SEARCHABLEFLG";
inline constexpr const char* kMarkerFlag = "MARKERFLG";
inline constexpr const char* kPageIndex = "PAGEINDEX";
inline constexpr const char* kPageStatusKey = "PAGESTATUS";
inline constexpr const char* kMarkerResult = "MARKERRESULT";
inline constexpr const char* kOcrResult = "OCRRESULT";
inline constexpr const char* kMarkerErr = "MARKERERR";
inline constexpr const char* kSearchableErr = "SEARCHABLEERR";
inline constexpr const char* kOcrProcessTime = "OCRPROCESSTIME";
inline constexpr const char* kMaxProcessNum = "MAXPROCESSNUM";

inline constexpr int32_t kFinishNormal = 1;
inline constexpr int32_t kFinishCancel = 2;

// Page statuses of the status reply.
inline constexpr int32_t kPageUnknown = -1;
inline constexpr int32_t kPageQueued = 1;
inline constexpr int32_t kPageWorking = 2;
inline constexpr int32_t kPageDone = 3;

// Searchable errors of a page result (bit 8 marks a page that was left out on purpose).
inline constexpr int32_t kPageErrUnreadable = 1;  // the page PDF has no image we read
inline constexpr int32_t kPageErrRecognise = 2;   // the engine failed on the page
inline constexpr int32_t kPageErrNotAsked = 0x100; // not searchable: nothing to do

// The helper's end codes (kEndParam).
inline constexpr int32_t kEndEngineFailed = 1;

} // namespace qv::platform::ocrhelper
