#include "scan/ocr/SearchableFileReplace.h"

#include "core/log/ConsoleLog.h"
#include "scan/ocr/SearchablePDFNames.h"

namespace qv {

void RemoveFileAndMoveSearchableFileWhenIndicateCancel(std::vector<std::filesystem::path>& results,
                                                       const std::vector<std::filesystem::path>& sources,
                                                       size_t redoIndex)
{
    for (size_t i = redoIndex; i < results.size() && i < sources.size(); ++i) {
        std::error_code ec;
        std::filesystem::remove(results[i], ec);
        if (!CopyToFreeName(sources[i], &results[i], results))
            ConsoleLogPrint(uint16_t(__LINE__), __FILE__, __func__, 0,
                            (results[i].string() + " move failed!").c_str());
    }
}

} // namespace qv
