/*
 * Builds a small top-level window that stays above the others and shows one message at a time. The
 * constructor makes the widgets once and ShowMessage refills them for each status. Closing hides
 * the window without destroying it, so it can be shown again. The button, the shortcuts and the
 * window frame all lead to closeEvent, which calls onClosed.
 */
#include "checkscanmessage/CheckScanMessageWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace qv::checkscanmessage {
namespace {

constexpr int kIconSize = 48;

} // namespace

CheckScanMessageWindow::CheckScanMessageWindow() : QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setObjectName("CheckScanMessageWindow");
    setAccessibleName(QStringLiteral("Quorvane Manager"));
    m_icon = new QLabel(this);
    m_icon->setFixedSize(kIconSize, kIconSize);
    m_icon->setAccessibleName(QStringLiteral("Icon"));
    m_title = new QLabel(this);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_title->setAccessibleName(QStringLiteral("Title"));
    m_message = new QLabel(this);
    m_message->setWordWrap(true);
    m_message->setMinimumWidth(320);
    m_message->setAccessibleName(QStringLiteral("Message"));
    m_close = new QPushButton(QStringLiteral("Close"), this);
    m_close->setAccessibleName(m_close->text());
    m_close->setDefault(true);
    m_close->setAutoDefault(true);
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);
    // Qt lets a default button answer Return only inside a QDialog, so this plain QWidget needs
    // shortcuts. Key_Enter is the keypad's key, separate from Key_Return.
    for (int key : {int(Qt::Key_Escape), int(Qt::Key_Return), int(Qt::Key_Enter)})
        connect(new QShortcut(QKeySequence(key), this), &QShortcut::activated, this, &QWidget::close);

    auto* texts = new QVBoxLayout;
    texts->addWidget(m_title);
    texts->addWidget(m_message);
    auto* top = new QHBoxLayout;
    top->addWidget(m_icon, 0, Qt::AlignTop);
    top->addLayout(texts, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_close, 0, Qt::AlignRight);
}

void CheckScanMessageWindow::ShowMessage(const QString& title, const QString& message, const QPixmap& icon)
{
    setWindowTitle(title);
    m_title->setText(title);
    m_message->setText(message);
    // The longer side becomes 48 and the proportions stay: a 96x48 image is drawn as 48x24.
    m_icon->setPixmap(!icon.isNull() ? icon.scaled(kIconSize, kIconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                     : QApplication::windowIcon().pixmap(kIconSize));
    adjustSize();
    show();
    raise();
    activateWindow();
    m_close->setFocus();
}

void CheckScanMessageWindow::closeEvent(QCloseEvent* event)
{
    // QWidget::close also sends a close event to a window that is already hidden. Reading the
    // visibility first limits the report to one for each time the window was shown.
    const bool wasShown = isVisible();
    QWidget::closeEvent(event);
    if (wasShown && onClosed)
        onClosed();
}

} // namespace qv::checkscanmessage
