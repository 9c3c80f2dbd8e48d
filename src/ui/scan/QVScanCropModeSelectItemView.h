// One choice of the crop-mode window: an icon and a label, drawn filled while chosen (in the
// selected colour while it has the keyboard focus). A click or the focus makes it the
// window's choice through the callback. Main thread.
#pragma once

#include <QWidget>

#include <functional>
#include <map>
#include <string>

class QLabel;

namespace qv::ui {

class QVScanCropModeSelectItemView : public QWidget {
public:
    explicit QVScanCropModeSelectItemView(QWidget* parent = nullptr);

    // setViewInfo: "PaperType" (the label), "PaperTypeIcon" (an image name), "CropMode".
    void setViewInfo(const std::map<std::string, std::string>& info);
    // setCropSelectWndController: what a click reports (the item's crop mode).
    void setOnChosen(std::function<void(int)> chosen) { m_onChosen = std::move(chosen); }
    void setViewSelected(bool selected);
    bool isSelected() const { return m_bSelected; }
    bool isKeyWindow() const { return m_bKeyView; }
    void setKeyWindow(bool on);
    int cropMode() const;
    QString label() const;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    QLabel* m_imgViewPaperType;
    QLabel* m_txtFieldPaperType;
    std::map<std::string, std::string> m_dictInfo;
    std::function<void(int)> m_onChosen;
    bool m_bSelected = false;
    bool m_bKeyView = false;
};

} // namespace qv::ui
