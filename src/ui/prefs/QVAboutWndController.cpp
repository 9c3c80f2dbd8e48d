/*
 * Builds, fills and closes the About window. MakeForm lays out the widgets, Bind connects them
 * once, and openWithFacts fills in the texts, hides the lines that do not apply and shows the
 * window. Closing from the close box, OK or Escape arrives as a Close event in eventFilter, which
 * leads to closeWindow. The eScan notice setting is a child window owned here, and while it is
 * open closeWindow does nothing. The opened flag and the window type told to the UI controller are
 * set at the end of opening and taken back on closing.
 */
#include "ui/prefs/QVAboutWndController.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QEvent>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QUrl>
#include <QVBoxLayout>

#include "app/windows/HelpPages.h"
#include "app/windows/MessageBoxes.h"
#include "core/Localization.h"
#include "core/ResultCodes.h"
#include "core/apps/Applications.h"
#include "core/log/EventLog.h"
#include "core/services/ScanControllerServices.h"
#include "core/services/ShellGlobals.h"
#include "core/services/UIControllerServices.h"
#include "platform/ocr/OcrLanguages.h"
#include "settings/lists/MainBundleInfo.h"
#include "ui/prefs/PrefsPictures.h"
#include "ui/prefs/QVEScanMessageSettingWndController.h"

