/*
 * Lets the user pick one of three book-dividing types, working on a value held by the paper-size
 * tab. openWindow loads the pictures and the current choice and disables the settings window; OK
 * writes the choice back to the tab, and both ways out go through closeWindow, which enables the
 * settings window again. An extension application can impose the value, in which case the choices
 * are shown but locked. Nothing is stored from here; a change only updates the tab and enables
 * Apply.
 */
#include "ui/settings/QVBookDivideTypeOptionWndController.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/windows/HelpPages.h"
#include "app/windows/MessageBoxes.h"
#include "core/Localization.h"
#include "settings/extapp/NExtAppConfigMethods.h"
#include "settings/lists/AppLists.h"
#include "ui/settings/PaperSizeSettingView.h"
#include "ui/settings/QVMainWndController.h"
#include "ui/settings/SettingsPictures.h"
#include "ui/settings/SettingsWindowKit.h"

namespace qv::ui {
namespace {

constexpr int kExtKeyBookDivideType = 12;

} // namespace

QVBookDivideTypeOptionWndController::QVBookDivideTypeOptionWndController()
    : app::QVMonitorWndController(OptionWindowForm("BookDivideTypeOptionWindow"))
{
    Build();
}

QVBookDivideTypeOptionWndController::~QVBookDivideTypeOptionWndController()
{
    ReleaseOptionWindow(*this);
}

void QVBookDivideTypeOptionWndController::Build()
{
    OptionWindow* w = PrepareOptionWindow(*this, "BookDivideWindowTitle", [this] { cancelAction(); });
    if (!w)
        return;
    auto* outer = new QVBoxLayout(w);
    auto* grid = new QGridLayout;
    m_rgpBookFormat = new QButtonGroup(w);
    static const char* const keys[3] = {"BookDivideType0", "BookDivideType1", "BookDivideType2"};
    // The tag serves as button id, grid column and the type number kept by the tab, so the three
    // texts must stay in this order.
    for (int tag = 0; tag < 3; ++tag) {
        m_imgBook[tag] = new QLabel;
        m_imgBook[tag]->setMinimumSize(64, 48);
        m_imgBook[tag]->setAlignment(Qt::AlignCenter);
        auto* b = new QRadioButton(LocalizedText(keys[tag]));
        b->setObjectName(QStringLiteral("m_rgpBookFormat%1").arg(tag));
        b->setAccessibleName(b->text());
        m_rgpBookFormat->addButton(b, tag);
        grid->addWidget(m_imgBook[tag], 0, tag);
        grid->addWidget(b, 1, tag);
    }
    outer->addLayout(grid);
    const OptionButtons buttons = AddOptionButtons(outer);
    m_btnHelp = buttons.help;
    m_btnCancel = buttons.cancel;
    m_btnOK = buttons.ok;
    QObject::connect(m_btnOK, &QPushButton::clicked, w, [this] { okAction(); });
    QObject::connect(m_btnCancel, &QPushButton::clicked, w, [this] { cancelAction(); });
    QObject::connect(m_btnHelp, &QPushButton::clicked, w, [] {
        const std::string page = LocalizedString("BookDivideHelpUrl");
        app::LocateHelpPage(&page, nullptr);
    });
}

// Null for a tag without a button, which is why readConfig tests the result.
QRadioButton* QVBookDivideTypeOptionWndController::choice(int tag) const
{
    return qobject_cast<QRadioButton*>(m_rgpBookFormat->button(tag));
}

// The type imposed by an extension application, or nothing when none is in charge or its setting
// cannot be read. It depends on m_bExtApp, which is set only between openWindow and closeWindow.
std::optional<long> QVBookDivideTypeOptionWndController::Fixed() const
{
    long v = 0;
    if (!m_bExtApp || settings::NExtAppConfigMethods::GetConfig(kExtKeyBookDivideType, &v) != 0)
        return std::nullopt;
    return v;
}

// A null argument keeps the settings window from an earlier call; with none at all the result is
// 0xF0000001, and the alert shows its low 16 bits, 1. The settings window is disabled only after
// every step has worked, so a failed opening does not leave it locked.
uint32_t QVBookDivideTypeOptionWndController::openWindow(QVMainWndController* mainWindow)
{
    if (mainWindow)
        m_MainWindow = mainWindow;
    uint32_t r = m_MainWindow ? uint32_t(open()) : 0xF0000001;
    if (r == 0) {
        static const char* const names[3] = {"Book1", "Book2", "Book3"};
        // A picture that cannot be loaded leaves its label as it is; the choice below still works.
        for (int tag = 0; tag < 3; ++tag)
            if (const QImage image = FramePicture(names[tag]); !image.isNull())
                m_imgBook[tag]->setPixmap(QPixmap::fromImage(image));
        // Must come before readConfig, which asks Fixed() and would otherwise miss an imposed
        // value.
        m_bExtApp = settings::IsExtensionApp(m_MainWindow->m_iCurrentAppID + 1);
        r = uint32_t(readConfig());
    }
    if (r != 0) {
        app::MsgAlert("Option Window Failed to Open!", "System Error Occured!", int16_t(r & 0xFFFF));
        return r;
    }
    ShowOptionWindowOver(*this, m_MainWindow->mainWindow());
    setWindowOpened(true);
    m_MainWindow->setEnable(false);
    return 0;
}

int QVBookDivideTypeOptionWndController::readConfig()
{
    const std::optional<long> fixed = Fixed();
    // An imposed value wins over the tab's. Anything outside 0 to 2 selects the first choice: 2
    // checks the third button, 5 checks the first.
    const long v = fixed.value_or(m_MainWindow->paperSizeView()->m_iBookDivideType);
    if (QRadioButton* b = choice(v >= 0 && v <= 2 ? int(v) : 0))
        b->setChecked(true);
    // Set on each opening in both directions, so buttons locked for an extension application are
    // freed the next time.
    for (QAbstractButton* b : m_rgpBookFormat->buttons())
        b->setEnabled(!fixed);
    return 0;
}

int QVBookDivideTypeOptionWndController::saveConfig()
{
    PaperSizeSettingView& tab = *m_MainWindow->paperSizeView();
    const int tag = m_rgpBookFormat->checkedId();
    // An imposed or unchanged type returns early, so pressing OK without a change does not touch
    // the preset or enable Apply.
    if (Fixed() || tag == tab.m_iBookDivideType)
        return 0;
    // Both calls run while the tab still holds the old type; the new one is assigned last.
    m_MainWindow->quickMenuPresetRule(false);
    m_MainWindow->enableApplyButton(true);
    tab.m_iBookDivideType = tag;
    return 0;
}

// Undoes what openWindow set up, for OK and Cancel alike. Clearing m_bExtApp makes Fixed() return
// nothing until the next opening, so okAction has to save before it closes.
void QVBookDivideTypeOptionWndController::closeWindow()
{
    if (m_MainWindow)
        m_MainWindow->setEnable(true);
    setWindowOpened(false);
    m_bExtApp = false;
    if (QWidget* w = window())
        w->hide();
}

void QVBookDivideTypeOptionWndController::okAction()
{
    saveConfig();
    closeWindow();
}

// Leaves the tab's value alone; the next opening checks the right button again through readConfig.
void QVBookDivideTypeOptionWndController::cancelAction() { closeWindow(); }

} // namespace qv::ui
