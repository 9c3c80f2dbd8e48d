#include "ui/scan/QVMSavePanel.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>

#include <map>

namespace qv::ui {
namespace {

// The dialog's own controls carry tool tips and labels but no accessible names.
void NameControls(QFileDialog* d)
{
    static const std::map<QString, QString> kNames{{"lookInCombo", "Folder"},     {"sidebar", "Places"},
                                                   {"listView", "Files"},         {"treeView", "Files"},
                                                   {"fileNameEdit", "Name"},      {"fileTypeCombo", "Type"}};
    for (QWidget* w : d->findChildren<QWidget*>()) {
        auto* button = qobject_cast<QAbstractButton*>(w);
        if (!w->accessibleName().isEmpty() || (w->focusPolicy() == Qt::NoFocus && !button))
            continue;
        QString name;
        if (auto it = kNames.find(w->objectName()); it != kNames.end())
            name = it->second;
        if (name.isEmpty())
            name = w->toolTip();
        if (name.isEmpty() && button)
            name = button->text().remove('&');
        if (name.isEmpty())
            for (QLabel* label : d->findChildren<QLabel*>())
                if (label->buddy() == w)
                    name = label->text().remove('&').remove(':');
        if (!name.isEmpty())
            w->setAccessibleName(name);
    }
}

} // namespace

// The dialog that consults the delegate between the user's confirmation and the dialog's
// own replace question.
class QVMSavePanel::Panel : public QFileDialog {
public:
    Panel()
    {
        setOption(QFileDialog::DontUseNativeDialog, true);
        setAcceptMode(QFileDialog::AcceptSave);
        setFileMode(QFileDialog::AnyFile);
        setWindowTitle("Quorvane Manager");
        NameControls(this);
    }
    QLineEdit* nameField() const { return findChild<QLineEdit*>("fileNameEdit"); }
    std::string typed() const { return m_typed; }
    bool replaceConfirmed() const { return m_replaceConfirmed; }

    NameDelegate delegate;
    QString extension; // the format's, without the dot

    void accept() override
    {
        QLineEdit* field = nameField();
        m_typed = field ? field->text().toStdString() : std::string();
        m_replaceConfirmed = false;
        QStringList chosen = selectedFiles();
        if (!delegate || !field || chosen.isEmpty() || chosen.first().isEmpty() || QFileInfo(chosen.first()).isDir()) {
            QFileDialog::accept();
            return;
        }
        // The dialog adds its suffix only to a name without any dot; the date names hold
        // dots, so the format's extension is put on here, before the delegate and the
        // replace question see the name.
        field->setText(WithExtension(field->text()));
        chosen = selectedFiles();
        const std::string name = delegate(m_typed, chosen.value(0).toStdString());
        field->setText(WithExtension(QString::fromStdString(name)));
        const QString target = selectedFiles().value(0);
        const bool existed = !target.isEmpty() && QFileInfo::exists(target);
        QFileDialog::accept();
        // Accepted over an existing file: the dialog asked to replace it and heard yes.
        if (result() == QDialog::Accepted)
            m_replaceConfirmed = existed;
        // A replace question answered No keeps the panel up with what the user typed.
        else if (isVisible())
            field->setText(QString::fromStdString(m_typed));
    }

private:
    QString WithExtension(const QString& name) const
    {
        if (extension.isEmpty() || name.endsWith(QLatin1Char('.') + extension))
            return name;
        return name + QLatin1Char('.') + extension;
    }

    std::string m_typed;
    bool m_replaceConfirmed = false;
};

QVMSavePanel::QVMSavePanel() : m_panel(std::make_unique<Panel>()) {}

QVMSavePanel::~QVMSavePanel() = default;

app::SavePanelOutcome QVMSavePanel::runModal(const app::SavePanelSetup& setup, const NameDelegate& delegate)
{
    Panel& p = *m_panel;
    if (!setup.extension.empty()) {
        const QString ext = QString::fromStdString(setup.extension);
        p.setNameFilter(QStringLiteral("%1 (*.%2)").arg(ext.toUpper(), ext));
        p.setDefaultSuffix(ext);
    }
    p.extension = QString::fromStdString(setup.extension);
    p.setDirectory(QString::fromStdString(setup.folder.string()));
    p.selectFile(QString::fromStdString(setup.proposedName));
    p.delegate = delegate;
    app::SavePanelOutcome out;
    out.returnCode = p.exec() == QDialog::Accepted ? 1 : 0;
    p.delegate = nullptr;
    out.nameField = nameFieldText();
    if (out.returnCode == 1) {
        const QStringList files = p.selectedFiles();
        if (!files.isEmpty())
            out.path = files.first().toStdString();
        out.nameField = p.typed();
        out.replaceConfirmed = p.replaceConfirmed();
    }
    // The name field always shows the extension the user typed: nothing is hidden.
    out.extensionHidden = false;
    return out;
}

std::string QVMSavePanel::nameFieldText() const
{
    if (m_panel->result() == QDialog::Accepted)
        return m_panel->typed();
    QLineEdit* field = m_panel->nameField();
    return field ? field->text().toStdString() : std::string();
}

bool QVMSavePanel::isWindowOpenning() const { return m_panel->isVisible(); }

void QVMSavePanel::closeWindow()
{
    if (m_panel->isVisible())
        m_panel->reject();
}

void QVMSavePanel::setEnable(bool enable) { m_panel->setEnabled(enable); }

QFileDialog* QVMSavePanel::dialog() const { return m_panel.get(); }

} // namespace qv::ui
