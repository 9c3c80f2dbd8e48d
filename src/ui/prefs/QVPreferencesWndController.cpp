/*
 * Runs the preferences window: builds its form, fills the controls from two stores, switches
 * between category pages and writes the choices back when the window closes. Opening goes through
 * openWithSelectCategory, which opens the NConfigMethods store, binds the controls, builds the
 * category list, loads the values and only then marks the window open. Closing goes through
 * eventFilter to windowShouldClose, which checks and saves the port, and then closeWindow, which
 * saves the remaining controls and releases the store. The device type noted at opening picks the
 * main config for all the saves at closing, so a scanner changed meanwhile does not redirect them.
 */
#include "ui/prefs/QVPreferencesWndController.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cstdio>

#include "app/coordinator/DeviceStatePort.h"
#include "app/coordinator/QVUIController.h"
#include "app/windows/HelpPages.h"
#include "app/windows/MessageBoxes.h"
#include "app/windows/QVAlert.h"
#include "core/Localization.h"
#include "core/ResultCodes.h"
#include "core/log/ConsoleLog.h"
#include "settings/NConfigMethods.h"
#include "settings/QVMainConfig.h"
#include "ui/QVTextFormatter.h"
#include "ui/prefs/PrefsForms.h"

namespace qv::ui {
namespace {

constexpr int kWindowTypePreferences = 8;
constexpr int kParamErr = -50;
// These numbers are the keys of the stored settings, so changing one detaches the value already
// saved under it. 75 and 76 are read and written through NConfigMethods, the others through the
// main config.
enum Key : long {
    kShowScanWindow = 75,
    kAutoConnect = 76,
    kConnectMessage = 96,
    kPowerOff = 97,
    kPowerOffTime = 98,
    kCheckGlazePaper = 99,
    kReceptionPort = 114,
    kBatteryPowerOffTime = 127,
};
const std::string kFormName = "PreferencesWindow";
// Page index to category. The order must match both the order in which MakeForm adds its pages and
// the numeric values of PreferenceCategory, because the stack is switched with int(category) and
// read back through this table: page 3 is Detection in both directions.
constexpr PreferenceCategory kViews[] = {PreferenceCategory::AutoLinkage, PreferenceCategory::StatusDisplay,
                                         PreferenceCategory::Power, PreferenceCategory::Detection,
                                         PreferenceCategory::Network};

QString L(const char* key) { return QString::fromStdString(LocalizedString(key)); }

// Gives null when there is no global controller or when it is of another class, so callers test
// the result before use.
app::QVUIController* Ui() { return dynamic_cast<app::QVUIController*>(g_pUIController); }

// Opens the port for scanners on the network; when another program holds it, the user is
// told the port and what to do (the code is for the log).
void RegisterReceptionPort(long port)
{
    app::QVUIController* ui = Ui();
    app::DeviceStatePort* devices = ui ? ui->DeviceState() : nullptr;
    if (!devices)
        return;
    // An edited port field never stays at 65536 or above (see changePort), so the cast to 16 bits
    // keeps the typed number.
    const uint32_t rc = devices->setScannerCanConnectCallBackWithPort(uint16_t(port));
    if (rc == 0)
        return;
    const std::string number = std::to_string(port);
    ConsoleLogPrint(uint16_t(__LINE__), __FILE__, "RegisterReceptionPort", rc,
                    ("The reception port " + number + " could not be opened").c_str());
    const std::string help = "PCWifiErrNetworkPortHelpUrl";
    app::MsgNotifyHasHelp(LocalizedString("KyrQvMon"), FillFormat(LocalizedString("PCWifiErrNetworkPort"), {number}),
                          &help);
    // The alert names the Wi-Fi scanner list as the way still open: its OK opens it, when the
    // menu would (the status read afresh: the one noted while the alert was up is stale).
    if (app::QVUIController* now = Ui(); now && now->DeviceState() &&
                                          now->DeviceState()->slot1ConnectKind() != 1 && now->getMonitorStatus() == 0)
        now->openPCWifiWindow();
}

void OpenHelp(const char* key)
{
    const std::string page = LocalizedString(key);
    app::LocateHelpPage(&page, nullptr);
}

// The help page of a category; a category without one of its own has the window's.
const char* HelpKeyOf(PreferenceCategory c)
{
    switch (c) {
    case PreferenceCategory::AutoLinkage: return "DlgPref3HlpURL";
    case PreferenceCategory::Power: return "DlgSleepHlpURL";
    case PreferenceCategory::Detection: return "DlgPrefDetectionHelpUrl";
    case PreferenceCategory::Network: return "DlgPrefNetworkHlpURL";
    case PreferenceCategory::StatusDisplay: break;
    }
    return "DlgPrefHlpURL";
}

// The object name is what Bind looks up with findChild, so it is neither translated nor free to
// change on one side alone. Returning the widget lets the call sit inside addWidget.
template <class W>
W* Named(W* w, const char* name, const QString& accessible)
{
    w->setObjectName(name);
    w->setAccessibleName(accessible);
    return w;
}

// The order of the items matters: LoadControls selects an entry by index and SavePowerSetting
// turns the index back into minutes. An item added or moved here needs the same change in
// SleepItemFor and SleepMinutesOfItem, or in their battery counterparts.
QComboBox* Popup(QWidget* parent, const char* name, const char* accessible, std::initializer_list<const char*> items)
{
    auto* c = Named(new QComboBox(parent), name, L(accessible));
    for (const char* k : items)
        c->addItem(L(k));
    return c;
}

// The page starts without a parent; adding it to the stacked widget hands over its ownership. The
// layout comes back through the pointer so that MakeForm can reuse one variable for each page in
// turn.
QWidget* View(const char* name, QVBoxLayout** layout)
{
    auto* v = new QWidget;
    v->setObjectName(name);
    *layout = new QVBoxLayout(v);
    return v;
}

// Builds widgets only, with no values and no connections; those come from LoadControls and Bind.
// The five addWidget calls on the stack fix the page numbers 0 to 4 that kViews and
// ReloadSettingCategory depend on.
QWidget* MakeForm()
{
    auto* window = new QWidget(nullptr, Qt::Dialog);
    window->setWindowTitle(L("PrefeWindowTitle"));
    window->setAccessibleName(window->windowTitle());
    auto* top = new QVBoxLayout(window);
    auto* body = new QHBoxLayout;
    auto* list = Named(new QListWidget(window), "CategoryList", L("PrefeCategoryListName"));
    list->setFixedWidth(170);
    body->addWidget(list);
    auto* box = Named(new QStackedWidget(window), "SettingsBox", L("PrefeWindowTitle"));
    body->addWidget(box, 1);
    top->addLayout(body);

    QVBoxLayout* l = nullptr;
    QWidget* v = View("AutoLinkage", &l);
    l->addWidget(new QLabel(L("PrefeAutoLinkageText"), v));
    l->addWidget(Named(new QRadioButton(L("PrefeAutoLinkageOn"), v), "AutoConnectOn", L("PrefeAutoLinkageOn")));
    l->addWidget(Named(new QRadioButton(L("PrefeAutoLinkageOff"), v), "AutoConnectOff", L("PrefeAutoLinkageOff")));
    l->addStretch();
    box->addWidget(v);

    v = View("StatusDisplay", &l);
    l->addWidget(Named(new QCheckBox(L("PrefeShowScanWindow"), v), "ShowScanWindow", L("PrefeShowScanWindow")));
    l->addWidget(Named(new QCheckBox(L("PrefeShowDevChangeMsg"), v), "DevChangeMsg", L("PrefeShowDevChangeMsg")));
    l->addStretch();
    box->addWidget(v);

    v = View("Power", &l);
    l->addWidget(Named(new QLabel(v), "PowerOffTitle", L("PrefePowerOffTiTle")));
    l->addWidget(Popup(v, "SleepPopup", "PrefePowerOffTiTle",
                       {"PrefePowerOff1Hour", "PrefePowerOff2Hours", "PrefePowerOff4Hours", "PrefePowerOff8Hours",
                        "PrefePowerOffNever"}));
    l->addWidget(Named(new QLabel(L("PrefeBatteryOffTitle"), v), "BatteryOffTitle", L("PrefeBatteryOffTitle")));
    l->addWidget(Popup(v, "BatteryPopup", "PrefeBatteryOffTitle",
                       {"PrefeBattery1Min", "PrefeBattery3Min", "PrefeBattery5Min", "PrefeBattery10Min",
                        "PrefeBattery15Min", "PrefeBattery60Min", "PrefeBatteryNever"}));
    l->addStretch();
    box->addWidget(v);

    v = View("Detection", &l);
    l->addWidget(Named(new QCheckBox(L("PrefeCheckGlazePaper"), v), "GlazePaper", L("PrefeCheckGlazePaper")));
    l->addStretch();
    box->addWidget(v);

    v = View("Network", &l);
    l->addWidget(Named(new QLabel(L("PrefePortNumber"), v), "PortTitle", L("PrefePortNumber")));
    auto* row = new QHBoxLayout;
    auto* port = Named(new QLineEdit(v), "Port", L("PrefePortNumber"));
    row->addWidget(port);
    auto* def = Named(new QPushButton(L("PrefePortDefault"), v), "PortDefault", L("PrefePortDefault"));
    def->setAutoDefault(false);
    row->addWidget(def);
    l->addLayout(row);
    l->addStretch();
    box->addWidget(v);

    top->addWidget(HelpAndAcceptButtons(window, "ButtonClose", "CloseButton"));
    window->resize(560, 300);
    return window;
}

// A title too long for its label wraps onto a second line, growing about its centre.
void FitTextFieldFrameToItsValue(QLabel* label)
{
    if (label->text().isEmpty())
        return;
    const QFontMetrics fm(label->font());
    // Measures against the label's present width, so the result means something only once the
    // layout has given the label its real size.
    const QRect text = fm.boundingRect(QRect(0, 0, label->width(), label->height()), Qt::TextWordWrap, label->text());
    if (label->width() > text.width())
        return;
    label->setWordWrap(true);
    // With a measured height of 16 and a leading of 1, the label gets at least 33 pixels.
    label->setMinimumHeight(2 * text.height() + fm.leading());
}

} // namespace

void QVPreferencesWndController::RegisterForm() { RegisterWindowForm(kFormName, MakeForm); }

QVPreferencesWndController::QVPreferencesWndController() : app::QVMonitorWndController(kFormName) {}

void QVPreferencesWndController::Bind()
{
    QWidget* w = window();
    // The port field doubles as the mark that binding is done. Without this return a second
    // opening of the same window would connect every signal again, and one click would act twice.
    if (m_txtPort)
        return;
    m_radioAutoConnectOn = w->findChild<QRadioButton*>("AutoConnectOn");
    m_radioAutoConnectOff = w->findChild<QRadioButton*>("AutoConnectOff");
    auto* group = new QButtonGroup(w);
    group->addButton(m_radioAutoConnectOn, 0);
    group->addButton(m_radioAutoConnectOff, 1);
    m_nibCheckBox = w->findChild<QCheckBox*>("ShowScanWindow");
    m_nibCheckBoxDevChangeMsg = w->findChild<QCheckBox*>("DevChangeMsg");
    m_nibSleepPopUpButton = w->findChild<QComboBox*>("SleepPopup");
    m_lablePowerOffTimer = w->findChild<QLabel*>("PowerOffTitle");
    m_popBtnBatteryOff = w->findChild<QComboBox*>("BatteryPopup");
    m_lableBatteryOffTimer = w->findChild<QLabel*>("BatteryOffTitle");
    m_nibCheckBoxcheckGlazePaper = w->findChild<QCheckBox*>("GlazePaper");
    m_txtPort = w->findChild<QLineEdit*>("Port");
    _tableViewSettingCategory = w->findChild<QListWidget*>("CategoryList");
    _boxForSettingsView = w->findChild<QStackedWidget*>("SettingsBox");

    // Five digits at most, digits only; Roman input only.
    auto* formatter = new QVTextFormatter(QVTextFormatRules(5, 5, 0, true), m_txtPort);
    formatter->attach(m_txtPort);
    m_txtPort->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhLatinOnly);
    // textEdited reports only changes made by the user, not setText, so changePort can rewrite the
    // field without calling itself.
    QObject::connect(m_txtPort, &QLineEdit::textEdited, this, [this] { changePort(); });
    QObject::connect(w->findChild<QPushButton*>("PortDefault"), &QPushButton::clicked, this, [this] { defaultAction(); });
    // Unlike the other controls, this box does not wait for the window to close. The clicked
    // signal is not sent by setChecked, so loading the stored value does not write it back.
    QObject::connect(m_nibCheckBoxDevChangeMsg, &QCheckBox::clicked, this, [](bool on) {
        if (g_pUIController) // changeDeviceChangeMessageAction: stored at once
            g_pUIController->saveIntValueForMainConfigValue(on ? 1 : 0, kConnectMessage);
    });
    QObject::connect(_tableViewSettingCategory, &QListWidget::currentRowChanged, this,
                     [this](int row) { selectCategory(row); });
    // One Help button: it opens the page of the category shown.
    auto* buttons = w->findChild<QDialogButtonBox*>();
    QObject::connect(buttons, &QDialogButtonBox::helpRequested, this, [this] { OpenHelp(HelpKeyOf(shownCategory())); });
    // closeWndAction:, Escape and the close box all make the same request.
    QObject::connect(buttons, &QDialogButtonBox::accepted, w, &QWidget::close);
}

