/*
 * Builds the sheet's controls at construction, fills them from the save-folder view at opening and
 * copies changed values back to that view on OK. openWindow must find out whether the current
 * application is an extension application before readConfig runs, because readConfig, switchRadio
 * and saveConfig then ask which values that application fixes; a fixed value is shown, locked and
 * not stored. The sheet works with radio tags 1 to 4 while the save-folder view keeps naming
 * codes, so tags are translated on reading, sampling and saving. User changes end in
 * updateFileName, which redraws the sample.
 */
#include "ui/settings/QVFileNameSetWndController.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/windows/HelpPages.h"
#include "app/windows/MessageBoxes.h"
#include "core/Localization.h"
#include "scan/output/ResultFileNaming.h"
#include "settings/extapp/NExtAppConfigMethods.h"
#include "settings/lists/AppLists.h"
#include "ui/QVTextFormatter.h"
#include "ui/settings/FileNameRules.h"
#include "ui/settings/QVMainWndController.h"
#include "ui/settings/SaveFolderSettingView.h"
#include "ui/settings/SettingsWindowKit.h"

namespace qv::ui {
namespace {

// saveConfig returns this as an int, where it turns negative, so okAction casts back to uint32_t
// before comparing.
constexpr uint32_t kHeadRefused = 0xC0001101;
// Keys of values an extension application can fix. 27 and 29 are numbers and go through Fixed; 28
// is text and is read directly.
constexpr int kExtKeyFileNameFormat = 27;
constexpr int kExtKeyFileName = 28;
constexpr int kExtKeyFileCounterDigits = 29;
constexpr int kMaxHead = 50;

QString L(const char* key) { return LocalizedText(key); }

// Evaluated as the base class argument, so the form is registered before the base constructor gets
// its name.
const char* FormName()
{
    return RegisteredForm("FileNameSetWindow", [] {
        auto* w = new OptionWindow;
        w->setObjectName(QStringLiteral("FileNameSetWindow"));
        return w;
    });
}

} // namespace

QVFileNameSetWndController::QVFileNameSetWndController() : app::QVMonitorWndController(FormName()) { Build(); }

QVFileNameSetWndController::~QVFileNameSetWndController()
{
    ReleaseOptionWindow(*this);
}

void QVFileNameSetWndController::Build()
{
    OptionWindow* w = PrepareOptionWindow(*this, "FileNameSetWindowTitle", [this] { cancelAction(); });
    if (!w)
        return;
    auto* outer = new QVBoxLayout(w);
    m_group = new QButtonGroup(w);
    const std::pair<int, const char*> radios[] = {
        {1, "FileNameFormatLocalDate"}, {2, "FileNameFormatHyphens"}, {3, "FileNameFormatStamp"}, {4, "FileNameFormatCustom"}};
    auto* grid = new QGridLayout;
    int row = 0;
    // The tag is the button's id in the group, so checkedId and radio work with the same 1 to 4.
    for (const auto& [tag, key] : radios) {
        auto* r = new QRadioButton(L(key));
        r->setObjectName(QStringLiteral("m_radioFileFormat%1").arg(tag));
        r->setAccessibleName(r->text());
        m_group->addButton(r, tag);
        grid->addWidget(r, row++, 0, 1, 3);
    }
    auto* headLabel = new QLabel(L("FileNameHeadLabel"));
    m_txtFileName = new QLineEdit;
    m_txtFileName->setObjectName(QStringLiteral("m_txtFileName"));
    m_txtFileName->setAccessibleName(headLabel->text());
    headLabel->setBuddy(m_txtFileName);
    (new QVTextFormatter(QVTextFormatRules(kMaxHead, 0, 0, false), m_txtFileName))->attach(m_txtFileName);
    auto* digitsLabel = new QLabel(L("FileCounterDigitsLabel"));
    m_btnCounter = new QComboBox;
    m_btnCounter->setObjectName(QStringLiteral("m_btnCounter"));
    m_btnCounter->setAccessibleName(digitsLabel->text());
    digitsLabel->setBuddy(m_btnCounter);
    // The item index equals the digit count: index 0 is no counter, index 3 is three digits.
    // readConfig and saveConfig rely on this and use the index unconverted.
    for (int d = 0; d <= 6; ++d)
        m_btnCounter->addItem(d == 0 ? L("FileCounterNone") : QString::number(d));
    grid->addWidget(headLabel, row, 1);
    grid->addWidget(m_txtFileName, row++, 2);
    grid->addWidget(digitsLabel, row, 1);
    grid->addWidget(m_btnCounter, row++, 2);
    outer->addLayout(grid);
    auto* sampleRow = new QHBoxLayout;
    m_txtFileNameExample = new QLabel;
    m_txtFileNameExample->setObjectName(QStringLiteral("m_txtFileNameExample"));
    m_txtFileNameExample->setAccessibleName(L("FileNameSampleLabel"));
    sampleRow->addWidget(m_txtFileNameExample, 1);
    outer->addLayout(sampleRow);
    const OptionButtons buttons = AddOptionButtons(outer);
    m_btnHelp = buttons.help;
    m_btnCancel = buttons.cancel;
    m_btnOK = buttons.ok;

    // idClicked answers user clicks, not setChecked, so readConfig has to call switchRadio itself.
    QObject::connect(m_group, &QButtonGroup::idClicked, w, [this](int tag) {
        setSelectTagWithFileFormatType(tag);
        switchRadio();
    });
    QObject::connect(m_btnCounter, qOverload<int>(&QComboBox::activated), w, [this](int) { updateFileName(); });
    QObject::connect(m_txtFileName, &QLineEdit::textChanged, w, [this] { updateFileName(); });
    QObject::connect(m_btnOK, &QPushButton::clicked, w, [this] { okAction(); });
    QObject::connect(m_btnCancel, &QPushButton::clicked, w, [this] { cancelAction(); });
    QObject::connect(m_btnHelp, &QPushButton::clicked, w, [] {
        const std::string page = LocalizedString("AppFileNameSetURL");
        app::LocateHelpPage(&page, nullptr);
    });
}

QRadioButton* QVFileNameSetWndController::radio(int tag) const
{
    return qobject_cast<QRadioButton*>(m_group->button(tag));
}

// Empty when the application is no extension application or GetConfig fails for the key; callers
// then use the save-folder view's value and leave the control editable.
std::optional<long> QVFileNameSetWndController::Fixed(int key) const
{
    if (!m_bExtApp)
        return std::nullopt;
    long v = 0;
    if (settings::NExtAppConfigMethods::GetConfig(key, &v) != 0)
        return std::nullopt;
    return v;
}

// A null mainWindow keeps the one from an earlier call. With none at all the result is 0xF0000001,
// whose low 16 bits make the alert show code 1, and the sheet is not shown.
uint32_t QVFileNameSetWndController::openWindow(QVMainWndController* mainWindow, int fileType)
{
    if (mainWindow)
        m_MainWindow = mainWindow;
    m_s32FileType = fileType;
    uint32_t r = m_MainWindow ? uint32_t(open()) : 0xF0000001;
    if (r == 0) {
        m_bExtApp = settings::IsExtensionApp(m_MainWindow->m_iCurrentAppID + 1);
        r = uint32_t(readConfig());
    }
    if (r != 0) {
        app::MsgAlert("File Name Set Window Failed to Open!", "System Error Occured!", int16_t(r & 0xFFFF));
        return r;
    }
    ShowOptionWindowOver(*this, m_MainWindow->mainWindow());
    setWindowOpened(true);
    m_MainWindow->setEnable(false);
    return 0;
}

int QVFileNameSetWndController::readConfig()
{
    const SaveFolderSettingView& folder = *m_MainWindow->saveFolderView();
    const std::optional<long> code = Fixed(kExtKeyFileNameFormat);
    for (QAbstractButton* b : m_group->buttons())
        b->setEnabled(!code);
    const std::optional<std::string> head =
        m_bExtApp ? settings::NExtAppConfigMethods::GetConfig(kExtKeyFileName) : std::nullopt;
    {
        // Without the blocker, setText would redraw the sample from a counter and radio not yet
        // loaded; switchRadio below draws it once everything is set.
        const QSignalBlocker block(m_txtFileName);
        m_txtFileName->setText(QString::fromStdString(head.value_or(folder.m_strFnamHed)));
    }
    const std::optional<long> digits = Fixed(kExtKeyFileCounterDigits);
    m_btnCounter->setCurrentIndex(int(digits.value_or(folder.m_nFcntDigit)));
    setSelectTagWithFileFormatType(TagForNamingCode(int(code.value_or(folder.m_nTypeFname))));
    switchRadio();
    return 0;
}

int QVFileNameSetWndController::getSelectFileNameFormatType() const { return m_group->checkedId(); }

// A tag outside 1 to 4 leaves the current choice alone.
void QVFileNameSetWndController::setSelectTagWithFileFormatType(int tag)
{
    if (tag < 1 || tag > 4)
        return;
    if (QAbstractButton* b = m_group->button(tag))
        b->setChecked(true);
}

// The head and counter can be edited just for tag 4, and then only if the extension application
// does not fix them. The sample is redrawn even when nothing was enabled or disabled.
void QVFileNameSetWndController::switchRadio()
{
    const bool custom = getSelectFileNameFormatType() == 4;
    const bool headFixed =
        m_bExtApp && settings::NExtAppConfigMethods::GetConfig(kExtKeyFileName).has_value();
    m_btnCounter->setEnabled(custom && !Fixed(kExtKeyFileCounterDigits));
    m_txtFileName->setEnabled(custom && !headFixed);
    updateFileName();
}

void QVFileNameSetWndController::updateFileName()
{
    m_txtFileNameExample->setText(QString::fromStdString(FileNameSample(
        LocalizedString("FileNameSamplePrefix2"), NamingCodeForTag(getSelectFileNameFormatType()), LocalTimeNow(),
        LocalizedString(kLocalFileNamePatternKey), m_txtFileName->text().toStdString(), m_btnCounter->currentIndex(),
        m_s32FileType)));
}

int QVFileNameSetWndController::saveConfig()
{
    // An extension application that fixes a naming code other than 3 leaves nothing to store, so
    // head and digits are skipped too.
    const std::optional<long> fixedCode = Fixed(kExtKeyFileNameFormat);
    if (fixedCode && *fixedCode != 3)
        return 0;
    SaveFolderSettingView& folder = *m_MainWindow->saveFolderView();
    const int code = NamingCodeForTag(getSelectFileNameFormatType());
    std::string head = m_txtFileName->text().left(kMaxHead).toStdString();
    const int digits = m_btnCounter->currentIndex();
    const bool headFixed = m_bExtApp && settings::NExtAppConfigMethods::GetConfig(kExtKeyFileName).has_value();
    // Every head that is stored is checked, whichever naming it is stored under.
    if (code == 3 || (!headFixed && head != folder.m_strFnamHed)) {
        // The refusal is the key of a localized message; an empty one means the head is accepted.
        // Digits go along because the check takes both.
        const std::string refusal = FileNameHeadRefusal(head, digits);
        if (!refusal.empty()) {
            app::MsgNotify(LocalizedString("KyrQvMon"), LocalizedString(refusal));
            // If the save-folder tab reports this sheet as open, activating the settings window
            // makes its onActivated bring the sheet to the front again.
            if (QWidget* w = m_MainWindow->mainWindow())
                w->activateWindow();
            return int(kHeadRefused);
        }
    }
    // Storing starts after the check, so a refused head leaves the save-folder view untouched.
    // Unchanged values do not turn on Apply.
    if (!headFixed && head != folder.m_strFnamHed) {
        m_MainWindow->quickMenuPresetRule(true);
        m_MainWindow->enableApplyButton(true);
        folder.m_strFnamHed = head;
    }
    if (!Fixed(kExtKeyFileCounterDigits) && digits != folder.m_nFcntDigit) {
        m_MainWindow->quickMenuPresetRule(true);
        m_MainWindow->enableApplyButton(true);
        folder.m_nFcntDigit = digits;
    }
    if (code != folder.m_nTypeFname && !fixedCode) {
        m_MainWindow->quickMenuPresetRule(true);
        m_MainWindow->enableApplyButton(true);
        folder.m_nTypeFname = code;
    }
    return 0;
}

// Clearing m_bExtApp makes Fixed answer empty from here on, so values must be saved before this
// call, as okAction does.
void QVFileNameSetWndController::closeWindow()
{
    setWindowOpened(false);
    m_bExtApp = false;
    if (QWidget* w = window())
        w->hide();
    if (m_MainWindow)
        m_MainWindow->setEnable(true);
}

void QVFileNameSetWndController::okAction()
{
    if (uint32_t(saveConfig()) == kHeadRefused)
        return;
    closeWindow();
    m_MainWindow->updateFileName();
}

void QVFileNameSetWndController::cancelAction() { closeWindow(); }

} // namespace qv::ui
