// Keywords written into a result PDF for the marker OCR: the keyword list, its property
// list, and the marker-PDF tool "QVCreateMarkerPDF" (a program of ours beside the running
// executable) that rewrites the PDF. Plain functions, main thread; nothing in the scan
// flow calls them yet.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qv {

// Total length of the keywords a PDF keeps.
inline constexpr size_t kPDFKeywordsMaxChars = 255;

// The trimmed, non-empty keys in order until their total length reaches 255 characters;
// the key that crosses the limit is cut to fit and ends the list.
std::vector<std::string> LimitPDFKeywords(const std::vector<std::string>& keys);

// The marker-PDF tool's path: "QVCreateMarkerPDF" in the folder of the running executable.
std::filesystem::path MarkerPDFToolPath();

// Runs the tool with target, source and keyword-list paths and waits for it. 0 when it
// exited with 0; its non-zero exit status otherwise (logged "Write file failed. Error
// Code = %d"); -1 when it could not be started or did not exit.
int WriteToURLByProcess(const std::filesystem::path& target, const std::filesystem::path& source,
                        const std::filesystem::path& keywordList, const std::filesystem::path& tool = MarkerPDFToolPath());

// Writes keys (limited as above) and creator as the property list the tool reads:
// {"Creator": text, "Keywords": [text...]}. 0, or the write's errno.
int WriteMarkerKeywordList(const std::filesystem::path& file, const std::vector<std::string>& keys,
                           const std::string& creator);

// addKeyWordsToPDF:FilePath:IsDoSearchablePDF:. creator is the file's Creator, or when it
// has none "Quorvane Manager" plus the model text. The list goes to "MarkerOCRFiles" in
// the temporary folder; the disk must have three times the PDF's size free (else 85). A
// file outside the system disk, and not searchable, is written in the temporary folder
// and then replaces the original through a hidden ".Quorvane_" name in its folder (85 when
// that move fails). 0 on success, 85, or 0xF0000001 for a missing file or a failed tool.
uint32_t AddKeyWordsToPDF(const std::vector<std::string>& keys, const std::filesystem::path& file, bool searchable,
                          const std::string& creator, const std::filesystem::path& tool = MarkerPDFToolPath());

} // namespace qv