// The category is a row of the list built for this device, not a PreferenceCategory value. If the
// list held AutoLinkage, StatusDisplay, Power and Network, row 3 would show page 4. Returns 0 once
// the window is shown; every failure after OpenConfig closes that store again, while on success it
// stays open until closeWindow.
int QVPreferencesWndController::openWithSelectCategory(int category)
{
    app::QVUIController* ui = Ui();
    if (!ui)
        return int(kQVErrGeneral);
    const auto t = uint8_t(ui->getScanIntValueWithType(0));
    // A type up to 149 names its own store; from 150 on, the store comes from the second scan
    // value instead. The main config is still opened with t itself.
    const auto storeType = uint8_t(t > 149 ? ui->getScanIntValueWithType(1) : t);
    if (settings::NConfigMethods::OpenConfig(storeType, false) != 0) {
        app::MsgAlert("Open configuration failed!", "General Error Occured!", 0);
        return int(kQVErrGeneral);
    }
    if (const int err = open(&kFormName); err != 0) {
        settings::NConfigMethods::CloseConfig();
        app::MsgAlert("Preferences Window Failed to Open!", "System Error Occured!", int16_t(err));
        return err;
    }
    Bind();
    m_deviceType = t;
    // Must come before the range check below, which is made against the list filled here.
    ReloadSettingCategory(t, ui->getQvCloudModeForMenu() != 0);
    // A category that is not listed opens nothing, so the opener does not wait for a close.
    if (category < 0 || size_t(category) >= m_arrSettingCategory.size()) {
        settings::NConfigMethods::CloseConfig();
        return kParamErr;
    }
    LoadControls(t);
    // The power title depends on the device type, so it is set at each opening and the accessible
    // names follow it.
    m_lablePowerOffTimer->setText(L(ShowsBatteryPowerOff(t) ? "PrefePowerOffTiTlekT300" : "PrefePowerOffTiTle"));
    m_lablePowerOffTimer->setAccessibleName(m_lablePowerOffTimer->text());
    m_nibSleepPopUpButton->setAccessibleName(m_lablePowerOffTimer->text());
    repositionWindow(nullptr);
    window()->show();
    // Done after show(), when the labels have been laid out and their widths can be compared with
    // the text.
    FitTextFieldFrameToItsValue(m_lablePowerOffTimer);
    FitTextFieldFrameToItsValue(m_lableBatteryOffTimer);
    FitTextFieldFrameToItsValue(window()->findChild<QLabel*>("PortTitle"));
    selectCategory(category);
    _tableViewSettingCategory->setFocus();
    // Until this point a close request passes straight through windowShouldClose and closeWindow
    // saves nothing, so half-loaded controls cannot reach the stores.
    setWindowOpened(true);
    ui->setWindowTypeWhenWindowOpen(kWindowTypePreferences);
    return 0;
}

