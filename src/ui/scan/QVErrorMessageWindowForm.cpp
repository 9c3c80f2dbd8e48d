/*
 * Lays out the error window at fixed coordinates and leaves its controls as public members for a
 * controller to fill, move and hide. Two sibling views share the body, one for the error's details
 * and one for the enlarged page. The bottom row belongs to the form itself, so it stays while the
 * body switches. The texts and positions set here are the baseline that the controller saves when
 * it is built and restores at each opening.
 */
#include "ui/scan/QVErrorMessageWindowForm.h"

#include "core/Localization.h"
#include "ui/scan/QVErrorMessageHelpTextField.h"
#include "ui/scan/QVErrorMessageWndTitleView.h"
#include "ui/scan/QVErrorMessageWndView.h"
#include "ui/scan/QVErrorWndScrollView.h"
#include "ui/scan/QVLastPageView.h"
#include "ui/scan/QVMultiFeedMouseEventView.h"

namespace qv::ui {
namespace {

QString Text(const char* key) { return QString::fromStdString(LocalizedString(key)); }

QLabel* Label(QWidget* parent, const QRect& at, const QString& text, const char* name, bool wrap = false)
{
    return FormLabel(parent, at, text, name, wrap);
}

// The accessible name is separate from the caption: a "?" button is announced as Help, and the
// name stays when the controller changes the caption.
QPushButton* Button(QWidget* parent, const QRect& at, const QString& text, const char* name)
{
    auto* b = new QPushButton(text, parent);
    b->setGeometry(at);
    b->setAccessibleName(name);
    // The controller chooses the default button at each opening, so none may claim that role by
    // itself.
    b->setAutoDefault(false);
    return b;
}

} // namespace

QVErrorMessageWindowForm::QVErrorMessageWindowForm()
{
    setFixedSize(620, 420);
    setAccessibleName("Scan error");
    m_viewBasicView = new QWidget(this);
    // The body takes 360 of the 420 pixels; the other 60 hold the button row.
    m_viewBasicView->setGeometry(0, 0, 620, 360);
    m_viewErrorView = new QWidget(m_viewBasicView);
    // Neither view gets a size here; the controller stretches both over the body.
    m_viewLargeImageView = new QWidget(m_viewBasicView);

    QWidget* v = m_viewErrorView;
    // The last page, its click area and the prompt below it.
    m_viewLastScan = new QVErrorMessageWndView(v);
    // This rectangle is also the frame into which the controller fits each page, so changing it
    // changes the thumbnail's greatest size.
    m_viewLastScan->setGeometry(20, 20, 150, 210);
    m_viewLastScan->setAccessibleName("Last scanned page");
    m_txtNoImg = Label(v, QRect(20, 110, 150, 20), Text("ErrWndNoImage"), "No page image");
    m_txtNoImg->setAlignment(Qt::AlignCenter);
    // Made after the thumbnail and the no-image label, so it lies above both and gets the clicks.
    m_viewMouseEventView = new QVMultiFeedMouseEventView(v);
    m_viewMouseEventView->setGeometry(20, 20, 150, 210);
    m_viewMouseEventView->setAccessibleName("Enlarge the last page");
    m_txtEnlargePrompt = Label(v, QRect(20, 234, 150, 36), Text("ErrWndEnlargePrompt"), "Enlarge prompt", true);

    // The icon, heading, line, message and the sheet count.
    m_viewWindowType = Label(v, QRect(190, 20, 32, 32), QString(), "Error icon");
    m_viewHeadMsg = new QVErrorMessageWndTitleView(v);
    m_viewHeadMsg->setGeometry(230, 14, 370, 44);
    QFont heading = m_viewHeadMsg->font();
    heading.setBold(true);
    m_viewHeadMsg->setFont(heading);
    m_viewMessageLine = Label(v, QRect(190, 60, 410, 4), QString(), "Message line");
    // Stretches the line's picture over the whole 410 by 4 strip.
    m_viewMessageLine->setScaledContents(true);
    m_txtMainMessage = Label(v, QRect(190, 70, 410, 66), QString(), "Message", true);
    m_txtSheetNumTitle = Label(v, QRect(190, 142, 150, 18), Text("ErrWndSheetNumTitle"), "Sheets scanned");
    m_txtSheetCount = Label(v, QRect(340, 142, 40, 18), QString(), "Sheet count");
    m_txtSheetCount->setAlignment(Qt::AlignRight | Qt::AlignTop);
    m_txtSheetCountUnit = Label(v, QRect(384, 142, 50, 18), Text("ErrWndSheetUnit"), "Sheet unit");
    // The parenthesis is part of the page count's text, against its number.
    m_txtLeftParenthesis = Label(v, QRect(434, 142, 0, 18), QString(), "Parenthesis");
    m_txtLeftParenthesis->hide();
    // The x position is only a start; the controller moves the label to follow the unit's text.
    m_txtSheetNumMsg = Label(v, QRect(442, 142, 150, 18), Text("ErrWndSheetNumMsg"), "Pages scanned");
    m_txtSheetNumUnit = Label(v, QRect(0, 0, 0, 0), QString(), "Page unit");
    m_txtSheetNumUnit->hide();

    // The continue and stop panels: icon, title and text each.
    m_boxUp = new QWidget(v);
    m_boxUp->setGeometry(190, 168, 410, 86);
    m_boxUp->setAccessibleName("Continue panel");
    m_boxDown = new QWidget(v);
    // The lower panel repeats the upper one 90 pixels down: icon 178 and 268, title 176 and 266,
    // text 198 and 288. That lets the controller move the stop parts into the upper panel
    // unchanged.
    m_boxDown->setGeometry(190, 258, 410, 86);
    m_boxDown->setAccessibleName("Stop panel");
    for (QWidget* box : {m_boxUp, m_boxDown}) {
        // The style rule selects by this object name, so the two must stay the same.
        box->setObjectName("box");
        box->setStyleSheet("QWidget#box { border: 1px solid #c8c8c8; border-radius: 4px; }");
    }
    m_viewContinueScan = Label(v, QRect(200, 178, 32, 32), QString(), "Continue icon");
    m_txtContinueScan = Label(v, QRect(242, 176, 350, 20), Text("ErrWndContinueTitle"), "Continue title");
    m_txtContinueMsg = Label(v, QRect(242, 198, 350, 52), Text("ErrWndContinueMsg"), "Continue text", true);
    m_viewFinishScan = Label(v, QRect(200, 268, 32, 32), QString(), "Stop icon");
    m_txtFinishOrQuit = Label(v, QRect(242, 266, 350, 20), Text("ErrWndStopTitle"), "Stop title");
    m_txtFinishOrQuitMsg = Label(v, QRect(242, 288, 350, 52), Text("ErrWndStopMsg"), "Stop text", true);
    for (QLabel* l : {m_viewContinueScan, m_viewFinishScan, m_viewWindowType})
        l->setScaledContents(true);
    for (QLabel* l : {m_txtContinueScan, m_txtFinishOrQuit}) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    // The close layout's help link sits where the panels were.
    m_btnHelpForClose = Button(v, QRect(190, 180, 28, 28), "?", "Help");
    m_txtTroubleForClose = new QVErrorMessageHelpTextField(v);
    m_txtTroubleForClose->setGeometry(226, 184, 200, 20);

    // The enlarged page.
    m_viewScrollView = new QVErrorWndScrollView(m_viewLargeImageView);
    m_viewScrollView->setAccessibleName("Enlarged page");
    m_viewImage = new QVLastPageView;
    m_viewImage->setAccessibleName("Enlarged last page");
    m_viewScrollView->setPageView(m_viewImage);

    // Help and the buttons at the bottom.
    m_btnHelp = Button(this, QRect(20, 372, 28, 28), "?", "Help");
    m_txtTrouble = new QVErrorMessageHelpTextField(this);
    m_txtTrouble->setGeometry(56, 376, 200, 20);
    m_btnFinishOrQuit = Button(this, QRect(370, 370, 110, 32), Text("ErrWndStopButtonTitle"), "Stop");
    m_btnContinue = Button(this, QRect(490, 370, 110, 32), Text("ErrWndContinueButtonTitle"), "Continue");
    m_txtTrouble->setLinkText(Text("ErrWndTroubleShooting"));
    m_txtTroubleForClose->setLinkText(Text("ErrWndTroubleShooting"));
    m_txtTrouble->setAccessibleName("Troubleshooting");
    m_txtTroubleForClose->setAccessibleName("Troubleshooting");

    // Qt passes over hidden controls when tabbing, so this one chain serves both the normal and
    // the close layout.
    setTabOrder(m_btnContinue, m_btnFinishOrQuit);
    setTabOrder(m_btnFinishOrQuit, m_btnHelp);
    setTabOrder(m_btnHelp, m_txtTrouble);
    setTabOrder(m_txtTrouble, m_btnHelpForClose);
    setTabOrder(m_btnHelpForClose, m_txtTroubleForClose);
}

} // namespace qv::ui
