// The profile popup's title bar: a white-to-gray gradient with one title, or with two
// scanners connected one title over each list, naming its scanner. Main thread.
#pragma once

#include <QString>
#include <QWidget>

namespace qv::ui {

class QVClickMenuTitleView : public QWidget {
public:
    explicit QVClickMenuTitleView(QWidget* parent = nullptr);

    void setLeftTitleWidth(float left, float right);
    // Two titles (the sheet-fed and the overhead scanner's names), or one when both are empty.
    void setTitles(const QString& left, const QString& right);
    QString singleTitle() const;
    const QString& leftTitle() const { return m_left; }
    const QString& rightTitle() const { return m_right; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    float m_fLeftTitleWidth = 0;
    float m_fRightTitleWidth = 0;
    QString m_left;
    QString m_right;
};

} // namespace qv::ui