// Reads the first two settings from the NConfigMethods store that the caller has already opened,
// then the rest from a main config opened and closed here. If the main config does not open, the
// controls below that point keep what they had and an error is returned.
int QVPreferencesWndController::LoadControls(uint8_t t)
{
    long autoConnect = 0, showScan = 0;
    settings::NConfigMethods::GetConfig(kShowScanWindow, &showScan);
    settings::NConfigMethods::GetConfig(kAutoConnect, &autoConnect);
    (autoConnect == 1 ? m_radioAutoConnectOn : m_radioAutoConnectOff)->setChecked(true);
    m_nibCheckBox->setChecked(showScan == 1);

    settings::QVMainConfig config;
    if (config.openConfig(t) != 0)
        return int(kQVErrGeneral);
    m_nibCheckBoxDevChangeMsg->setChecked(config.readIntValueForKey(kConnectMessage) == 1);
    m_nibSleepPopUpButton->setCurrentIndex(
        SleepItemFor(config.readIntValueForKey(kPowerOff), config.readIntValueForKey(kPowerOffTime)));
    m_popBtnBatteryOff->setCurrentIndex(BatteryItemFor(config.readIntValueForKey(kBatteryPowerOffTime)));
    // m_nPortValue is kept equal to the number in the field, since changePort falls back to it
    // when an edit is refused.
    m_nPortValue = int(ShownPort(config.readIntValueForKey(kReceptionPort)));
    m_txtPort->setText(QString::number(m_nPortValue));
    m_strPort.clear();
    m_nibCheckBoxcheckGlazePaper->setChecked(config.readIntValueForKey(kCheckGlazePaper) == 1);
    config.closeConfig();
    return 0;
}

