/*
 * Builds one dialog at creation, refills its texts and buttons for each showing, and passes clicks
 * to the owner with the id from the latest openWindow. Order counts: openWindow loads the titles
 * that setButton copies, and showWindow fits the dialog before placing it, since centring uses the
 * final width. A click by itself hides nothing; endSheet does that. The sizes measured in Build
 * are the floor for later fitting and the baseline the size changes start from.
 */
#include "app/windows/QVSheetWndController.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/bridge/MainThreadCheck.h"
#include "app/windows/QVSheetWndControllerDelegate.h"
#include "app/windows/ReturnFollowsFocus.h"
#include "core/Localization.h"
#include "core/ResultCodes.h"
#include "core/apps/BundlePaths.h"

#include <algorithm>

namespace qv::app {
namespace {

constexpr int kLargerBy = 68;

// The sheet's panel: ending is the owner's job. Esc answers with the cancel button, also when
// that button is the default one and its key is Return.
class SheetPanel : public QDialog {
public:
    using QDialog::QDialog;
    // QDialog sends both its own Esc handling and its close event through reject, so with this
    // empty neither hides the sheet.
    void reject() override {}
    // Set by setButton. While it is null, Esc falls through to the empty reject and does nothing.
    QPointer<QPushButton> cancel;

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        // click() would also fire on a hidden button, so visibility is checked as well.
        if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier && cancel && cancel->isVisible() &&
            cancel->isEnabled()) {
            cancel->click();
            return;
        }
        QDialog::keyPressEvent(e);
    }
};

} // namespace

QVSheetWndController::QVSheetWndController(QVSheetWndControllerDelegate* owner) : m_pSheetWindowObserver(owner) {}

// The pointer is already null if a parent window destroyed the dialog, and the delete then does
// nothing.
QVSheetWndController::~QVSheetWndController() { delete m_SheetWindow.data(); }

std::unique_ptr<QVSheetWndController> QVSheetWndController::initWithObserver(QVSheetWndControllerDelegate* owner)
{
    AssertMainThread("QVSheetWndController");
    if (!owner)
        return nullptr;
    std::unique_ptr<QVSheetWndController> c(new QVSheetWndController(owner));
    c->Build();
    return c;
}

