/*
 * Builds and runs a dialog with one table row for the application's version and, below it, one or
 * two tabs of scanner facts. MakeForm creates the widgets under fixed object names, and the
 * controller finds and fills them through those names. openWindowWithDeviceList takes the steps in
 * order: open, bind, fill the table, arrange the tabs, fill the pages, show. closeWindow is the
 * common end for OK, Escape and the close box, and it tells g_pUIController when there is one.
 */
#include "ui/prefs/QVFileVerWndController.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <sys/stat.h>

#include <cstdio>
#include <ctime>

#include "app/coordinator/DeviceNames.h"
#include "app/windows/HelpPages.h"
#include "app/windows/MessageBoxes.h"
#include "core/Localization.h"
#include "core/services/UIControllerServices.h"
#include "core/util/LocaleNumbers.h"
#include "platform/folders/Folders.h"
#include "platform/plist/PlistValue.h"
#include "ui/prefs/PrefsPictures.h"
#include "ui/prefs/FileVersionTexts.h"

namespace qv::ui {
namespace fs = std::filesystem;
namespace {

constexpr int kWindowTypeFileVersion = 26;
constexpr uint32_t kNoComponent = 0xF0000001;
const std::string kFormName = "FileVerWindow";

// Field names of a device page: accessible name, localized label key.
struct DeviceField {
    const char* name;
    const char* label;
};
// Each name is a label's accessible name and, with the page number added, its object name: "Model"
// on page 1 becomes "Model1". FillPage and fieldText look labels up in that form, so a name
// changed here must change in the set() calls too.
constexpr DeviceField kFields[] = {
    {"Model", "FileVerModel"},           {"Vendor", "FileVerVendor"},
    {"Firmware", "FileVerFirmware"},     {"Connection", "FileVerConnection"},
    {"Power supply", "FileVerPower"},    {"Total pages", "FileVerPageCount"},
    {"Serial number", "FileVerSerial"},  {"Battery", "FileVerBattery"},
};

// An unreadable file, a missing key and a value that is not a string all come back as an empty
// string, so callers need to test only for empty.
std::string PlistString(const fs::path& file, const char* key)
{
    platform::PlistValue v;
    if (platform::ReadPlistFile(file, v) != platform::PlistFileError::None)
        return {};
    const platform::PlistValue* s = v.find(key);
    return s && s->string() ? *s->string() : std::string();
}

QWidget* MakeDevicePage(QTabWidget* tabs, int page)
{
    auto* w = new QWidget(tabs);
    auto* form = new QFormLayout;
    for (const DeviceField& f : kFields) {
        auto* value = new QLabel(w);
        value->setObjectName(QString::fromLatin1(f.name) + QString::number(page));
        value->setAccessibleName(QString::fromLatin1(f.name));
        value->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
        if (std::string(f.name) == "Battery") {
            auto* row = new QHBoxLayout;
            auto* picture = new QLabel(w);
            picture->setObjectName("BatteryPicture" + QString::number(page));
            picture->setAccessibleName("Battery picture");
            row->addWidget(value);
            row->addWidget(picture);
            row->addStretch();
            form->addRow(QString::fromStdString(LocalizedString(f.label)), row);
        } else {
            form->addRow(QString::fromStdString(LocalizedString(f.label)), value);
        }
    }
    w->setLayout(form);
    return w;
}

QWidget* MakeForm()
{
    auto* window = new QDialog;
    window->setObjectName(QString::fromStdString(kFormName));
    window->setWindowTitle(QString::fromStdString(LocalizedString("FileVerWindowTitle")));
    window->setAccessibleName(window->windowTitle());
    auto* layout = new QVBoxLayout(window);

    auto* table = new QTableWidget(0, 3, window);
    table->setObjectName("FileVerTable");
    table->setAccessibleName("Components");
    table->setHorizontalHeaderLabels({QString::fromStdString(LocalizedString("FileVerColumnFile")),
                                      QString::fromStdString(LocalizedString("FileVerColumnVersion")),
                                      QString::fromStdString(LocalizedString("FileVerColumnTime"))});
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setTextElideMode(Qt::ElideMiddle);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    table->setMinimumHeight(90);
    layout->addWidget(table);

    auto* title = new QLabel(QString::fromStdString(LocalizedString("FileVerScannerInfoTitle")), window);
    title->setAccessibleName("Scanner information");
    layout->addWidget(title);

    auto* tabs = new QTabWidget(window);
    tabs->setObjectName("DeviceTabs");
    tabs->setAccessibleName("Scanners");
    // Both pages exist from the start, even for one scanner, so FillPage can rely on widget(0) and
    // widget(1); the second is hidden later when it is not needed.
    tabs->addTab(MakeDevicePage(tabs, 0), QString());
    tabs->addTab(MakeDevicePage(tabs, 1), QString());
    layout->addWidget(tabs);

    auto* buttons = new QDialogButtonBox(window);
    QPushButton* help = buttons->addButton(QString::fromStdString(LocalizedString("ButtonHelp")),
                                           QDialogButtonBox::HelpRole);
    help->setObjectName("HelpButton");
    help->setAccessibleName("Help");
    QPushButton* ok = buttons->addButton(QString::fromStdString(LocalizedString("ButtonOK")),
                                         QDialogButtonBox::AcceptRole);
    ok->setObjectName("OKButton");
    ok->setAccessibleName("OK");
    ok->setDefault(true);
    layout->addWidget(buttons);
    window->resize(520, 440);
    return window;
}

} // namespace

// CFBundleVersion wins, and the short version is read only when that is empty. With "3.1" there
// and a BuildVersion of "42" the row shows "3.1.42"; without a BuildVersion it stays "3.1".
std::optional<FileVersionRow> ApplicationVersionRow(const fs::path& resources, const fs::path& executable)
{
    std::string version = PlistString(resources / "Info.plist", "CFBundleVersion");
    if (version.empty())
        version = PlistString(resources / "Info.plist", "CFBundleShortVersionString");
    struct stat st {};
    if (version.empty() || ::stat(executable.c_str(), &st) != 0)
        return std::nullopt;
    if (const std::string build = PlistString(resources / "version.plist", "BuildVersion"); !build.empty())
        version += "." + build;

    const std::time_t t = st.st_mtime;
    std::tm tm{};
    localtime_r(&t, &tm);
    char text[64];
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 print as 2024-03. The .2 pads to
    // two digits, so a minute of 5 prints as 05.
    std::snprintf(text, sizeof text, "%d-%.2d-%.2d %.2d:%.2d:%.2d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return FileVersionRow{"Quorvane Manager", version, text};
}

void QVFileVerWndController::RegisterForm() { RegisterWindowForm(kFormName, MakeForm); }

QVFileVerWndController::QVFileVerWndController() = default;
QVFileVerWndController::~QVFileVerWndController() = default;

void QVFileVerWndController::Bind()
{
    // A set table pointer means the form is already bound. Connecting again on a later open would
    // run the close and help handlers twice for one click.
    if (m_tblFileVer)
        return;
    QWidget* w = window();
    m_tblFileVer = w->findChild<QTableWidget*>("FileVerTable");
    m_viewDeviceTab = w->findChild<QTabWidget*>("DeviceTabs");
    auto* buttons = w->findChild<QDialogButtonBox*>();
    QObject::connect(buttons, &QDialogButtonBox::accepted, this, [this] { closeWindow(); });
    // Escape and the close box end the window like OK.
    QObject::connect(static_cast<QDialog*>(w), &QDialog::rejected, this, [this] { closeWindow(); });
    QObject::connect(buttons, &QDialogButtonBox::helpRequested, this, [] {
        const std::string page = LocalizedString("DlgFileVerURL");
        app::LocateHelpPage(&page, nullptr);
    });
}

// A null or empty list is accepted and leaves the scanner page blank. On failure the code from
// open() is returned and nothing is bound or shown. Bind searches window(), so it must follow
// open(), and the three fill steps use the pointers Bind stores, so they must follow Bind.
int QVFileVerWndController::openWindowWithDeviceList(const std::vector<UserInfo>* devices)
{
    const int err = open(&kFormName);
    if (err != 0) {
        app::MsgAlert("File Version Window Failed to Open!", "System Error Occured!", int16_t(err));
        return err;
    }
    Bind();
    initArrayFileVerList();
    updateFileVerWndLayoutWithDevices(devices);
    setDeviceInfomation(devices);

    repositionWindow(nullptr);
    window()->show();
    setWindowOpened(true);
    // closeWindow sets this type back to 0.
    if (g_pUIController)
        g_pUIController->setWindowTypeWhenWindowOpen(kWindowTypeFileVersion);
    return 0;
}

// The list is cleared first because this runs at each successful open; otherwise a second open
// would list the application twice. The table ends with one row, or with none when
// ApplicationVersionRow gives nullopt.
void QVFileVerWndController::initArrayFileVerList()
{
    m_arrFileVerList.clear();
    const fs::path exe = QCoreApplication::applicationFilePath().toStdString();
    if (auto row = ApplicationVersionRow(platform::ResourcesFolder(), exe))
        m_arrFileVerList.push_back(*row);
    // The rows must exist before setItem, since the table does not store an item for a row beyond
    // its count.
    m_tblFileVer->setRowCount(int(m_arrFileVerList.size()));
    for (int r = 0; r < int(m_arrFileVerList.size()); ++r) {
        const FileVersionRow& row = m_arrFileVerList[size_t(r)];
        int c = 0;
        // The order here has to match the column headers set in MakeForm: file, version, time.
        for (const std::string* s : {&row.file, &row.version, &row.time}) {
            auto* item = new QTableWidgetItem(QString::fromStdString(*s));
            item->setFlags(Qt::ItemIsEnabled);
            m_tblFileVer->setItem(r, c++, item);
        }
    }
}

// Tabs appear for exactly two devices. With none, one or three, the bar and the second page are
// hidden and both titles are blanked, so names from an earlier open do not stay behind.
void QVFileVerWndController::updateFileVerWndLayoutWithDevices(const std::vector<UserInfo>* devices)
{
    const bool two = devices && devices->size() == 2;
    m_viewDeviceTab->setCurrentIndex(0);
    m_viewDeviceTab->tabBar()->setVisible(two);
    m_viewDeviceTab->setTabVisible(1, two);
    for (int i = 0; i < 2; ++i) {
        std::string name;
        if (two)
            name = app::CreateDeviceName(int(DeviceInt((*devices)[size_t(i)], "Hardware Type", -1))).value_or("");
        m_viewDeviceTab->setTabText(i, QString::fromStdString(name));
    }
}

// A null d blanks the page's labels and battery picture, which removes what an earlier open may
// have left there.
void QVFileVerWndController::FillPage(int page, const UserInfo* d)
{
    QWidget* w = m_viewDeviceTab->widget(page);
    // The search stays within this page and adds its number, as MakeDevicePage did when naming the
    // labels; a name that is not found is skipped.
    auto set = [&](const char* name, const std::string& text) {
        if (auto* l = w->findChild<QLabel*>(QString::fromLatin1(name) + QString::number(page)))
            l->setText(QString::fromStdString(text));
    };
    auto* picture = w->findChild<QLabel*>("BatteryPicture" + QString::number(page));
    if (!d) {
        for (const DeviceField& f : kFields)
            set(f.name, {});
        picture->clear();
        return;
    }
    set("Model", ScannerTypeText(int(DeviceInt(*d, "Hardware Type", -1))));
    set("Vendor", DeviceString(*d, "Vendor Name"));
    set("Firmware", DeviceString(*d, "Firmware Type"));
    set("Connection", UsbTypeText(int(DeviceInt(*d, "USB Type"))));
    set("Power supply", PowerTypeText(int(DeviceInt(*d, "Power Type", -1))).value_or(""));
    const std::string grouping = CopyCurrentLocaleNumberSeparator(false).value_or("");
    set("Total pages", ThousandSeparated(uint32_t(DeviceInt(*d, "Page Count")), grouping));
    set("Serial number", SerialNumberText(*d));
    set("Battery", BatteryText(*d));
    // Without a picture name the label is cleared, or the pixmap of an earlier device would
    // remain.
    if (auto name = BatteryImageName(*d))
        picture->setPixmap(BatteryPicture(*name));
    else
        picture->clear();
}

void QVFileVerWndController::setDeviceInfomation(const std::vector<UserInfo>* devices)
{
    // Emptiness is checked first because indexing an empty vector is undefined. One device fills
    // page 0, two fill both, and three fill page 0 only, in step with the tabs.
    const bool any = devices && !devices->empty();
    FillPage(0, any ? &(*devices)[0] : nullptr);
    FillPage(1, devices && devices->size() == 2 ? &(*devices)[1] : nullptr);
}

// Gives an empty string before the first Bind and for an unknown name. The page has to be 0 or 1,
// since widget() returns null for an index without a page.
std::string QVFileVerWndController::fieldText(int page, const std::string& accessibleName) const
{
    if (!m_viewDeviceTab)
        return {};
    auto* l = m_viewDeviceTab->widget(page)->findChild<QLabel*>(QString::fromStdString(accessibleName) +
                                                                QString::number(page));
    return l ? l->text().toStdString() : std::string();
}

void QVFileVerWndController::closeWindow()
{
    if (!isWindowOpenning() || m_bClosing)
        return;
    // Closing a visible QDialog rejects it, and the rejected signal leads back to this method. The
    // flag makes that nested call return at once, so the UI controller is notified once per close.
    m_bClosing = true;
    setWindowOpened(false);
    window()->close();
    m_bClosing = false;
    if (g_pUIController) {
        g_pUIController->statusEndNotify();
        g_pUIController->updateDockIcon();
        g_pUIController->setWindowTypeWhenWindowOpen(0);
    }
}

} // namespace qv::ui
