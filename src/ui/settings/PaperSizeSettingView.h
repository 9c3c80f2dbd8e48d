// The paper-size tab's values: the page size of each family (stored code and custom size),
// the overhead scanner's paper type, book division, pre-correction and multi-crop, the
// carrier-sheet settings and mixed-size scanning. Its controls come with the paper-size tab;
// until then the tab stays disabled and this object carries the values through reading and
// saving. Main thread.
#pragma once

#include <QStringList>

#include "ui/settings/SettingsTabView.h"

namespace qv::ui {

class PaperSizeSettingView final : public SettingsTabView {
public:
    explicit PaperSizeSettingView(QVMainWndController* owner);

    // "PageSizeCode" / "PageSizeCodeW730": popup position − 1; the custom sizes follow the
    // fixed sizes in the popup.
    void setPageSizeCode(int index);
    void setPageSizeCodeW730(int index);
    void setCustomSizeButtonMenuForDevice(const QStringList* titles, int deviceType);
    void resetMixedScanSetting(int value) { m_MixedPaperSizeScan = value; }

    int m_PageSizeCode = 1, m_CustomSizeCode = 0;
    int m_PageSizeCodeW730 = 1, m_CustomSizeCodeW730 = 0;
    int m_iPaperSizeForCutSheet = 0;
    int m_iPaperType = 0, m_iExtPaperType = 0;
    int m_iBookDivideType = 0, m_iPreCorrection = 0, m_iMulticrop = 0;
    int m_nUintProcessMode = 0, m_nUintPageSizeCode = 0, m_nUintSepaPageSizeCode = 0, m_nUintCostomPagesCode = 0;
    int m_MixedPaperSizeScan = 0;
    int m_extPageSizeCodeW730 = 0;
    bool m_bCardMode = false;
    int bEnableA3 = 0, bHiddenA3 = 0;
    QStringList m_customTitles, m_customTitlesW730;
};

} // namespace qv::ui
