// The form "MessageWindow": the error and caution window's controls at their places. The
// page thumbnail and its click area on the left, the icon, heading, message and sheet count
// on the right, the continue and stop panels below them, help and the buttons at the
// bottom; the enlarged page takes the whole body when it is shown. Main thread.
#pragma once

#include <QLabel>
#include <QPushButton>

#include "ui/scan/ScanWindowForm.h"

namespace qv::ui {

class QVErrorMessageHelpTextField;
class QVErrorMessageWndTitleView;
class QVErrorMessageWndView;
class QVErrorWndScrollView;
class QVLastPageView;
class QVMultiFeedMouseEventView;

class QVErrorMessageWindowForm : public ScanWindowForm {
public:
    QVErrorMessageWindowForm();

    QLabel* m_viewWindowType;
    QVErrorMessageWndView* m_viewLastScan;
    QPushButton* m_btnContinue;
    QPushButton* m_btnFinishOrQuit;
    QLabel* m_txtFinishOrQuit;
    QLabel* m_txtFinishOrQuitMsg;
    QLabel* m_txtNoImg;
    QLabel* m_txtMainMessage;
    QLabel* m_txtSheetNumMsg;
    QLabel* m_txtContinueScan;
    QLabel* m_txtContinueMsg;
    QLabel* m_viewContinueScan;
    QLabel* m_viewFinishScan;
    QLabel* m_viewMessageLine;
    QLabel* m_txtSheetNumTitle;
    QLabel* m_txtSheetNumUnit;
    QWidget* m_boxUp;
    QWidget* m_boxDown;
    QPushButton* m_btnHelp;
    QPushButton* m_btnHelpForClose;
    QVErrorMessageHelpTextField* m_txtTrouble;
    QVErrorMessageHelpTextField* m_txtTroubleForClose;
    QVErrorMessageWndTitleView* m_viewHeadMsg;
    QLabel* m_txtSheetCount;
    QLabel* m_txtSheetCountUnit;
    QLabel* m_txtLeftParenthesis;
    QWidget* m_viewLargeImageView;
    QWidget* m_viewBasicView;
    QWidget* m_viewErrorView;
    QVErrorWndScrollView* m_viewScrollView;
    QVLastPageView* m_viewImage;
    QLabel* m_txtEnlargePrompt;
    QVMultiFeedMouseEventView* m_viewMouseEventView;
};

} // namespace qv::ui
