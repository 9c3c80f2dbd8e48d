// The form "MultiFeedWindow": the caution icon and the two texts at the top, the page area
// (the thumbnail page or the large-view page), help and the buttons at the bottom. Main
// thread.
#pragma once

#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

#include <array>

#include "ui/scan/ScanWindowForm.h"

namespace qv::ui {

class QVErrorWndScrollView;
class QVMultiFeedHelpTextField;
class QVMultiFeedImageListBackView;
class QVMultiFeedImageListView;
class QVMultiFeedImageView;
class QVMultiFeedLargeImageBackground;
class QVMultiFeedLargeImageView;

// A two-segment control: front (0) and back (1).
struct SideChoice {
    QWidget* box = nullptr;
    QPushButton* front = nullptr;
    QPushButton* back = nullptr;
    QButtonGroup* group = nullptr;
    int selected() const { return back->isChecked() ? 1 : 0; }
    void select(int side) { (side == 1 ? back : front)->setChecked(true); }
    void setEnabled(bool on) { front->setEnabled(on), back->setEnabled(on); }
};

class QVMultiFeedWindowForm : public ScanWindowForm {
public:
    QVMultiFeedWindowForm();

    QPushButton* m_btnSave;
    QPushButton* m_btnContinueScanning;
    QLabel* m_txtMessage;
    QLabel* m_txtDetailMessage;
    QLabel* m_imgStop;
    QCheckBox* m_btnCheckDelete;
    SideChoice m_btnFaceOrBack;
    SideChoice m_btnFaceOrBack2;
    QVMultiFeedHelpTextField* m_txtHelp;
    QVMultiFeedHelpTextField* m_txtHelpInLargeView;
    QWidget* m_viewBasicView;
    QWidget* m_viewMultiFeedPageView;
    QWidget* m_viewLastPageView;
    QScrollArea* m_stripScroll;
    QVMultiFeedImageListView* m_viewImageList;
    QVMultiFeedImageListBackView* m_viewImageListBack;
    QCheckBox* m_chkNeedOpenWindow;
    QLabel* m_txtEnlargePrompt;
    QVErrorWndScrollView* m_viewScrollView;
    QVMultiFeedLargeImageView* m_viewImage2;
    std::array<QVMultiFeedLargeImageBackground*, 4> m_viewLargeImageBackground; // up, down, left, right
    QVMultiFeedImageView* m_viewDeleteBackground2;
    QCheckBox* m_chkNeedOpenWindow2;
};

} // namespace qv::ui
