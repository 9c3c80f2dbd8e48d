// Bundle identifiers the settings store knows by name: the product line's own tools, the
// outside applications registered from built-in knowledge, the applications that get a
// profile of their own, and old identifiers; with the fixed install locations looked at.
#pragma once

namespace qv::settings {

inline constexpr const char* kBundleScanToFolder = "com.kyr.quorvane.ScanToFolder";
inline constexpr const char* kBundleScanToEmail = "com.kyr.quorvane.ScanToEmail";
inline constexpr const char* kBundleScanToPrint = "com.kyr.quorvane.ScanToPrint";
inline constexpr const char* kBundleSearchablePdfConverter = "com.kyr.quorvane.SearchablePDFConverter";
inline constexpr const char* kBundleTallovex = "com.kyr.Tallovex";
inline constexpr const char* kBundleDocumentOrganizer = "com.kyr.quorvane.Organizer";
inline constexpr const char* kBundleLexmoraScanToWord = "com.lexmora.reader.quorvane.ScanToWord";
inline constexpr const char* kBundleLexmoraScanToExcel = "com.lexmora.reader.quorvane.ScanToExcel";
inline constexpr const char* kBundleLexmoraScanToPowerPoint = "com.lexmora.reader.quorvane.ScanToPowerPoint";
inline constexpr const char* kBundleLexmoraScanToPdf = "com.lexmora.reader.quorvane.ScanToSearchablePDF";
inline constexpr const char* kBundleCardvio = "com.cardvio.quorvane";
inline constexpr const char* kNotevault2BundleId = "com.kyr.quorvane.ScantoNotevault2";
inline constexpr const char* kNotevault1BundleId = "com.kyr.quorvane.ScantoNotevault1";

// The tools that come with the application, relative to the folder that holds its bundle.
inline constexpr const char* kScanToFolderAppPath = "Quorvane Manager.app/Contents/Resources/Scan to Office/Scan to Folder.app";
inline constexpr const char* kScanToEmailAppPath = "Quorvane Manager.app/Contents/Resources/Scan to Office/Scan to E-mail.app";
inline constexpr const char* kScanToPrintAppPath = "Quorvane Manager.app/Contents/Resources/Scan to Office/Scan to Print.app";
struct OwnTool {
    const char* bundleId;
    const char* relativePath;
};
inline constexpr OwnTool kOwnTools[] = {
    {kBundleScanToFolder, kScanToFolderAppPath},
    {kBundleScanToEmail, kScanToEmailAppPath},
    {kBundleScanToPrint, kScanToPrintAppPath},
    {kBundleSearchablePdfConverter, "SearchablePDFConverter.app"},
};

inline constexpr const char* kTallovexAppPath = "/Applications/Tallovex/Tallovex.app";
inline constexpr const char* kCardvioAppPath = "/Applications/Cardvio for Quorvane/Cardvio for Quorvane.app";
inline constexpr const char* kCardvioOlderAppPath = "/Applications/Cardvio 3.6 for Quorvane/Cardvio for Quorvane.app";

// Information files inside an application's folder: the product line's form, the Lexmora
// tools' current and older forms, and Cardvio's.
inline constexpr const char* kQuorvaneInfoFile = "/Contents/QuorvaneInfo.plist";
inline constexpr const char* kLexmoraInfoFile = "/Contents/Resources/quorvane2.plist";
inline constexpr const char* kLexmoraOlderInfoFile = "/Contents/Resources/quorvane.plist";
inline constexpr const char* kCardvioInfoFile = "/Contents/quorvane.plist";

// Earlier identifiers of the Scan-to-Office tools and the current one each stands for.
struct OldBundleId {
    const char* oldId;
    const char* currentId;
};
inline constexpr OldBundleId kOldBundleIds[] = {
    {"com.kyr.ScanToEmail", kBundleScanToEmail},
    {"com.kyr.ScanToPrint", kBundleScanToPrint},
    {"com.kyr.ScanToFolder", kBundleScanToFolder},
};

} // namespace qv::settings
