// The system's 32-bit result codes, 0 for success. Families:
//   0xF0000001        general failure
//   0xD001xxxx        device-control object and thread failures
//   0xD002xxxx        command transport of a scanner class
//   0xD003xxxx        unrecognised or unsupported property
//   0xD004xxxx        device and scan conditions shown to the user
//   0xE001xxxx/0xE002xxxx  the USB transport (0xE0020002 lock busy)
//   0xC000xxxx        the settings store
//   small numbers     the user interface's error numbers
//   negative numbers  platform results (-50 bad argument)
// Each subsystem lists its codes in its own block below; one definition for each code.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

using QVResult = uint32_t;

// Shared and platform-level codes.
inline constexpr QVResult kQVSuccess = 0;
inline constexpr QVResult kQVErrGeneral = 0xF0000001;
inline constexpr int32_t kParamErr = -50;              // bad argument
inline constexpr int32_t kApplicationNotFound = -10814; // no application for the id, name or path

// Files and folders (platform results of the file functions).
inline constexpr int16_t kDirFulErr = -33;     // directory full
inline constexpr int16_t kDskFulErr = -34;     // disk full
inline constexpr int16_t kIoErr = -36;         // input/output error
inline constexpr int16_t kFnfErr = -43;        // file or folder not found
inline constexpr int16_t kDupFNErr = -48;      // the name exists already
inline constexpr int16_t kCFObjectErr = -4960; // an object, URL or reference could not be made
inline constexpr int16_t kAccessDeniedErr = -5000;
inline constexpr int16_t kUIErrDiskFull = 38;       // the user interface's "disk full"
inline constexpr int16_t kUIErrFolderRefused = 152; // the user interface's "folder refused"
inline constexpr QVResult kFolderCreateFailed = 0x1001;

// Device-control core.
inline constexpr QVResult kQVErrNoUSBDriver = 0xD0010001;
inline constexpr QVResult kQVErrDeviceAlreadyOpen = 0xD0010002;
inline constexpr QVResult kQVErrDeviceNotCreated = 0xD0010003; // not created, or gone while waiting for its lock
inline constexpr QVResult kQVErrDeviceOpenFailed = 0xD0010004;
inline constexpr QVResult kQVErrBufferWaitTimeout = 0xD0010005;
inline constexpr QVResult kQVErrThreadSetup = 0xD0010006;
inline constexpr QVResult kQVErrUnknownPropRead = 0xD0030003;
inline constexpr QVResult kQVErrBadPropArray = 0xD0030004;
inline constexpr QVResult kQVErrUnknownPropWrite = 0xD0030005;
inline constexpr QVResult kQVErrStopRequested = 0xD004000A;
inline constexpr QVResult kQVErrNotCurrentLocation = 0xD0040032; // the product was found, at another location
// Page image processing.
inline constexpr QVResult kQVErrPageHandOff = 0xD0040028;     // the scan job controller refused a page
inline constexpr QVResult kQVErrCarrierUnite = 0xD004002B;    // the halves of a carrier sheet could not be united
inline constexpr QVResult kQVErrMultiCropCutOff = 0xD00400C6; // a document on the kT300 carrier ran off the image
inline constexpr QVResult kQVErrNoDocumentOnCarrier = 0xD00400C7; // no document found on the kT300 carrier

// USB transport.
inline constexpr QVResult kQVErrUSBNotOpen = 0xE0010001;
inline constexpr QVResult kQVErrNoSemaphore = 0xE0020001;
inline constexpr QVResult kQVErrLockBusy = 0xE0020002;

