/*
 * Translates between stored naming codes and radio tags, checks a file-name head and composes the
 * sample name, without keeping any state.
 */
#include "ui/settings/FileNameRules.h"

#include <cstdio>

#include "scan/output/ResultFileNaming.h"

namespace qv::ui {

int TagForNamingCode(int code)
{
    switch (code) {
    case 2: return 3;
    case 3: return 4;
    case 4: return 2;
    default: return code;
    }
}

// The exact inverse of TagForNamingCode: code 2 becomes tag 3, and tag 3 becomes code 2 again.
int NamingCodeForTag(int tag)
{
    switch (tag) {
    case 2: return 4;
    case 3: return 2;
    case 4: return 3;
    default: return tag;
    }
}

std::string FileNameHeadRefusal(const std::string& head, int digits)
{
    // The counter alone can make a name. This test also comes first because front() needs a
    // non-empty string.
    if (head.empty())
        return digits != 0 ? std::string() : "EmptyFileName";
    if (head.front() == '.')
        return "SysFileCantBeUsed";
    // The null character needs its own search, as it would end the list given to find_first_of.
    if (head.find_first_of("/:") != std::string::npos || head.find('\0') != std::string::npos)
        return "InvalidFileNameHead";
    return {};
}

// A code outside 1 to 4 adds no body. Code 3 with head "Scan", 3 digits and format 2 gives the
// prefix followed by "Scan001.jpg".
std::string FileNameSample(const std::string& prefix, int code, const std::tm& now, const std::string& pattern,
                           const std::string& head, int digits, int fileFormat)
{
    std::string text = prefix;
    if (code == 1 || code == 2 || code == 4) {
        text += FormatNameStamp(code, now, pattern);
    } else if (code == 3) {
        text += head;
        if (digits > 0) {
            char number[32];
            // The precision pads with zeros, and snprintf cuts the number to 31 characters.
            std::snprintf(number, sizeof number, "%.*d", digits, 1);
            text += number;
        }
    }
    return text + (fileFormat == 1 ? ".pdf" : ".jpg");
}

} // namespace qv::ui
