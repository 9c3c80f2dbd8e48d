/*
 * Shows two lists of profiles in a frameless popup and writes the picked one back to the settings
 * store. openWindow sets the order: open the store, create the form, bind its widgets, read both
 * families into the lists, then measure and place everything. The store stays open until
 * closeWindow, because ChooseAndClose still has to write to it. Hover callbacks and key handlers
 * meet in SetResporderMenuView, whose mouse-entered flag decides which list the keys act on.
 * m_profileOfRow turns a row of a list back into the store's profile index.
 */
#include "ui/prefs/QVClickMenuWndControllerHW400.h"

#include <QApplication>
#include <QCursor>
#include <QFrame>
#include <QScreen>
#include <QStyle>
#include <QSystemTrayIcon>

#include <algorithm>
#include <filesystem>

#include "app/coordinator/DeviceNames.h"
#include "app/coordinator/QVUIController.h"
#include "app/windows/MessageBoxes.h"
#include "core/Localization.h"
#include "core/ResultCodes.h"
#include "core/apps/Applications.h"
#include "core/log/ConsoleLog.h"
#include "settings/NConfigMethods.h"
#include "settings/extapp/ExtAppRegistry.h"
#include "settings/lists/AppLists.h"
#include "ui/prefs/QVClickMenuTitleView.h"
#include "ui/prefs/QVClickMenuViewHW400.h"
#include "ui/settings/ApplicationImages.h"