namespace qv::ui {
namespace {

// Told to the UI controller while this window is up; closeWindow replaces it with 0.
constexpr int kWindowTypeAbout = 6;
constexpr int kLangJapanese = 11;
const std::string kFormName = "AboutWindow";
const char* const kSupportAddress = "support@quorvane.example";
// The desktop id of the OCR application made for our scanners.
const char* const kOcrCompanionId = "com.quorvane.OCRCompanion";

// The name is also the key for the findChild lookups in Bind and openWithFacts, whose results are
// used without a null check, so a label renamed in MakeForm must be renamed there too.
QLabel* Label(QWidget* parent, const char* name, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setAccessibleName(name);
    l->setWordWrap(true);
    return l;
}

// Labels created with an empty text here are filled in by openWithFacts, which also decides which
// of the optional lines are visible.
QWidget* MakeForm()
{
    // A plain window, so that Escape and the close box both ask windowShouldClose.
    auto* window = new QWidget(nullptr, Qt::Dialog);
    window->setWindowTitle(QString::fromStdString(LocalizedString("AboutWindowTitle")));
    window->setAccessibleName(window->windowTitle());
    window->setMinimumWidth(360);
    auto* layout = new QVBoxLayout(window);
    QLabel* picture = Label(window, "Picture", {});
    picture->setAlignment(Qt::AlignCenter);
    layout->addWidget(picture);
    QLabel* name = Label(window, "AppName", QString::fromStdString(LocalizedString("KyrQvMon")));
    name->setAlignment(Qt::AlignCenter);
    QFont bold = name->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    name->setFont(bold);
    layout->addWidget(name);
    QLabel* version = Label(window, "AppVersion", {});
    version->setAlignment(Qt::AlignCenter);
    layout->addWidget(version);
    QLabel* url = Label(window, "HomePage", {});
    url->setWordWrap(false);
    url->setCursor(Qt::PointingHandCursor);
    url->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(url);
    layout->addWidget(Label(window, "EmailLabel", QString::fromStdString(LocalizedString("AboutEmailLabel"))));
    QLabel* email = Label(window, "Email", QString::fromLatin1(kSupportAddress));
    email->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    email->setCursor(Qt::IBeamCursor);
    layout->addWidget(email);
    layout->addWidget(Label(window, "EngineCredit", QString::fromStdString(LocalizedString("AboutEngineCredit"))));
    layout->addWidget(Label(window, "ProductText", QString::fromStdString(LocalizedString("AboutProductText"))));
    auto* buttons = new QDialogButtonBox(window);
    QPushButton* escan = buttons->addButton(QString::fromStdString(LocalizedString("AboutEScanSetting")),
                                            QDialogButtonBox::ActionRole);
    // Bind and openWithFacts find the button by this name, not by its translated title.
    escan->setObjectName("EScanSetting");
    escan->setAccessibleName("eScan notice setting");
    QPushButton* help = buttons->addButton(QString::fromStdString(LocalizedString("ButtonHelp")),
                                           QDialogButtonBox::HelpRole);
    help->setAccessibleName("Help");
    QPushButton* ok = buttons->addButton(QString::fromStdString(LocalizedString("ButtonOK")),
                                         QDialogButtonBox::AcceptRole);
    ok->setObjectName("OKButton");
    ok->setAccessibleName("OK");
    ok->setDefault(true);
    ok->setAutoDefault(true);
    layout->addWidget(buttons);
    new QShortcut(QKeySequence(Qt::Key_Escape), window, window, &QWidget::close);
    return window;
}

} // namespace

// For example, the English version with language 11 shows the address and with language 3 hides
// it; any other version shows it whatever the language.
bool AboutShowsEmail(bool englishVersion, int languageId) { return !englishVersion || languageId == kLangJapanese; }

bool AboutShowsEngineCredit()
{
    // Recognition runs in the OCR helper, so no engine is loaded into this process: the
    // engine is there when its language data is.
    if (g_pScanControllerServices && (g_pScanControllerServices->ocrParamFlags() & 1u))
        return true;
    // Reached when bit 0 of the OCR flags is clear or there is no services object; then the module
    // must be loaded and at least one language present.
    return platform::isOCRHandleModuleLoaded() && platform::languageCount() > 0;
}

// Must run before the first openWithFacts, because open looks for the form by kFormName. The
// setting's form is registered along with it, since eScanSettingAction can open that window from
// here.
void QVAboutWndController::RegisterForm()
{
    RegisterWindowForm(kFormName, MakeForm);
    QVEScanMessageSettingWndController::RegisterForm();
}

QVAboutWndController::QVAboutWndController()
    : m_EScanSettingWndCtl(std::make_unique<QVEScanMessageSettingWndController>())
{
}

// Defaulted here, where the setting's controller is a complete type; the header only
// forward-declares it, and unique_ptr could not delete it there.
QVAboutWndController::~QVAboutWndController() = default;

// Connects the form's widgets once. The mark is a property of the window itself, so opening the
// same window again does not double the connections, while a newly made window would get its own.
void QVAboutWndController::Bind()
{
    QWidget* w = window();
    if (w->property("bound").toBool())
        return;
    w->setProperty("bound", true);
    auto* buttons = w->findChild<QDialogButtonBox*>();
    QObject::connect(buttons, &QDialogButtonBox::accepted, w, &QWidget::close);
    QObject::connect(buttons, &QDialogButtonBox::helpRequested, this, [] {
        const std::string page = LocalizedString("DlgAboutURL");
        app::LocateHelpPage(&page, nullptr);
    });
    QObject::connect(w->findChild<QPushButton*>("EScanSetting"), &QPushButton::clicked, this,
                     [this] { eScanSettingAction(); });
    // The label's text is underlined but holds no anchor, so QLabel would send no linkActivated;
    // eventFilter catches the mouse press instead.
    w->findChild<QLabel*>("HomePage")->installEventFilter(this);
}

// Returns 0 once the window is shown, the error of open after an alert, or kQVErrGeneral when the
// application's picture cannot be loaded.
int QVAboutWndController::openWithFacts(const app::AboutWindowFacts& facts)
{
    const int err = open(&kFormName);
    if (err != 0) {
        app::MsgAlert("About Window Failed to Open!", "System Error Occured!", int16_t(err));
        return err;
    }
    // Needs the window that open has just provided, so it cannot run earlier, for instance in the
    // constructor.
    Bind();
    QWidget* w = window();
    const std::string url = LocalizedString(g_bIsEnglishLanguageVersion ? "HomePageURL" : "HomePageURL_JP");
    QLabel* link = w->findChild<QLabel*>("HomePage");
    link->setTextFormat(Qt::RichText);
    // The label reads its text as HTML, so a '&' in the address must be escaped to show as typed.
    // The unescaped address goes into the "url" property, which eventFilter opens.
    link->setText("<u>" + QString::fromStdString(url).toHtmlEscaped() + "</u>");
    link->setProperty("url", QString::fromStdString(url));
    m_facts = facts;

    const QPixmap picture = AppPicture();
    if (picture.isNull())
        return int(kQVErrGeneral); // nothing shown: the opener must not wait for a close
    w->findChild<QLabel*>("Picture")->setPixmap(picture.scaled(96, 96, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    repositionWindow(nullptr);

    // A missing version entry becomes an empty string, which hides the whole version line below
    // instead of showing the title without a number.
    const std::string version = settings::MainBundleInfoString("CFBundleShortVersionString").value_or(std::string());
    QLabel* versionLabel = w->findChild<QLabel*>("AppVersion");
    versionLabel->setText(QString::fromStdString(LocalizedString("AboutVersion")).replace(QStringLiteral("%@"), QString::fromStdString(version)));
    versionLabel->setVisible(!version.empty());
    w->findChild<QLabel*>("EngineCredit")->setVisible(AboutShowsEngineCredit());
    const std::string companion = kOcrCompanionId;
    // The line on the companion application shows only when the lookup by its id returns 0.
    w->findChild<QLabel*>("ProductText")
        ->setVisible(QVFindApplicationForInfo(0, &companion, nullptr, nullptr, nullptr) == 0);
    const bool email = AboutShowsEmail(g_bIsEnglishLanguageVersion, LANG_ID.load());
    w->findChild<QLabel*>("EmailLabel")->setVisible(email);
    w->findChild<QLabel*>("Email")->setVisible(email);
    w->findChild<QPushButton*>("EScanSetting")->setVisible(facts.eScanSupport != 0);

    // Comes after the visibility changes, because hidden widgets take no room in the layout and
    // the window should fit what is left.
    w->adjustSize();
    w->show();
    // Set only after the early returns above: closeWindow does nothing unless the window counts as
    // open.
    setWindowOpened(true);
    if (g_pUIController)
        g_pUIController->setWindowTypeWhenWindowOpen(kWindowTypeAbout);
    return 0;
}

bool QVAboutWndController::isChildWindowOpenning() const { return m_EScanSettingWndCtl->isWindowOpenning(); }

// Refuses a close while the setting is up; closeWindow repeats the check, so a call from code is
// held back as well.
bool QVAboutWndController::windowShouldClose(app::QVMonitorWndController*) { return !isChildWindowOpenning(); }

void QVAboutWndController::eScanSettingAction()
{
    if (!m_EScanSettingWndCtl->isWindowOpenning())
        m_EScanSettingWndCtl->openWindow(this);
}

// Serves both calls from code and the window's own Close event. Calling close() below can send
// another Close event to eventFilter, which would call this method again; m_bClosing breaks that
// circle.
void QVAboutWndController::closeWindow()
{
    if (!isWindowOpenning() || m_bClosing || isChildWindowOpenning())
        return;
    m_bClosing = true;
    setWindowOpened(false);
    window()->close();
    m_bClosing = false;
    if (g_pUIController) {
        g_pUIController->setWindowTypeWhenWindowOpen(0);
        g_pUIController->statusEndNotify();
        g_pUIController->updateDockIcon();
    }
}

bool QVAboutWndController::eventFilter(QObject* watched, QEvent* event)
{
    // The base class sees each event first; when it consumes one, nothing below runs, so a refused
    // close does not reach closeWindow.
    if (app::QVMonitorWndController::eventFilter(watched, event))
        return true;
    QWidget* w = window();
    if (watched == w && event->type() == QEvent::Close && !m_bClosing) {
        closeWindow();
    } else if (watched == w && event->type() == QEvent::WindowActivate && isChildWindowOpenning()) {
        // The setting stays in front of the window it covers.
        m_EScanSettingWndCtl->makeWindowFront();
    } else if (w && watched == w->findChild<QLabel*>("HomePage") && event->type() == QEvent::MouseButtonPress) {
        // Strict parsing makes a malformed address invalid instead of repairing it, and then
        // nothing is opened; the press is still consumed.
        const QUrl url(watched->property("url").toString(), QUrl::StrictMode);
        if (url.isValid())
            QDesktopServices::openUrl(url);
        if (g_pUIController)
            g_pUIController->updateDockIcon();
        return true;
    }
    // Close and activation events are watched but not consumed, so the window still handles them
    // itself.
    return false;
}

} // namespace qv::ui
