// The Wi-Fi scanner list's waiting sheet: a busy indicator and a line saying what the window
// waits for (searching, connecting, disconnecting). Shown and closed many times while the
// window is open; showing it again only changes its text. Main thread.
#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>

#include <string>


class QLabel;
class QProgressBar;
class QWidget;

namespace qv::ui {

class QVWaitingController : public QObject {
public:
    QVWaitingController();
    ~QVWaitingController() override;

    // 0 searching, 1 connecting, 2 disconnecting; another kind changes nothing.
    void setWaitType(int kind);
    void setContextString(const std::string& text) { m_strContext = text; }
    const std::string& contextString() const { return m_strContext; }
    // Painted before it returns, so a blocking call after it leaves the sheet on screen.
    void showWaitingSheetOnParent(QWidget* parent);
    void closeWaitingSheet();
    bool isShowing() const { return m_bSheetShowing; }
    QDialog* sheet() const { return m_sheet.data(); }

private:
    QPointer<QDialog> m_sheet;
    QProgressBar* m_piRepProg = nullptr;
    QLabel* m_txtRepProg = nullptr;
    std::string m_strContext;
    bool m_bSheetShowing = false;
};

} // namespace qv::ui
