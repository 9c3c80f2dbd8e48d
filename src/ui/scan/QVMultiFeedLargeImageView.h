// The multi-feed review's large page: the chosen side of the multi-fed sheet on a grey
// ground, "ScanningPreviewBlank" where that side has no image, and a veil with the delete
// mark while the sheet is to be deleted. Main thread.
#pragma once

#include "ui/scan/QVLastPageView.h"

namespace qv::ui {

class QVMultiFeedLargeImageView : public QVLastPageView {
public:
    explicit QVMultiFeedLargeImageView(QWidget* parent = nullptr);
    // drawDeleteIcon: — the window redraws afterwards.
    void drawDeleteIcon(bool on) { m_bDeleteIcon = on; }
    bool deleteIcon() const { return m_bDeleteIcon; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    bool m_bDeleteIcon = false;
};

} // namespace qv::ui
