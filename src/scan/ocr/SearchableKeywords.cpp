#include "scan/ocr/SearchableKeywords.h"

#include <algorithm>

#include "scan/ocr/MarkerPDFKeywords.h"

namespace qv {

void trimmingAndAppendPDFKey(std::vector<std::string>& keys, const std::vector<std::string>& words, size_t* total)
{
    // The keys held are trimmed and within the limit already, so limiting the whole list
    // again gives what appending word by word would.
    std::vector<std::string> all = keys;
    all.insert(all.end(), words.begin(), words.end());
    keys = LimitPDFKeywords(all);
    size_t sum = 0;
    for (const std::string& k : keys)
        sum += k.size();
    if (total)
        *total = std::min(sum, kPDFKeywordsMaxChars);
}

std::string JoinPDFKeywords(const std::vector<std::string>& keys)
{
    std::string out;
    for (const std::string& k : keys) {
        if (!out.empty())
            out += ", ";
        out += k;
    }
    return out;
}

} // namespace qv
