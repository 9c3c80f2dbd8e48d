/*
 * Builds and runs the save part of the settings window: destination folder, file name sample and
 * the rename check box. The setters change fields and Refresh() copies them to the controls, so
 * the fields, not the widgets, hold the state. The folder shown comes from card mode, an extension
 * application or the user's own setting, in that order. User changes reach the settings window
 * through enableApplyButton(), while values set during reading are meant to leave Apply alone. The
 * folder panel and the file name sheet are child windows, reported through
 * isChildWindowOpenning().
 */
#include "ui/settings/SaveFolderSettingView.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <unistd.h>

#include <filesystem>

#include "app/windows/MessageBoxes.h"
#include "core/Localization.h"
#include "core/files/TempFolders.h"
#include "ui/settings/FileOptionView.h"
#include "ui/settings/QVFileNameSetWndController.h"
#include "ui/settings/QVMainWndController.h"
#include "ui/settings/SettingsWindowKit.h"

namespace qv::ui {
namespace {

QString L(const char* key) { return LocalizedText(key); }

// The key under which the settings window is asked for a rename value fixed by an extension
// application.
constexpr int kExtKeyRename = 40;

} // namespace

SaveFolderSettingView::SaveFolderSettingView(QVMainWndController* owner) : SettingsTabView(owner)
{
    // Kept as a replaceable callable. access() also fails for a folder that does not exist, so
    // such a path counts as not writable.
    isWritable = [](const std::string& path) { return ::access(path.c_str(), W_OK) == 0; };
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("m_viewSaveFolderSetting"));
    auto* outer = new QVBoxLayout(view);
    auto* title = new QLabel(L("Save"));
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    outer->addWidget(title);

    auto* grid = new QGridLayout;
    auto* folderLabel = new QLabel(L("SaveFolderLabel"));
    m_txtSaveFolder = new QLineEdit;
    m_txtSaveFolder->setObjectName(QStringLiteral("m_txtSaveFolder"));
    // The path cannot be typed; it changes through the folder panel or setSaveFolder(), so a
    // chosen folder passes the write test first.
    m_txtSaveFolder->setReadOnly(true);
    m_txtSaveFolder->setAccessibleName(folderLabel->text());
    folderLabel->setBuddy(m_txtSaveFolder);
    m_btnBrowse = new QPushButton(L("BrowseButtonTitle"));
    m_btnBrowse->setObjectName(QStringLiteral("m_btnBrowse"));
    m_btnBrowse->setAccessibleName(m_btnBrowse->text());
    grid->addWidget(folderLabel, 0, 0);
    grid->addWidget(m_txtSaveFolder, 0, 1);
    grid->addWidget(m_btnBrowse, 0, 2);
    m_txtBGOCRFolder = new QLabel;
    m_txtBGOCRFolder->setObjectName(QStringLiteral("m_txtBGOCRFolder"));
    m_txtBGOCRFolder->setWordWrap(true);
    m_txtBGOCRFolder->hide();
    grid->addWidget(m_txtBGOCRFolder, 1, 1, 1, 2);
    auto* nameLabel = new QLabel(L("FileNameLabel"));
    m_txtFileNameEx = new QLabel;
    m_txtFileNameEx->setObjectName(QStringLiteral("m_txtFileNameEx"));
    m_txtFileNameEx->setAccessibleName(nameLabel->text());
    m_btnFileName = new QPushButton(L("FileNameButtonTitle"));
    m_btnFileName->setObjectName(QStringLiteral("m_btnFileName"));
    m_btnFileName->setAccessibleName(m_btnFileName->text());
    grid->addWidget(nameLabel, 2, 0);
    grid->addWidget(m_txtFileNameEx, 2, 1);
    grid->addWidget(m_btnFileName, 2, 2);
    grid->setColumnStretch(1, 1);
    outer->addLayout(grid);
    m_chkRename = new QCheckBox(L("RenameAfterScanningCheck"));
    m_chkRename->setObjectName(QStringLiteral("m_chkRename"));
    m_chkRename->setAccessibleName(m_chkRename->text());
    outer->addWidget(m_chkRename);
    outer->addStretch(1);
    m_contentView = view;

    // The folder that SaveFolder() answers in card mode.
    GetTempFolder(&m_strUserTmpFolder, "CardModeFiles");
    // Kept as the unfilled pattern, so displayFolderNoteWithApplicationName() can fill it again
    // for another application.
    m_strFolderPathNote = L("BGOCRFolderNote");

