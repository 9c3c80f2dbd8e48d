// The header above the Wi-Fi scanner list: a bar as high as a table header with the
// column's title. Main thread.
#pragma once

#include <QWidget>

namespace qv::ui {

class QVPCWifiGRoupTitleView : public QWidget {
public:
    explicit QVPCWifiGRoupTitleView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace qv::ui
