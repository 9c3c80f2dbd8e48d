/*
 * Builds alerts on QMessageBox and runs them in three ways: blocking through Run, as a
 * window-modal sheet, or as a notice beside other work. Build does the shared part, which is
 * texts, buttons, default and help wiring, and leaves modality and lifetime to its caller. The
 * help button calls into a QVAlert that holds the help key, so that object has to live as long as
 * the box can be clicked. Run keeps it on the stack; the other two tie it to a signal connection.
 */
#include "app/windows/QVAlert.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <memory>

#include "app/windows/HelpPages.h"
#include "app/windows/ReturnFollowsFocus.h"
#include "app/bridge/MainThreadCheck.h"
#include "core/Localization.h"

namespace qv::app {
namespace {

QMessageBox::Icon IconOf(AlertStyle style)
{
    switch (style) {
    case AlertStyle::Warning:
        return QMessageBox::Warning;
    case AlertStyle::Informational:
        return QMessageBox::Information;
    case AlertStyle::Critical:
        // Leaves the switch for the return below, which also catches a value outside the
        // enumeration.
        break;
    }
    return QMessageBox::Critical;
}

QString Text(const std::string& s) { return QString::fromStdString(s); }

} // namespace

QVAlert::QVAlert(std::string helpKey) : m_strHelpURL(std::move(helpKey)) {}

bool QVAlert::alertShowHelp()
{
    // The stored key is translated into the page name here, at the click. The result of
    // LocateHelpPage is dropped, so the return value does not tell whether the page opened.
    const std::string page = LocalizedString(m_strHelpURL);
    LocateHelpPage(&page, nullptr);
    return true;
}

QMessageBox* QVAlert::Build(QWidget* parent, QVAlert* alert, const std::string& title, const std::string& context,
                            AlertStyle style, std::initializer_list<const char*> buttonKeys, size_t defaultIndex)
{
    AssertMainThread("QVAlert");
    ReturnFollowsFocus::Install();
    auto* box = new QMessageBox(parent);
    box->setIcon(IconOf(style));
    box->setWindowTitle(Text(LocalizedString("KyrQvMon")));
    box->setText(Text(title));
    box->setInformativeText(Text(context));
    box->setTextFormat(Qt::PlainText); // texts are shown as given, never as markup
    box->setTextInteractionFlags(Qt::NoTextInteraction);
    // For Yes and No, index 1 makes No the default, while index 2 is out of range and falls back
    // to Yes.
    if (defaultIndex >= buttonKeys.size())
        defaultIndex = 0;
    size_t index = 0;
    for (const char* key : buttonKeys) {
        // Run recognises the first button by its accept role, so no other key may get that role.
        QPushButton* b = box->addButton(Text(LocalizedString(key)), index == 0 ? QMessageBox::AcceptRole
                                                                                : QMessageBox::RejectRole);
        if (index == defaultIndex)
            box->setDefaultButton(b);
        ++index;
    }
    // The standard OK button also has the accept role, so Run finds it in the same way.
    if (buttonKeys.size() == 0)
        box->setDefaultButton(box->addButton(QMessageBox::Ok));
    // An alert with one answer closes with it on Escape too; beside the help button the box
    // would not find that answer by itself.
    if (buttonKeys.size() <= 1)
        box->setEscapeButton(box->defaultButton());
    if (alert && !alert->m_strHelpURL.empty()) {
        // The help button opens the page and leaves the alert up.
        QPushButton* help = box->addButton(QMessageBox::Help);
        // A click on a message box button normally ends the box. Dropping every receiver of the
        // signal cuts that link, and it must happen before the connect below or the help handler
        // would be dropped too. The handler holds a plain pointer to alert and does not keep it
        // alive.
        QObject::disconnect(help, &QAbstractButton::clicked, nullptr, nullptr);
        QObject::connect(help, &QAbstractButton::clicked, box, [alert] { alert->alertShowHelp(); });
    }
    return box;
}

int QVAlert::Run(const std::string& title, const std::string& context, const std::string* helpURL, AlertStyle style,
                 std::initializer_list<const char*> buttonKeys, size_t defaultIndex)
{
    // Declared before the box so that it outlives it; the help button points at this object.
    QVAlert alert(helpURL ? *helpURL : std::string());
    std::unique_ptr<QMessageBox> box(Build(nullptr, &alert, title, context, style, buttonKeys, defaultIndex));
    box->exec();
    const QList<QAbstractButton*> buttons = box->buttons();
    QAbstractButton* first = nullptr;
    for (QAbstractButton* b : buttons)
        if (box->buttonRole(b) == QMessageBox::AcceptRole)
            first = b;
    // The clicked button is compared by pointer because exec() returns an opaque value for custom
    // buttons. In a two-button box Escape counts as the reject button, which gives 0.
    return first && box->clickedButton() == first ? 1 : 0;
}

int QVAlert::openAlertWithTitle(const std::string& title, const std::string& context, const std::string* helpURL)
{
    // With a single button there is nothing to tell apart, so the answer of Run is ignored.
    Run(title, context, helpURL, AlertStyle::Critical, {});
    return kAlertFirstButtonReturn;
}

int QVAlert::openOKAndCancelAlertWithTitle(const std::string& title, const std::string& context,
                                           const std::string* helpURL)
{
    return Run(title, context, helpURL, AlertStyle::Critical, {"SheetWindowOkText", "SheetWindowCancelText"});
}

int QVAlert::openYESAndNOAlertWithTitle(const std::string& title, const std::string& context,
                                        const std::string* helpURL, AlertStyle style, bool noIsDefault)
{
    return Run(title, context, helpURL, style, {"SheetWindowYesText", "SheetWindowNoText"}, noIsDefault ? 1 : 0);
}

void QVAlert::beginSheetWithWindow(QWidget* parent, const std::string& title, const std::string& context,
                                   const std::string* helpURL, AlertStyle style, std::function<void(int)> didEnd)
{
    // Without a parent no sheet appears and didEnd is not called.
    if (!parent)
        return;
    auto alert = std::make_shared<QVAlert>(helpURL ? *helpURL : std::string());
    QMessageBox* box = Build(parent, alert.get(), title, context, style, {"SheetWindowOkText"});
    box->setWindowModality(Qt::WindowModal);
    // The box deletes itself once closed. That removes the connection below and releases the last
    // hold on the alert.
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The alert object rides on the connection, so it outlives the sheet.
    QObject::connect(box, &QMessageBox::finished, box, [alert, didEnd = std::move(didEnd)](int) {
        // The result code of the signal is ignored: didEnd gets the same value whether the sheet
        // ended by OK or by Escape.
        if (didEnd)
            didEnd(kAlertFirstButtonReturn);
    });
    // Returns at once, unlike exec(); the outcome arrives only through didEnd.
    box->open();
}

QMessageBox* QVAlert::showNotice(const std::string& title, const std::string& context, const std::string* helpURL,
                                 AlertStyle style)
{
    auto alert = std::make_shared<QVAlert>(helpURL ? *helpURL : std::string());
    QMessageBox* box = Build(nullptr, alert.get(), title, context, style, {"SheetWindowOkText"});
    box->setWindowModality(Qt::NonModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The alert object rides on the connection, so it outlives the box's help button.
    QObject::connect(box, &QMessageBox::finished, box, [alert](int) {});
    box->show();
    // The box still deletes itself on close, so the caller does not own this pointer and must not
    // use it after the user has closed the notice.
    return box;
}

} // namespace qv::app