    QObject::connect(m_btnBrowse, &QPushButton::clicked, view, [this] { browserAction(); });
    QObject::connect(m_btnFileName, &QPushButton::clicked, view, [this] { fileNameAction(); });
    // clicked fires for the user's clicks but not for setChecked(), so setRenameAfterScanning()
    // can fill the box without turning on Apply.
    QObject::connect(m_chkRename, &QCheckBox::clicked, view, [this](bool on) { renameAfterScanningAction(on); });
    Refresh();
}

SaveFolderSettingView::~SaveFolderSettingView() = default;

// The panel is tracked by a flag because it is opened without waiting; the flag stays set while a
// refused folder leads to a second panel.
bool SaveFolderSettingView::isChildWindowOpenning() const
{
    return m_bPanelOpen || (m_fileNameSetWndController && m_fileNameSetWndController->isWindowOpenning());
}

void SaveFolderSettingView::makeChildWindowFront()
{
    if (m_fileNameSetWndController && m_fileNameSetWndController->isWindowOpenning())
        m_fileNameSetWndController->makeWindowFront();
}

QVFileNameSetWndController* SaveFolderSettingView::fileNameSheet()
{
    // Made when first wanted: the settings window opens faster without it.
    if (!m_fileNameSetWndController)
        m_fileNameSetWndController = std::make_unique<QVFileNameSetWndController>();
    return m_fileNameSetWndController.get();
}

// Card mode wins over the extension application's folder, which wins over the user's own. A folder
// not yet set gives an empty string.
std::string SaveFolderSettingView::SaveFolder() const
{
    if (m_bCardMode)
        return m_strUserTmpFolder;
    const std::optional<std::string>& f = m_bExtAppSaveFolder ? m_ExtAppSaveFolder : m_SaveFolder;
    return f.value_or("");
}

// Ignored in card mode, where the folder is fixed. For the user's own folder, a first "/a" is
// stored quietly, a second "/a" changes nothing, and "/b" then applies the preset rule and turns
// on Apply. An extension application's folder is stored without either.
void SaveFolderSettingView::setSaveFolder(const std::string& path)
{
    if (m_bCardMode)
        return;
    if (m_bExtAppSaveFolder) {
        m_ExtAppSaveFolder = path;
    } else if (!m_SaveFolder) {
        m_SaveFolder = path; // the first set of a reading pass
    } else if (*m_SaveFolder != path) {
        m_SaveFolder = path;
        m_mainController->quickMenuPresetRule(false);
        m_mainController->enableApplyButton(true);
    }
    Refresh();
}

void SaveFolderSettingView::setBEnableBrowser(bool on)
{
    m_bEnableBrowser = on;
    Refresh();
}

void SaveFolderSettingView::setFileNameEx(const QString& sample)
{
    m_FileNameEx = sample;
    Refresh();
}

// Touches only the controls, never the fields, so it may be called after any change and as often
// as needed.
void SaveFolderSettingView::Refresh()
{
    m_txtSaveFolder->setText(QString::fromStdString(SaveFolder()));
    m_txtFileNameEx->setText(m_FileNameEx);
    m_txtFileNameEx->setHidden(m_bHideFileNameEx);
    m_btnBrowse->setEnabled(m_bEnableBrowser);
    m_btnFileName->setEnabled(m_bEnableFileNameFormat);
}

void SaveFolderSettingView::updateControlStatusForCardMode(bool cardMode)
{
    // Without a real change of mode the fields are left alone, so a value given to
    // setBEnableBrowser() survives repeated calls. A real change overwrites it: leaving card mode
    // enables both buttons.
    if (cardMode == m_bCardMode)
        return;
    m_bCardMode = cardMode;
    m_bEnableBrowser = !cardMode;
    m_bEnableFileNameFormat = !cardMode;
    m_bHideFileNameEx = cardMode;
    Refresh();
}

// With the Quick Menu on, the box is cleared and locked whatever the value. Otherwise a value
// fixed by an extension application wins and locks the box: value 1 with a fixed 0 shows it
// unchecked and disabled. m_iRename is not written here.
void SaveFolderSettingView::setRenameAfterScanning(int value)
{
    if (m_mainController->host().quickMenuOn()) {
        m_chkRename->setChecked(false);
        m_chkRename->setEnabled(false);
        return;
    }
    const std::optional<long> fixed = m_mainController->extAppFixedValue(kExtKeyRename);
    m_chkRename->setChecked((fixed ? *fixed : value) != 0);
    m_chkRename->setEnabled(!fixed);
}

