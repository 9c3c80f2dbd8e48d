// The rules of the file-name sheet as plain functions: the stored naming code against the
// sheet's radio tag, the check of a name head, and the sample name.
#pragma once

#include <ctime>
#include <string>

namespace qv::ui {

// Stored code 1, 2, 3, 4 against tags 1, 3, 4, 2; other values pass unchanged.
int TagForNamingCode(int code);
int NamingCodeForTag(int tag);
// The message key that refuses head with digits, or "" when it may be stored: an empty head
// needs a counter, a head may not start with "." nor hold "/" or ":".
std::string FileNameHeadRefusal(const std::string& head, int digits);
// The sample: prefix, the name body of code at now (head and counter for code 3), then
// ".pdf" for file format 1, else ".jpg".
std::string FileNameSample(const std::string& prefix, int code, const std::tm& now, const std::string& pattern,
                           const std::string& head, int digits, int fileFormat);

} // namespace qv::ui
