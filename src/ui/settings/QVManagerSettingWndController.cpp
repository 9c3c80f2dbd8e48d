/*
 * Shows the scan profiles as a list in which they can be renamed, deleted, reordered and switched
 * between two device families. An edit changes both the open configuration, through
 * NConfigMethods, and the parallel arrays of names and icons from which ReloadList draws the rows.
 * m_nSavedIndex is adjusted so that it follows the selected profile. Run on its own, the window
 * opens the configuration itself and asks about unsaved changes on closing; run from the
 * scan-settings window, it shares that window's configuration and leaves saving to it. Both ways
 * of closing end in FinishClose.
 */
#include "ui/settings/QVManagerSettingWndController.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>

#include "app/windows/HelpPages.h"
#include "app/windows/MessageBoxes.h"
#include "app/windows/WindowTypeCode.h"
#include "core/Localization.h"
#include "core/log/ConsoleLog.h"
#include "settings/ConfigKinds.h"
#include "settings/NConfigMethods.h"
#include "settings/extapp/ExtAppRegistry.h"
#include "settings/extapp/ExtAppSettingFiles.h"
#include "ui/settings/ApplicationImages.h"
#include "ui/settings/ProfileFolders.h"
#include "ui/settings/ProfileListWidget.h"
#include "ui/settings/ProfileNames.h"
#include "ui/settings/ProfileView.h"
#include "ui/settings/QVMainWndController.h"
#include "ui/settings/SettingsWindowHost.h"
#include "ui/settings/SettingsWindowKit.h"

