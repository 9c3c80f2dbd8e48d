/*
 * Builds the review window's widgets at fixed positions and connects no signals itself. Two pages
 * share one area: the thumbnail strip in a scroll area, and the enlarged sheet with its frame and
 * panel. One StripGeometry serves both, since the strip receives it through setLayout and the
 * large page takes its keep and delete areas and text places from it. Creation order matters:
 * later siblings lie on top, and setLayout needs the check box and prompt to exist.
 */
#include "ui/scan/QVMultiFeedWindowForm.h"

#include "core/Localization.h"
#include "ui/scan/QVErrorWndScrollView.h"
#include "ui/scan/QVMultiFeedHelpTextField.h"
#include "ui/scan/QVMultiFeedImageListBackView.h"
#include "ui/scan/QVMultiFeedImageListView.h"
#include "ui/scan/QVMultiFeedImageView.h"
#include "ui/scan/QVMultiFeedLargeImageBackground.h"
#include "ui/scan/QVMultiFeedLargeImageView.h"

namespace qv::ui {
namespace {

QString Text(const char* key) { return QString::fromStdString(LocalizedString(key)); }

constexpr int kCell = 150;      // a thumbnail cell's width
constexpr int kCellHeight = 290;

SideChoice MakeSideChoice(QWidget* parent, const char* name)
{
    SideChoice c;
    c.box = new QWidget(parent);
    c.box->setGeometry(0, 0, 200, 28);
    c.box->setAccessibleName(name);
    c.front = new QPushButton(Text("MultiFeedFront"), c.box);
    c.back = new QPushButton(Text("MultiFeedBack"), c.box);
    c.front->setGeometry(0, 0, 100, 28);
    c.back->setGeometry(100, 0, 100, 28);
    c.front->setAccessibleName(QString(name) + ": front");
    c.back->setAccessibleName(QString(name) + ": back");
    for (QPushButton* b : {c.front, c.back}) {
        b->setCheckable(true);
        b->setAutoDefault(false);
    }
    c.group = new QButtonGroup(c.box);
    // The ids match the side values the strip uses, where 1 is the back. The group is exclusive by
    // default, so one button stays pressed.
    c.group->addButton(c.front, 0);
    c.group->addButton(c.back, 1);
    c.front->setChecked(true);
    return c;
}

QLabel* Label(QWidget* parent, const QRect& at, const QString& text, const char* name, bool wrap = true)
{
    return FormLabel(parent, at, text, name, wrap);
}

} // namespace

QVMultiFeedWindowForm::QVMultiFeedWindowForm()
{
    setFixedSize(900, 560);
    setAccessibleName("Multi-feed review");
    // Created first so that it lies beneath the window's other children.
    auto* back = new QVMultiFeedImageListBackView("MultiWndBack", this);
    back->setGeometry(0, 0, 900, 560);

    m_imgStop = Label(this, QRect(20, 18, 48, 48), QString(), "Caution icon", false);
    m_imgStop->setScaledContents(true);
    m_txtMessage = Label(this, QRect(84, 16, 796, 26), QString(), "Headline");
    QFont bold = m_txtMessage->font();
    bold.setBold(true);
    bold.setPointSize(bold.pointSize() + 2);
    m_txtMessage->setFont(bold);
    m_txtDetailMessage = Label(this, QRect(84, 44, 796, 44), QString(), "Explanation");
    m_btnCheckDelete = new QCheckBox(this);
    m_btnCheckDelete->setAccessibleName("Delete the sheet");
    m_btnCheckDelete->hide();

    m_viewBasicView = new QWidget(this);
    m_viewBasicView->setGeometry(20, 96, 860, 390);
    m_viewMultiFeedPageView = new QWidget(m_viewBasicView);
    m_viewLastPageView = new QWidget(m_viewBasicView);

    // The thumbnail page: the side choice above the strip.
    QWidget* t = m_viewMultiFeedPageView;
    m_btnFaceOrBack = MakeSideChoice(t, "Side shown");
    m_viewImageListBack = new QVMultiFeedImageListBackView("MultiImageListBack", t);
    m_viewImageListBack->setGeometry(0, 36, 860, 320);
    m_stripScroll = new QScrollArea(t);
    m_stripScroll->setGeometry(0, 36, 860, 320);
    m_stripScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_stripScroll->setFrameShape(QFrame::NoFrame);
    m_stripScroll->setAccessibleName("Scanned sheets");
    // Made without a parent, because setWidget below hands it to the scroll area, which then owns
    // it.
    m_viewImageList = new QVMultiFeedImageListView;
    m_viewImageList->setAccessibleName("Scanned sheets");
    // A child of the strip, so it scrolls with the sheets and can be moved along with the last
    // one.
    m_chkNeedOpenWindow = new QCheckBox(Text("MultiFeedDontOpen"), m_viewImageList);
    m_chkNeedOpenWindow->setAccessibleName("Do not open this window again");
    m_chkNeedOpenWindow->resize(300, 22);
    m_txtEnlargePrompt = Label(m_viewImageList, QRect(0, 250, 300, 20), Text("MultiFeedEnlargePrompt"), "Enlarge prompt");
    StripGeometry g;
    g.cell = QRect(0, 0, kCell, kCellHeight);
    g.imageBox = QRect(15, 44, 120, 160);
    g.titleIcon = QRect(10, 6, 30, 30);
    g.deleteIcon = QPoint(43, 92);
    g.pageCount = QRect(10, 214, 130, 20);
    g.message = QRect(44, 6, 400, 36);
    // Starts one cell width in, right of the thumbnail, and ends at 440, inside the 450 of a
    // three-cell sheet.
    g.panel = QRect(kCell, 44, 290, 196);
    // Counted from the panel's corner: keep covers x 4 to 141 and delete starts at 149, so the 8
    // pixels between them belong to neither side.
    g.keepArea = QRect(4, 4, 137, 188);
    g.deleteArea = QRect(149, 4, 137, 188);
    // Here x counts from the panel but y from the strip's top: 56 is 12 below the panel's top edge
    // at 44.
    g.keepTitle = QRect(14, 56, 120, 30);
    g.keepMessage = QRect(14, 92, 120, 96);
    g.deleteTitle = QRect(159, 56, 120, 30);
    g.deleteMessage = QRect(159, 92, 120, 96);
    // Four bands, 10 thick, that touch the image box from outside: above at y 34 to 44, below from
    // 204, left at x 5 to 15, right from 135.
    g.clickAreas = {QRect(15, 34, 120, 10), QRect(15, 204, 120, 10), QRect(5, 44, 10, 160), QRect(135, 44, 10, 160)};
    // Below the panel, whose lower edge is at 44 + 196 = 240.
    g.checkBox = QPoint(kCell, 262);
    m_viewImageList->setLayout(g, m_chkNeedOpenWindow, m_txtEnlargePrompt);
    // A starting size of 750 by 290; relayout replaces it once the sheets are known.
    m_viewImageList->resize(5 * kCell, kCellHeight);
    m_stripScroll->setWidget(m_viewImageList);
    // The strip sets its own width from its slots, so the scroll area must not resize it.
    m_stripScroll->setWidgetResizable(false);

    // The large-view page: the page in its frame pieces, the panel beside it.
    QWidget* l = m_viewLastPageView;
    m_btnFaceOrBack2 = MakeSideChoice(l, "Side shown (enlarged)");
    static const char* const kFrames[4] = {"Frame above", "Frame below", "Frame left", "Frame right"};
    // The pieces close around the 520 by 330 page view at (10, 46): together they reach from (0,
    // 36) to (540, 386).
    const QRect frames[4] = {QRect(0, 36, 540, 10), QRect(0, 376, 540, 10), QRect(0, 46, 10, 330), QRect(530, 46, 10, 330)};
    for (size_t i = 0; i < 4; ++i) {
        m_viewLargeImageBackground[i] = new QVMultiFeedLargeImageBackground(l);
        m_viewLargeImageBackground[i]->setGeometry(frames[i]);
        m_viewLargeImageBackground[i]->setAccessibleName(kFrames[i]);
    }
    m_viewScrollView = new QVErrorWndScrollView(l);
    m_viewScrollView->setGeometry(10, 46, 520, 330);
    m_viewScrollView->setAccessibleName("Enlarged sheet");
    m_viewImage2 = new QVMultiFeedLargeImageView;
    m_viewImage2->setAccessibleName("Enlarged multi-fed sheet");
    m_viewScrollView->setPageView(m_viewImage2);
    m_viewDeleteBackground2 = new QVMultiFeedImageView(l);
    m_viewDeleteBackground2->setGeometry(560, 46, 290, 196);
    m_viewDeleteBackground2->setAccessibleName("Keep or delete the sheet");
    // The panel has the same 290 by 196 size as the one in the strip, so the same areas fit.
    m_viewDeleteBackground2->setAreas(g.keepArea, g.deleteArea);
    QWidget* p = m_viewDeleteBackground2;
    m_viewDeleteBackground2->m_txtUnDeleteTitle2 = Label(p, g.keepTitle, QString(), "Keep");
    m_viewDeleteBackground2->m_txtUnDeleteMessage2 = Label(p, g.keepMessage, QString(), "Keep text");
    m_viewDeleteBackground2->m_txtDeleteTitle2 = Label(p, g.deleteTitle, QString(), "Delete");
    m_viewDeleteBackground2->m_txtDeleteMessage2 = Label(p, g.deleteMessage, QString(), "Delete text");
    // Lets clicks on the texts go straight to the panel beneath, which decides between keep and
    // delete.
    for (QLabel* x : {m_viewDeleteBackground2->m_txtUnDeleteTitle2, m_viewDeleteBackground2->m_txtUnDeleteMessage2,
                      m_viewDeleteBackground2->m_txtDeleteTitle2, m_viewDeleteBackground2->m_txtDeleteMessage2})
        x->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_chkNeedOpenWindow2 = new QCheckBox(Text("MultiFeedDontOpen"), l);
    m_chkNeedOpenWindow2->setGeometry(560, 252, 290, 22);
    m_chkNeedOpenWindow2->setAccessibleName("Do not open this window again");
    // Lets the panel check and enable the box, though the box is the page's child, not the
    // panel's.
    m_viewDeleteBackground2->m_chkNeedOpenWindow = m_chkNeedOpenWindow2;

    // Help on each page, the buttons at the bottom.
    m_txtHelp = new QVMultiFeedHelpTextField(m_viewMultiFeedPageView);
    m_txtHelp->setGeometry(620, 364, 240, 20);
    m_txtHelpInLargeView = new QVMultiFeedHelpTextField(m_viewLastPageView);
    m_txtHelpInLargeView->setGeometry(560, 290, 240, 20);
    m_btnSave = new QPushButton(this);
    m_btnSave->setGeometry(620, 504, 120, 32);
    m_btnSave->setAccessibleName("Finish");
    m_btnContinueScanning = new QPushButton(Text("MultiFeedContinueScan"), this);
    m_btnContinueScanning->setGeometry(760, 504, 120, 32);
    m_btnContinueScanning->setAccessibleName("Continue scanning");
    for (QPushButton* b : {m_btnSave, m_btnContinueScanning})
        b->setAutoDefault(false);
}

} // namespace qv::ui
