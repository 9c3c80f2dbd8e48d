/*
 * Edits in a sheet whether a scan makes one file or is split by a number of pages from 1 to 999,
 * working on two fields of the file-option tab. The text field and the stepper show one number,
 * and m_uiPageNum keeps the last valid one; the handler of either widget updates the other with
 * its signals blocked. okAction copies changes to the tab and turns on Apply, while a split fixed
 * by an extension application disables the controls and is not copied.
 */
#include "ui/settings/QVFileFormatOptionWndController.h"

#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/windows/HelpPages.h"
#include "app/windows/MessageBoxes.h"
#include "core/Localization.h"
#include "settings/extapp/NExtAppConfigMethods.h"
#include "settings/lists/AppLists.h"
#include "ui/settings/FileOptionView.h"
#include "ui/settings/QVMainWndController.h"
#include "ui/settings/SettingsWindowKit.h"

namespace qv::ui {
namespace {

constexpr uint32_t kPageNumberRefused = 0xC0001101;
constexpr int kExtKeyPageDivide = 24;
constexpr uint32_t kMaxPages = 999;

QString L(const char* key) { return LocalizedText(key); }

const char* FormName()
{
    return RegisteredForm("FileFormatOptionWindow", [] {
        auto* w = new OptionWindow;
        w->setObjectName(QStringLiteral("FileFormatOptionWindow"));
        return w;
    });
}

} // namespace

// Takes one to three ASCII digits of value 1 to 999: 007 gives 7, while 0, 000, 1000, an empty
// text or a sign give nothing. Three digits cannot overflow toUInt.
std::optional<uint32_t> PageNumberFromText(const QString& text)
{
    if (text.isEmpty() || text.size() > 3)
        return std::nullopt;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    const uint32_t n = text.toUInt();
    if (n < 1 || n > kMaxPages)
        return std::nullopt;
    return n;
}

QVFileFormatOptionWndController::QVFileFormatOptionWndController() : app::QVMonitorWndController(FormName())
{
    Build();
}

QVFileFormatOptionWndController::~QVFileFormatOptionWndController()
{
    ReleaseOptionWindow(*this);
}

void QVFileFormatOptionWndController::Build()
{
    OptionWindow* w = PrepareOptionWindow(*this, "FileFormatOptionWindowTitle", [this] { cancelAction(); });
    if (!w)
        return;
    auto* outer = new QVBoxLayout(w);
    m_radiogpFileFormat = new QButtonGroup(w);
    auto* one = new QRadioButton(L("FileSplitOneFileItem"));
    one->setObjectName(QStringLiteral("m_radioFileSplit0"));
    one->setAccessibleName(one->text());
    m_radiogpFileFormat->addButton(one, 0);
    outer->addWidget(one);
    auto* splitRow = new QHBoxLayout;
    auto* split = new QRadioButton(L("FileSplitEveryItem"));
    split->setObjectName(QStringLiteral("m_radioFileSplit1"));
    split->setAccessibleName(split->text());
    m_radiogpFileFormat->addButton(split, 1);
    m_txtPageNum = new QLineEdit;
    m_txtPageNum->setObjectName(QStringLiteral("m_txtPageNum"));
    m_txtPageNum->setAccessibleName(L("FileSplitPageNumberLabel"));
    // One more than a valid number has, so a fourth digit reaches changePageNum and is refused
    // there with a beep.
    m_txtPageNum->setMaxLength(4);
    m_txtPageNum->setFixedWidth(60);
    m_arrawPageNum = new QSpinBox;
    m_arrawPageNum->setObjectName(QStringLiteral("m_arrawPageNum"));
    m_arrawPageNum->setAccessibleName(L("FileSplitStepperLabel"));
    m_arrawPageNum->setRange(1, int(kMaxPages));
    m_arrawPageNum->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    m_arrawPageNum->setFixedWidth(22);
    splitRow->addWidget(split);
    splitRow->addWidget(m_txtPageNum);
    splitRow->addWidget(m_arrawPageNum);
    splitRow->addWidget(new QLabel(L("FileSplitPagesUnit")));
    splitRow->addStretch(1);
    outer->addLayout(splitRow);
    const OptionButtons buttons = AddOptionButtons(outer);
    m_btnHelp = buttons.help;
    m_btnCancel = buttons.cancel;
    m_btnOK = buttons.ok;

    // idClicked and textEdited come from the user alone, but valueChanged also follows setValue,
    // which is why the stepper's signals are blocked wherever code here sets it.
    QObject::connect(m_radiogpFileFormat, &QButtonGroup::idClicked, w, [this](int) { switchRadio(); });
    QObject::connect(m_txtPageNum, &QLineEdit::textEdited, w, [this] { changePageNum(); });
    QObject::connect(m_arrawPageNum, qOverload<int>(&QSpinBox::valueChanged), w, [this](int v) { arrawAction(v); });
    QObject::connect(m_btnOK, &QPushButton::clicked, w, [this] { okAction(); });
    QObject::connect(m_btnCancel, &QPushButton::clicked, w, [this] { cancelAction(); });
    QObject::connect(m_btnHelp, &QPushButton::clicked, w, [] {
        const std::string page = LocalizedString("FileFormatURL");
        app::LocateHelpPage(&page, nullptr);
    });
}

QRadioButton* QVFileFormatOptionWndController::radio(int tag) const
{
    return qobject_cast<QRadioButton*>(m_radiogpFileFormat->button(tag));
}

// m_bExtApp must be set before this is asked. Without an extension application, or when the key
// cannot be read, the user decides. A result of 0 is still a fixed value: one file.
std::optional<long> QVFileFormatOptionWndController::FixedSplit() const
{
    if (!m_bExtApp)
        return std::nullopt;
    long v = 0;
    if (settings::NExtAppConfigMethods::GetConfig(kExtKeyPageDivide, &v) != 0)
        return std::nullopt;
    return v;
}

uint32_t QVFileFormatOptionWndController::openWindow(QVMainWndController* mainWindow)
{
    // A null argument reuses the window given at an earlier opening.
    if (mainWindow)
        m_MainWindow = mainWindow;
    uint32_t r = m_MainWindow ? uint32_t(open()) : 0xF0000001;
    if (r == 0) {
        // Decided before readConfig, which asks FixedSplit.
        m_bExtApp = settings::IsExtensionApp(m_MainWindow->m_iCurrentAppID + 1);
        r = uint32_t(readConfig());
    }
    if (r != 0) {
        app::MsgAlert("Option Window Failed to Open!", "System Error Occured!", int16_t(r & 0xFFFF));
        return r;
    }
    ShowOptionWindowOver(*this, m_MainWindow->mainWindow());
    setWindowOpened(true);
    m_MainWindow->setEnable(false);
    return 0;
}

void QVFileFormatOptionWndController::ShowPageNumber(uint32_t n)
{
    // 0 is outside the stepper's range, so it shows as 1.
    const uint32_t shown = n == 0 ? 1 : n;
    const QSignalBlocker blockField(m_txtPageNum);
    const QSignalBlocker blockStepper(m_arrawPageNum);
    m_txtPageNum->setText(QString::number(shown));
    m_arrawPageNum->setValue(int(shown));
    m_uiPageNum = shown;
}

// A fixed 20 checks the split button and shows 20; a fixed 0 checks one file and shows the tab's
// own number.
int QVFileFormatOptionWndController::readConfig()
{
    const FileOptionView& option = *m_MainWindow->fileOptionView();
    const std::optional<long> fixed = FixedSplit();
    uint32_t n = uint32_t(option.m_nSplitPageCnt);
    int tag = option.m_nPageCntSplit == 1 ? 1 : 0;
    if (fixed) {
        tag = *fixed != 0 ? 1 : 0;
        if (*fixed != 0)
            n = uint32_t(*fixed);
    }
    radio(tag)->setChecked(true);
    for (QAbstractButton* b : m_radiogpFileFormat->buttons())
        b->setEnabled(!fixed);
    ShowPageNumber(n);
    // setChecked does not emit idClicked, so the number's widgets are enabled or disabled here.
    switchRadio();
    return 0;
}

void QVFileFormatOptionWndController::switchRadio()
{
    const bool split = m_radiogpFileFormat->checkedId() == 1;
    const bool on = split && !FixedSplit();
    m_txtPageNum->setEnabled(on);
    m_arrawPageNum->setEnabled(on);
}

// An invalid text leaves the last valid number standing.
void QVFileFormatOptionWndController::beginChangePageNum()
{
    if (const std::optional<uint32_t> n = PageNumberFromText(m_txtPageNum->text()))
        m_uiPageNum = *n;
}

// Runs on each edit. From 12, typing a 3 behind it sets the stepper to 123; emptying the field or
// typing a letter beeps and puts the last valid number back.
void QVFileFormatOptionWndController::changePageNum()
{
    if (const std::optional<uint32_t> n = PageNumberFromText(m_txtPageNum->text())) {
        // Unblocked, setValue would call arrawAction, which rewrites the text while the user types
        // and moves the cursor.
        const QSignalBlocker block(m_arrawPageNum);
        m_arrawPageNum->setValue(int(*n));
        m_uiPageNum = *n;
        return;
    }
    QApplication::beep();
    ++m_beeps;
    const QSignalBlocker block(m_txtPageNum);
    m_txtPageNum->setText(QString::number(m_uiPageNum));
}

void QVFileFormatOptionWndController::arrawAction(int value)
{
    if (value < 1 || value > int(kMaxPages))
        return;
    const QSignalBlocker block(m_txtPageNum);
    m_txtPageNum->setText(QString::number(value));
    m_uiPageNum = uint32_t(value);
}

int QVFileFormatOptionWndController::saveConfig()
{
    FileOptionView& option = *m_MainWindow->fileOptionView();
    const int b = m_radiogpFileFormat->checkedId();
    // toUInt gives 0 for a text that is no number, too. The test stands before the first
    // assignment, so a refusal leaves the tab as it was.
    if (b == 1 && m_txtPageNum->text().toUInt() == 0) {
        app::MsgNotify(LocalizedString("KyrQvMon"), LocalizedString("InvalidPDFPageNum"));
        if (QWidget* w = m_MainWindow->mainWindow())
            w->activateWindow();
        return int(kPageNumberRefused);
    }
    const bool fixed = FixedSplit().has_value();
    bool changed = false;
    // The button and the number are compared one by one, and each change calls
    // quickMenuPresetRule(true) before the tab's field is written. The number is stored even when
    // one file is chosen.
    if (!fixed && b != option.m_nPageCntSplit) {
        m_MainWindow->quickMenuPresetRule(true);
        option.m_nPageCntSplit = b;
        changed = true;
    }
    const int c = m_arrawPageNum->value();
    if (!fixed && c != option.m_nSplitPageCnt) {
        m_MainWindow->quickMenuPresetRule(true);
        option.m_nSplitPageCnt = c;
        changed = true;
    }
    if (changed) {
        m_MainWindow->quickMenuPresetRule(false);
        m_MainWindow->enableApplyButton(true);
    }
    return 0;
}

void QVFileFormatOptionWndController::closeWindow()
{
    setWindowOpened(false);
    // FixedSplit gives nothing from here until openWindow decides again.
    m_bExtApp = false;
    if (QWidget* w = window())
        w->hide();
    if (m_MainWindow)
        m_MainWindow->setEnable(true);
}

void QVFileFormatOptionWndController::okAction()
{
    // A refused page number still closes the sheet; nothing was stored.
    saveConfig();
    closeWindow();
}

// Only saveConfig writes to the tab, so closing is enough to drop the edits.
void QVFileFormatOptionWndController::cancelAction() { closeWindow(); }

} // namespace qv::ui