void SaveFolderSettingView::renameAfterScanningAction(bool checked)
{
    m_iRename = checked ? 1 : 0;
    m_mainController->enableApplyButton(true);
}

// The note can appear only while browsing is disabled; with the Browse button enabled, a request
// to show it is overruled.
void SaveFolderSettingView::setBGOCRTextHidden(bool hidden)
{
    m_txtBGOCRFolder->setHidden(m_bEnableBrowser ? true : hidden);
}

void SaveFolderSettingView::displayFolderNoteWithApplicationName(const QString& name)
{
    m_txtBGOCRFolder->setText(QString::fromStdString(FillFormat(m_strFolderPathNote.toStdString(), {name.toStdString()})));
}

// Starts in the user's own folder if it still exists, then in Pictures, then in the home folder.
// An extension application's folder is not used as the start.
void SaveFolderSettingView::browserAction()
{
    namespace fs = std::filesystem;
    std::error_code ec;
    QString start;
    // The error_code form reports a failed check as false instead of throwing.
    if (m_SaveFolder && fs::exists(*m_SaveFolder, ec))
        start = QString::fromStdString(*m_SaveFolder);
    else if (QDir(QDir::homePath() + QStringLiteral("/Pictures")).exists())
        start = QDir::homePath() + QStringLiteral("/Pictures");
    else
        start = QDir::homePath();
    delete m_panel;
    m_panel = new QFileDialog(m_mainController->mainWindow(), QString(), start);
    m_panel->setFileMode(QFileDialog::Directory);
    m_panel->setOption(QFileDialog::ShowDirsOnly, true);
    m_panel->setOption(QFileDialog::DontUseNativeDialog, true);
    m_panel->setLabelText(QFileDialog::Accept, L("ChooseButtonTitle"));
    m_panel->setWindowModality(Qt::WindowModal);
    m_bPanelOpen = true;
    // The handler keeps its own pointer to this panel and does not depend on m_panel, which
    // openPanelDidEnd() clears.
    QFileDialog* panel = m_panel;
    QObject::connect(panel, &QFileDialog::finished, m_contentView, [this, panel](int result) {
        const QStringList chosen = panel->selectedFiles();
        openPanelDidEnd(result == QDialog::Accepted,
                        chosen.isEmpty() ? std::string() : chosen.front().toStdString());
    });
    // Returns at once; the choice arrives later through the finished signal.
    m_panel->open();
}

void SaveFolderSettingView::openPanelDidEnd(bool accepted, const std::string& path)
{
    if (m_panel) {
        m_panel->hide();
        // This runs inside the panel's own finished signal, so the panel is deleted later from the
        // event loop and not under its own call.
        m_panel->deleteLater();
        m_panel = nullptr;
    }
    if (accepted && !path.empty()) {
        // A folder that cannot be written to is refused with a notice and a new panel opens. The
        // early return skips the reset of m_bPanelOpen, as a child window is showing again.
        if (!isWritable(path)) {
            // The old folder stays; the user chooses again.
            app::MsgNotify(LocalizedString("00000016"), LocalizedString("00000116"));
            if (QWidget* w = m_mainController->mainWindow())
                w->activateWindow();
            browserAction();
            return;
        }
        // Cleared first, so that setSaveFolder() stores the path as the user's own folder and not
        // as the extension application's.
        m_bExtAppSaveFolder = false;
        setSaveFolder(path);
    }
    m_bPanelOpen = false;
}

// Does nothing while a child window of the settings window is open, so the sheet cannot be opened
// twice or next to the folder panel.
void SaveFolderSettingView::fileNameAction()
{
    if (m_mainController->isChildWindowOpenning())
        return;
    const FileOptionView* fo = m_mainController->fileOptionView();
    // The sheet gets the file format in force: the extension application's when it sets one,
    // otherwise the user's.
    const int format = m_mainController->m_bIsExtAppFileFormat ? fo->m_nExtFileFormat : fo->m_fileFormat;
    fileNameSheet()->openWindow(m_mainController, format);
}

} // namespace qv::ui
