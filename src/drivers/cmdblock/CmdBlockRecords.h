// Records of the first-generation command-block scanners: what their replies decode
// into, the scan window, the correction values and offsets read from the device, and the
// per-page option block handed to the image correction. Records that go to a device or to
// the image framework by address keep their layout, pinned below.
#pragma once

#include <cstddef>
#include <cstdint>

// Decoded REQUEST SENSE reply (fixed-format sense data).
struct QV7342_SENSE {
    uint8_t bEOM = 0;
    uint8_t bILI = 0;
    uint32_t ulInformation = 0;
    uint8_t ucSenseKey = 0;
    uint8_t ucASC = 0;
    uint8_t ucASCQ = 0;
};

// Decoded INQUIRY reply; each text NUL-terminated.
struct QV7342_HARDWARE_INFO {
    char szVendor[9] = {};
    char szProduct[17] = {};
    char szRevision[5] = {};
};

// Decoded GET HARDWARE STATUS reply; the other bits of the reply have no use here.
struct QV7342_HARDWARE_STATUS {
    uint8_t bADFOpen = 0;
    uint8_t bScanButton = 0;
    uint8_t bDoubleFeed = 0;
    uint8_t bPaperEnd = 0;
};

// The scan window of one face; lengths in 1/1200 inch.
struct QV7342_WINDOW_INFO {
    uint16_t uiXRes = 0;
    uint16_t uiYRes = 0;
    uint32_t ulULX = 0;
    uint32_t ulULY = 0;
    uint32_t ulWidth = 0;
    uint32_t ulLength = 0;
    uint8_t ucImageComposition = 0;
    bool bReverse = false;
    uint8_t ucCompressionType = 0;
    uint8_t ucCompressionArg = 0;
    uint8_t ucEdgeEmphasize = 0;
    uint32_t ulPaperWidth = 0;
    uint32_t ulPaperLength = 0;
};

// Fourteen correction values, each a device fixed-point value times 10000.
struct QV7342_HOSEI_PARAMS {
    int32_t slFrontA, slFrontB, slFrontC, slFrontD, slFrontE, slFrontF, slFrontG;
    int32_t slBackA, slBackB, slBackC, slBackD, slBackE, slBackF, slBackG;
};
static_assert(sizeof(QV7342_HOSEI_PARAMS) == 56);

// Read-position offsets.
#pragma pack(push, 1)
struct QV7342_OFFSET {
    int8_t scOffsetFront;
    int8_t scOffsetBack;
    uint16_t uiPositionOffsetFront;
    uint16_t uiPositionOffsetBack;
};
#pragma pack(pop)
static_assert(sizeof(QV7342_OFFSET) == 6);

// The option block of one page; parts of it go to the image framework by address.
struct QV7342_OPTION_PARAMS {
    uint8_t bLengthKnown;
    uint8_t reserved1[3];
    uint32_t ulWidthPixels;
    uint32_t ulLengthLines;
    QV7342_OFFSET stOffset;
    uint8_t reserved2[2];
    QV7342_HOSEI_PARAMS stHoseiParams;
};
static_assert(offsetof(QV7342_OPTION_PARAMS, ulWidthPixels) == 4);
static_assert(offsetof(QV7342_OPTION_PARAMS, ulLengthLines) == 8);
static_assert(offsetof(QV7342_OPTION_PARAMS, stOffset) == 12);
static_assert(offsetof(QV7342_OPTION_PARAMS, stHoseiParams) == 20);
static_assert(sizeof(QV7342_OPTION_PARAMS) == 76);

// Decoded GET HARDWARE STATUS reply of the J860 family and its descendants.
struct QV860_HARDWARE_STATUS {
    bool bPaperSet = false; // filled only by the J3960 family
    bool bStatus3Bit7 = false;
    bool bADFOpen = false;
    bool bStatus4Bit7 = false;
    bool bLongPress = false;
    bool bScanButton = false;
    bool bPaperEnd = false;
    bool bMultiFeed = false;
    int32_t slDetailCode = 0;
};

// Decoded 32-byte GET HARDWARE STATUS reply of the kT900 and kT300 (USB and Wi-Fi). The
// fields marked kT300 are written only for that model; callers clear the record first.
struct QV3960_HARDWARE_STATUS {
    bool bPaperSet = false;     // kT300: a sheet lies at the feed slot
    bool bStatus3Bit7 = false;  // the sheet at the slot is not to be fed yet
    bool bADFOpen = false;
    bool bStatus4Bit7 = false;
    bool bLongPress = false;
    bool bScanButton = false;
    bool bPaperEnd = false;
    bool bMultiFeed = false;
    int32_t slDetailCode = 0;
    bool bOccupied = false;
    bool bOccupiedByWifi = false;
    bool bOccupiedByTool = false;
    bool bOccupiedByFirmUpTool = false;
    bool bOccupiedByCloud = false;
    bool bOccupiedByCloudTool = false;
    bool bCloudEnabled = false;
    bool bAutoSleep = false;
    bool bBatteryMode = false;  // kT300
    bool bCharging = false;     // kT300
    bool bStatus17Bit5 = false; // kT300
    bool bBatterySleep = false; // kT300: switched itself off on battery
    int32_t slBatteryLevel = 0; // kT300: percent
};

// What the USB-information page tells about the device's bus.
struct J3960_DEVICE_STATUS {
    uint16_t usUSBVersion = 0;
    uint8_t bUSBPower = 0;
};

// One row of the EEPROM fix-up table: model prefix and serial, and the nine values.
struct CSVDeviceInfo {
    char szKey[11] = {};
    uint8_t ucValue[9] = {};
};