// Rebuilds the list for the device type and cloud mode. The pages themselves all stay in the
// stack; a category left out of the list merely has no row that leads to it.
void QVPreferencesWndController::ReloadSettingCategory(uint8_t t, bool cloudMode)
{
    m_arrSettingCategory = PreferenceCategories(t, cloudMode);
    const bool battery = ShowsBatteryPowerOff(t);
    for (const QVPreferenceItem& item : m_arrSettingCategory) {
        if (item.category == PreferenceCategory::Power) {
            // The battery controls share the Power page with the sleep popup, so they are hidden
            // one by one rather than with their page.
            m_lableBatteryOffTimer->setVisible(battery);
            m_popBtnBatteryOff->setVisible(battery);
        }
    }
    // Clearing and refilling moves the current row; without the blocker each move would call
    // selectCategory on a list still being built.
    const QSignalBlocker block(_tableViewSettingCategory);
    _tableViewSettingCategory->clear();
    for (const QVPreferenceItem& item : m_arrSettingCategory)
        _tableViewSettingCategory->addItem(QString::fromStdString(LocalizedString(item.title)));
    _tableViewSettingCategory->setCurrentRow(-1);
    // front() needs at least one category, so PreferenceCategories has to return a list that is
    // not empty.
    _boxForSettingsView->setCurrentIndex(int(m_arrSettingCategory.front().category));
}

