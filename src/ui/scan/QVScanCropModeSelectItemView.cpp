/*
 * Shows one selectable choice from a string map and repaints it as two independent flags change:
 * selected decides whether a fill is drawn, and key view decides its shade. Focus events change
 * only the shade; a mouse press also reports the mode number through the callback. Which item is
 * selected is left to the owner, who sets it with setViewSelected().
 */
#include "ui/scan/QVScanCropModeSelectItemView.h"

#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QVBoxLayout>

#include "core/apps/BundlePaths.h"

namespace qv::ui {

QVScanCropModeSelectItemView::QVScanCropModeSelectItemView(QWidget* parent)
    : QWidget(parent), m_imgViewPaperType(new QLabel(this)), m_txtFieldPaperType(new QLabel(this))
{
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(140, 110);
    m_imgViewPaperType->setObjectName("m_imgViewPaperType");
    m_txtFieldPaperType->setObjectName("m_txtFieldPaperType");
    m_imgViewPaperType->setAlignment(Qt::AlignCenter);
    m_imgViewPaperType->setFixedHeight(56);
    m_txtFieldPaperType->setAlignment(Qt::AlignCenter);
    m_txtFieldPaperType->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    layout->addWidget(m_imgViewPaperType);
    layout->addWidget(m_txtFieldPaperType);
    layout->addStretch(1);
}

void QVScanCropModeSelectItemView::setViewInfo(const std::map<std::string, std::string>& info)
{
    m_dictInfo = info;
    // A missing key reads as an empty string, so an incomplete map gives a blank label rather than
    // an exception.
    auto at = [&](const char* key) {
        auto it = info.find(key);
        return it == info.end() ? std::string() : it->second;
    };
    const QPixmap icon(QString::fromStdString(BundleFile("Pictures/" + at("PaperTypeIcon") + ".png").string()));
    // A picture that fails to load leaves the label's previous one in place.
    if (!icon.isNull())
        m_imgViewPaperType->setPixmap(icon.scaledToHeight(56, Qt::SmoothTransformation));
    m_txtFieldPaperType->setText(QString::fromStdString(at("PaperType")));
    setAccessibleName(m_txtFieldPaperType->text());
}

int QVScanCropModeSelectItemView::cropMode() const
{
    auto it = m_dictInfo.find("CropMode");
    // A missing entry and text that is not a number both give mode 0.
    return it == m_dictInfo.end() ? 0 : std::atoi(it->second.c_str());
}

QString QVScanCropModeSelectItemView::label() const { return m_txtFieldPaperType->text(); }

void QVScanCropModeSelectItemView::setViewSelected(bool selected)
{
    m_bSelected = selected;
    const QPalette::ColorRole text = selected ? QPalette::HighlightedText : QPalette::WindowText;
    // The label's text has to change role together with the fill, or it could be unreadable on the
    // highlight colour.
    m_txtFieldPaperType->setForegroundRole(text);
    update();
}

void QVScanCropModeSelectItemView::setKeyWindow(bool on)
{
    m_bKeyView = on;
    update();
}

void QVScanCropModeSelectItemView::mousePressEvent(QMouseEvent*)
{
    // Set here too because setFocus() sends no focus event when the item already has the focus.
    setKeyWindow(true);
    setFocus(Qt::MouseFocusReason);
    if (m_onChosen)
        m_onChosen(cropMode());
}

void QVScanCropModeSelectItemView::focusInEvent(QFocusEvent* e)
{
    QWidget::focusInEvent(e);
    setKeyWindow(true);
}

void QVScanCropModeSelectItemView::focusOutEvent(QFocusEvent* e)
{
    QWidget::focusOutEvent(e);
    setKeyWindow(false);
}

void QVScanCropModeSelectItemView::paintEvent(QPaintEvent*)
{
    if (!m_bSelected)
        return;
    QPainter p(this);
    const QPalette::ColorGroup group = m_bKeyView ? QPalette::Active : QPalette::Inactive;
    QColor fill = palette().color(group, QPalette::Highlight);
    // 150 means one and a half times as bright, so a selected item without focus looks paler.
    if (!m_bKeyView)
        fill = fill.lighter(150);
    p.fillRect(rect(), fill);
}

} // namespace qv::ui
