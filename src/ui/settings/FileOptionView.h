// The file-option tab's values: file format, searchable PDF and its language, marker OCR,
// page splitting. Its controls come with the file-option tab; until then the tab stays
// disabled and this object only carries the profile's values through reading and saving.
// Main thread.
#pragma once

#include "ui/settings/SettingsTabView.h"

namespace qv::ui {

class FileOptionView final : public SettingsTabView {
public:
    explicit FileOptionView(QVMainWndController* owner);

    // "fileFormat": the format's position (code − 1).
    void setFileFormat(int position) { m_fileFormat = position + 1; }
    int fileFormat() const { return m_fileFormat - 1; }

    int m_fileFormat = 1;                // 1 PDF, 2 JPEG
    int m_nExtFileFormat = 0;            // fixed by the extension application
    int m_nCustAppSupportFileFormat = 0; // 0 any, 1 PDF only, 2 JPEG only
    int m_iIsDoSearchablePDF = 0;        // key 23
    int m_iSearchablePDFMode = 0;        // key 24 as stored
    int m_iIsDoMarkerOCR = 0;            // key 21
    int m_iMarkerOCRMode = 0;            // key 22 as stored
    int m_iLanguageValue = 0;            // key 25
    int m_nPageCntSplit = 0;             // key 19
    int m_nSplitPageCnt = 0;             // key 20
    bool bHideTxtNote = false;
};

} // namespace qv::ui