// Serves both the user's click and the opening call. In the second case the list has to be moved
// to the row as well, with its signal held back so that this method is not entered again. Rows
// outside the list, such as the -1 of an empty selection, change nothing.
void QVPreferencesWndController::selectCategory(int row)
{
    if (row < 0 || size_t(row) >= m_arrSettingCategory.size())
        return;
    if (_tableViewSettingCategory->currentRow() != row) {
        const QSignalBlocker block(_tableViewSettingCategory);
        _tableViewSettingCategory->setCurrentRow(row);
    }
    _boxForSettingsView->setCurrentIndex(int(m_arrSettingCategory[size_t(row)].category));
}

PreferenceCategory QVPreferencesWndController::shownCategory() const
{
    return kViews[_boxForSettingsView ? _boxForSettingsView->currentIndex() : 0];
}

// Runs after each edit and accepts numbers below 65536. With 6553 in the field, typing another 6
// gives 65536, which beeps and puts 6553 back. An emptied field reads as 0 and shows 0, and a
// leading zero disappears when the number is written back. The lower limit waits for
// windowShouldClose, since a number being typed passes through smaller ones.
void QVPreferencesWndController::changePort()
{
    const long value = m_txtPort->text().toLong();
    if (value < 65536)
        m_nPortValue = int(value);
    else
        QVTextFormatter::Beep();
    m_txtPort->setText(QString::number(m_nPortValue));
}

