/*
 * Builds the common part of a sheet in two steps and ends it in a third. MakeWifiSheetFrame
 * creates the dialog and its layout, the caller adds its own controls, and AddWifiSheetButtons
 * then appends the button row below them. EndWifiSheet hides the dialog and reports the code.
 */
#include "ui/prefs/WifiSheetFrame.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/windows/HelpPages.h"
#include "core/Localization.h"

namespace qv::ui {
namespace {

class SheetDialog : public QDialog {
public:
    SheetDialog(QWidget* parent, std::function<void()> cancel) : QDialog(parent, Qt::Sheet), m_cancel(std::move(cancel))
    {
    }
    // The base class is not called, so Escape does not hide the dialog by itself; the cancel
    // callback has to end the sheet.
    void reject() override
    {
        if (m_cancel)
            m_cancel();
    }

private:
    std::function<void()> m_cancel;
};

QPushButton* Button(QWidget* parent, const char* name, const std::string& key, const char* accessible)
{
    auto* b = new QPushButton(QString::fromStdString(LocalizedString(key)), parent);
    b->setObjectName(name);
    b->setAccessibleName(accessible);
    return b;
}

} // namespace

WifiSheetFrame MakeWifiSheetFrame(QWidget* parent, const char* name, const std::string& accessibleName,
                                  std::function<void()> cancel)
{
    WifiSheetFrame f;
    f.dialog = new SheetDialog(parent, std::move(cancel));
    f.dialog->setObjectName(name);
    f.dialog->setAccessibleName(QString::fromStdString(accessibleName));
    f.dialog->setWindowModality(Qt::WindowModal);
    f.layout = new QVBoxLayout(f.dialog);
    return f;
}

void AddWifiSheetButtons(WifiSheetFrame& f, const std::string& okKey, const std::string& helpKey)
{
    auto* row = new QHBoxLayout;
    f.help = Button(f.dialog, "HelpButton", "ButtonHelp", "Help");
    f.cancel = Button(f.dialog, "CancelButton", "PCWifiSheetCancel", "Cancel");
    f.ok = Button(f.dialog, "OKButton", okKey, "OK");
    // Buttons in a dialog are auto-default unless told otherwise, and a focused Cancel or Help
    // would then take Return from OK.
    f.ok->setDefault(true);
    f.ok->setAutoDefault(true);
    f.cancel->setAutoDefault(false);
    f.help->setAutoDefault(false);
    row->addWidget(f.help);
    row->addStretch();
    row->addWidget(f.cancel);
    row->addWidget(f.ok);
    f.layout->addLayout(row);
    // The key is captured by value because the click comes after the caller's string may be gone.
    // OK and Cancel are left for the caller to connect.
    QObject::connect(f.help, &QPushButton::clicked, f.dialog, [helpKey] {
        const std::string page = LocalizedString(helpKey);
        app::LocateHelpPage(&page, nullptr);
    });
}

void EndWifiSheet(QDialog* sheet, std::function<void(int)>& didEnd, int code)
{
    // A sheet already hidden is ignored, so a second end does not report again.
    if (!sheet || !sheet->isVisible())
        return;
    sheet->hide();
    if (auto handler = std::move(didEnd))
        handler(code);
}

} // namespace qv::ui
