// The keywords of a searchable result file: marker OCR words appended in order, trimmed,
// never more than 255 characters in total (the word that crosses the limit is cut to fit
// and ends the list). Plain functions; the PDF-for-OCR thread.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace qv {

// trimmingAndAppendPDFKey:keyInfo:length: — appends words to keys; *total is the keywords'
// character count before and after.
void trimmingAndAppendPDFKey(std::vector<std::string>& keys, const std::vector<std::string>& words, size_t* total);

// The keywords as the document attribute holds them.
std::string JoinPDFKeywords(const std::vector<std::string>& keys);

} // namespace qv
