// The reusable sheet with an icon, an upper and a lower text and three buttons, shown
// window-modal on its owner's window; it reports each button to the owner with the sheet
// id of that showing. Main thread.
#pragma once

#include <QObject>
#include <QPointer>
#include <QDialog>
#include <QPoint>
#include <QSize>
#include <QRect>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class QLabel;
class QPushButton;
class QWidget;

namespace qv::app {

class QVSheetWndControllerDelegate;

class QVSheetWndController : public QObject {
public:
    // initWithObserver: builds the sheet for owner; null for a null owner.
    static std::unique_ptr<QVSheetWndController> initWithObserver(QVSheetWndControllerDelegate* owner);
    ~QVSheetWndController() override;

    // Keeps the id, sets the icon and the localised texts; 0, or 0xF0000001 when a text is
    // missing. Without the icon image it answers 0 at once and changes nothing.
    uint32_t openWindow(uint32_t sheetWindowID = 0);
    virtual uint32_t loadResourceString();
    // Null leaves a text as it is.
    void setText(const std::string* textAbove, const std::string* textBelow);
    // titleId: 1 Cancel, 2 Yes, 3 No, 4 Apply, 5 Not apply, else OK. Index other than 0..2:
    // nothing. A default button takes Return while no button has the focus (a focused one
    // takes it then), a cancel button Esc (a button both default and cancel takes both).
    virtual void setButton(int index, int titleId, bool visible, bool isDefault, bool isCancel);
    // Window-modal on parent; null shows nothing.
    void showWindow(QWidget* parent);
    // The owner ends the sheet (the panel is ordered out).
    void endSheet();
    bool isWindowOpenning() const;
    QDialog* window() const { return m_SheetWindow.data(); }
    QPushButton* button(int index) const;
    QLabel* textAbove() const { return m_txtTextAbove; }
    QLabel* textBelow() const { return m_txtTextBelow; }

    void setWindowLargerSize();
    void restoreWindowSize();

protected:
    explicit QVSheetWndController(QVSheetWndControllerDelegate* owner);
    void buttonAction(int index);
    // Builds the panel (a subclass's maker calls it after construction).
    void Build();

private:
    void ReleaseStrings();
    // Sizes the sheet to its texts at its width.
    void FitToText();
    // Places the sheet within its window, at the top.
    void PlaceOver(QWidget* parent);

    QPointer<QDialog> m_SheetWindow; // owned; its parent window frees it first when it goes
    QLabel* m_txtTextAbove = nullptr;
    QLabel* m_txtTextBelow = nullptr;
    std::array<QPushButton*, 3> m_btnButton{};
    QLabel* m_imgIcon = nullptr;
    QVSheetWndControllerDelegate* m_pSheetWindowObserver = nullptr; // not owned
    std::optional<std::string> m_strButOKText, m_strButCancelText, m_strButYesText, m_strButNoText,
        m_strButApplyText, m_strButNotApplyText, m_strWindowTitle;
    uint32_t m_SheetWindowID = 0;
    QSize m_SizeTextAbove;
    QRect m_RectSheetWindow;
    QPoint m_PointImageIcon;
    int m_iExtraHeight = 0; // the larger size's addition while it is asked for
};

} // namespace qv::app