// Command-block drivers: argument checks, command transport, device and scan conditions.
inline constexpr QVResult kQVErrArgument = 0xD0000001;          // argument out of range, nothing sent
inline constexpr QVResult kQVErrCmdSend = 0xD0020001;           // sending the command block failed
inline constexpr QVResult kQVErrCmdStatus = 0xD0020002;         // status block not read or not recognised
inline constexpr QVResult kQVErrCmdDataOut = 0xD0020003;        // sending the parameter data failed
inline constexpr QVResult kQVErrCmdDataIn = 0xD0020004;         // receiving the reply data failed
inline constexpr QVResult kQVErrCmdStatusNotGood = 0xD0020005;  // status not GOOD
inline constexpr QVResult kQVErrCmdDataLength = 0xD0020008;     // the reply came shorter than its record
inline constexpr QVResult kQVErrModePage = 0xD0030001;          // mode page or scan mode not supported
inline constexpr QVResult kQVErrBadVendor = 0xD0040001;
inline constexpr QVResult kQVErrBadProduct = 0xD0040002;
inline constexpr QVResult kQVErrPaperJam = 0xD0040004;
inline constexpr QVResult kQVErrCoverOpen = 0xD0040005;
inline constexpr QVResult kQVErrNoPaper = 0xD0040006;
inline constexpr QVResult kQVErrDoubleFeed = 0xD0040007;
inline constexpr QVResult kQVErrDataNotEnough = 0xD0040008;
inline constexpr QVResult kQVErrPageSize = 0xD0040009;
inline constexpr QVResult kQVErrNoSense = 0xD004000B;
inline constexpr QVResult kQVErrNotReady = 0xD004000C;
inline constexpr QVResult kQVErrImageTransfer = 0xD0040019; // also a page beyond the largest the family sends
inline constexpr QVResult kQVErrSenseUnknown = 0xD004001A;
inline constexpr QVResult kQVErrReservation = 0xD004001B;       // also a custom size out of range
inline constexpr QVResult kQVErrResolutionX = 0xD004001C;
inline constexpr QVResult kQVErrResolutionY = 0xD004001D;
inline constexpr QVResult kQVErrColorMode = 0xD004001E;
inline constexpr QVResult kQVErrGammaType = 0xD0040020;
inline constexpr QVResult kQVErrBlankSkip = 0xD0040021;
inline constexpr QVResult kQVErrInclination = 0xD0040022;
inline constexpr QVResult kQVErrCompressType = 0xD0040023;
inline constexpr QVResult kQVErrScanFace = 0xD0040025;
inline constexpr QVResult kQVErrDistortionInit = 0xD0040029;
inline constexpr QVResult kQVErrDirection = 0xD004002A;
inline constexpr QVResult kQVErrMixedPaperSize = 0xD0040034;

// Settings store.
inline constexpr QVResult kQVErrConfigGeneral = 0xC0000001;
inline constexpr QVResult kQVErrConfigPreferencesAccess = 0xC0000003; // Preferences folder not readable and writable
inline constexpr QVResult kQVErrConfigNoMainBundle = 0xC0000004;
inline constexpr QVResult kQVErrConfigNoInfoDictionary = 0xC0000005;
inline constexpr QVResult kQVErrConfigNoBundleIdentifier = 0xC0000006;
inline constexpr QVResult kQVErrConfigCreateDictionary = 0xC0000007;
inline constexpr QVResult kQVErrConfigResetFailed = 0xC0000008;
// Extension-application files: readers, registration.
inline constexpr QVResult kExtAppNoScanning = 0x1000;       // no scanning dictionary to check
inline constexpr QVResult kExtAppConfigFailed = 0x1001;     // information or settings file refused
inline constexpr QVResult kExtAppRegisterFailed = 0x1003;   // argument, check, file, preferences or full registry
inline constexpr QVResult kExtAppLocationMissing = 0x1004;  // the application's location does not exist
inline constexpr QVResult kExtAppInfoFileMissing = 0x1005;  // its information file does not exist

// Scan job (reading and image threads).
inline constexpr QVResult kQVJobErrCoverOpenLater = 0xD0040027; // cover opened after the first sheet
inline constexpr QVResult kQVJobErrPageFile = 0xD0040030;       // a page file could not be written
inline constexpr QVResult kQVJobErrMultiFeed = 0xD0040050;      // multi-feed of the sheet just read
inline constexpr QVResult kQVJobErrLockTimeout = 32;            // a mutex wait timed out
inline constexpr QVResult kQVJobErrPageLimit = 40;              // an output file is full (user interface number)
inline constexpr QVResult kQVJobErrA3HalfPending = 86;          // a plain sheet while a carrier half waits
inline constexpr QVResult kQVJobErrA3SameKind = 87;             // both carrier halves of the same kind

// kT900 and kT300 conditions.
inline constexpr QVResult kQVErrNoDocumentEdge = 0xD0040080;  // the kT300 found no document edge
inline constexpr QVResult kQVErrNotEnableToScan = 0xD00400A2; // the device cannot scan now
inline constexpr QVResult kQVErrWifiScannerInUse = 0xD00400A4; // another process holds the Wi-Fi reservation lock
inline constexpr QVResult kQVErrWifiScannerLost = 0xD00400D0;  // the Wi-Fi kT300's connection or battery gave out

// Formats a code as the key of its localised text: eight lower-case hexadecimal digits.
inline std::string ResultCodeKey(QVResult code)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.8x", static_cast<unsigned>(code));
    return buf;
}
