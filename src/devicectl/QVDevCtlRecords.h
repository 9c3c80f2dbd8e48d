// Records that cross the device-control boundary: the property values the scan job
// controller writes into a device object, the property block that holds them, and the
// page records of a scan job's page queue.
//
// QV_PROPVALUE, QV_PROP, QV_PROP_BLOCK and QV_IMAGEDATA_INFO hold no pointers and keep
// their exact byte layout (pinned below); QV_SCAN_IMAGE keeps its field order only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

struct QVIMG;
struct ImageDescription;
struct QVSVC_IMAGE_GLOBAL_PARAMS;
struct QvGammaLUT;
struct QvColorWorld;

namespace qv {

// Property ids written and read through WriteProps/ReadProps.
enum QVPropId : uint16_t {
    kPropScanFace = 1,
    kPropScanResX = 2,
    kPropScanResY = 3,
    kPropPageSizeCode = 4,
    kPropCustPageWidth = 5,
    kPropCustPageLength = 6,
    kPropCustPageSizeUnit = 7,
    kPropMixedPaperSize = 8,
    kPropColorMode = 11,
    kPropMonoLevel = 12,
    kPropGammaConvType = 13,
    kPropBlankSkip = 14,
    kPropDirectionAdjust = 15,
    kPropInclinationAdjust = 16,
    kPropSenmeiHosei = 17,
    kPropReduceBleedThrough = 18,
    kPropDarkMode = 19,
    kPropContentsCorrection = 20,
    kPropFileFormat = 21,
    kPropPagesPerFile = 22,
    kPropCompressType = 23,
    kPropCompressLevel = 24,
    kPropFirmwareRevision = 31,
    kPropUsbVersion = 32,
    kPropConsumeCount1 = 33,
    kPropConsumeCount2 = 34,
    kPropConsumeCount3 = 35,
    kPropUsbPower = 36,
    kPropDocumentMode = 37,
    kPropResoMode = 38,
    kPropImfrMode = 39,
    kPropBizCardCompressLevel = 40,
    kPropTallovexApp = 41,
    kPropMultiCrop = 42,
    kPropPaperType = 43,
    kPropBookDivideType = 44,
    kPropMultiPreCorrection = 45,
    kPropBookPreCorrection = 46,
    kPropStartScanSetting = 47,
    kPropStartScanTime = 48,
    kPropContinueScanSetting = 49,
    kPropContinueScanMode = 50,
    kPropContinueScanTime = 51,
    kPropDeviceSerialNo = 52,
    kPropMukihoseiMode = 53,
    kPropDocuniteMode = 54,
    kPropDeviceInformation = 55,
    kPropEScanMode = 56,
};

// A 256-byte value area; a property occupies its first bytes at the width of its field
// (native byte order; texts from byte 0).
struct QV_PROPVALUE {
    uint8_t bytes[256];
};
static_assert(sizeof(QV_PROPVALUE) == 256);

// One element of the array handed to WriteProps.
#pragma pack(push, 1)
struct QV_PROP {
    uint16_t id;
    QV_PROPVALUE value;
};
#pragma pack(pop)
static_assert(sizeof(QV_PROP) == 258 && offsetof(QV_PROP, value) == 2);

// The scan and device properties of one device object, in the order of the system's
// type information. Natural alignment.
struct QV_PROP_BLOCK {
    uint8_t SCAN_FACE;
    uint16_t SCAN_RES_X;
    uint16_t SCAN_RES_Y;
    uint32_t PAGES_SIZE_CODE;
    double CUST_PAGE_WIDTH;
    double CUST_PAGE_LENGTH;
    uint8_t CUST_PAGE_SIZE_UNIT;
    uint8_t MIXEDPAPERSIZE_SUPPORT;
    uint8_t COLOR_MODE;
    uint8_t MONO_LEVEL;
    uint8_t GAMMA_CONV_TYPE;
    uint8_t BLANK_SKIP;
    uint8_t DIRECTION_ADJUST;
    uint8_t INCLINATION_ADJUST;
    uint8_t FILE_FORMAT;
    uint16_t PAGES_PER_FILE;
    uint8_t COMPRESS_TYPE;
    uint8_t COMPRESS_LEVEL;
    uint8_t BIZCARD_COMPRESS_LEVEL;
    char FIRMWARE_REVISION[5]; // not terminated
    uint16_t USB_RELEASE_NUMBER;
    uint32_t CONSUME_COUNT1;
    uint32_t CONSUME_COUNT2;
    uint32_t CONSUME_COUNT3;
    uint8_t USBPower;
    uint8_t DOCUMENT_MODE;
    uint8_t RESO_MODE;
    uint8_t IMFR_MODE;
    uint8_t TALLOVEX_APP;
    uint8_t SENMEI_HOSEI;
    uint8_t MULTI_CROP;
    uint8_t REDUCE_BLEED_THROUGH;
    uint8_t PAPER_TYPE;
    uint8_t BOOK_DIVIDE_TYPE;
    uint8_t MULTI_PRE_CORRECTION;
    uint8_t BOOK_PRE_CORRECTION;
    uint8_t START_SCAN_SETTING;
    uint8_t START_SCAN_TIME;
    uint8_t CONTINUE_SCAN_SETTING;
    uint8_t CONTINUE_SCAN_MODE;
    uint8_t CONTINUE_SCAN_TIME;
    char DEVICE_SERIAL_NO[11];
    uint8_t DARK_MODE;
    uint8_t CONTENTSCORRECTION;
    uint8_t MUKIHOSEI_MODE;
    uint8_t DOCUNITE_MODE;
    uint8_t DEVICEINFOMATION;
    uint8_t DEVICEAREACODE;
    uint8_t ESCAN_MODE;
};
static_assert(offsetof(QV_PROP_BLOCK, PAGES_SIZE_CODE) == 8 && offsetof(QV_PROP_BLOCK, CUST_PAGE_WIDTH) == 16);
static_assert(offsetof(QV_PROP_BLOCK, FIRMWARE_REVISION) == 47 && offsetof(QV_PROP_BLOCK, CONSUME_COUNT1) == 56);
static_assert(offsetof(QV_PROP_BLOCK, DEVICE_SERIAL_NO) == 85 && sizeof(QV_PROP_BLOCK) == 104);

// What a device class reported for a page after it was read; the loops use the low
// 16 bits of ulPageLength (the page height in lines).
struct QV_IMAGEDATA_INFO {
    uint32_t ulInfo1;
    uint32_t ulInfo2;
    uint32_t ulPageLength;
};
static_assert(sizeof(QV_IMAGEDATA_INFO) == 12);

// One page of a scan job's page queue; zero-filled when made. The end-of-job record has
// bEndOfJob 1 and nothing else of meaning.
struct QV_SCAN_IMAGE {
    char* pFaceData = nullptr;     // in-memory front data (in-memory loop only)
    uint32_t ulFaceSize = 0;
    std::filesystem::path urlFaceFile; // empty: no front data
    char* pBackData = nullptr;
    uint32_t ulBackSize = 0;
    std::filesystem::path urlBackFile; // empty: one-sided page
    QV_IMAGEDATA_INFO ImageDataInfo{};
    uint8_t bEndOfJob = 0;
    uint8_t bA3Pair = 0;
};

// The per-page input of the page image processing, defined with it.
struct QV_IMAGE_PARAMS;

// Types of the image framework (platform/imaging), under the names the device classes use.
using ::ImageDescription;
using ::QVIMG;
using ::QVSVC_IMAGE_GLOBAL_PARAMS;
using GAMMA_LUT = ::QvGammaLUT;
using QVColorWorld = ::QvColorWorld;

// The reduce-bleed-through table: records of 12 texts of 20 characters (model key,
// then eleven resource names), ended by a record whose key is empty.
struct QV_RBT_TABLE_RECORD {
    char szNames[12][20];
};
static_assert(sizeof(QV_RBT_TABLE_RECORD) == 240);

} // namespace qv
