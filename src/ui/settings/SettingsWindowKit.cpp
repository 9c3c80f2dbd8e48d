/*
 * Holds the steps that the settings windows share for notices and option windows. A notice lives
 * in the caller's unique_ptr, which ShowOkNotice fills and ReleaseSheet empties. An option window
 * is reached through its controller: its form is registered by name, PrepareOptionWindow stores
 * the cancel callback, ShowOptionWindowOver shows it, and ReleaseOptionWindow drops the callback.
 * The set of registered form names is the one state kept here, and it lasts as long as the
 * process.
 */
#include "ui/settings/SettingsWindowKit.h"

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <set>
#include <string>

#include "app/windows/QVMonitorWndController.h"
#include "core/Localization.h"

namespace qv::ui {
QString LocalizedText(const char* key) { return QString::fromStdString(LocalizedString(key)); }

void SetLabelEnabled(QLabel* label, bool enabled)
{
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, enabled ? Qt::black : QColor::fromRgbF(0.7f, 0.7f, 0.7f));
    label->setPalette(pal);
}

void ShowOkNotice(std::unique_ptr<app::QVSheetWndController>& sheet, app::QVSheetWndControllerDelegate* owner,
                  const char* textKey, QWidget* parent, uint32_t sheetId)
{
    if (!sheet)
        sheet = app::QVSheetWndController::initWithObserver(owner);
    if (!sheet || sheet->openWindow(sheetId) != 0) {
        // After a failure the caller's pointer is null again, so the next notice starts with a new
        // sheet.
        sheet.reset();
        return;
    }
    const std::string above = LocalizedString(textKey), below;
    sheet->setText(&above, &below);
    sheet->setButton(2, 1, false, false, false);
    sheet->setButton(1, 2, false, false, false);
    sheet->setButton(0, 0, true, true, false);
    sheet->showWindow(parent);
}

QLabel* AddTabTitle(QBoxLayout* layout, const char* textKey)
{
    auto* title = new QLabel(LocalizedText(textKey));
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    layout->addWidget(title);
    return title;
}

void ReleaseSheet(std::unique_ptr<app::QVSheetWndController>& sheet)
{
    if (!sheet)
        return;
    sheet->endSheet();
    // release comes first so that the unique_ptr gives up ownership and the sheet is not deleted
    // twice. The caller's pointer is null from here on, although the object lives until the event
    // loop deletes it.
    sheet.release()->deleteLater();
}

// QDialog::reject is not called, so Escape does not hide the dialog by itself; closing is left to
// onCancel. With no callback set, Escape does nothing.
void OptionWindow::reject()
{
    if (onCancel)
        onCancel();
}

OptionWindow* PrepareOptionWindow(app::QVMonitorWndController& c, const char* titleKey, std::function<void()> cancel)
{
    auto* w = dynamic_cast<OptionWindow*>(c.window());
    // Also taken when the controller's window is of another class; cancel is then not stored.
    if (!w)
        return nullptr;
    w->setWindowTitle(LocalizedText(titleKey));
    w->setAccessibleName(w->windowTitle());
    w->onCancel = std::move(cancel);
    return w;
}

void ReleaseOptionWindow(app::QVMonitorWndController& c)
{
    if (auto* w = dynamic_cast<OptionWindow*>(c.window()))
        w->onCancel = nullptr;
}

void ShowOptionWindowOver(app::QVMonitorWndController& c, QWidget* parent)
{
    QWidget* w = c.window();
    // setParent with window flags hides the widget, so show must come after it. The modality is
    // set while hidden because Qt applies a change only at the next show, and adjustSize precedes
    // the centring so that the final size is used.
    w->setParent(parent, Qt::Dialog);
    w->setWindowModality(Qt::WindowModal);
    w->adjustSize();
    c.repositionWindow(parent);
    w->show();
}

OptionButtons AddOptionButtons(QBoxLayout* layout)
{
    OptionButtons b;
    auto* row = new QHBoxLayout;
    b.help = new QPushButton(QStringLiteral("?"));
    b.help->setAccessibleName(LocalizedText("HelpButtonAccessName"));
    b.cancel = new QPushButton(LocalizedText("SheetWindowCancelText"));
    b.ok = new QPushButton(LocalizedText("SheetWindowOkText"));
    b.cancel->setAccessibleName(b.cancel->text());
    b.ok->setAccessibleName(b.ok->text());
    b.ok->setDefault(true);
    row->addWidget(b.help);
    row->addStretch(1);
    row->addWidget(b.cancel);
    row->addWidget(b.ok);
    layout->addLayout(row);
    return b;
}

const char* RegisteredForm(const char* name, std::function<QWidget*()> make)
{
    static std::set<std::string> registered;
    // The first maker registered under a name stays; a later call with the same name drops its
    // own.
    if (registered.insert(name).second)
        app::QVMonitorWndController::RegisterWindowForm(name, std::move(make));
    return name;
}

const char* OptionWindowForm(const char* name)
{
    // The name is copied into the lambda because the maker can run after the caller's pointer has
    // gone.
    return RegisteredForm(name, [n = std::string(name)] {
        auto* w = new OptionWindow;
        w->setObjectName(QString::fromStdString(n));
        return w;
    });
}

} // namespace qv::ui