namespace qv::ui {
namespace {

using NConfig = settings::NConfigMethods;

const std::string kFormName = "QVClickMenuWindowHW400";
constexpr uint32_t kApplicationIdKey = 1;
constexpr uint32_t kSettingNameKey = 43;
constexpr uint32_t kQuickMenuModeKey = 87;
constexpr int kLatestUsedDeviceKey = 102;
// Indexed by view type, 0 for the left list and 1 for the right, and passed to
// ChangeConfigWithDevice. The tests against 40 further down split the same way: below 40 means the
// left list.
constexpr uint8_t kFamilyType[2] = {14, 40};
const QRect kStruckRect(4, 4, 16, 16);
const QRect kIconRect(24, 4, 16, 16);
// The icon starts at 24 and is 16 wide, so a gap of 4 puts the name at 44.
constexpr int kNameX = 44;

// The cast gives null both when there is no coordinator and when it is of another type, so callers
// test the result.
app::QVUIController* Ui() { return dynamic_cast<app::QVUIController*>(g_pUIController); }

// The static is built at the first call, and the reference lets SetScreenFacts assign into the
// same object that UpdateLayout reads.
std::function<QVClickMenuWndControllerHW400::ScreenFacts()>& FactsSource()
{
    static std::function<QVClickMenuWndControllerHW400::ScreenFacts()> source;
    return source;
}

// When no screen lies under the pointer, the screen keeps its default value, and a hidden or
// absent tray icon leaves trayIcon unset.
QVClickMenuWndControllerHW400::ScreenFacts LiveScreenFacts()
{
    QVClickMenuWndControllerHW400::ScreenFacts f;
    f.pointer = QCursor::pos();
    if (QScreen* s = QGuiApplication::screenAt(f.pointer))
        f.screen = {s->geometry(), s->availableGeometry()};
    if (app::QVUIController* ui = Ui(); ui && ui->trayIcon() && ui->trayIcon()->isVisible())
        f.trayIcon = ui->trayIcon()->geometry();
    return f;
}

// A row's icon: the profile's application's, the generic folder's when it has none.
QImage ProfileIcon(long applicationId, int size)
{
    const long position = settings::GetAppListPopupButtonIndex(applicationId);
    const long positions = settings::GetAppListCount(true) + settings::GetExtensionAppListCount() +
                           settings::GetAppListCount(false);
    // Position 0, or one past the sum of the three list counts, gets the folder icon. With counts
    // of 5, 2 and 3, position 10 is still looked up and 11 is not.
    if (position != 0 && position <= positions) {
        std::optional<std::string> location;
        settings::GetAppLocationByID(position, &location);
        std::filesystem::path iconFile;
        std::error_code ec;
        // The error_code overload keeps an unreadable path from throwing, so such a path simply
        // ends at the folder icon. The location is tested first because the later operands
        // dereference it.
        if (location && std::filesystem::exists(*location, ec) && GetApplicationIconRef(&*location, &iconFile)) {
            QImage image = CreateNSImageForApplication(nullptr, &*location, iconFile, size);
            if (!image.isNull())
                return image;
        }
    }
    return QApplication::style()->standardIcon(QStyle::SP_DirIcon).pixmap(size, size).toImage();
}

// Bind finds these children by their object names, so a name changed here has to change there too.
QWidget* MakeForm()
{
    auto* window = new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    window->setAccessibleName(QString::fromStdString(LocalizedString("ProfileWndSingleTitle")));
    window->setAutoFillBackground(true);
    QPalette pal = window->palette();
    pal.setColor(QPalette::Window, QColor::fromRgbF(0.96f, 0.96f, 0.96f));
    window->setPalette(pal);
    window->setFocusPolicy(Qt::StrongFocus);
    auto* title = new QVClickMenuTitleView(window);
    title->setObjectName("Title");
    auto* left = new QVClickMenuViewHW400(window);
    left->setObjectName("LeftMenu");
    left->setAccessibleName(QString::fromStdString(LocalizedString("ProfileWndSheetFedList")));
    auto* right = new QVClickMenuViewHW400(window);
    right->setObjectName("RightMenu");
    right->setAccessibleName(QString::fromStdString(LocalizedString("ProfileWndOverheadList")));
    auto* line = new QFrame(window);
    line->setObjectName("Separator");
    line->setFrameShape(QFrame::VLine);
    line->setAccessibleName(QStringLiteral("Separator"));
    return window;
}

} // namespace

void QVClickMenuWndControllerHW400::RegisterForm() { RegisterWindowForm(kFormName, MakeForm); }

void QVClickMenuWndControllerHW400::SetScreenFacts(std::function<ScreenFacts()> facts)
{
    FactsSource() = std::move(facts);
}

QVClickMenuWndControllerHW400::QVClickMenuWndControllerHW400() : app::QVMonitorWndController(kFormName) {}

// Covers a controller destroyed while its popup is still open. closeWindow clears the flag, so the
// store is not closed a second time here.
QVClickMenuWndControllerHW400::~QVClickMenuWndControllerHW400()
{
    if (m_bStoreOpen)
        NConfig::CloseConfig();
}

void QVClickMenuWndControllerHW400::Bind()
{
    // The title pointer doubles as the mark that binding is done, so opening the popup again keeps
    // the first set of callbacks.
    if (m_viewTitle)
        return;
    QWidget* w = window();
    m_viewTitle = w->findChild<QVClickMenuTitleView*>("Title");
    m_viewLeftMenu = w->findChild<QVClickMenuViewHW400*>("LeftMenu");
    m_viewRightMenu = w->findChild<QVClickMenuViewHW400*>("RightMenu");
    m_boxVerticalLine = w->findChild<QFrame*>("Separator");
    for (QVClickMenuViewHW400* v : {m_viewLeftMenu, m_viewRightMenu}) {
        // Both callbacks hold a bare pointer to this controller, so the views must not call them
        // once it is destroyed.
        v->onBecomeActive = [this](QVClickMenuViewHW400* view, bool display) { SetResporderMenuView(view, display); };
        v->onClicked = [this](QVClickMenuViewHW400* view) { ChooseAndClose(view); };
    }
    // ChooseAndClose uses this type as the index into kFamilyType and m_profileOfRow, so it has to
    // match the side the view stands on.
    m_viewLeftMenu->setViewType(0);
    m_viewRightMenu->setViewType(1);
}

int QVClickMenuWndControllerHW400::openWindow()
{
    app::QVUIController* ui = Ui();
    if (!ui)
        return int(kQVErrGeneral);
    settings::AddExtAppList(false);
    const auto t = uint8_t(ui->getScanIntValueWithType(0));
    // The answer to query 0 is cut to 8 bits. Up to 149 it is the store type itself; above that,
    // query 1 supplies the type, so 40 opens store 40 while 200 is replaced.
    const auto storeType = uint8_t(t > 149 ? ui->getScanIntValueWithType(1) : t);
    if (const QVResult rc = NConfig::OpenConfig(storeType, false); rc != 0) {
        app::MsgAlertWithErrCode(LocalizedString("OpenConfigurationFailed").c_str(),
                                 LocalizedString("ProgramEnvironmentExceptionally").c_str(), int(rc));
        return int(kQVErrGeneral);
    }
    // Set as soon as the store is open, so that the destructor closes it if closeWindow never
    // runs. The failure branch below closes the store and must clear the flag again.
    m_bStoreOpen = true;
    if (const int err = open(&kFormName); err != 0) {
        NConfig::CloseConfig();
        m_bStoreOpen = false;
        app::MsgAlert("Profile Select Window Failed to Open!", "System Error Occured!", int16_t(err));
        return err;
    }
    // Bind needs the widgets that open has created, readConfig writes into the bound views, and
    // UpdateLayout measures the names and row counts that readConfig stored.
    Bind();
    readConfig();
    UpdateLayout();
    window()->show();
    window()->raise();
    window()->activateWindow();
    // The window itself takes the focus, since eventFilter handles keys only when the window is
    // the watched object.
    window()->setFocus();
    setWindowOpened(true);
    return 0;
}

// Leaves the store switched to the right list's family, which is why ChooseAndClose switches again
// before it writes.
int QVClickMenuWndControllerHW400::readConfig()
{
    NConfig::AddProfileSettings();
    UpdateViewInfoWithViewType(0);
    UpdateViewInfoWithViewType(1);
    return 0;
}

void QVClickMenuWndControllerHW400::UpdateViewInfoWithViewType(int viewType)
{
    NConfig::ChangeConfigWithDevice(kFamilyType[viewType]);
    QStringList names;
    std::vector<QImage> icons;
    std::vector<long>& rows = m_profileOfRow[viewType];
    // Names, icons and rows are filled in step, so entry k of each describes the same listed
    // profile.
    rows.clear();
    const long n = NConfig::GetConfigSettingCount();
    for (long i = 0; i < n; ++i) {
        std::optional<std::string> name;
        NConfig::GetConfigAtIndex(i, kSettingNameKey, &name);
        if (!name || name->empty())
            continue; // a nameless profile is not listed
        long applicationId = 0;
        NConfig::GetConfigAtIndex(i, kApplicationIdKey, &applicationId);
        names << QString::fromStdString(*name);
        icons.push_back(ProfileIcon(applicationId, kIconRect.height()));
        rows.push_back(i);
    }
    // For a coordinator registered by an external application the index is not read, and profile 0
    // counts as current.
    long current = 0;
    if (!Ui() || !Ui()->isRegisterByExtApp())
        NConfig::GetConfigSettingIndex(&current);
    long quickMenu = 0;
    NConfig::GetConfig(kQuickMenuModeKey, &quickMenu);
    QVClickMenuViewHW400* view = viewType == 0 ? m_viewLeftMenu : m_viewRightMenu;
    view->setProfileNameArray(names);
    view->setProfileImageArray(icons);
    // Translates the store index into a row. With profiles "A", "" and "C", rows is {0, 2}, so
    // current profile 2 selects row 1; a current profile without a name gives -1, no selection.
    const auto at = std::find(rows.begin(), rows.end(), current);
    view->setSelectedIndex(at == rows.end() ? -1 : int(at - rows.begin()));
    view->setQuickMenuMode(int(quickMenu));
    // Neither list is active after a refill; the first hover or arrow key picks one.
    view->setMouseIsEntered(false);
}

// Besides returning the size, this sets the view's scroll number and row rectangles, so it has to
// run before the view is shown with new contents. In quick mode it returns early with the height
// of the wrapped notice at the fixed width.
QSize QVClickMenuWndControllerHW400::GetViewSize(int viewType, const ScreenFacts& facts, const DockPlacement& dock)
{
    QVClickMenuViewHW400* view = viewType == 0 ? m_viewLeftMenu : m_viewRightMenu;
    if (view->viewQuickMode()) {
        const QString text = QString::fromStdString(LocalizedString("QMModeContext"));
        return {kNoticeWidth, QVClickMenuViewHW400::SizeForStringDrawing(text, kNoticeWidth, view->font()).height()};
    }
    const int rows = RowsThatFit(view->count(), kRowHeight, kTitleHeight, facts.screen, dock);
    const QFontMetrics fm(view->font());
    int width = kRowWidth;
    for (const QString& name : view->names())
        width = std::max(width, fm.horizontalAdvance(name) + kNameX + 14);
    view->setScrollNumber(rows);
    view->setRect(QRect(0, 0, width, kRowHeight), QRect(kNameX, 0, width - kNameX, kRowHeight), kIconRect, kStruckRect);
    return {width, rows * kRowHeight};
}

bool QVClickMenuWndControllerHW400::TwoScanners() { return Ui() && Ui()->getScanIntValueWithType(4) == 2; }

void QVClickMenuWndControllerHW400::UpdateLayout()
{
    const ScreenFacts facts = FactsSource() ? FactsSource()() : LiveScreenFacts();
    const DockPlacement dock = DockOf(facts.screen, facts.trayIcon, facts.pointer);
    const QSize l = GetViewSize(0, facts, dock);
    const QSize r = GetViewSize(1, facts, dock);
    QWidget* w = window();
    // An earlier layout with a single family may have hidden one list and the line, so all are
    // shown again before the branch below.
    m_viewLeftMenu->show();
    m_viewRightMenu->show();
    m_boxVerticalLine->show();
    app::QVUIController* ui = Ui();
    if (TwoScanners()) {
        const int s = kSeparatorWidth;
        // The taller side sets the height. Lists of 5 and 8 rows give 120 and 192, so the window
        // is 192 + 24 = 216 high. A quick-mode notice is stretched to the full 192, while a list
        // keeps its own height.
        const int h = std::max(l.height(), r.height());
        w->setFixedSize(l.width() + s + r.width(), h + kTitleHeight);
        m_viewLeftMenu->setGeometry(0, kTitleHeight, l.width(), m_viewLeftMenu->viewQuickMode() ? h : l.height());
        m_viewRightMenu->setGeometry(l.width() + s, kTitleHeight, r.width(),
                                     m_viewRightMenu->viewQuickMode() ? h : r.height());
        m_boxVerticalLine->setGeometry(l.width(), 0, s, w->height());
        // The separator's width is counted with the left title, so the right title starts exactly
        // above the right list.
        m_viewTitle->setLeftTitleWidth(float(l.width() + s), float(r.width()));
        // Puts the device name in place of the "%@" in the localized format; a device without a
        // name leaves that spot empty. ui cannot be null here, as TwoScanners has already required
        // it.
        auto title = [&](int query) {
            const std::string format = LocalizedString("ProfileWndMultiTitle");
            const std::string name = app::CreateDeviceName(ui->getScanIntValueWithType(query)).value_or("");
            return QString::fromStdString(format).replace(QStringLiteral("%@"), QString::fromStdString(name));
        };
        m_viewTitle->setTitles(title(2), title(3));
    } else {
        // Without a coordinator this is false and the right list is shown.
        const bool sheetFed = ui && uint8_t(ui->getScanIntValueWithType(0)) < 40;
        QVClickMenuViewHW400* shown = sheetFed ? m_viewLeftMenu : m_viewRightMenu;
        const QSize size = sheetFed ? l : r;
        (sheetFed ? m_viewRightMenu : m_viewLeftMenu)->hide();
        m_boxVerticalLine->hide();
        w->setFixedSize(size.width(), size.height() + kTitleHeight);
        shown->setGeometry(0, kTitleHeight, size.width(), size.height());
        m_viewTitle->setTitles({}, {});
    }
    m_viewTitle->setGeometry(0, 0, w->width(), kTitleHeight);
    // Comes last because the origin is worked out from the final window size.
    w->move(PopupOrigin(w->size(), facts.pointer, facts.screen, dock));
}

// With two scanners this keeps at most one list marked as entered. With one, the other list is
// hidden and left alone.
void QVClickMenuWndControllerHW400::SetResporderMenuView(QVClickMenuViewHW400* view, bool display)
{
    view->setMouseIsEntered(true);
    if (display)
        view->update();
    if (TwoScanners()) {
        QVClickMenuViewHW400* other = view == m_viewLeftMenu ? m_viewRightMenu : m_viewLeftMenu;
        other->setMouseIsEntered(false);
        other->update();
    }
}

// A null view, or one in quick mode, changes no profile but still saves and closes.
void QVClickMenuWndControllerHW400::ChooseAndClose(QVClickMenuViewHW400* view)
{
    if (view && !view->viewQuickMode()) {
        const std::vector<long>& rows = m_profileOfRow[view->viewType()];
        NConfig::ChangeConfigWithDevice(kFamilyType[view->viewType()]);
        // The cast turns a negative row into a huge number, so one comparison rejects both no row
        // and a row past the end. With rows {0, 2}, row 1 stores profile 2.
        if (size_t(view->moveIndex()) < rows.size())
            NConfig::SetConfigSettingIndex(rows[size_t(view->moveIndex())]);
    }
    // Must come before closeWindow, which closes the store.
    NConfig::SaveConfig();
    closeWindow();
}

// Chooses the list for an arrow key when none is active. Two scanners prefer the left list unless
// it shows the quick-mode notice; a single one goes by the device last used. Returns null when the
// chosen list is in quick mode.
QVClickMenuViewHW400* QVClickMenuWndControllerHW400::SetResporderMenuViewWithKeyDown(bool up)
{
    QVClickMenuViewHW400* chosen = nullptr;
    const bool two = TwoScanners();
    if (two)
        chosen = m_viewLeftMenu->viewQuickMode() ? m_viewRightMenu : m_viewLeftMenu;
    else
        chosen = Ui() && uint8_t(Ui()->readIntValueFromMainConfigWithKey(kLatestUsedDeviceKey)) < 40 ? m_viewLeftMenu
                                                                                                   : m_viewRightMenu;
    if (chosen->viewQuickMode())
        return nullptr;
    QVClickMenuViewHW400* other = chosen == m_viewLeftMenu ? m_viewRightMenu : m_viewLeftMenu;
    SetResporderMenuView(chosen, true);
    if (up)
        chosen->setMovedLinesCount(0, false);
    else if (two)
        chosen->setMovedLinesCount(other->MovedLinesCount(), true);
    return chosen;
}

void QVClickMenuWndControllerHW400::Arrow(bool up)
{
    QVClickMenuViewHW400* active = nullptr;
    for (QVClickMenuViewHW400* v : {m_viewLeftMenu, m_viewRightMenu})
        if (!active && v->isVisible() && v->mouseIsEntered() && !v->viewQuickMode())
            active = v;
    if (!active) {
        // With no active list, the first Down only activates one, while the first Up activates it
        // and then also moves.
        QVClickMenuViewHW400* chosen = SetResporderMenuViewWithKeyDown(up);
        if (chosen && up)
            chosen->moveUp();
        return;
    }
    up ? active->moveUp() : active->moveDown();
}

void QVClickMenuWndControllerHW400::Switch(bool toRight)
{
    if (!TwoScanners())
        return;
    QVClickMenuViewHW400* l = m_viewLeftMenu;
    QVClickMenuViewHW400* r = m_viewRightMenu;
    QVClickMenuViewHW400* from = l->mouseIsEntered() ? l : r->mouseIsEntered() ? r : nullptr;
    QVClickMenuViewHW400* to = nullptr;
    // When a side is in quick mode, only the other one can be the target, whatever the direction.
    // Nothing happens if both are in quick mode or the target is already active.
    if (l->viewQuickMode() || r->viewQuickMode()) {
        to = l->viewQuickMode() ? r : l;
        if (to->viewQuickMode() || to->mouseIsEntered())
            return;
    } else if (from) {
        // With an active list the direction is ignored and each key toggles, so Right pressed in
        // the right list goes to the left one. The direction counts only when neither list is
        // active.
        to = from == l ? r : l;
    } else {
        to = toRight ? r : l;
    }
    const int offset = from ? from->MovedLinesCount() : 0;
    SetResporderMenuView(to, true);
    to->setMovedLinesCount(offset, true);
}

void QVClickMenuWndControllerHW400::keyDown(const QKeyEvent& event)
{
    switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        // Stays null when no usable list is active, and Return then saves and closes without
        // changing the profile.
        QVClickMenuViewHW400* chosen = nullptr;
        if (m_viewLeftMenu->mouseIsEntered())
            chosen = m_viewLeftMenu->viewQuickMode() ? nullptr : m_viewLeftMenu;
        else if (m_viewRightMenu->mouseIsEntered() && !m_viewRightMenu->viewQuickMode())
            chosen = m_viewRightMenu;
        ChooseAndClose(chosen);
        break;
    }
    case Qt::Key_Up: Arrow(true); break;
    case Qt::Key_Down: Arrow(false); break;
    case Qt::Key_Left: Switch(false); break;
    case Qt::Key_Right:
    case Qt::Key_Tab: Switch(true); break;
    case Qt::Key_Backtab: Switch(false); break;
    case Qt::Key_Escape: cancelAction(); break;
    default: break;
    }
}

// Does not save: Escape arrives here directly, while ChooseAndClose calls SaveConfig first. The
// coordinator is told last, after the store and the window are closed.
void QVClickMenuWndControllerHW400::closeWindow()
{
    if (!isWindowOpenning())
        return;
    NConfig::CloseConfig();
    m_bStoreOpen = false;
    setWindowOpened(false);
    window()->close();
    m_viewLeftMenu->ViewTimerRelease();
    m_viewRightMenu->ViewTimerRelease();
    if (app::QVUIController* ui = Ui()) {
        ui->updateDockIcon();
        ui->statusEndNotify();
    }
}

bool QVClickMenuWndControllerHW400::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window() && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (event->type() == QEvent::KeyPress)
            keyDown(*key);
        // Accepting ShortcutOverride makes Qt deliver the key as a normal press instead of firing
        // a shortcut. The press itself is then consumed, including keys that keyDown ignores, so
        // Tab does not move the focus.
        event->accept();
        return event->type() == QEvent::KeyPress;
    }
    return app::QVMonitorWndController::eventFilter(watched, event);
}

} // namespace qv::ui