// setText does not trigger changePort, so the remembered value is set here by hand.
void QVPreferencesWndController::defaultAction()
{
    m_nPortValue = int(kReceptionPortMin);
    m_txtPort->setText(QString::number(m_nPortValue));
}

bool QVPreferencesWndController::isChildWindowOpenning() const { return m_portAlert != nullptr; }

// Returns true when the window may close, and by then the saving is done. A port out of range puts
// up an alert and refuses; a valid one is stored, the window is closed and closeWindow saves the
// rest. A main config that does not open is reported but does not hold the window open.
bool QVPreferencesWndController::windowShouldClose(app::QVMonitorWndController*)
{
    // Either the close was started by this class or the window is not marked open; in both cases
    // there is nothing left to check.
    if (m_bClosing || !isWindowOpenning())
        return true;
    // The alert is already up, so a repeated request is refused without building a second one.
    if (m_portAlert)
        return false;
    const long port = m_txtPort->text().toLong();
    if (!PortInRange(port)) {
        m_portAlert = app::QVAlert::Build(window(), nullptr, LocalizedString("WrongReceptionPortTitle"),
                                          LocalizedString("WrongReceptionPortContext"), app::AlertStyle::Critical,
                                          {"WrongReceptionPortButton"});
        m_portAlert->setWindowModality(Qt::WindowModal);
        m_portAlert->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(m_portAlert, &QMessageBox::finished, this, [this](int) { AlertDidEnd(); });
        // open() returns at once, so this close is refused now and AlertDidEnd does the clearing
        // when the user answers.
        m_portAlert->open();
        return false;
    }
    bool saved = false;
    settings::QVMainConfig config;
    if (config.openConfig(m_deviceType) == 0) {
        // setConfigValue is followed by an explicit save because its result decides below whether
        // the port is registered.
        config.setConfigValue(port, kReceptionPort);
        saved = config.saveConfigToPlist() == 0;
        config.closeConfig();
    } else {
        // The typed port would otherwise be lost without a word.
        app::MsgNotify(LocalizedString("KyrQvMon"), LocalizedString("PrefePortNotSaved"));
    }
    // While this flag is set, eventFilter and windowShouldClose let a close event through; without
    // it, closing from here would ask the same question again.
    m_bClosing = true;
    window()->close();
    m_bClosing = false;
    closeWindow();
    app::QVUIController* ui = Ui();
    app::DeviceStatePort* devices = ui ? ui->DeviceState() : nullptr;
    // The keychain may answer long after the close (it can wait for the user): the port is
    // registered when it does, never skipped for an answer not in yet.
    if (saved && devices)
        devices->askManagerKeychainItemExist([port](bool exists) {
            // The lambda holds a copy of the port and nothing of the controller, so a late answer
            // does not depend on the window or its fields.
            if (exists)
                RegisterReceptionPort(port);
        });
    return true;
}

// The alert deletes itself on closing, so the pointer has to be dropped here; it is also what
// blocks further close requests. The refused number is wiped and the remembered value becomes 0,
// so a later bad edit does not bring it back.
void QVPreferencesWndController::AlertDidEnd()
{
    m_portAlert = nullptr;
    m_txtPort->clear();
    m_strPort.clear();
    m_nPortValue = 0;
}

