/*
 * Shows custom paper sizes in a table and lets the user add, edit and remove them. The rows come
 * from the derived class through Count and Get, and readConfig rebuilds both the row texts and the
 * table from there at opening and after a change. Selecting a row fills the detail labels and
 * enables Edit and Remove. Add and Edit go to the child window, while Remove asks through a sheet
 * whose answer arrives in sheetWindowAction. m_tblCustomSizeSelectIndex carries the row to select
 * from the action that sets it to the next reload.
 */
#include "ui/settings/CustomSizeListWindow.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/windows/HelpPages.h"
#include "app/windows/MessageBoxes.h"
#include "core/Localization.h"
#include "core/util/LocaleNumbers.h"
#include "ui/settings/CustomSizeRules.h"
#include "ui/settings/QVMainWndController.h"
#include "ui/settings/SettingsWindowKit.h"

namespace qv::ui {
namespace {

// Returned by readConfig for a size without a name, and shown as the code of the alert when the
// delete question cannot be opened.
constexpr int kRequiredMissing = -4960;

QString L(const char* key) { return LocalizedText(key); }

} // namespace

CustomSizeListWindow::CustomSizeListWindow(const char* formName, std::unique_ptr<CustomSizeAddWindow> addWindow,
                                           bool lengthFirst)
    : app::QVMonitorWndController(formName), m_pAddPaperWnd(std::move(addWindow))
{
    m_sheetWindow = app::QVSheetWndController::initWithObserver(this);
    m_strInch = L("CustomSizeUnitTextInch");
    m_strMM = L("CustomSizeUnitTextMM");
    Build(lengthFirst);
}

CustomSizeListWindow::~CustomSizeListWindow()
{
    ReleaseOptionWindow(*this);
}

void CustomSizeListWindow::Build(bool lengthFirst)
{
    OptionWindow* w = PrepareOptionWindow(*this, "CustomSizeListWindowTitle", [this] { closeAction(); });
    if (!w)
        return;
    auto* outer = new QVBoxLayout(w);
    // The table holds only the name; width, length and unit of the selected row go to the labels
    // below.
    m_tblCustomSize = new QTableWidget(0, 1);
    m_tblCustomSize->setObjectName(QStringLiteral("m_tblCustomSize"));
    m_tblCustomSize->setAccessibleName(L("CustomSizeListLabel"));
    m_tblCustomSize->setHorizontalHeaderLabels({L("CustomSizeNameColumn")});
    m_tblCustomSize->horizontalHeader()->setStretchLastSection(true);
    m_tblCustomSize->verticalHeader()->hide();
    m_tblCustomSize->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tblCustomSize->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tblCustomSize->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tblCustomSize->setTextElideMode(Qt::ElideMiddle);
    // Tab leaves the table for the next control instead of moving from cell to cell.
    m_tblCustomSize->setTabKeyNavigation(false);
    m_tblCustomSize->setMinimumSize(320, 200);
    outer->addWidget(m_tblCustomSize);

    auto* details = new QHBoxLayout;
    // value is a reference to the member pointer, so the call itself sets m_txtWidth or
    // m_txtLength, and the order of the two calls is the order on screen.
    auto detail = [&](const char* key, QLabel*& value) {
        auto* label = new QLabel(L(key));
        value = new QLabel;
        value->setMinimumWidth(50);
        value->setAccessibleName(label->text());
        details->addWidget(label);
        details->addWidget(value);
    };
    // The overhead lists show the length first, as their add/edit window does.
    if (lengthFirst) {
        detail("CustomSizeLengthLabel", m_txtLength);
        detail("CustomSizeWidthLabel", m_txtWidth);
    } else {
        detail("CustomSizeWidthLabel", m_txtWidth);
        detail("CustomSizeLengthLabel", m_txtLength);
    }
    m_txtDenommination = new QLabel;
    m_txtDenommination->setAccessibleName(L("CustomSizeUnitLabel"));
    details->addWidget(m_txtDenommination);
    details->addStretch(1);
    outer->addLayout(details);
    // The first-generation models' rule on custom sizes, as the paper-size tab states it;
    // only the sheet-fed list shows it, for those models.
    m_txtCustInvalid = new QLabel(CustomSizeSupportNote());
    m_txtCustInvalid->setWordWrap(true);
    m_txtCustInvalid->hide();
    outer->addWidget(m_txtCustInvalid);

    auto* edit = new QHBoxLayout;
    auto button = [&](const char* key, const char* name) {
        auto* b = new QPushButton(L(key));
        b->setObjectName(QString::fromLatin1(name));
        b->setAccessibleName(b->text());
        // In a dialog a focused auto-default button would take the Enter key from Close, which is
        // the default button.
        b->setAutoDefault(false);
        edit->addWidget(b);
        return b;
    };
    m_btnAdd = button("CustomSizeAddButton", "m_btnAdd");
    m_btnEdit = button("CustomSizeEditButton", "m_btnEdit");
    m_btnRemove = button("CustomSizeRemoveButton", "m_btnRemove");
    edit->addStretch(1);
    outer->addLayout(edit);

    auto* bottom = new QHBoxLayout;
    m_btnHelp = new QPushButton(QStringLiteral("?"));
    m_btnHelp->setAccessibleName(L("HelpButtonAccessName"));
    m_btnHelp->setAutoDefault(false);
    m_btnClose = new QPushButton(L("CustomSizeCloseButton"));
    m_btnClose->setObjectName(QStringLiteral("m_btnClose"));
    m_btnClose->setAccessibleName(m_btnClose->text());
    m_btnClose->setDefault(true);
    bottom->addWidget(m_btnHelp);
    bottom->addStretch(1);
    bottom->addWidget(m_btnClose);
    outer->addLayout(bottom);

    // The window is the context object of these connections, so they end when it is destroyed.
    QObject::connect(m_tblCustomSize, &QTableWidget::itemSelectionChanged, w, [this] { setTxtSize(); });
    QObject::connect(m_tblCustomSize, &QTableWidget::cellDoubleClicked, w, [this](int, int) { changeAction(); });
    QObject::connect(m_btnAdd, &QPushButton::clicked, w, [this] { addAction(); });
    QObject::connect(m_btnEdit, &QPushButton::clicked, w, [this] { changeAction(); });
    QObject::connect(m_btnRemove, &QPushButton::clicked, w, [this] { removeAction(); });
    QObject::connect(m_btnClose, &QPushButton::clicked, w, [this] { closeAction(); });
    // HelpKey is pure virtual and Build runs in the base constructor, so the key may only be asked
    // for at the click, when the derived object exists.
    QObject::connect(m_btnHelp, &QPushButton::clicked, w, [this] {
        const std::string page = LocalizedString(HelpKey());
        app::LocateHelpPage(&page, nullptr);
    });
}

// Reads the sizes before showing anything. On failure the opener has not yet been disabled, so
// there is nothing to undo there.
uint32_t CustomSizeListWindow::OpenOver(app::QVMonitorWndController* opener, int p)
{
    m_u8Index = p & 0xFF;
    if (!opener || !opener->window())
        return uint32_t(-50);
    m_opener = opener;
    uint32_t r = uint32_t(open());
    if (r == 0)
        r = uint32_t(readConfig());
    if (r != 0) {
        // The alert takes the low 16 bits as a signed number: -4960 travels as 0xFFFFECA0, is cut
        // to 0xECA0 and reads as -4960 again.
        app::MsgAlert("CustomSize Window Failed to Open!", "System Error Occured!", int16_t(r & 0xFFFF));
        return r;
    }
    m_tblCustomSize->scrollToTop();
    ShowOptionWindowOver(*this, opener->window());
    setWindowOpened(true);
    // closeWindow enables the opener again through m_opener, so the two must stay paired.
    opener->setEnable(false);
    return 0;
}

// Collects the rows aside first, so a nameless size returns the error with the old list and table
// untouched. Slots count from 1, rows from 0: slot 1 becomes row 0.
int CustomSizeListWindow::readConfig()
{
    std::vector<CustomSizeRow> rows;
    const int n = Count();
    for (int i = 1; i <= n; ++i) {
        std::string name;
        double width = 0, height = 0;
        int8_t unit = 0;
        Get(i, &name, &width, &height, &unit);
        if (name.empty())
            return kRequiredMissing;
        const bool mm = UnitIsMM(unit);
        rows.push_back({QString::fromStdString(name),
                        QString::fromStdString(CustomSizeLengthText(width, mm).value_or("")),
                        QString::fromStdString(CustomSizeLengthText(height, mm).value_or("")), mm ? m_strMM : m_strInch});
    }
    m_arrCustSizeList = std::move(rows);
    {
        // Clearing and refilling would otherwise run setTxtSize while the table is half built; it
        // is called once by hand further down.
        const QSignalBlocker block(m_tblCustomSize);
        m_tblCustomSize->clearSelection();
        m_tblCustomSize->setRowCount(int(m_arrCustSizeList.size()));
        for (int i = 0; i < int(m_arrCustSizeList.size()); ++i) {
            auto* item = new QTableWidgetItem(m_arrCustSizeList[size_t(i)].name);
            item->setToolTip(item->text());
            m_tblCustomSize->setItem(i, 0, item);
        }
    }
    // An index of -1 or past the end selects nothing. After an addition to three sizes it is 3,
    // which is the new fourth row.
    const int select = m_tblCustomSizeSelectIndex;
    if (select >= 0 && select < int(m_arrCustSizeList.size())) {
        m_tblCustomSize->selectRow(select);
        m_tblCustomSize->scrollToItem(m_tblCustomSize->item(select, 0));
    }
    setTxtSize();
    m_btnAdd->setEnabled(n < MaxCount());
    return 0;
}

// Gives the 0-based row, or -1 when nothing is selected or the row has no entry in
// m_arrCustSizeList, so callers can index that list directly.
int CustomSizeListWindow::SelectedRow() const
{
    const QList<QTableWidgetSelectionRange> ranges = m_tblCustomSize->selectedRanges();
    if (ranges.isEmpty())
        return -1;
    const int r = ranges.first().topRow();
    return r >= 0 && r < int(m_arrCustSizeList.size()) ? r : -1;
}

void CustomSizeListWindow::selectRow(int r)
{
    if (r < 0)
        m_tblCustomSize->clearSelection();
    else
        m_tblCustomSize->selectRow(r);
}

void CustomSizeListWindow::setTxtSize()
{
    const int r = SelectedRow();
    m_btnEdit->setEnabled(r >= 0);
    m_btnRemove->setEnabled(r >= 0);
    // The empty row must outlive the reference below; with no selection it blanks the three
    // labels.
    const CustomSizeRow none;
    const CustomSizeRow& row = r >= 0 ? m_arrCustSizeList[size_t(r)] : none;
    m_txtWidth->setText(row.width);
    m_txtLength->setText(row.length);
    m_txtDenommination->setText(row.denommination);
}

void CustomSizeListWindow::addAction()
{
    const int n = Count();
    if (n >= MaxCount() || isChildWindowOpenning())
        return;
    // The new size will stand at 0-based row n and is written to 1-based slot n + 1: with three
    // sizes, row 3 and slot 4.
    m_tblCustomSizeSelectIndex = n;
    m_pAddPaperWnd->openWindow(this, 0, nullptr, n + 1);
}

// A double click also ends here, so the disabled Edit button is not enough and the selection and
// the child window are checked again. The row passed on points into m_arrCustSizeList, which
// readConfig replaces.
void CustomSizeListWindow::changeAction()
{
    const int r = SelectedRow();
    if (r < 0 || isChildWindowOpenning())
        return;
    m_tblCustomSizeSelectIndex = r;
    m_pAddPaperWnd->openWindow(this, 1, &m_arrCustSizeList[size_t(r)], r + 1);
}

// Only asks the question; the deletion waits for the answer in sheetWindowAction. The sheet has to
// be opened before its texts and buttons are set, and is shown last.
void CustomSizeListWindow::removeAction()
{
    const int r = SelectedRow();
    if (r < 0)
        return;
    if (!m_sheetWindow || !window() || m_sheetWindow->openWindow(0) != 0) {
        app::MsgAlert("Get Selection Failed!", "System Error Occured!", int16_t(kRequiredMissing));
        return;
    }
    const std::string above = LocalizedString("CustomPageDelStartSign") + m_arrCustSizeList[size_t(r)].name.toStdString() +
                              LocalizedString("CustomPageDelDlg1Msg1");
    const std::string below = LocalizedString("CustomPageDelDlg1Msg2");
    m_sheetWindow->setText(&above, &below);
    // Button 0 deletes and button 1 only closes the sheet, as sheetWindowAction reads them.
    m_sheetWindow->setButton(0, 2, true, false, false);
    m_sheetWindow->setButton(1, 3, true, true, true);
    m_sheetWindow->setButton(2, 0, false, false, false);
    m_sheetWindow->showWindow(window());
}

void CustomSizeListWindow::sheetWindowAction(QObject*, int button, uint32_t)
{
    if (QVMainWndController* s = settingsWindow())
        s->host().updateDockIcon();
    if (button == 0) {
        const int r = SelectedRow();
        if (r >= 0) {
            // False means that the application is ending, so the sheet is closed and the list is
            // not read again.
            if (!DeleteRow(r)) {
                m_sheetWindow->endSheet();
                return;
            }
            // The deleted row's index now belongs to another size or to none, so the reload must
            // not select it.
            m_tblCustomSizeSelectIndex = -1;
            readConfig();
        }
    }
    if (button == 0 || button == 1)
        m_sheetWindow->endSheet();
}

// The row to select was noted by addAction or changeAction before the child window opened.
void CustomSizeListWindow::sizeWritten() { readConfig(); }

bool CustomSizeListWindow::isChildWindowOpenning() const
{
    return m_pAddPaperWnd && m_pAddPaperWnd->isWindowOpenning();
}

void CustomSizeListWindow::makeChildWindowFront()
{
    if (isChildWindowOpenning()) {
        // The list is raised first so that the add/edit window ends up in front of it.
        if (QWidget* w = window())
            w->raise();
        m_pAddPaperWnd->makeWindowFront();
    } else {
        makeWindowFront();
    }
}

bool CustomSizeListWindow::windowShouldClose(app::QVMonitorWndController*) { return !isChildWindowOpenning(); }

// Refuses while the add/edit window or the delete question is open, since both work on this list.
void CustomSizeListWindow::closeAction()
{
    if (isChildWindowOpenning() || (m_sheetWindow && m_sheetWindow->isWindowOpenning()))
        return;
    closeWindow();
}

void CustomSizeListWindow::closeWindow()
{
    if (m_opener)
        m_opener->setEnable(true);
    setWindowOpened(false);
    if (QWidget* w = window())
        w->hide();
    // Runs after the opener is enabled and this window is marked closed. The index is then reset,
    // so the next opening selects no row unless a derived class sets one.
    HandBack();
    m_tblCustomSizeSelectIndex = -1;
}

} // namespace qv::ui
