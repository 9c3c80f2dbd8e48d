/*
 * Takes a typed profile name and saves the scanning settings under it, either as a new entry at
 * the end of the profile list or over the entry that already has the name. OK runs saveConfig(),
 * which checks the name, looks it up and either adds the profile at once or puts up a question
 * whose answer comes back through sheetWindowAction() and Replace(). Both paths give the profile a
 * fresh settings folder, make it current and have the settings window save and read its values
 * again. m_bAnyWindowValueChanged carries the success to closeWindow(), which turns on Apply, so
 * it must be set before that call.
 */
#include "ui/settings/QVSaveSettingWndController.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/windows/HelpPages.h"
#include "app/windows/MessageBoxes.h"
#include "core/Localization.h"
#include "settings/ConfigKinds.h"
#include "settings/NConfigMethods.h"
#include "ui/QVTextFormatter.h"
#include "ui/settings/ProfileFolders.h"
#include "ui/settings/ProfileNames.h"
#include "ui/settings/ProfileView.h"
#include "ui/settings/QVMainWndController.h"
#include "ui/settings/SettingsWindowKit.h"

namespace qv::ui {
namespace {

using settings::NConfigMethods;

// Returned before any store call is made, so the list is unchanged and the window stays open.
constexpr int kNameRefused = 4353;
// Shown in the alert for failures that bring no result code of their own: the sheet, the entry
// count or the folder copy.
constexpr int kListProblem = -3;
constexpr uint32_t kSheetReplace = 0;

// Called in the constructor's initializer list, so the form is registered before Build() casts
// window() to the OptionWindow made here.
const char* FormName()
{
    return RegisteredForm("SaveSettingWindow", [] {
        auto* w = new OptionWindow;
        w->setObjectName(QStringLiteral("SaveSettingWindow"));
        return w;
    });
}

} // namespace

QVSaveSettingWndController::QVSaveSettingWndController() : app::QVMonitorWndController(FormName()) { Build(); }

// onCancel captures this, so it is cleared before the controller goes and the window cannot call
// into a destroyed object.
QVSaveSettingWndController::~QVSaveSettingWndController()
{
    if (auto* w = dynamic_cast<OptionWindow*>(window()))
        w->onCancel = nullptr;
}

void QVSaveSettingWndController::Build()
{
    auto* w = dynamic_cast<OptionWindow*>(window());
    if (!w)
        return;
    w->setWindowTitle(LocalizedText("SaveSettingWindowTitle"));
    w->setAccessibleName(w->windowTitle());
    w->onCancel = [this] { cancelAction(); };
    auto* column = new QVBoxLayout(w);
    auto* label = new QLabel(LocalizedText("ProfileNameLabel"));
    m_txtProfileName = new QLineEdit;
    m_txtProfileName->setObjectName(QStringLiteral("m_txtProfileName"));
    m_txtProfileName->setAccessibleName(label->text());
    m_txtProfileName->setMinimumWidth(300);
    label->setBuddy(m_txtProfileName);
    (new QVTextFormatter(QVTextFormatRules(kMaxProfileNameLength, 0, 0, false), m_txtProfileName))
        ->attach(m_txtProfileName);
    column->addWidget(label);
    column->addWidget(m_txtProfileName);
    const OptionButtons buttons = AddOptionButtons(column);
    m_btnHelp = buttons.help;
    m_btnCancel = buttons.cancel;
    m_btnOK = buttons.ok;
    // The window is the context object of these connections, so they end with it.
    QObject::connect(m_btnOK, &QPushButton::clicked, w, [this] { okAction(); });
    QObject::connect(m_btnCancel, &QPushButton::clicked, w, [this] { cancelAction(); });
    QObject::connect(m_btnHelp, &QPushButton::clicked, w, [this] { helpAction(); });
}

// Starts each showing with an empty field and a cleared change flag. The answer is 0 even when
// open() fails or no settings window was given; nothing is shown then.
int QVSaveSettingWndController::openWindow(QVMainWndController* mainWindow, int16_t configItemIndex)
{
    m_bAnyWindowValueChanged = false;
    m_txtProfileName->clear();
    m_mainWindow = mainWindow;
    m_configItemIndex = configItemIndex;
    if (open() != 0 || !m_mainWindow)
        return 0;
    QWidget* w = window();
    // setParent() with window flags hides the widget, and modality takes effect only on a hidden
    // window, so both come before show().
    w->setParent(m_mainWindow->mainWindow(), Qt::Dialog);
    w->setWindowModality(Qt::WindowModal);
    w->adjustSize();
    repositionWindow(m_mainWindow->mainWindow());
    w->show();
    m_txtProfileName->setFocus();
    setWindowOpened(true);
    // closeWindow() undoes this, so each way out of the window has to go through it.
    m_mainWindow->setEnable(false);
    return 0;
}

// The name as it is stored. The lookup in saveConfig() and the later replacement both use it, so "
// Office " and "Office" mean the same profile.
std::string QVSaveSettingWndController::TrimmedName() const
{
    return m_txtProfileName->text().trimmed().toStdString();
}

bool QVSaveSettingWndController::isValidName(const std::string& name)
{
    if (IsValidProfileName(name))
        return true;
    app::MsgNotify(LocalizedString("KyrQvMon"), LocalizedString("ProfileInvalidName"));
    if (m_mainWindow && m_mainWindow->mainWindow())
        m_mainWindow->mainWindow()->activateWindow();
    return false;
}

// The code goes into the alert only; saveConfig() returns 0xF0000001 whichever step failed.
void QVSaveSettingWndController::Fail(int code)
{
    app::MsgAlert("Save Setting Failed!", "System Error Occured!", int16_t(code));
}

// Needs the settings window handed to openWindow(). A result of 0 means either that the profile
// was added or that the replace question is now showing.
int QVSaveSettingWndController::saveConfig()
{
    if (!isValidName(m_txtProfileName->text().toStdString()))
        return kNameRefused;
    const std::string name = TrimmedName();
    long found = 0;
    if (QVResult r = NConfigMethods::GetConfigRepeatSettingIndex(name, &found); r != 0) {
        Fail(int(r));
        return int(0xF0000001);
    }
    // The lookup answers kMaxProfiles when no profile has the name; another value is the index of
    // the existing one.
    if (found != kMaxProfiles) {
        // A profile of that name exists: ask first.
        if (!m_sheetWindowController)
            m_sheetWindowController = app::QVSheetWndController::initWithObserver(this);
        if (!m_sheetWindowController || m_sheetWindowController->openWindow(kSheetReplace) != 0) {
            Fail(kListProblem);
            return int(0xF0000001);
        }
        const std::string above = FillFormat(LocalizedString("ReplaceConfigMsg"), {name}), below;
        m_sheetWindowController->setText(&above, &below);
        m_sheetWindowController->setButton(0, 2, true, true, false);
        m_sheetWindowController->setButton(1, 3, true, false, false);
        m_sheetWindowController->setButton(2, 1, false, false, true);
        m_sheetWindowController->showWindow(window());
        // Nothing is saved yet: the sheet reports the button to sheetWindowAction(), which does
        // the rest.
        return 0;
    }

    const uint8_t type = uint8_t(m_mainWindow->selectedTypeByte());
    // The count before the add is also the index of the new entry: with three profiles at 0 to 2,
    // the new one goes to 3 and the count must then be 4.
    const long last = NConfigMethods::GetConfigSettingCount();
    if (QVResult r = NConfigMethods::AddConfigSettingAtIndex(type, last, name); r != 0) {
        Fail(int(r));
        return int(0xF0000001);
    }
    if (NConfigMethods::GetConfigSettingCount() != last + 1) {
        Fail(kListProblem);
        return int(0xF0000001);
    }
    // The new profile carries the current profile's folder name: it gets a copy of its own.
    const std::optional<std::string> fresh =
        CopyToFreshAppSettingsFolder(ProfileAppSettingsFolderName(last), m_mainWindow->host().newExtAppSettingFiles());
    if (!fresh) {
        Fail(kListProblem);
        return int(0xF0000001);
    }
    NConfigMethods::SetConfigAtIndex(last, settings::kAppSettingsFolder, *fresh);
    NConfigMethods::SetConfigSettingIndex(last);
    // Set before closeWindow(), which reads the flag to turn on Apply and then clears it.
    m_bAnyWindowValueChanged = true;
    closeWindow();
    m_mainWindow->saveConfig();
    m_mainWindow->readConfig();
    return 0;
}

// Looks the name up again instead of keeping the index from saveConfig(); an index outside the
// list ends it before anything is changed.
bool QVSaveSettingWndController::Replace(const std::string& name)
{
    long n = 0;
    if (NConfigMethods::GetConfigRepeatSettingIndex(name, &n) != 0 || n < 0 || n >= NConfigMethods::GetConfigSettingCount())
        return false;
    SettingsWindowHost& host = m_mainWindow->host();
    const uint8_t type = uint8_t(m_mainWindow->selectedTypeByte());
    // The old folder's name is read and queued while entry n still holds it; the steps below
    // overwrite it.
    QueueAppSettingsFolder(ProfileAppSettingsFolderName(n), host.extAppSettingFiles());
    if (n >= 1) {
        long current = 0;
        NConfigMethods::GetConfigSettingIndex(&current);
        // Read before entry n is written, because n may itself be the current profile, whose
        // folder is the source of the copy.
        const std::optional<std::string> currentFolder = ProfileAppSettingsFolderName(current);
        if (NConfigMethods::AddConfigSettingAtIndex(type, n, name) != 0)
            return false;
        const std::optional<std::string> fresh = CopyToFreshAppSettingsFolder(currentFolder, host.newExtAppSettingFiles());
        if (!fresh)
            return false;
        NConfigMethods::SetConfigAtIndex(n, settings::kAppSettingsFolder, *fresh);
    } else {
        // The default profile: a fresh profile made at the end is copied over the top level.
        const long last = NConfigMethods::GetConfigSettingCount();
        if (NConfigMethods::AddConfigSettingAtIndex(type, last, name) != 0)
            return false;
        // With three profiles, the temporary one sits at 3, is copied over 0 and is then deleted,
        // so the list is back to three entries. If the copy fails, the temporary entry is still
        // removed.
        if (NConfigMethods::ReplaceConfigSettingAtIndex(last, 0) != 0) {
            NConfigMethods::DeleteConfigSettingAtIndex(last);
            return false;
        }
        // Entry 0 now has the folder name that came with the temporary profile, so the files are
        // copied from that folder.
        const std::optional<std::string> fresh =
            CopyToFreshAppSettingsFolder(ProfileAppSettingsFolderName(0), host.newExtAppSettingFiles());
        // Deleted before the folder result is tested, so the temporary entry goes in either case.
        NConfigMethods::DeleteConfigSettingAtIndex(last);
        if (!fresh)
            return false;
        NConfigMethods::SetConfigAtIndex(0, settings::kAppSettingsFolder, *fresh);
    }
    NConfigMethods::SetConfigSettingIndex(n);
    m_mainWindow->saveConfig();
    m_mainWindow->readConfig();
    // Read by closeWindow(), which sheetWindowAction() calls after a successful replacement.
    m_bAnyWindowValueChanged = true;
    return true;
}

void QVSaveSettingWndController::sheetWindowAction(QObject*, int button, uint32_t)
{
    if (m_mainWindow)
        m_mainWindow->host().updateDockIcon();
    // Only the question goes away; this window stays open with the typed name, ready for another.
    if (button == 1) {
        ReleaseSheet(m_sheetWindowController);
        return;
    }
    // The name is taken from the field again, and the sheet and the window close only once
    // Replace() has succeeded.
    if (button != 0 || !Replace(TrimmedName()))
        return;
    ReleaseSheet(m_sheetWindowController);
    closeWindow();
}

// Serves both saving and cancelling. After a cancel the change flag is false, so the preset and
// Apply stay as they were and the settings window is just enabled again.
void QVSaveSettingWndController::closeWindow()
{
    if (m_bAnyWindowValueChanged && m_mainWindow) {
        SettingsWindowHost& host = m_mainWindow->host();
        // A saved profile moves the Quick Menu selection to the custom preset, but only when the
        // settings window has finished reading its values.
        if (host.quickMenuOn() && host.quickMenuPreset() != kPresetCustom && m_mainWindow->m_bReadConfigEnd)
            m_mainWindow->profileView()->setQMSelectedButton(kPresetCustom);
        m_mainWindow->enableApplyButton(true);
    }
    m_bAnyWindowValueChanged = false;
    setWindowOpened(false);
    if (QWidget* w = window())
        w->hide();
    if (m_mainWindow)
        m_mainWindow->setEnable(true);
}

// The result of saveConfig() is not needed here, since a refusal or failure has already been
// reported to the user.
void QVSaveSettingWndController::okAction()
{
    if (m_mainWindow)
        m_mainWindow->host().updateDockIcon();
    saveConfig();
}

void QVSaveSettingWndController::cancelAction()
{
    if (m_mainWindow)
        m_mainWindow->host().updateDockIcon();
    closeWindow();
}

// The page is looked up as localized text, so it can differ by language.
void QVSaveSettingWndController::helpAction()
{
    const std::string page = LocalizedString("AddNewProfileURL");
    app::LocateHelpPage(&page, nullptr);
}

} // namespace qv::ui