// Saves everything except the port and the device message box, which have their own paths. Called
// directly, it closes a visible window without checking or storing the port.
void QVPreferencesWndController::closeWindow()
{
    if (!isWindowOpenning())
        return;
    // Cleared before anything else, so that a second call, or one arriving during the close below,
    // returns at once and the settings are saved a single time.
    setWindowOpened(false);
    if (window()->isVisible()) {
        m_bClosing = true;
        window()->close();
        m_bClosing = false;
    }
    settings::NConfigMethods::SetConfig(kShowScanWindow, m_nibCheckBox->isChecked() ? 1 : 0);
    settings::NConfigMethods::SaveConfig(kShowScanWindow);
    settings::NConfigMethods::SetConfig(kAutoConnect, m_radioAutoConnectOn->isChecked() ? 1 : 0);
    settings::NConfigMethods::SaveConfig(kAutoConnect);
    {
        // savePaperCheckSettingTab
        settings::QVMainConfig config;
        // This config is closed again before SavePowerSetting opens its own for the same device
        // type.
        if (config.openConfig(m_deviceType) == 0) {
            config.saveConfigValue(m_nibCheckBoxcheckGlazePaper->isChecked() ? 1 : 0, kCheckGlazePaper);
            config.closeConfig();
        }
    }
    SavePowerSetting();
    // Ends the OpenConfig of openWithSelectCategory, so it has to follow the last SetConfig and
    // SaveConfig.
    settings::NConfigMethods::CloseConfig();
    if (app::QVUIController* ui = Ui()) {
        ui->statusEndNotify();
        ui->updateDockIcon();
        ui->setWindowTypeWhenWindowClose();
    }
    // With the list empty, selectCategory ignores any row until the next opening fills it.
    m_arrSettingCategory.clear();
}

// Stores the sleep and battery choices and tells the device only about what changed. The old
// values must be read before the new ones are written, or the comparison would find no difference.
void QVPreferencesWndController::SavePowerSetting()
{
    app::QVUIController* ui = Ui();
    settings::QVMainConfig config;
    if (!ui || config.openConfig(m_deviceType) != 0)
        return;
    const bool oldOn = config.readIntValueForKey(kPowerOff) != 0;
    const int sleepItem = m_nibSleepPopUpButton->currentIndex();
    const bool newOn = sleepItem != kSleepItemOff;
    bool delayChanged = false;
    // Choosing the off item leaves the stored delay untouched. Going from on to off still counts
    // as a change through oldOn and newOn, while off to off sends nothing.
    if (newOn) {
        const long minutes = SleepMinutesOfItem(sleepItem);
        delayChanged = config.readIntValueForKey(kPowerOffTime) != minutes;
        config.saveConfigValue(minutes, kPowerOffTime);
    }
    config.saveConfigValue(newOn ? 1 : 0, kPowerOff);
    const long oldBattery = config.readIntValueForKey(kBatteryPowerOffTime);
    const long battery = BatteryMinutesOfItem(m_popBtnBatteryOff->currentIndex());
    config.saveConfigValue(battery, kBatteryPowerOffTime);
    config.closeConfig();

    app::DeviceStatePort* devices = ui->DeviceState();
    if (!devices)
        return;
    const bool powerChanged = oldOn != newOn || delayChanged;
    if (powerChanged) {
        // A flag of -1 means the user's choice decides whether the device sleeps; with another
        // value the flag itself decides, and the waiting time comes from the matching getter.
        const long flag = ui->getSleepWaitFlagFromInfoPlist();
        if (flag == -1)
            devices->setDeviceShouldSleep(newOn, int(ui->getSleepWaitTimeFromV10L10Plist()), 0, true);
        else
            devices->setDeviceShouldSleep(flag != 0, int(ui->getSleepWaitTimeFromInfoPlist()), 0, true);
    }
    const bool batteryChanged = oldBattery != battery;
    // Zero minutes is passed on as battery power-off disabled.
    if (batteryChanged)
        devices->setBatteryShouldSave(battery != 0, int(battery), 0, true);
    // Comes after both commands and runs once even if both settings changed; with no change the
    // connection is left alone.
    if (powerChanged || batteryChanged)
        devices->closeWifiConnection();
}

// Handles keys and close events of the window itself; events of other objects go on to the base
// class.
bool QVPreferencesWndController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape) {
            window()->close();
            return true;
        }
        // Return that no control took (the port field's) presses the default Close, as in a dialog.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (auto* close = window()->findChild<QPushButton*>("CloseButton"))
                close->click();
            return true;
        }
    }
    // The event starts out accepted, which lets Qt go on with the close; ignore() is what keeps
    // the window open after a refusal. A close made while m_bClosing is set skips this block and
    // goes to the base class.
    if (watched == window() && event->type() == QEvent::Close && !m_bClosing) {
        // Either the request was refused, or the window has closed inside it.
        if (!windowShouldClose(this))
            event->ignore();
        return true;
    }
    return app::QVMonitorWndController::eventFilter(watched, event);
}

} // namespace qv::ui
