/*
 * Runs the window in which a custom page size is added or edited. Build makes the widgets, and
 * openWindow takes the list window and an optional row, fills the fields through readConfig and
 * disables the list until closeWindow. Switching the unit converts both lengths, while the values
 * last typed and their unit are remembered so that switching back restores them exactly. OK checks
 * the input, hands it to Store and tells the list; refused input leaves the window open. Family()
 * chooses the limits and texts.
 */
#include "ui/settings/CustomSizeAddWindow.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/windows/HelpPages.h"
#include "app/windows/MessageBoxes.h"
#include "core/Localization.h"
#include "core/util/LocaleNumbers.h"
#include "settings/ConfigEnvironment.h"
#include "ui/QVTextFormatter.h"
#include "ui/settings/CustomSizeListWindow.h"
#include "ui/settings/QVMainWndController.h"
#include "ui/settings/SettingsWindowKit.h"

namespace qv::ui {
namespace {

// openWindow shows the low 16 bits of this as the error number, which gives 1.
constexpr uint32_t kFormFailed = 0xF0000001;
constexpr int16_t kRequiredMissing = -4960;
// Used twice: as a rule for typing in the name field and as the cut in saveConfig.
constexpr int kMaxName = 62;
constexpr int kRecoveryMs = 50;

QString L(const char* key) { return LocalizedText(key); }

} // namespace

CustomSizeAddWindow::CustomSizeAddWindow(const char* formName, bool lengthFirst)
    : app::QVMonitorWndController(formName), m_bLengthFirst(lengthFirst)
{
}

// The timer's slot uses this object and its radio buttons, so it is stopped before the window is
// released.
CustomSizeAddWindow::~CustomSizeAddWindow()
{
    if (m_timer)
        m_timer->stop();
    ReleaseOptionWindow(*this);
}

void CustomSizeAddWindow::Build()
{
    OptionWindow* w = PrepareOptionWindow(*this, "CustomSizeAddWindowTitle", [this] { cancelAction(); });
    if (!w)
        return;
    auto* outer = new QVBoxLayout(w);
    auto* grid = new QGridLayout;
    auto field = [&](const char* labelKey, const char* name) {
        auto* f = new QLineEdit;
        f->setObjectName(QString::fromLatin1(name));
        f->setAccessibleName(L(labelKey));
        return f;
    };
    m_txtCustomSizeName = field("CustomSizeNameLabel", "m_txtCustomSizeName");
    m_txtWidth = field("CustomSizeWidthLabel", "m_txtWidth");
    m_txtLength = field("CustomSizeLengthLabel", "m_txtLength");
    m_txtValidWidth = new QLabel;
    m_txtValidHeight = new QLabel;
    (new QVTextFormatter(QVTextFormatRules(kMaxName, 0, 0, false), m_txtCustomSizeName))->attach(m_txtCustomSizeName);
    auto addRow = [&](int row, const char* labelKey, QLineEdit* f, QLabel* range) {
        auto* label = new QLabel(L(labelKey));
        label->setBuddy(f);
        grid->addWidget(label, row, 0);
        grid->addWidget(f, row, 1);
        if (range)
            grid->addWidget(range, row, 2);
    };
    addRow(0, "CustomSizeNameLabel", m_txtCustomSizeName, nullptr);
    // The overhead windows show the length where the others show the width.
    addRow(m_bLengthFirst ? 2 : 1, "CustomSizeWidthLabel", m_txtWidth, m_txtValidWidth);
    addRow(m_bLengthFirst ? 1 : 2, "CustomSizeLengthLabel", m_txtLength, m_txtValidHeight);
    outer->addLayout(grid);

    auto* units = new QHBoxLayout;
    units->addWidget(new QLabel(L("CustomSizeUnitLabel")));
    m_rdIchOrMm = new QButtonGroup(w);
    // The button ids are the unit tags used throughout. TagIsMM decides which of the two means
    // millimetres, so no code here should assume it.
    for (int tag = 0; tag < 2; ++tag) {
        auto* b = new QRadioButton(L(TagIsMM(tag) ? "CustomSizeUnitMMItem" : "CustomSizeUnitInchItem"));
        b->setObjectName(QStringLiteral("m_rdIchOrMm%1").arg(tag));
        b->setAccessibleName(b->text());
        m_rdIchOrMm->addButton(b, tag);
        units->addWidget(b);
    }
    units->addStretch(1);
    outer->addLayout(units);
    const OptionButtons buttons = AddOptionButtons(outer);
    m_btnHelp = buttons.help;
    m_btnCancel = buttons.cancel;
    m_btnOK = buttons.ok;
    // The tab order follows the rows as shown, so it swaps together with them.
    QWidget* first = m_bLengthFirst ? m_txtLength : m_txtWidth;
    QWidget* second = m_bLengthFirst ? m_txtWidth : m_txtLength;
    QWidget::setTabOrder(m_txtCustomSizeName, first);
    QWidget::setTabOrder(first, second);
    QWidget::setTabOrder(second, m_rdIchOrMm->button(0));

    m_timer = new QTimer(w);
    m_timer->setSingleShot(true);
    m_timer->setInterval(kRecoveryMs);
    QObject::connect(m_timer, &QTimer::timeout, w, [this] { recoverUnit(); });
    // idClicked comes from the user's clicks, not from setChecked. That lets readConfig and
    // recoverUnit set the button without starting a conversion.
    QObject::connect(m_rdIchOrMm, &QButtonGroup::idClicked, w, [this](int) { radioAction(); });
    // textEdited is not emitted by setText, so lengths written by a unit switch do not replace the
    // remembered typed values.
    for (QLineEdit* f : {m_txtWidth, m_txtLength})
        QObject::connect(f, &QLineEdit::textEdited, w, [this] { beginChangeText(); });
    QObject::connect(m_btnOK, &QPushButton::clicked, w, [this] { okAction(); });
    QObject::connect(m_btnCancel, &QPushButton::clicked, w, [this] { cancelAction(); });
    QObject::connect(m_btnHelp, &QPushButton::clicked, w, [this] {
        const std::string page = LocalizedString(HelpKey());
        app::LocateHelpPage(&page, nullptr);
    });
    updateRangeTexts();
}

QRadioButton* CustomSizeAddWindow::unitRadio(int tag) const
{
    return qobject_cast<QRadioButton*>(m_rdIchOrMm->button(tag));
}

// True between a refused unit switch and the moment the old button is checked again.
bool CustomSizeAddWindow::recoveryPending() const { return m_timer && m_timer->isActive(); }

QVMainWndController* CustomSizeAddWindow::SettingsWindow() const
{
    return m_custSizeWnd ? m_custSizeWnd->settingsWindow() : nullptr;
}

// A text that cannot be had leaves its label unchanged.
void CustomSizeAddWindow::updateRangeTexts()
{
    const CustomSizeTexts keys = CustomSizeTextKeys(Family());
    if (const std::optional<QString> t = SeparatorFilledText(keys.validWidth))
        m_txtValidWidth->setText(*t);
    if (const std::optional<QString> t = SeparatorFilledText(keys.validLength))
        m_txtValidHeight->setText(*t);
}

// A null list gives -50 at once. If opening or reading fails, the error is shown and returned
// before the list is disabled, so the list stays usable.
uint32_t CustomSizeAddWindow::openWindow(CustomSizeListWindow* list, int openMode, const CustomSizeRow* row, int index)
{
    if (!list)
        return uint32_t(-50);
    m_custSizeWnd = list;
    m_siOpenMode = int16_t(openMode);
    m_s32Index = index;
    // The row is copied, so the caller's row need not outlive this call.
    m_pcpsDt = row ? std::optional<CustomSizeRow>(*row) : std::nullopt;
    WillOpen();
    uint32_t r = uint32_t(open());
    if (r == 0)
        r = uint32_t(readConfig());
    if (r != 0) {
        app::MsgAlert("AddCustPaper Window Failed to Open!", "System Error Occured!", int16_t(r & 0xFFFF));
        return r;
    }
    updateRangeTexts();
    ShowOptionWindowOver(*this, list->window());
    setWindowOpened(true);
    list->setEnable(false);
    m_txtCustomSizeName->setFocus();
    // The values just filled in count as typed, so a unit switch and back returns to them even
    // without an edit. This has to follow readConfig, which fills the fields and sets
    // m_iRadioIndex.
    m_dWidth = Parse(m_txtWidth);
    m_dLength = Parse(m_txtLength);
    m_nUnit = m_iRadioIndex;
    return 0;
}

void CustomSizeAddWindow::SetFormatters(int tag)
{
    const bool mm = TagIsMM(tag);
    for (QLineEdit* f : {m_txtWidth, m_txtLength}) {
        // The old formatter is looked up before the new one is added, as findChild could otherwise
        // return either. On the first call there is none, and deleting null does nothing.
        QVTextFormatter* old = f->findChild<QVTextFormatter*>();
        (new QVTextFormatter(QVTextFormatRules(5, mm ? 3 : 2, mm ? 1 : 2, true), f))->attach(f);
        delete old;
    }
}

// Mode 1 edits the row given to openWindow and fails without one; any other mode starts a new
// size. The unit must be settled first, because the formatters and the starting values depend on
// it.
int CustomSizeAddWindow::readConfig()
{
    const int mmTag = TagIsMM(1) ? 1 : 0;
    const int inchTag = 1 - mmTag;
    // This is -1 while no button is checked. When editing, it stands if the row's unit text
    // matches neither of the list's texts, and -1 then ends as inch below.
    int tag = m_rdIchOrMm->checkedId();
    const bool english = settings::CurrentLangId() == 0;
    if (m_siOpenMode == 1) {
        if (!m_pcpsDt) {
            app::MsgAlert("Form Initialization Failed!", "System Error Occured!", 1);
            return int(kFormFailed);
        }
        if (m_pcpsDt->denommination == m_custSizeWnd->mmText())
            tag = mmTag;
        else if (m_pcpsDt->denommination == m_custSizeWnd->inchText())
            tag = inchTag;
    } else {
        tag = english ? inchTag : mmTag;
    }
    if (tag < 0)
        tag = inchTag;
    unitRadio(tag)->setChecked(true);
    m_iRadioIndex = tag;
    // Set before the texts are filled in, so that the fields already follow the rules of the right
    // unit.
    SetFormatters(tag);
    if (m_siOpenMode == 1) {
        m_txtCustomSizeName->setText(m_pcpsDt->name);
        m_txtWidth->setText(m_pcpsDt->width);
        m_txtLength->setText(m_pcpsDt->length);
        return 0;
    }
    const std::optional<std::string> name = FindLocalizedString("NewCustomPaperVName");
    if (!name) {
        app::MsgAlert("Form Initialization Failed!", "System Error Occured!", 1);
        return int(kFormFailed);
    }
    m_txtCustomSizeName->setText(QString::fromStdString(*name));
    // A new size starts as 8.5 × 11 inches in English and as 210 × 297 mm in other languages,
    // matching the unit chosen above.
    m_txtWidth->setText(QString::fromStdString(CreateStringWithDouble(english ? 8.5 : 210.0, 1).value_or("")));
    m_txtLength->setText(QString::fromStdString(CreateStringWithDouble(english ? 11.0 : 297.0, english ? 0 : 1).value_or("")));
    return 0;
}

double CustomSizeAddWindow::Parse(const QLineEdit* field) const
{
    const std::string text = field->text().toStdString();
    return GetDoubleWithString(&text, 2);
}

// If no text can be made for the value, an alert appears and the field keeps its old text.
void CustomSizeAddWindow::ShowLength(QLineEdit* field, double value, bool mm)
{
    const std::optional<std::string> text = CustomSizeLengthText(value, mm);
    if (!text) {
        app::MsgAlert("Size Refresh Failed!", "System Error Occured!", kRequiredMissing);
        return;
    }
    field->setText(QString::fromStdString(*text));
}

void CustomSizeAddWindow::Refused(const char* textKey, bool withSeparators)
{
    const std::string text = withSeparators ? SeparatorFilledText(textKey).value_or(QString()).toStdString()
                                            : LocalizedString(textKey);
    app::MsgNotify(LocalizedString("KyrQvMon"), text);
    // After the notice, the main settings window is brought forward if there is one.
    if (QVMainWndController* s = SettingsWindow(); s && s->mainWindow())
        s->mainWindow()->activateWindow();
}

// unitTag is the unit the numbers are in, which need not be the checked button: radioAction passes
// the previous unit.
bool CustomSizeAddWindow::isValidSetting(double width, double length, int unitTag)
{
    if (IsCustomSizeInLimits(Family(), TagIsMM(unitTag), width, length))
        return true;
    Refused(CustomSizeTextKeys(Family()).invalidNumber, true);
    return false;
}

bool CustomSizeAddWindow::isValidName(const QString& name)
{
    // A name of blanks alone is refused like an empty one.
    if (!name.trimmed().isEmpty())
        return true;
    Refused("CustomPageInvalidName", false);
    return false;
}

// The clicked button is already checked on entry, while m_iRadioIndex still holds the unit the
// fields are written in. The lengths are therefore checked against the old unit before anything is
// converted.
void CustomSizeAddWindow::radioAction()
{
    const int tag = m_rdIchOrMm->checkedId();
    if (tag == m_iRadioIndex)
        return;
    double width = Parse(m_txtWidth), length = Parse(m_txtLength);
    if (!isValidSetting(width, length, m_iRadioIndex)) {
        // m_iRadioIndex is left as it was, so recoverUnit can check the old button again once the
        // timer fires.
        m_timer->start();
        return;
    }
    m_iRadioIndex = tag;
    const bool mm = TagIsMM(tag);
    if (tag == m_nUnit) {
        // Back in the unit the values were typed in: exactly those values, no round trip.
        width = m_dWidth;
        length = m_dLength;
    } else {
        width = ConvertCustomSizeLength(width, mm);
        length = ConvertCustomSizeLength(length, mm);
    }
    SetFormatters(tag);
    ShowLength(m_txtWidth, width, mm);
    ShowLength(m_txtLength, length, mm);
}

void CustomSizeAddWindow::recoverUnit()
{
    if (QRadioButton* b = unitRadio(m_iRadioIndex))
        b->setChecked(true);
}

// Records both lengths with the unit in force at each edit. If 210 is typed in millimetres, going
// to inches and back gives 210 again, whereas converting a rounded 8.27 inches would give 210.058.
// An edit made in inches makes the inch values the new base.
void CustomSizeAddWindow::beginChangeText()
{
    m_dWidth = Parse(m_txtWidth);
    m_dLength = Parse(m_txtLength);
    m_nUnit = m_rdIchOrMm->checkedId();
}

int CustomSizeAddWindow::saveConfig()
{
    QString name = m_txtCustomSizeName->text();
    const double width = Parse(m_txtWidth), length = Parse(m_txtLength);
    const int tag = m_rdIchOrMm->checkedId();
    // The size is checked first and || stops at the first failure, so at most one message appears.
    if (!isValidSetting(width, length, tag) || !isValidName(name))
        return int(kCustomSizeRefused);
    if (name.size() > kMaxName)
        name = name.left(kMaxName);
    // Trimming follows the cut, so a blank left at the end by cutting at 62 characters goes too.
    name = name.trimmed();
    const QVResult r = Store(m_s32Index, name.toStdString(), width, length, int8_t(tag));
    if (r != 0)
        StoreFailed(r);
    return int(r);
}

void CustomSizeAddWindow::okAction()
{
    // Only refused input keeps the window open. A failed Store has already been reported by
    // StoreFailed, and the window closes.
    if (uint32_t(saveConfig()) == kCustomSizeRefused)
        return;
    // Closing comes first because it enables the list again before the list is told.
    closeWindow();
    if (m_custSizeWnd)
        m_custSizeWnd->sizeWritten();
}

void CustomSizeAddWindow::cancelAction() { closeWindow(); }

// The window is hidden, not destroyed, so its widgets keep their state, including the checked unit
// that readConfig looks at on the next opening.
void CustomSizeAddWindow::closeWindow()
{
    if (m_custSizeWnd)
        m_custSizeWnd->setEnable(true);
    setWindowOpened(false);
    if (QWidget* w = window())
        w->hide();
}

} // namespace qv::ui
