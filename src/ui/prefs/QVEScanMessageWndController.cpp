/*
 * Presents a message window filled from a scan's settings and lets the coordinator continue once
 * it is dismissed. The type fixed at construction selects the form name, the pictures and the
 * texts that MakeEScanNoticeTexts returns. openWithMessage opens the form, binds it once, fills
 * and sizes it, then shows it. OK, Escape and the close box all lead to closeWindow, which calls
 * the coordinator back last. m_bClosing tells a close started there from one started by the user.
 */
#include "ui/prefs/QVEScanMessageWndController.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <cstdio>

#include "app/coordinator/QVUIController.h"
#include "app/windows/HelpPages.h"
#include "core/Localization.h"
#include "core/ResultCodes.h"
#include "ui/prefs/EScanNoticeTexts.h"
#include "ui/prefs/PrefsForms.h"
#include "ui/prefs/PrefsPictures.h"

namespace qv::ui {
namespace {

constexpr int kWindowTypeEScanNotice = 29;
const std::string kFormNames[2] = {"EScanMessageWindow", "EScanMessageWindowAllBlank"};
// Object names of the text labels. openWithMessage and lineText look the labels up by these
// strings, so they must stay the same in all places.
const char* const kLines[] = {"Message", "Notice", "BlankSkip", "KataMuki", "MukiHosei", "Fourth"};

QString L(const char* key) { return QString::fromStdString(LocalizedString(key)); }

app::QVUIController* Ui() { return dynamic_cast<app::QVUIController*>(g_pUIController); }

QWidget* MakeForm()
{
    auto* window = new QWidget(nullptr, Qt::Dialog);
    window->setWindowTitle(L("EScanAbout_Title"));
    window->setAccessibleName(window->windowTitle());
    auto* layout = new QVBoxLayout(window);
    auto* top = new QHBoxLayout;
    auto* icons = new QWidget(window);
    // The 64-pixel picture starts at 0 and the 32-pixel badge at 40, so the badge overlaps the
    // picture's lower right corner and ends at 40 + 32 = 72, the edge of this box.
    icons->setFixedSize(72, 72);
    auto* icon = new QLabel(icons);
    icon->setObjectName("IconCaution");
    icon->setGeometry(0, 0, 64, 64);
    auto* badge = new QLabel(icons);
    badge->setObjectName("IconManager");
    badge->setGeometry(40, 40, 32, 32);
    top->addWidget(icons, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    auto* title = new QLabel(window);
    title->setObjectName("Title");
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    texts->addWidget(title);
    for (const char* name : kLines) {
        auto* l = new QLabel(window);
        l->setObjectName(name);
        l->setWordWrap(true);
        texts->addWidget(l);
    }
    top->addLayout(texts, 1);
    layout->addLayout(top);
    auto* check = new QCheckBox(L("EScanAbout_ShowAgain"), window);
    check->setObjectName("ShowMessage");
    check->setAccessibleName(check->text());
    layout->addWidget(check);
    // openWithMessage finds the button by the name "OKButton" to give it the focus.
    layout->addWidget(HelpAndAcceptButtons(window, "ButtonOK", "OKButton"));
    window->setMinimumWidth(420);
    return window;
}

} // namespace

void QVEScanMessageWndController::RegisterForm()
{
    for (const std::string& name : kFormNames)
        RegisterWindowForm(name, MakeForm);
}

QVEScanMessageWndController::QVEScanMessageWndController(int type)
    : app::QVMonitorWndController(kFormNames[type == 2 ? 1 : 0]), m_siWndType(type >= 0 && type <= 2 ? type : 0)
{
}

void QVEScanMessageWndController::Bind()
{
    // The check box pointer shows that the signals are already connected, so a second opening does
    // not connect them twice.
    if (m_chkShowMessage)
        return;
    QWidget* w = window();
    m_chkShowMessage = w->findChild<QCheckBox*>("ShowMessage");
    // chkButtonAction: the setting follows each click.
    QObject::connect(m_chkShowMessage, &QCheckBox::clicked, this, [](bool on) {
        if (g_pUIController)
            g_pUIController->saveIntValueForMainConfigValue(on ? 1 : 0, kShowEScanMessageKey);
    });
    auto* buttons = w->findChild<QDialogButtonBox*>();
    QObject::connect(buttons, &QDialogButtonBox::accepted, this, [this] { closeWindow(); });
    QObject::connect(buttons, &QDialogButtonBox::helpRequested, this, [] {
        const std::string page = LocalizedString("DlgEScanMessageURL");
        app::LocateHelpPage(&page, nullptr);
    });
}

int QVEScanMessageWndController::openWithMessage(const UserInfo& settings)
{
    // Checked before the form is opened, so empty settings leave no window behind.
    if (settings.empty()) {
        std::fprintf(stderr, "dicSettings is nil.\n");
        return int(kQVErrGeneral);
    }
    const std::string& form = kFormNames[m_siWndType == 2 ? 1 : 0];
    if (const int err = open(&form); err != 0) {
        std::fprintf(stderr, "Escan setting Window Failed to Open!\n");
        return err;
    }
    Bind();
    QWidget* w = window();
    const QPixmap app = AppPicture();
    auto* icon = w->findChild<QLabel*>("IconCaution");
    auto* badge = w->findChild<QLabel*>("IconManager");
    // Type 2 shows the warning sign with the application's picture as its badge; the other types
    // show that picture large and no badge. A null picture is passed on as an empty pixmap instead
    // of being scaled.
    if (m_siWndType == 2) {
        icon->setPixmap(QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(64, 64));
        badge->setPixmap(app.isNull() ? QPixmap() : app.scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    } else {
        icon->setPixmap(app.isNull() ? QPixmap() : app.scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        badge->clear();
    }
    const EScanNoticeTexts t = MakeEScanNoticeTexts(m_siWndType, settings);
    w->findChild<QLabel*>("Title")->setText(L("EScanAbout_Title"));
    const std::pair<const char*, std::optional<std::string>> lines[] = {
        {"Message", t.message}, {"Notice", t.notice},     {"BlankSkip", t.blankSkip},
        {"KataMuki", t.deskew}, {"MukiHosei", t.rotation}, {"Fourth", t.fourth}};
    // A line without a value is hidden and takes no room in the layout, while one with an empty
    // string stays visible. Setting the text each time also removes what an earlier opening left.
    for (const auto& [name, text] : lines) {
        auto* label = w->findChild<QLabel*>(name);
        label->setText(QString::fromStdString(text.value_or("")));
        label->setVisible(text.has_value());
    }
    QFont bold = w->findChild<QLabel*>("Notice")->font();
    bold.setBold(true);
    bold.setPointSizeF(11.0);
    w->findChild<QLabel*>("Notice")->setFont(bold);
    const int show = g_pUIController ? g_pUIController->readIntValueFromMainConfigWithKey(kShowEScanMessageKey) : 1;
    // Only 1 ticks the box, so any other stored number shows it cleared; without a coordinator it
    // is ticked.
    m_chkShowMessage->setChecked(show == 1);
    m_chkShowMessage->setVisible(t.showCheckBox);
    // The size depends on which lines are visible, and the position on the size, so this order has
    // to stay.
    w->adjustSize();
    repositionWindow(nullptr);
    w->show();
    w->findChild<QPushButton*>("OKButton")->setFocus();
    if (g_pUIController)
        g_pUIController->setWindowTypeWhenWindowOpen(kWindowTypeEScanNotice);
    setWindowOpened(true);
    return 0;
}

QString QVEScanMessageWndController::lineText(const char* name) const
{
    auto* label = window() ? window()->findChild<QLabel*>(name) : nullptr;
    // isVisibleTo asks whether the label itself was hidden, so the text can be read even while the
    // window is not on screen. An unknown name gives an empty string.
    return label && label->isVisibleTo(window()) ? label->text() : QString();
}

void QVEScanMessageWndController::closeWindow()
{
    if (!isWindowOpenning() || m_bClosing)
        return;
    m_bClosing = true;
    setWindowOpened(false);
    app::QVUIController* ui = Ui();
    if (ui)
        ui->setWindowTypeWhenWindowClose();
    window()->close();
    m_bClosing = false;
    // Runs last, when the window is closed and m_bClosing is reset, so the coordinator does not
    // call in on a half-closed notice.
    if (ui)
        ui->escanMsgWindowCloseCallBack();
}

bool QVEScanMessageWndController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window()) {
        // The form is a plain QWidget, which does not close on Escape as a QDialog would, so the
        // key is handled here and consumed.
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            closeWindow();
            return true;
        }
        // During closeWindow's own close() the flag is set and the event just passes through;
        // otherwise the user closed the window and the full closing steps run first.
        if (event->type() == QEvent::Close && !m_bClosing)
            closeWindow(); // the close box hands the files on as OK does
    }
    return app::QVMonitorWndController::eventFilter(watched, event);
}

} // namespace qv::ui
