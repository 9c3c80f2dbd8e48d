// The searchable-PDF progress window as the dispatcher and the coordinator use it. Main thread.
#pragma once

#include <cstdint>

#include "app/windows/CoordinatedWindow.h"

namespace qv::app {

class SearchablePDFWindowPort : public CoordinatedWindow {
public:
    // Counts, estimate, split settings and stop answer back to nothing; closed.
    virtual void initWindow() = 0;
    // The scan's iSearchablePDFMode, iPageCntSplit and iPageSplitCnt.
    virtual void setOCRSettingPageMode(int pageMode, int pageCntSplit, int pageSplitCnt) = 0;
    // Selects the title: marker OCR alone, or searchable PDF.
    virtual void setOCRTitleWithMarkerOCR(int markerOCR, int searchablePDF) = 0;
    // 0 when open (or nothing to show for 0 pages), else the failure after its alert.
    virtual int openWindowWithPageCount(int pages) = 0;
    // One progress report of the OCR thread.
    virtual void refreshWindowWithFinishedPageIndex(int finishedPages, int totalPages, int64_t totalTimeMs,
                                                    int maxProcessNumber) = 0;
    virtual void refreshOCRWindow() = 0;
    // Starts the 0.25 s refresh.
    virtual void startAction() = 0;
    // 1 while the user answers the stop question.
    virtual int OCRAlertReturnCode() = 0;
    virtual void resetOCRAlertReturnCode() = 0;
};

} // namespace qv::app
