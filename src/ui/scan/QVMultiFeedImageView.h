// The keep/delete panel of the multi-feed large-view page: a click in its keep or delete
// area tells the window the choice; its picture shows the chosen side highlighted. Beside it
// the do-not-open-again check box. Main thread.
#pragma once

#include <QRect>
#include <QWidget>

class QCheckBox;
class QLabel;

namespace qv::ui {

class QVMultiFeedWndController;

class QVMultiFeedImageView : public QWidget {
public:
    explicit QVMultiFeedImageView(QWidget* parent = nullptr);

    // Only the first call takes effect.
    void setController(QVMultiFeedWndController* controller);
    bool multiDelete() const { return m_bMultiDelete; }
    void setMultiDelete(bool deleteChosen);
    void setNeedOpenWindowButtonStatue(int value);
    void setNeedOpenWindowButtonEnable(bool enable);
    // The keep and delete areas, in the panel's coordinates.
    void setAreas(const QRect& keep, const QRect& drop) { m_keep = keep, m_delete = drop; }

    QCheckBox* m_chkNeedOpenWindow = nullptr; // set by the form
    QLabel* m_txtUnDeleteTitle2 = nullptr;
    QLabel* m_txtUnDeleteMessage2 = nullptr;
    QLabel* m_txtDeleteTitle2 = nullptr;
    QLabel* m_txtDeleteMessage2 = nullptr;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void Choose(bool deleteChosen);

    QVMultiFeedWndController* m_controller = nullptr;
    bool m_bMultiDelete = false;
    QRect m_keep, m_delete;
};

} // namespace qv::ui