namespace qv::ui {
namespace {

using settings::NConfigMethods;

constexpr int kMainDeviceSeries = 101;
constexpr int kMainLatestUsedDevice = 102;
constexpr int kMainConnectedJ2XXX = 103;
constexpr int kMainConnectedHW400 = 104;
// Divides the two families: a device type whose low byte is below 40 belongs to selector item 1,
// and one from 40 up to item 2.
constexpr int kOverheadType = 40;
constexpr int kIconSize = 20;
// readConfig's own failure code for a profile without an icon. openWindow passes it on to the
// alert and to its caller.
constexpr int kNoIcon = 9;
constexpr int kSheetApply = 0;
constexpr int kSheetReplace = 1;

// The form is registered as a bare OptionWindow, since its name is needed for the base
// constructor. Build adds the contents afterwards, when there is a controller for the callbacks to
// call.
const char* FormName()
{
    return RegisteredForm("QVManagerSettingWindow", [] {
        auto* w = new OptionWindow;
        w->setObjectName(QStringLiteral("QVManagerSettingWindow"));
        return w;
    });
}

} // namespace

// The host may be empty here, because Build does not use it. A window opened from the
// scan-settings window takes that window's host instead.
QVManagerSettingWndController::QVManagerSettingWndController(std::shared_ptr<SettingsWindowHost> host)
    : app::QVMonitorWndController(FormName()), m_host(std::move(host))
{
    Build();
}

// Postpones making the host until the window is first opened on its own; openWindow then calls the
// maker once and keeps the result.
QVManagerSettingWndController::QVManagerSettingWndController(std::function<std::shared_ptr<SettingsWindowHost>()> hostMaker)
    : QVManagerSettingWndController(std::shared_ptr<SettingsWindowHost>())
{
    m_hostMaker = std::move(hostMaker);
}

QVManagerSettingWndController::~QVManagerSettingWndController()
{
    // These callbacks hold a bare pointer to this controller, so they are removed here in case the
    // window or the list is still there after it.
    if (auto* w = dynamic_cast<OptionWindow*>(window()))
        w->onCancel = nullptr;
    if (m_tblProfileList)
        m_tblProfileList->onDragStart = m_tblProfileList->onValidateDrop = m_tblProfileList->onDrop = nullptr;
}

// Outside the scan-settings window m_host must be set. openWindow makes sure of that by refusing
// to go on without a host.
SettingsWindowHost& QVManagerSettingWndController::Host() const
{
    return m_mainWindowController ? m_mainWindowController->host() : *m_host;
}

void QVManagerSettingWndController::Build()
{
    auto* w = dynamic_cast<OptionWindow*>(window());
    if (!w)
        return;
    w->setWindowTitle(LocalizedText("ManagerSettingWindowTitle"));
    w->setAccessibleName(w->windowTitle());
    w->onCancel = [this] { closeWndAction(); };
    auto* column = new QVBoxLayout(w);

    m_tblProfileList = new ProfileListWidget;
    m_tblProfileList->setObjectName(QStringLiteral("m_tblProfileList"));
    m_tblProfileList->setAccessibleName(LocalizedText("ProfileListAccessName"));
    m_tblProfileList->setIconSize(QSize(kIconSize, kIconSize));
    m_tblProfileList->setMinimumSize(320, 300);
    // The list reports a drag in three steps: the row picked up, the positions it passes over, and
    // the drop. A target is the position to insert before, so it can equal the number of rows.
    m_tblProfileList->onDragStart = [this](int row) { return writeRows(row); };
    m_tblProfileList->onValidateDrop = [this](int target) { return validateDrop(target); };
    m_tblProfileList->onDrop = [this](int target) { return acceptDrop(target); };
    column->addWidget(m_tblProfileList);

    // The strip under the list: remove, the operations and their disabled look-alike.
    auto* strip = new QHBoxLayout;
    m_profileRemoveBtn = new QPushButton(QStringLiteral("\u2212"));
    m_profileRemoveBtn->setObjectName(QStringLiteral("m_profileRemoveBtn"));
    m_profileRemoveBtn->setAccessibleName(LocalizedText("ProfileRemoveItem"));
    m_profileRemoveBtn->setToolTip(m_profileRemoveBtn->accessibleName());
    m_profileOpBtn = new QToolButton;
    m_profileOpBtn->setObjectName(QStringLiteral("m_profileOpBtn"));
    m_profileOpBtn->setText(LocalizedText("ProfileActionTitle"));
    m_profileOpBtn->setAccessibleName(m_profileOpBtn->text());
    m_profileOpBtn->setPopupMode(QToolButton::InstantPopup);
    auto* ops = new QMenu(m_profileOpBtn);
    // The window is the context object of this and the other connections, so Qt ends them when the
    // window is destroyed.
    QObject::connect(ops->addAction(LocalizedText("ProfileRenameItem")), &QAction::triggered, w,
                     [this] { renameProfile(); });
    QObject::connect(ops->addAction(LocalizedText("ProfileRemoveItem")), &QAction::triggered, w,
                     [this] { removeProfile(); });
    m_profileOpBtn->setMenu(ops);
    // updateOperationButton shows either this button or m_profileOpBtn, so the strip keeps its
    // look when the selected row allows no operation.
    m_profileDisableBtn = new QToolButton;
    m_profileDisableBtn->setObjectName(QStringLiteral("m_profileDisableBtn"));
    m_profileDisableBtn->setText(m_profileOpBtn->text());
    m_profileDisableBtn->setAccessibleName(m_profileOpBtn->text());
    m_profileDisableBtn->setEnabled(false);
    strip->addWidget(m_profileRemoveBtn);
    strip->addWidget(m_profileOpBtn);
    strip->addWidget(m_profileDisableBtn);
    strip->addStretch(1);
    column->addLayout(strip);

    m_boxSelectDeviceLine = new QFrame;
    m_boxSelectDeviceLine->setFrameShape(QFrame::HLine);
    column->addWidget(m_boxSelectDeviceLine);
    auto* selector = new QHBoxLayout;
    m_txtSelectDeviceName = new QLabel(LocalizedText("SelectDeviceLabel"));
    m_btnSelectDevice = new QComboBox;
    m_btnSelectDevice->setObjectName(QStringLiteral("m_btnSelectDevice"));
    m_btnSelectDevice->setAccessibleName(m_txtSelectDeviceName->text());
    m_txtSelectDeviceName->setBuddy(m_btnSelectDevice);
    // The order is relied on elsewhere: item 0 is a title that selectDeviceAction ignores, item 1
    // stands for the sheet-fed family and item 2 for the overhead one.
    m_btnSelectDevice->addItems({LocalizedText("SelectDeviceTitleItem"), LocalizedText("SelectDeviceSheetFedItem"),
                                 LocalizedText("SelectDeviceOverheadItem")});
    selector->addWidget(m_txtSelectDeviceName);
    selector->addWidget(m_btnSelectDevice, 1);
    column->addLayout(selector);

    auto* buttons = new QHBoxLayout;
    m_btnHelp = new QPushButton(QStringLiteral("?"));
    m_btnHelp->setAccessibleName(LocalizedText("HelpButtonAccessName"));
    m_btnClose = new QPushButton(LocalizedText("BtnCloseLable"));
    m_btnClose->setObjectName(QStringLiteral("m_btnClose"));
    m_btnClose->setAccessibleName(m_btnClose->text());
    // Keeps Close from acting as a dialog's default button, which Enter would press.
    m_btnClose->setAutoDefault(false);
    buttons->addWidget(m_btnHelp);
    buttons->addStretch(1);
    buttons->addWidget(m_btnClose);
    column->addLayout(buttons);

    QObject::connect(m_btnClose, &QPushButton::clicked, w, [this] { closeWndAction(); });
    QObject::connect(m_btnHelp, &QPushButton::clicked, w, [this] { helpAction(); });
    QObject::connect(m_profileRemoveBtn, &QPushButton::clicked, w, [this] { removeProfile(); });
    // activated is sent for a choice by the user and not for setCurrentIndex, so
    // updateSelectDeviceMenu can move the selection without switching the device again.
    QObject::connect(m_btnSelectDevice, qOverload<int>(&QComboBox::activated), w,
                     [this](int item) { selectDeviceAction(item); });
    QObject::connect(m_tblProfileList, &QListWidget::itemSelectionChanged, w, [this] { updateOperationButton(); });
    QObject::connect(m_tblProfileList, &QListWidget::itemChanged, w, [this](QListWidgetItem* item) {
        // Row and text are copied now because the item will not last: setObjectValue rebuilds the
        // list, which deletes it. The queued call also keeps that from happening while the list is
        // still sending this signal.
        const int row = m_tblProfileList->row(item);
        const QString text = item->text();
        // The edit is taken or refused by the rules; the row then shows what the list holds.
        QMetaObject::invokeMethod(
            m_tblProfileList, [this, row, text] { setObjectValue(row, text); }, Qt::QueuedConnection);
    });
}

// ---- opening

int QVManagerSettingWndController::openWnd(QVMainWndController* mainWindow)
{
    m_mainWindowController = mainWindow;
    return openWindow();
}

// Opens the configuration if the window runs on its own, reads the profiles, then fills and shows
// the window. A non-zero result means that nothing was shown.
int QVManagerSettingWndController::openWindow()
{
    m_bAnyWindowValueChanged = false;
    if (!embedded()) {
        if (!m_host && m_hostMaker)
            m_host = m_hostMaker();
        if (!m_host)
            return int(0xF0000001);
        settings::AddExtAppList(false);
        m_iSelectDeviceType = m_host->readIntValueFromMainConfigWithKey(kMainLatestUsedDevice);
        // The latest used device is the default. If scan value 4 is 2, another scan value replaces
        // it: value 3 when the stored device series is non-zero, value 2 when it is 0.
        if (m_host->getScanIntValueWithType(4) == 2)
            m_iSelectDeviceType = m_host->readIntValueFromMainConfigWithKey(kMainDeviceSeries) != 0
                                      ? m_host->getScanIntValueWithType(3)
                                      : m_host->getScanIntValueWithType(2);
        if (NConfigMethods::OpenConfig(uint8_t(m_iSelectDeviceType), false) != 0) {
            const std::optional<std::string> title = FindLocalizedString("OpenConfigurationFailed");
            const std::optional<std::string> text = FindLocalizedString("ProgramEnvironmentExceptionally");
            // The alert needs both texts, but the failure is returned whether or not they were
            // found.
            if (title && text)
                app::MsgAlertWithErrCode(title->c_str(), text->c_str(), 0);
            return int(0xF0000001);
        }
        NConfigMethods::AddProfileSettings();
    } else {
        m_iSelectDeviceType = m_mainWindowController->getSelectDeviceType();
    }
    int result = open();
    if (result == 0) {
        long index = 0;
        NConfigMethods::GetConfigSettingIndex(&index);
        // From here on m_nSavedIndex holds the selected profile. It is written back to the
        // configuration when the window closes or the device family changes.
        m_nSavedIndex = int(index);
        result = readConfig();
    }
    if (result != 0) {
        // Just a configuration opened above is closed here; one shared with the scan-settings
        // window is still in use there.
        if (!embedded())
            NConfigMethods::CloseConfig();
        app::MsgAlert("Manager Setting Window Failed to Open!", "System Error Occured!", int16_t(result & 0xFFFF));
        return result;
    }
    ReloadList();
    SelectRow(m_nSavedIndex);
    updateOperationButton();
    // Switching makes sense only with a device of both families known, and not from the
    // scan-settings window, which has already settled the device.
    const bool selector = !embedded() && getConnectedDeviceType(1) != 0 && getConnectedDeviceType(2) != 0;
    m_btnSelectDevice->setVisible(selector);
    m_txtSelectDeviceName->setVisible(selector);
    m_boxSelectDeviceLine->setVisible(selector);
    if (selector)
        updateSelectDeviceMenu();
    QWidget* w = window();
    if (embedded()) {
        // setParent hides the widget, so show comes after it. The scan-settings window is disabled
        // until closeWindow enables it again.
        w->setParent(m_mainWindowController->mainWindow(), Qt::Dialog);
        w->setWindowModality(Qt::WindowModal);
        w->adjustSize();
        repositionWindow(m_mainWindowController->mainWindow());
        w->show();
        m_mainWindowController->setEnable(false);
    } else {
        w->adjustSize();
        repositionWindow(nullptr);
        w->show();
    }
    m_tblProfileList->setFocus();
    setWindowOpened(true);
    Host().setWindowTypeWhenWindowOpen(app::kWindowProfileManagement);
    return 0;
}

// Fills the two arrays so that the same index in both means the same profile. The result is 0 or
// the first failure met.
int QVManagerSettingWndController::readConfig()
{
    const long count = NConfigMethods::GetConfigSettingCount();
    if (count <= 0)
        return 0;
    m_arrProfileName.clear();
    m_arrProfileIcon.clear();
    for (long i = 0; i < count; ++i) {
        std::optional<std::string> name;
        long applicationId = 0;
        if (QVResult r = NConfigMethods::GetConfigAtIndex(i, settings::kSettingName, &name); r != 0)
            return int(r);
        if (QVResult r = NConfigMethods::GetConfigAtIndex(i, settings::kApplicationID, &applicationId); r != 0)
            return int(r);
        QImage icon = ProfileApplicationIcon(applicationId, kIconSize);
        if (icon.isNull())
            return kNoIcon;
        // A profile without a stored name still gets a row, with empty text, so the row numbers
        // keep matching the configuration's indexes.
        m_arrProfileName << QString::fromStdString(name.value_or(""));
        m_arrProfileIcon.push_back(std::move(icon));
    }
    return 0;
}

void QVManagerSettingWndController::ReloadList()
{
    // Signals are blocked so that rebuilding is not taken for a rename or a new selection. Callers
    // therefore restore the selection and the buttons themselves.
    const QSignalBlocker block(m_tblProfileList);
    m_tblProfileList->clear();
    for (int i = 0; i < m_arrProfileName.size(); ++i) {
        auto* item = new QListWidgetItem(QIcon(QPixmap::fromImage(m_arrProfileIcon[size_t(i)])), m_arrProfileName[i]);
        Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
        // Row 0 can be neither dragged nor renamed. The other rows lose editing while a replace
        // question is pending, which a non-zero m_nReplaceIndex marks; 0 is free to mean none
        // because row 0 is never renamed.
        if (i > 0)
            flags |= Qt::ItemIsDragEnabled | (m_nReplaceIndex == 0 ? Qt::ItemIsEditable : Qt::NoItemFlags);
        item->setFlags(flags);
        item->setToolTip(m_arrProfileName[i]);
        m_tblProfileList->addItem(item);
    }
}

// A row outside the list clears the selection: with four rows, 3 selects the last one and 4
// selects nothing.
void QVManagerSettingWndController::SelectRow(int row)
{
    if (row >= 0 && row < m_tblProfileList->count())
        m_tblProfileList->setCurrentRow(row);
    else
        m_tblProfileList->clearSelection();
}

void QVManagerSettingWndController::updateOperationButton()
{
    const QList<QListWidgetItem*> selected = m_tblProfileList->selectedItems();
    // Row 0 counts as no selection here, since it cannot be renamed or removed.
    const bool profile = !selected.isEmpty() && m_tblProfileList->row(selected.front()) > 0;
    m_profileOpBtn->setVisible(profile);
    m_profileDisableBtn->setVisible(!profile);
    m_profileRemoveBtn->setEnabled(profile);
}

bool QVManagerSettingWndController::isValidName(const std::string& name) const { return IsValidProfileName(name); }

// ---- renaming

bool QVManagerSettingWndController::shouldEditRow(int row) const { return row > 0 && m_nReplaceIndex == 0; }

// This just opens the editor. The typed text comes back through itemChanged and is judged in
// setObjectValue.
void QVManagerSettingWndController::renameProfile()
{
    const int row = m_tblProfileList->currentRow();
    if (row > 0 && shouldEditRow(row))
        m_tblProfileList->editItem(m_tblProfileList->item(row));
}

// Decides on a typed name. An unusable or unchanged one is dropped by redrawing the old rows, a
// new one is stored at once, and one that another profile has leads to the replace question.
void QVManagerSettingWndController::setObjectValue(int row, const QString& text)
{
    const QString trimmed = text.trimmed();
    const bool accepted = row > 0 && row < m_arrProfileName.size() && !m_sheetWndCtl &&
                          trimmed != m_arrProfileName[row] && isValidName(trimmed.toStdString());
    long found = 0;
    if (!accepted || NConfigMethods::GetConfigRepeatSettingIndex(trimmed.toStdString(), &found) != 0) {
        ReloadList();
        SelectRow(row);
        return;
    }
    // kMaxProfiles is the search's answer for a name that no profile has; a smaller value is the
    // index of the profile that has it.
    if (found == kMaxProfiles) {
        m_arrProfileName[row] = trimmed;
        NConfigMethods::SetConfigAtIndex(row, settings::kSettingName, trimmed.toStdString());
        m_bAnyWindowValueChanged = true;
        ReloadList();
        SelectRow(row);
        return;
    }
    // The row goes back to its old name while the question is open. The wanted name and the row
    // are kept in members for ConfirmReplace, which runs later from the sheet's answer.
    ReloadList();
    SelectRow(row);
    m_strRepeatName = trimmed.toStdString();
    m_nReplaceIndex = row;
    ShowSheet(kSheetReplace, FillFormat(LocalizedString("ReplaceConfigMsg"), {m_strRepeatName}), 2, 3, 1, false);
}

// Callers fetch the folder name before deleting the profile, while its index is still right, and
// call this afterwards. The folder is just queued here; saveAndCloseWindow removes it once the
// settings are saved.
void QVManagerSettingWndController::QueueGivenUpFolder(const std::optional<std::string>& name)
{
    // Profiles made from another one share its folder name; a folder still named stays.
    const std::optional<std::vector<std::string>> inUse = settings::createAppSettingsFolderListInProperty();
    if (name && inUse && std::find(inUse->begin(), inUse->end(), *name) != inUse->end())
        return;
    QueueAppSettingsFolder(name, Host().extAppSettingFiles());
}

// Puts the renamed profile r in the place of profile idx, which already has the name, and deletes
// the old idx. The name is looked up again because the sheet was open in between.
void QVManagerSettingWndController::ConfirmReplace()
{
    long idx = 0;
    const int r = m_nReplaceIndex;
    if (NConfigMethods::GetConfigRepeatSettingIndex(m_strRepeatName, &idx) != 0 || idx == kMaxProfiles ||
        r <= 0 || r >= m_arrProfileName.size() || idx == r)
        return;
    const std::optional<std::string> replacedFolder = ProfileAppSettingsFolderName(idx);
    NConfigMethods::SetConfigAtIndex(r, settings::kSettingName, m_strRepeatName);
    if (NConfigMethods::ReplaceConfigSettingAtIndex(r, idx) != 0)
        return;
    // Moving r shifts the replaced profile. With r = 1 and idx = 3 the order becomes 0, 2, 1, 3,
    // 4, so index 3 is deleted; with r = 3 and idx = 1 it becomes 0, 3, 1, 2, 4, so index 2 is.
    // For idx 0 the row to delete is r.
    NConfigMethods::DeleteConfigSettingAtIndex(idx == 0 ? r : idx > r ? idx : idx + 1);

    // Which old profile each row now holds, for the selected profile (as a deletion moves it).
    std::vector<int> order(size_t(m_arrProfileName.size()));
    std::iota(order.begin(), order.end(), 0);
    // With five profiles, r = 1 and idx = 3, the order becomes 0, 2, 1, 4. A selected profile 1 is
    // then found at row 2 and profile 4 at row 3, while the replaced profile 3 is gone and row 0
    // takes over.
    order[size_t(idx)] = r;
    order.erase(order.begin() + r);
    const auto at = std::find(order.begin(), order.end(), m_nSavedIndex);
    m_nSavedIndex = at == order.end() ? 0 : int(at - order.begin());

    m_arrProfileName[int(idx)] = QString::fromStdString(m_strRepeatName);
    // After the swap, r's icon stands at idx and the replaced one at r, where the erase below
    // takes it away.
    std::swap(m_arrProfileIcon[size_t(r)], m_arrProfileIcon[size_t(idx)]);
    m_arrProfileName.removeAt(r);
    m_arrProfileIcon.erase(m_arrProfileIcon.begin() + r);
    QueueGivenUpFolder(replacedFolder);
    m_bAnyWindowValueChanged = true;
    m_strRepeatName.clear();
}

// ---- deleting

void QVManagerSettingWndController::removeProfile()
{
    // An open editor belongs to a row that the deletion could remove or shift, so the request is
    // ignored until editing ends.
    if (m_tblProfileList->editing())
        return;
    const QList<QListWidgetItem*> selected = m_tblProfileList->selectedItems();
    const int r = selected.isEmpty() ? -1 : m_tblProfileList->row(selected.front());
    if (r <= 0 || r >= m_arrProfileName.size())
        return;
    // Must be read before the deletion, after which index r belongs to the next profile or to
    // none.
    const std::optional<std::string> folder = ProfileAppSettingsFolderName(r);
    if (NConfigMethods::DeleteConfigSettingAtIndex(r) != 0)
        return;
    QueueGivenUpFolder(folder);
    m_arrProfileName.removeAt(r);
    m_arrProfileIcon.erase(m_arrProfileIcon.begin() + r);
    ReloadList();
    m_bAnyWindowValueChanged = true;
    // With profile 3 selected, deleting row 1 makes it 2, and deleting row 3 itself falls back to
    // row 0, which cannot be deleted. Deleting a later row changes nothing.
    if (r < m_nSavedIndex)
        --m_nSavedIndex;
    else if (r == m_nSavedIndex)
        m_nSavedIndex = 0;
    updateOperationButton();
}

// ---- reordering

bool QVManagerSettingWndController::writeRows(int row)
{
    if (row <= 0 || row >= m_arrProfileName.size())
        return false;
    // A value of 0 means that no drag is under way, which works because row 0 cannot be picked up.
    m_nDraggedRow = row;
    return true;
}

bool QVManagerSettingWndController::validateDrop(int target) const
{
    // Inserting before the dragged row or just after it would leave the order as it is. For row 2,
    // targets 2 and 3 are refused, as is 0, which would displace the first row; a target equal to
    // the number of rows means the end.
    return m_nDraggedRow > 0 && target > 0 && target != m_nDraggedRow && target != m_nDraggedRow + 1 &&
           target <= m_arrProfileName.size();
}

bool QVManagerSettingWndController::acceptDrop(int t)
{
    const int d = m_nDraggedRow;
    if (d <= 0 || d >= m_arrProfileName.size())
        return false;
    // Cleared before the remaining tests, so a refused drop ends the drag as well.
    m_nDraggedRow = 0;
    if (t == d || d >= int(m_arrProfileIcon.size()) || t > int(m_arrProfileIcon.size()) || t <= 0)
        return false;
    // The configuration is moved first; if that fails, the arrays and the selected index stay
    // untouched.
    if (NConfigMethods::ReplaceConfigSettingAtIndex(d, t) != 0)
        return false;
    m_arrProfileName.insert(t, m_arrProfileName[d]);
    m_arrProfileIcon.insert(m_arrProfileIcon.begin() + t, m_arrProfileIcon[size_t(d)]);
    // The copy is inserted first, and one placed above the original pushes it down by one. For d =
    // 3 and t = 1 the original is removed at 4; for d = 1 and t = 4 it is still at 1, and the copy
    // ends up at 3.
    const int from = t < d ? d + 1 : d;
    m_arrProfileName.removeAt(from);
    m_arrProfileIcon.erase(m_arrProfileIcon.begin() + from);
    m_bAnyWindowValueChanged = true;
    // The selected profile keeps its identity. Moving row 1 to target 4 takes a selected row 1 to
    // 3 and a selected row 2 to 1; moving row 3 to target 1 takes a selected row 2 to 3.
    int& s = m_nSavedIndex;
    if (s == d)
        s = t < d ? t : t - 1;
    else if (d < s && s < t)
        --s;
    else if (t <= s && s < d)
        ++s;
    ReloadList();
    m_tblProfileList->clearSelection();
    updateOperationButton();
    return true;
}

// ---- the device-family selector

long QVManagerSettingWndController::getConnectedDeviceType(int n)
{
    // Gives 0 if no device of that family is recorded. For family 1 the value also serves as the
    // device type in selectDeviceAction.
    return Host().readIntValueFromMainConfigWithKey(n == 1 ? kMainConnectedJ2XXX : kMainConnectedHW400);
}

void QVManagerSettingWndController::updateSelectDeviceMenuImage()
{
    const int last = m_btnSelectDevice->count() < 3 ? 1 : m_btnSelectDevice->count() - 1;
    for (int i = 1; i <= last; ++i)
        m_btnSelectDevice->setItemIcon(
            i, QIcon(QPixmap::fromImage(getImageForSelectDeviceList(int(getConnectedDeviceType(i)), 2))));
}

void QVManagerSettingWndController::updateSelectDeviceMenu()
{
    const QSignalBlocker block(m_btnSelectDevice);
    updateSelectDeviceMenuImage();
    // The low byte alone is compared, as it is also all that the configuration calls receive. Type
    // 39 selects item 1 and type 40 item 2.
    const int item = (m_iSelectDeviceType & 0xFF) < kOverheadType ? 1 : 2;
    // The title item borrows the icon of the chosen family, so the icons must have been set just
    // before.
    m_btnSelectDevice->setItemIcon(0, m_btnSelectDevice->itemIcon(item));
    m_btnSelectDevice->setCurrentIndex(item);
}

void QVManagerSettingWndController::selectDeviceAction(int item)
{
    if (item < 1)
        return;
    // The selected index is handed over while the old family's configuration is still current.
    // After ChangeConfigWithDevice the index is read afresh, since the new family has its own.
    NConfigMethods::SetConfigSettingIndex(m_nSavedIndex);
    m_iSelectDeviceType = item == 1 ? int(getConnectedDeviceType(1)) : kOverheadType;
    updateSelectDeviceMenu();
    NConfigMethods::ChangeConfigWithDevice(uint8_t(m_iSelectDeviceType));
    long index = 0;
    NConfigMethods::GetConfigSettingIndex(&index);
    m_nSavedIndex = int(index);
    if (readConfig() != 0) {
        ConsoleLogPrint(__LINE__, __FILE__, __func__, 0, "managerSettingWnd setSelectDevice readConfig failed");
        return;
    }
    ReloadList();
    SelectRow(m_nSavedIndex);
    updateOperationButton();
}

// ---- sheets

void QVManagerSettingWndController::ShowSheet(int type, const std::string& text, int slot0, int slot1, int slot2,
                                              bool slot2Visible)
{
    m_sheetWndCtl = app::QVSheetWndController::initWithObserver(this);
    if (!m_sheetWndCtl || m_sheetWndCtl->openWindow(uint32_t(type)) != 0) {
        // Without a sheet no answer will come, so the pending replace is dropped and the rows can
        // be edited again.
        m_sheetWndCtl.reset();
        m_nReplaceIndex = 0;
        return;
    }
    // sheetWindowAction needs the type to tell which question a button number answers.
    m_nSheetWindowType = type;
    const std::string below;
    m_sheetWndCtl->setText(&text, &below);
    // The middle answer changes nothing (No to the replace, Cancel to the apply): Escape's.
    m_sheetWndCtl->setButton(0, slot0, true, true, false);
    m_sheetWndCtl->setButton(1, slot1, true, false, true);
    m_sheetWndCtl->setButton(2, slot2, slot2Visible, false, false);
    m_sheetWndCtl->showWindow(window());
}

// Handles the answers to both sheets. For the replace question button 0 alone acts; for the apply
// question 0 saves and closes, 2 closes without saving, and 1 leaves the window open.
void QVManagerSettingWndController::sheetWindowAction(QObject*, int button, uint32_t)
{
    ReleaseSheet(m_sheetWndCtl);
    if (m_nSheetWindowType == kSheetReplace) {
        if (button == 0)
            ConfirmReplace();
        m_strRepeatName.clear();
    } else if (button == 0) {
        saveAndCloseWindow();
    } else if (button == 2) {
        // The deletions are being given up, so the queued folders must be forgotten before
        // closing; their profiles are still in the saved settings.
        Host().extAppSettingFiles().clear();
        closeWindow();
    }
    // Reset before ReloadList, which reads it to decide whether the rows can be edited.
    m_nReplaceIndex = 0;
    ReloadList();
    m_tblProfileList->clearSelection();
    updateOperationButton();
}

// ---- closing

bool QVManagerSettingWndController::windowShouldClose(app::QVMonitorWndController*)
{
    m_tblProfileList->clearSelection();
    // An open question has to be answered first. That answer may itself close the window.
    if (m_sheetWndCtl)
        return false;
    // Inside the scan-settings window no question is asked, because the changes stay in the shared
    // configuration and that window's Apply takes care of them.
    if (embedded() || !m_bAnyWindowValueChanged) {
        closeWindow();
        return true;
    }
    // Closing is refused for now; sheetWindowAction does it later if the answer calls for it.
    ShowSheet(kSheetApply, LocalizedString("ApplySettingsMsg"), 4, 1, 5, true);
    return false;
}

void QVManagerSettingWndController::closeWndAction() { windowShouldClose(this); }

void QVManagerSettingWndController::saveAndCloseWindow()
{
    // The index goes into the configuration before SaveConfig so that it is saved along with the
    // profiles.
    NConfigMethods::SetConfigSettingIndex(m_nSavedIndex);
    const bool saved = NConfigMethods::SaveConfig() == 0;
    if (!saved)
        app::MsgAlert("Failed to save configurations!", "General Error!", 0);
    NConfigMethods::CloseConfig();
    // The folders of deleted profiles go only with the settings that no longer name them.
    if (saved)
        DeleteQueuedAppSettingsFolders(Host().extAppSettingFiles());
    else
        Host().extAppSettingFiles().clear();
    FinishClose();
}

// Closes without saving. On its own the window just closes the configuration, which drops unsaved
// edits; otherwise the scan-settings window reads the shared configuration again with the index
// set here.
void QVManagerSettingWndController::closeWindow()
{
    if (embedded()) {
        QVMainWndController& main = *m_mainWindowController;
        NConfigMethods::SetConfigSettingIndex(m_nSavedIndex);
        main.readConfig();
        if (m_bAnyWindowValueChanged) {
            // A changed profile list no longer matches a ready-made quick-menu preset, so the
            // selection moves to the custom one. This waits until the scan-settings window has
            // finished reading its own settings.
            SettingsWindowHost& host = main.host();
            if (host.quickMenuOn() && host.quickMenuPreset() != kPresetCustom && main.m_bReadConfigEnd)
                main.profileView()->setQMSelectedButton(kPresetCustom);
            main.enableApplyButton(true);
        }
        main.setEnable(true);
    } else {
        NConfigMethods::CloseConfig();
    }
    FinishClose();
}

// The common end of closing with or without saving. The window is hidden, not destroyed, so
// openWindow can show it again, and the change mark is cleared last, after closeWindow has used
// it.
void QVManagerSettingWndController::FinishClose()
{
    setWindowOpened(false);
    if (QWidget* w = window())
        w->hide();
    SettingsWindowHost& host = Host();
    host.updateDockIcon();
    if (embedded()) {
        // The scan-settings window is still up: its window type and the monitor status stay.
        host.setWindowTypeWhenWindowOpen(m_mainWindowController->m_iWindowOpenMode == 1 ? app::kWindowEScanSettings
                                                                                         : app::kWindowScanSettings);
    } else {
        // On its own this window is the one that reported itself open to the host, so the status
        // is ended here too.
        host.statusEndNotify();
        host.setWindowTypeWhenWindowClose();
    }
    m_bAnyWindowValueChanged = false;
}

void QVManagerSettingWndController::helpAction()
{
    // The page address comes from the localized texts, so it can differ from one interface
    // language to another.
    const std::string page = LocalizedString("ProfileManageURL");
    app::LocateHelpPage(&page, nullptr);
}

} // namespace qv::ui