void QVSheetWndController::Build()
{
    ReturnFollowsFocus::Install();
    m_SheetWindow = new SheetPanel;
    // The icon beside the texts, the buttons below both: the sheet then fits the narrowest
    // window it hangs from.
    auto* sheet = new QVBoxLayout(m_SheetWindow.data());
    auto* outer = new QHBoxLayout;
    sheet->addLayout(outer);
    m_imgIcon = new QLabel;
    m_imgIcon->setFixedSize(64, 64);
    outer->addWidget(m_imgIcon, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    m_txtTextAbove = new QLabel;
    m_txtTextBelow = new QLabel;
    for (QLabel* l : {m_txtTextAbove, m_txtTextBelow}) {
        l->setWordWrap(true);
        l->setTextFormat(Qt::PlainText);
        column->addWidget(l);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (int i = 0; i < 3; ++i) {
        m_btnButton[size_t(i)] = new QPushButton;
        // QDialog makes its push buttons auto-default, which would let a focused button take over
        // the default role that setButton assigns.
        m_btnButton[size_t(i)]->setAutoDefault(false);
        buttons->addWidget(m_btnButton[size_t(i)]);
        connect(m_btnButton[size_t(i)], &QPushButton::clicked, this, [this, i] { buttonAction(i); });
    }
    outer->addLayout(column);
    sheet->addLayout(buttons);
    // Measured while the texts and titles are still empty, so the result is a lower limit for
    // FitToText, not a size that suits a real question.
    m_SheetWindow->adjustSize();
    m_SizeTextAbove = m_txtTextAbove->size();
    m_RectSheetWindow = m_SheetWindow->geometry();
    m_PointImageIcon = m_imgIcon->pos();
}

void QVSheetWndController::ReleaseStrings()
{
    for (auto* s : {&m_strButOKText, &m_strButCancelText, &m_strButYesText, &m_strButNoText, &m_strButApplyText,
                    &m_strButNotApplyText, &m_strWindowTitle})
        s->reset();
}

uint32_t QVSheetWndController::openWindow(uint32_t sheetWindowID)
{
    AssertMainThread("QVSheetWndController::openWindow");
    // Kept even when a step below returns early, so clicks report the id of the latest call.
    m_SheetWindowID = sheetWindowID;
    if (!m_SheetWindow)
        return 0;
    const QPixmap icon(QString::fromStdString(BundleFile("icon.png").string()));
    if (icon.isNull())
        return 0;
    m_imgIcon->setPixmap(icon.scaled(m_imgIcon->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    return loadResourceString();
}

uint32_t QVSheetWndController::loadResourceString()
{
    m_strButOKText = FindLocalizedString("SheetWindowOkText");
    m_strButCancelText = FindLocalizedString("SheetWindowCancelText");
    m_strButYesText = FindLocalizedString("SheetWindowYesText");
    m_strButNoText = FindLocalizedString("SheetWindowNoText");
    m_strWindowTitle = FindLocalizedString("KyrQvMon");
    m_strButApplyText = FindLocalizedString("SheetWindowApplyText");
    m_strButNotApplyText = FindLocalizedString("SheetWindowNotApplyText");
    for (auto* s : {&m_strButOKText, &m_strButCancelText, &m_strButYesText, &m_strButNoText, &m_strButApplyText,
                    &m_strButNotApplyText, &m_strWindowTitle}) {
        // All or nothing: one missing text drops the others too, and setButton then writes empty
        // titles.
        if (!*s) {
            ReleaseStrings();
            return kQVErrGeneral;
        }
    }
    if (m_SheetWindow)
        m_SheetWindow->setWindowTitle(QString::fromStdString(*m_strWindowTitle));
    return 0;
}

void QVSheetWndController::setText(const std::string* textAbove, const std::string* textBelow)
{
    if (!m_SheetWindow)
        return;
    if (textAbove)
        m_txtTextAbove->setText(QString::fromStdString(*textAbove));
    if (textBelow)
        m_txtTextBelow->setText(QString::fromStdString(*textBelow));
    // A hidden sheet needs no fitting here, because showWindow fits it before opening.
    if (m_SheetWindow->isVisible())
        FitToText();
}

void QVSheetWndController::FitToText()
{
    // The sheet keeps the width it was built with and grows to hold its texts and buttons,
    // so that a question longer than a line shows whole; it never shrinks below the
    // measured size (or the larger size asked for).
    QLayout* layout = m_SheetWindow->layout();
    // Applies pending layout changes, so that the minimum sizes read below reflect the current
    // texts.
    layout->activate();
    // With a current width of 400, a measured 300 and a layout minimum of 250, this gives 400; an
    // owner 360 wide then lowers it to 360, and one 200 wide lowers it only to 250.
    int width = std::max({m_SheetWindow->width(), m_RectSheetWindow.width(), layout->minimumSize().width()});
    // A sheet drops from its window's title bar: never wider than the window (its texts wrap
    // onto more lines instead), as long as its buttons still fit.
    if (const QWidget* owner = m_SheetWindow->parentWidget())
        width = std::max(std::min(width, owner->width()), layout->minimumSize().width());
    const int needed = layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->totalSizeHint().height();
    // The height is worked out afresh each time, so shorter texts let the sheet become lower
    // again. With a measured 150 and 68 extra it is at least 218, while texts needing 240 make it
    // 240.
    const int height = std::max({needed, m_RectSheetWindow.height() + m_iExtraHeight, layout->minimumSize().height()});
    m_SheetWindow->setMinimumSize(width, height);
    m_SheetWindow->resize(width, height);
}

QPushButton* QVSheetWndController::button(int index) const
{
    return index >= 0 && index < 3 ? m_btnButton[size_t(index)] : nullptr;
}

void QVSheetWndController::setButton(int index, int titleId, bool visible, bool isDefault, bool isCancel)
{
    // The button pointers are not cleared when a parent destroys the sheet, so the sheet is tested
    // before one is used.
    QPushButton* b = m_SheetWindow ? button(index) : nullptr;
    if (!b)
        return;
    const std::optional<std::string>* title = &m_strButOKText;
    switch (titleId) {
    case 1: title = &m_strButCancelText; break;
    case 2: title = &m_strButYesText; break;
    case 3: title = &m_strButNoText; break;
    case 4: title = &m_strButApplyText; break;
    case 5: title = &m_strButNotApplyText; break;
    default: break;
    }
    b->setText(QString::fromStdString(title->value_or("")));
    b->setAccessibleName(b->text());
    b->setVisible(visible);
    b->setDefault(isDefault);
    // Buttons are reused between showings; without this, a former default button would keep
    // Return.
    b->setShortcut(QKeySequence());
    auto* panel = static_cast<SheetPanel*>(m_SheetWindow.data());
    // One button holds the cancel role, and the last one set wins. A button set as non-cancel
    // gives up only its own claim, so setting up button 2 does not undo button 1.
    if (isCancel)
        panel->cancel = b;
    else if (panel->cancel == b)
        panel->cancel = nullptr;
    // A button has one shortcut. One that is both default and cancel gets Return here, and
    // SheetPanel's key handler supplies Esc.
    if (isDefault) {
        b->setShortcut(QKeySequence(Qt::Key_Return));
        b->setFocus();
    } else if (isCancel) {
        b->setShortcut(QKeySequence(Qt::Key_Escape));
    }
}

void QVSheetWndController::showWindow(QWidget* parent)
{
    AssertMainThread("QVSheetWndController::showWindow");
    if (!parent || !m_SheetWindow)
        return;
    // Passing the flags keeps the sheet a top-level dialog; setParent without them would embed it
    // in the parent as a plain child.
    m_SheetWindow->setParent(parent, Qt::Sheet | Qt::Dialog);
    m_SheetWindow->setWindowModality(Qt::WindowModal);
    // Runs after the reparenting because the width limit comes from the new parent, and before
    // PlaceOver because that centres by the fitted width.
    FitToText();
    PlaceOver(parent);
    m_SheetWindow->open();
}

void QVSheetWndController::PlaceOver(QWidget* parent)
{
    // Centred under the window's top edge, as a sheet hangs from it; placed here, the dialog
    // is not centred over the window again when shown, which would raise a sheet taller than
    // its window above the window's top.
    const QRect owner = parent->window()->geometry();
    const QSize size = m_SheetWindow->size();
    // An owner at x 100 and 800 wide with a sheet 420 wide gives 100 + 190 = 290. A wider sheet
    // gives a negative offset and overhangs both sides equally.
    m_SheetWindow->move(owner.x() + (owner.width() - size.width()) / 2, owner.y());
}

void QVSheetWndController::endSheet()
{
    AssertMainThread("QVSheetWndController::endSheet");
    // Hiding keeps the dialog and its buttons for the next showing, and lets the owner call this
    // from inside a button's click.
    if (m_SheetWindow)
        m_SheetWindow->hide();
}

bool QVSheetWndController::isWindowOpenning() const { return m_SheetWindow && m_SheetWindow->isVisible(); }

void QVSheetWndController::buttonAction(int index)
{
    if (m_pSheetWindowObserver)
        m_pSheetWindowObserver->sheetWindowAction(m_btnButton[size_t(index)], index, m_SheetWindowID);
}

// Sizes start from the measurements taken in Build, so a second call does not add the extra height
// twice.
void QVSheetWndController::setWindowLargerSize()
{
    if (!m_SheetWindow)
        return;
    m_iExtraHeight = kLargerBy;
    m_txtTextAbove->setMinimumHeight(m_SizeTextAbove.height() + kLargerBy);
    // The minimum left by the last FitToText would otherwise stop the resize from going below it.
    m_SheetWindow->setMinimumSize(0, 0);
    m_SheetWindow->resize(m_RectSheetWindow.width(), m_RectSheetWindow.height() + kLargerBy);
    m_imgIcon->move(m_PointImageIcon.x(), m_PointImageIcon.y() + kLargerBy);
    FitToText();
}

void QVSheetWndController::restoreWindowSize()
{
    if (!m_SheetWindow)
        return;
    // Cleared before FitToText, which adds it to the measured height.
    m_iExtraHeight = 0;
    m_txtTextAbove->setMinimumHeight(0);
    m_txtTextAbove->resize(m_SizeTextAbove);
    m_SheetWindow->setMinimumSize(0, 0);
    m_SheetWindow->resize(m_RectSheetWindow.size());
    m_imgIcon->move(m_PointImageIcon);
    // The baseline was measured with empty texts, so the current ones are fitted again and may
    // leave the sheet taller than that.
    FitToText();
}

} // namespace qv::app
