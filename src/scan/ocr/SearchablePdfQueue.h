// The page intake's side of the searchable-PDF queue: a page goes on the queue and to the
// OCR helper. In first-page-only mode the other pages of a file go on the queue finished,
// without a text layer. The thread that saves pages.
#pragma once

#include <cstdint>
#include <filesystem>

namespace qv {

class QVScanController;

void QueueSearchablePage(QVScanController& c, const std::filesystem::path& onePage, int32_t fileIndex,
                         bool firstOfFile);

} // namespace qv
