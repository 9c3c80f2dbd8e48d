// The compression tab: one slider from small files (level 1, left) to high quality
// (level 5, right), stored as key 36 "QTbl". The window switches it off when the chosen
// extension application fixes the compression, and then it shows the fixed level while
// the profile's level stays as it was. Main thread.
#pragma once

#include <cstdint>
#include <vector>

#include "ui/settings/SettingsTabView.h"

class QLabel;
class QSlider;

namespace qv::ui {

class CompressionView final : public SettingsTabView {
public:
    explicit CompressionView(QVMainWndController* owner);

    int QTbl() const { return m_bEnableWithExtApp ? m_QTbl : m_nExtQtbl; }
    void setQTbl(int value);
    bool bEnableChange() const { return m_bEnableWithExtApp && m_bEnableChange; }
    void setBEnableChange(bool enable);
    void enableForExtApp(bool enable);
    QSlider* slider() const { return m_sliderCompression; }

    int m_QTbl = 3;
    int m_nExtQtbl = 0;
    uint8_t m_bEnableChange = 1;
    uint8_t m_bEnableWithExtApp = 1;

private:
    void Refresh();

    QSlider* m_sliderCompression = nullptr;
    std::vector<QLabel*> m_labels;
};

} // namespace qv::ui
