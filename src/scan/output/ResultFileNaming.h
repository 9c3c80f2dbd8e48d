// Names of the files a scan makes: the four naming methods of a profile, the numbering of
// names that collide within one second (JPEG files while they are made, PDF files in one
// pass after the scan), and the write test of the save folder. Plain functions over the
// naming settings, the job's result list and its counter, so that the scan job controller
// and the tests share them. Called on the thread that saves pages or on the main thread,
// never on two at once for one job.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// "File naming method": 0 base name and counter, 1 localised date pattern, 2 date and time
// without separators, 4 date and time with hyphens; any other value names like 0.
inline constexpr int kNamingBaseAndCounter = 0;
inline constexpr int kNamingLocalDate = 1;
inline constexpr int kNamingStamp = 2;
inline constexpr int kNamingStampHyphens = 4;
// "File Format".
inline constexpr int kFileFormatPdf = 1;
inline constexpr int kFileFormatJpeg = 2;
// The localised pattern of method 1; it takes year, month, day, hour, minute and second.
inline constexpr const char* kLocalFileNamePatternKey = "LocalFileNamePattern";

struct QVNamingSettings {
    int method = kNamingBaseAndCounter;
    std::string baseName;  // "File name head"
    int digits = 0;        // "File index digits"; 0: no leading zeros, no number on the first file
    int fileFormat = kFileFormatPdf;
};

// The local time of the injectable clock.
std::tm LocalTimeNow();
// The stamp of a date method for the local time t. Method 1 applies pattern, which may hold
// only %d conversions with an optional width or precision (at most six) and %%; any other
// pattern gives method 2's stamp.
std::string FormatNameStamp(int method, const std::tm& t, std::string_view pattern);

// getFileName:folder:isTempFolder: — a free name in folder for the next file. A temporary
// name always uses method 2. results is the job's result list (null: missing) and counter
// m_s32FNameNum. 0 with *out set; 0 with *out empty for a missing out or folder; -4960
// when the JPEG stamp method has no result list; -50 when the configured base name or the
// date pattern would not make a plain visible name in the folder; another error of the
// existence test as it came. The JPEG files of one scan share the stamp of its first file
// (the second the scan began in) and number on; a JPEG stamp name may rename the previous
// result file (and its entry in results) to its numbered name.
int16_t MakeResultFileName(const QVNamingSettings& settings, const std::filesystem::path& folder, bool temp,
                           const std::tm& now, std::string_view pattern, std::vector<std::filesystem::path>* results,
                           int32_t* counter, std::filesystem::path* out);

// modifySerialNumberForArray — after the scan, the PDF files named in one second (the plain
// stamp, then stamp000, stamp001, ...) become stamp_001, stamp_002, ... in scan order.
// stampLength is the length of the method's stamp. Nothing for JPEG or method 0.
void ModifySerialNumbers(std::vector<std::filesystem::path>& results, int fileFormat, int method, size_t stampLength);
// updateSerialNumber:iSerialNumber:iFileNameLength:iIndex: — moves each file of group to
// the first free "<stem>_%.3ld.pdf" from number first on, stem being the folder and the
// first stampLength characters of the group's first name; entry index + i + 1 of results
// follows each successful move.
void UpdateSerialNumber(const std::vector<std::filesystem::path>& group, long first, size_t stampLength, long index,
                        std::vector<std::filesystem::path>& results);

// checkSaveFolder for a known folder: 0 when a probe file can be made there; -50 without
// a folder, 38 for a full disk, or the file system's error.
int16_t CheckSaveFolderWritable(const std::filesystem::path& folder);

} // namespace qv
