/*
 * Shows a scanner's sheet counters beside suggested replacement cycles and resets the roller and
 * pad counters on request. openWindow stores the UI controller in m_ui, which the later steps
 * depend on, and OnOpen reads the counters, arranges the controls and fills them. A reset takes
 * two steps: AskReset checks the device and puts up a sheet, and the answer comes back through
 * sheetWindowAction, which checks again before OnClose writes to the device. m_iKSheetNum carries
 * the kind of reset between them. A lost device closes the window, while an occupied one only
 * brings a notice.
 */
#include "ui/prefs/QVManipulateWndController.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/coordinator/DeviceNames.h"
#include "app/coordinator/DeviceStatePort.h"
#include "app/coordinator/QVUIController.h"
#include "app/coordinator/ScanJobPort.h"
#include "app/windows/HelpPages.h"
#include "app/windows/MessageBoxes.h"
#include "app/windows/QVSheetWndController.h"
#include "core/Localization.h"
#include "core/ResultCodes.h"
#include "core/util/LocaleNumbers.h"
#include "ui/prefs/FileVersionTexts.h"
#include "ui/prefs/PrefsForms.h"
#include "ui/scan/WindowPictures.h"

namespace qv::ui {
namespace {

constexpr int kWindowTypeConsumables = 7;
constexpr int kSheetYes = 2, kSheetNo = 3;
const std::string kFormName = "ManipulateExpendableWindow";

QString L(const char* key) { return QString::fromStdString(LocalizedString(key)); }

QLabel* Label(QWidget* parent, const char* name, const QString& text = {})
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

QPushButton* Button(QWidget* parent, const char* name, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAccessibleName(text);
    b->setAutoDefault(false);
    return b;
}

// A plain QWidget with the dialog flag has no Escape handling of its own, unlike a QDialog;
// eventFilter supplies it. The controls for all layouts are built here, and
// UpdateLayoutWithDeviceType chooses which ones show.
QWidget* MakeForm()
{
    auto* window = new QWidget(nullptr, Qt::Dialog);
    window->setWindowTitle(L("ConsumablesWindowTitle"));
    window->setAccessibleName(window->windowTitle());
    auto* layout = new QVBoxLayout(window);
    auto* top = new QHBoxLayout;
    top->addWidget(Label(window, "Picture"), 0, Qt::AlignTop);
    auto* tabs = new QTabWidget(window);
    tabs->setObjectName("DeviceTabs");
    tabs->setAccessibleName(L("ConsumablesWindowTitle"));
    tabs->setFocusPolicy(Qt::NoFocus); // its tab bar takes the focus when two devices show
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    grid->addWidget(Label(page, "TotalTitle", L("TotalScanNumTitle")), 0, 0);
    grid->addWidget(Label(page, "Total"), 0, 1, Qt::AlignRight);
    grid->addWidget(Label(page, "RollerTitle", L("PickRollerCount")), 1, 0);
    grid->addWidget(Label(page, "Roller"), 1, 1, Qt::AlignRight);
    grid->addWidget(Button(page, "ResetRoller", L("ResetCounter")), 1, 2);
    grid->addWidget(Label(page, "PadTitle", L("PadAssyCount")), 2, 0);
    grid->addWidget(Label(page, "Pad"), 2, 1, Qt::AlignRight);
    grid->addWidget(Button(page, "ResetPad", L("ResetCounter")), 2, 2);
    QLabel* none = Label(page, "NoInfo", L("NoManipulateInfo"));
    none->setWordWrap(true);
    grid->addWidget(none, 3, 0, 1, 3);
    auto* box = new QGroupBox(L("SuggestedReplacementCycle"), page);
    box->setObjectName("Suggested");
    auto* cycles = new QGridLayout(box);
    cycles->addWidget(Label(box, "RollerSuggest", L("PickRoller")), 0, 0);
    cycles->addWidget(Label(box, "RollerCycle"), 0, 1, Qt::AlignRight);
    cycles->addWidget(Label(box, "RollerSheet", L("CycleSheets")), 0, 2);
    cycles->addWidget(Label(box, "PadSuggest", L("PadAssy")), 1, 0);
    cycles->addWidget(Label(box, "PadCycle"), 1, 1, Qt::AlignRight);
    cycles->addWidget(Label(box, "PadSheet", L("CycleSheets")), 1, 2);
    grid->addWidget(box, 4, 0, 1, 3);
    // This makes page a descendant of window. The findChild calls for the title labels below
    // depend on it; made earlier, they would find nothing.
    tabs->addTab(page, QString());
    top->addWidget(tabs, 1);
    layout->addLayout(top);
    auto* line = new QFrame(window);
    line->setObjectName("Line");
    line->setFrameShape(QFrame::HLine);
    layout->addWidget(line);
    layout->addWidget(HelpAndAcceptButtons(window, "ButtonClose", "CloseButton"));
    window->setMinimumWidth(460);
    // Long titles wrap rather than being cut.
    for (const char* name : {"TotalTitle", "RollerTitle", "PadTitle"})
        window->findChild<QLabel*>(name)->setWordWrap(true);
    grid->setColumnStretch(0, 1);
    return window;
}

} // namespace

void QVManipulateWndController::RegisterForm() { RegisterWindowForm(kFormName, MakeForm); }

QVManipulateWndController::QVManipulateWndController()
    : app::QVMonitorWndController(kFormName), m_pMsgBox(app::QVSheetWndController::initWithObserver(this))
{
}

QVManipulateWndController::~QVManipulateWndController() = default;

void QVManipulateWndController::Bind()
{
    QWidget* w = window();
    // A second binding would double the button connections. It could also save the RollerUnit
    // texts as "nibText", which must hold the original texts that UpdateLayout puts back.
    if (m_viewDeviceTab)
        return;
    m_viewDeviceTab = w->findChild<QTabWidget*>("DeviceTabs");
    // The nib texts the layouts put back.
    for (const char* name : {"RollerTitle", "RollerSuggest"})
        w->findChild<QLabel*>(name)->setProperty("nibText", w->findChild<QLabel*>(name)->text());
    QObject::connect(w->findChild<QPushButton*>("ResetRoller"), &QPushButton::clicked, this,
                     [this] { resetPickRollerAction(); });
    QObject::connect(w->findChild<QPushButton*>("ResetPad"), &QPushButton::clicked, this,
                     [this] { resetPadASSYAction(); });
    auto* buttons = w->findChild<QDialogButtonBox*>();
    // The Close button only closes the widget; eventFilter sees the resulting Close event and
    // calls closeWindow for the rest.
    QObject::connect(buttons, &QDialogButtonBox::accepted, w, &QWidget::close);
    QObject::connect(buttons, &QDialogButtonBox::helpRequested, this, [] {
        const std::string page = LocalizedString("DlgManuHlpURL");
        app::LocateHelpPage(&page, nullptr);
    });
}

// Returns 0 only when the window has been shown. Failures before OnOpen raise the alert here,
// while those inside OnOpen have already been reported by DeviceLost.
int QVManipulateWndController::openWindow()
{
    m_ui = dynamic_cast<app::QVUIController*>(g_pUIController);
    int rc = m_ui && m_ui->DeviceState() ? open(&kFormName) : int(kQVErrGeneral);
    QImage picture;
    if (rc == 0) {
        Bind();
        picture = LoadWindowPicture("mew");
        if (picture.isNull())
            rc = kPictureMissing;
    }
    if (rc != 0) {
        app::MsgAlert("Manipulate Window Failed to Open!", "System Error Occured!", int16_t(rc));
        return rc;
    }
    window()->findChild<QLabel*>("Picture")->setPixmap(QPixmap::fromImage(picture));
    // This must come before OnOpen: closeWindow ignores a window that is not marked open, so
    // DeviceLost could not close it.
    setWindowOpened(true);
    rc = OnOpen();
    // OnOpen can return 0 after closing the window, so the code alone does not prove that there is
    // something to show.
    if (rc == 0 && isWindowOpenning()) {
        window()->adjustSize();
        repositionWindow(nullptr);
        window()->show();
        window()->findChild<QPushButton*>("CloseButton")->setFocus();
        m_ui->setWindowTypeWhenWindowOpen(kWindowTypeConsumables);
        return 0;
    }
    // Closed again for a device that went away: the opener must not wait for a close.
    return rc != 0 ? rc : int(kQVErrGeneral);
}

bool QVManipulateWndController::ReadCounter(int which, int32_t* count)
{
    return m_ui->DeviceState()->getManipulateCount(which, count) == 0;
}

int QVManipulateWndController::OnOpen()
{
    const auto list = uint8_t(m_ui->getScanIntValueWithType(0));
    const auto sheetFed = uint8_t(m_ui->getScanIntValueWithType(2));
    int32_t counts[3] = {0, 0, 0};
    // Counter 1 is the total, 2 the roller and 3 the pad; they land in counts[0], counts[1] and
    // counts[2]. The first failed read ends the open. When ReadsCounters says no, the counts stay
    // 0.
    if (ReadsCounters(list)) {
        for (int which = 1; which <= 3; ++which) {
            if (const uint32_t rc = m_ui->DeviceState()->getManipulateCount(which, &counts[which - 1]); rc != 0) {
                DeviceLost();
                return int(rc);
            }
        }
    }
    if (const int rc = UpdateLayout(); rc != 0) {
        DeviceLost();
        return rc;
    }
    // The cycles are kept in members because OnClose needs them again to colour a counter after
    // its reset.
    m_iConsumableRoller = RollerCycle(sheetFed);
    m_iConsumableAssy = PadCycle(sheetFed);
    const std::optional<std::string> grouping = CopyCurrentLocaleNumberSeparator(false);
    // A missing separator also closes the window, yet the result is 0; openWindow notices the
    // closed window and returns kQVErrGeneral instead.
    if (!grouping) {
        DeviceLost();
        return 0;
    }
    auto grouped = [&](long v) { return QString::fromStdString(ThousandSeparated(uint32_t(v), *grouping)); };
    QWidget* w = window();
    w->findChild<QLabel*>("RollerCycle")->setText(grouped(m_iConsumableRoller));
    w->findChild<QLabel*>("PadCycle")->setText(grouped(m_iConsumableAssy));
    w->findChild<QLabel*>("Total")->setText(grouped(counts[0]));
    w->findChild<QLabel*>("Total")->setStyleSheet({});
    ShowCount("Roller", counts[1], m_iConsumableRoller, true);
    ShowCount("Pad", counts[2], m_iConsumableAssy, true);
    return 0;
}

// A count that OverCycle finds over its cycle is shown in red. The "red" property repeats that
// state for fieldRed, so both must be set together. With grouped false the number is formatted
// with an empty separator.
void QVManipulateWndController::ShowCount(const char* name, long count, long cycle, bool grouped)
{
    auto* label = window()->findChild<QLabel*>(name);
    const std::string separator = grouped ? CopyCurrentLocaleNumberSeparator(false).value_or("") : std::string();
    label->setText(QString::fromStdString(ThousandSeparated(uint32_t(count), separator)));
    label->setStyleSheet(OverCycle(count, cycle) ? QStringLiteral("color: red") : QString());
    label->setProperty("red", OverCycle(count, cycle));
}

// The saved roller texts go back first, because the RollerUnit layout replaces them and nothing
// else restores them. A device count other than 1 or 2 gives kQVErrGeneral, which OnOpen handles
// as a lost device.
int QVManipulateWndController::UpdateLayout()
{
    QWidget* w = window();
    m_viewDeviceTab->setCurrentIndex(0);
    // resetWindowStatus: the nib's texts and every control back.
    for (const char* name : {"RollerTitle", "RollerSuggest"})
        w->findChild<QLabel*>(name)->setText(w->findChild<QLabel*>(name)->property("nibText").toString());
    const auto sheetFed = uint8_t(m_ui->getScanIntValueWithType(2));
    const int devices = m_ui->getScanIntValueWithType(4);
    if (devices != 1 && devices != 2)
        return int(kQVErrGeneral);
    UpdateLayoutWithDeviceType(sheetFed);
    // A single device shows the line and no tab bar, and document mode drops the tab widget's
    // frame. Two devices reverse all three, and the tab gets the scanner's name.
    w->findChild<QFrame*>("Line")->setVisible(devices == 1);
    m_viewDeviceTab->tabBar()->setVisible(devices == 2);
    m_viewDeviceTab->setDocumentMode(devices == 1);
    m_viewDeviceTab->setTabText(0, devices == 2 ? QString::fromStdString(app::CreateDeviceName(sheetFed).value_or(""))
                                                : QString());
    return 0;
}

// Full shows both counters, RollerUnit hides the pad fields and renames the roller ones, and other
// layouts show only the no-information text. Visibility is set both ways for each control, so
// nothing lingers from an earlier layout.
void QVManipulateWndController::UpdateLayoutWithDeviceType(uint8_t code)
{
    QWidget* w = window();
    const ConsumablesLayout layout = LayoutOf(code);
    // The overhead scanner keeps no counters of its own: it shows the no-information text.
    const bool counters = layout == ConsumablesLayout::Full || layout == ConsumablesLayout::RollerUnit;
    const bool pad = layout == ConsumablesLayout::Full;
    for (const char* name : {"TotalTitle", "Total", "RollerTitle", "Roller"})
        w->findChild<QLabel*>(name)->setVisible(counters);
    w->findChild<QPushButton*>("ResetRoller")->setVisible(counters);
    w->findChild<QGroupBox*>("Suggested")->setVisible(counters);
    for (const char* name : {"PadTitle", "Pad", "PadSuggest", "PadCycle", "PadSheet"})
        w->findChild<QLabel*>(name)->setVisible(pad);
    w->findChild<QPushButton*>("ResetPad")->setVisible(pad);
    w->findChild<QLabel*>("NoInfo")->setVisible(!counters);
    if (layout == ConsumablesLayout::RollerUnit) { // updateLayoutForJ3960
        w->findChild<QLabel*>("RollerTitle")->setText(L("RollerUnitCount"));
        w->findChild<QLabel*>("RollerSuggest")->setText(L("RollerUnit"));
    }
}

bool QVManipulateWndController::Occupied()
{
    const app::DeviceOccupancy o = m_ui->DeviceState()->occupancy();
    return o.mobile || o.cloud;
}

// The count read here is thrown away: the read only proves that the device still answers. Nothing
// is reset yet, and if the sheet cannot be opened the request ends without a change.
void QVManipulateWndController::AskReset(bool roller)
{
    int32_t count = 0;
    if (!ReadCounter(roller ? 2 : 3, &count) || m_ui->DeviceState()->manipulateWndDeviceTurnOff()) {
        DeviceLost();
        return;
    }
    if (Occupied()) {
        OccupiedNotice();
        return;
    }
    const ResetQuestion q = ResetQuestionFor(roller, uint8_t(m_ui->getScanIntValueWithType(0)),
                                             uint8_t(m_ui->getScanIntValueWithType(2)));
    // The answer arrives in a later call, so the kind must be stored before the sheet is shown.
    m_iKSheetNum = q.kind;
    if (!m_pMsgBox || m_pMsgBox->openWindow() != 0)
        return;
    const std::string above = LocalizedString(q.textKey), below;
    m_pMsgBox->setText(&above, &below);
    m_pMsgBox->setButton(0, kSheetYes, true, false, false);
    m_pMsgBox->setButton(1, kSheetNo, true, true, true);
    m_pMsgBox->setButton(2, 0, false, false, false);
    m_pMsgBox->showWindow(window());
}

// The device is checked again whatever the answer, since it may have gone or become occupied while
// the sheet was up. Answering No can therefore still end in DeviceLost. Only button 0, set up as
// Yes in AskReset, goes on to the reset.
void QVManipulateWndController::sheetWindowAction(QObject*, int button, uint32_t)
{
    m_pMsgBox->endSheet();
    int32_t count = 0;
    // For RollerUnit the || stops before ReadCounter, so no probing read is made; the other kinds
    // read counter 2 or 3.
    const bool read = m_iKSheetNum == ResetKind::RollerUnit || ReadCounter(m_iKSheetNum == ResetKind::Roller ? 2 : 3, &count);
    if (!read || m_ui->DeviceState()->manipulateWndDeviceTurnOff()) {
        DeviceLost();
        return;
    }
    if (Occupied()) {
        OccupiedNotice();
        return;
    }
    if (button == 0)
        OnClose();
}

// Carries out the reset. The counter is read back afterwards, so the label shows the device's own
// value and not an assumed 0. A failed reset skips the read and leads to DeviceLost.
void QVManipulateWndController::OnClose()
{
    app::DeviceStatePort* d = m_ui->DeviceState();
    int32_t count = 0;
    bool ok = false;
    switch (m_iKSheetNum) {
    case ResetKind::Roller:
        ok = d->resetManipulateCount(2) == 0 && ReadCounter(2, &count);
        break;
    case ResetKind::Pad:
        ok = d->resetManipulateCount(3) == 0 && ReadCounter(3, &count);
        break;
    case ResetKind::RollerUnit: {
        // Both results are taken before they are combined, so counter 3 is reset even when counter
        // 2 failed. Joining the two calls with && would skip the second one.
        const bool two = d->resetManipulateCount(2) == 0;
        const bool three = d->resetManipulateCount(3) == 0;
        ok = two && three && ReadCounter(2, &count);
        break;
    }
    }
    if (!ok) {
        DeviceLost();
        return;
    }
    if (m_iKSheetNum == ResetKind::Pad)
        ShowCount("Pad", count, m_iConsumableAssy, false);
    else
        ShowCount("Roller", count, m_iConsumableRoller, false);
}

// The window is closed before the message is raised. If it was closed already, closeWindow returns
// early and the window type is still updated by the next call. The absolute-error flag is raised
// just around the message and must be lowered after it.
void QVManipulateWndController::DeviceLost()
{
    closeWindow();
    m_ui->setWindowTypeWhenWindowClose();
    m_ui->scanJob().setAbsoluteErr(true);
    m_ui->showMessageWithHelp("KyrQvMon", "DeviceDisconnect", 0, "AlertDeviceDisconnectURL");
    m_ui->scanJob().setAbsoluteErr(false);
}

void QVManipulateWndController::OccupiedNotice()
{
    QString text = L("DeviceOccupy");
    const QString name = QString::fromStdString(m_ui->creatDeviceNameByNameFormat(m_ui->getScanIntValueWithType(0)));
    // The localized text carries "%@" where the device name belongs. The window stays open after
    // this notice and the counters are left alone.
    text.replace(QStringLiteral("%@"), name);
    const std::string help = "AlertDeviceOccupyURL";
    m_ui->scanJob().setAbsoluteErr(true);
    app::MsgNotifyHasHelp(LocalizedString("KyrQvMon"), text.toStdString(), &help);
    m_ui->scanJob().setAbsoluteErr(false);
}

bool QVManipulateWndController::isChildWindowOpenning() const { return m_pMsgBox && m_pMsgBox->isWindowOpenning(); }

void QVManipulateWndController::closeWindow()
{
    if (!isWindowOpenning() || m_bClosing)
        return;
    // window()->close() sends a Close event that eventFilter would turn into another call of this
    // method; the flag stops that. An open sheet is ended before the window it was shown on
    // closes.
    m_bClosing = true;
    setWindowOpened(false);
    if (m_pMsgBox && m_pMsgBox->isWindowOpenning())
        m_pMsgBox->endSheet();
    window()->close();
    m_bClosing = false;
    if (m_ui) {
        m_ui->statusEndNotify();
        m_ui->updateDockIcon();
        // A turn-off flag left set would make AskReset treat the device as lost the next time the
        // window is open.
        if (m_ui->DeviceState())
            m_ui->DeviceState()->clearManipulateWndDeviceTurnOff();
        m_ui->setWindowTypeWhenWindowClose();
    }
}

// Gives an empty string when there is no window, no such label, or the label itself is hidden, as
// "Pad" is in the RollerUnit layout. isHidden tells the label's own state, not whether its parent
// shows.
QString QVManipulateWndController::fieldText(const char* name) const
{
    auto* label = window() ? window()->findChild<QLabel*>(name) : nullptr;
    return label && !label->isHidden() ? label->text() : QString();
}

// A label that never went through ShowCount, such as "Total", has no "red" property and so gives
// false.
bool QVManipulateWndController::fieldRed(const char* name) const
{
    auto* label = window() ? window()->findChild<QLabel*>(name) : nullptr;
    return label && label->property("red").toBool();
}

// Escape is consumed after closing the window. A Close event that closeWindow did not cause is
// routed to it, so the close box gets the same bookkeeping; it then passes on to the base class.
bool QVManipulateWndController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window()) {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            window()->close();
            return true;
        }
        if (event->type() == QEvent::Close && !m_bClosing)
            closeWindow();
    }
    return app::QVMonitorWndController::eventFilter(watched, event);
}

} // namespace qv::ui
