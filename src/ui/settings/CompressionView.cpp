/*
 * Builds the compression tab and keeps its slider, labels and level in step. A user's change goes
 * through setQTbl, which stores the level and reports a changed profile level to the main window.
 * Refresh then writes the state back to the widgets, and the enabling methods end in it as well.
 * Two levels are held side by side, the profile's and the extension application's, and
 * m_bEnableWithExtApp chooses which one is shown and written.
 */
#include "ui/settings/CompressionView.h"

#include <QGridLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <QWidget>

#include "core/Localization.h"
#include "ui/settings/QVMainWndController.h"
#include "ui/settings/SettingsWindowKit.h"

namespace qv::ui {
namespace {

QString L(const char* key) { return LocalizedText(key); }

} // namespace

CompressionView::CompressionView(QVMainWndController* owner) : SettingsTabView(owner)
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("m_viewCompression"));
    auto* outer = new QVBoxLayout(view);
    auto* title = new QLabel(L("Compression"));
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    outer->addWidget(title);

    auto* compression = new QLabel(L("CompressionRateLabel"));
    m_sliderCompression = new QSlider(Qt::Horizontal);
    m_sliderCompression->setObjectName(QStringLiteral("m_sliderCompression"));
    m_sliderCompression->setRange(1, 5);
    m_sliderCompression->setTickPosition(QSlider::TicksBelow);
    m_sliderCompression->setTickInterval(1);
    // Qt's default page step of 10 would jump across the whole range of 1 to 5.
    m_sliderCompression->setPageStep(1);
    m_sliderCompression->setAccessibleName(compression->text());
    compression->setBuddy(m_sliderCompression);
    auto* low = new QLabel(L("CompressionLowLabel"));
    auto* high = new QLabel(L("CompressionHighLabel"));
    auto* small = new QLabel(L("CompressionSmallLabel"));
    auto* large = new QLabel(L("CompressionLargeLabel"));
    auto* size = new QLabel(L("CompressionFileSizeLabel"));
    // Level 1 (the quality table's strongest compression, the smallest file) is the
    // slider's left end: high compression and small files on the left. Two rows, each with
    // its caption: the rate at the slider's ends, and the file size it gives below them.
    auto* grid = new QGridLayout;
    grid->addWidget(compression, 0, 0);
    grid->addWidget(high, 0, 1);
    grid->addWidget(m_sliderCompression, 0, 2);
    grid->addWidget(low, 0, 3);
    grid->addWidget(size, 1, 0);
    grid->addWidget(small, 1, 1);
    grid->addWidget(large, 1, 3);
    grid->setColumnStretch(2, 1);
    outer->addLayout(grid);
    outer->addStretch(1);
    m_labels = {title, compression, low, high, small, large, size};
    m_contentView = view;

    // The slider moves while dragged; the level counts when it is let go or set by key.
    QObject::connect(m_sliderCompression, &QSlider::valueChanged, view, [this](int v) {
        if (!m_sliderCompression->isSliderDown())
            setQTbl(v);
    });
    // The moves of a drag were skipped above, so the final value is taken here.
    QObject::connect(m_sliderCompression, &QSlider::sliderReleased, view,
                     [this] { setQTbl(m_sliderCompression->value()); });
    Refresh();
}

void CompressionView::setQTbl(int value)
{
    // Only the profile's level is compared. Writing the extension application's level leaves
    // m_QTbl alone, so Apply stays as it was; the same holds for levels set before the
    // configuration has been read.
    const int old = m_QTbl;
    (m_bEnableWithExtApp ? m_QTbl : m_nExtQtbl) = value;
    Refresh();
    if (m_QTbl != old && m_mainController->m_bReadConfigEnd) {
        m_mainController->quickMenuPresetRule(false);
        m_mainController->enableApplyButton(true);
    }
}

void CompressionView::setBEnableChange(bool enable)
{
    m_bEnableChange = enable ? 1 : 0;
    Refresh();
}

// With a profile level of 3 and m_nExtQtbl at 5, passing false shows 5 on a disabled slider, and
// passing true brings back 3. The call below passes the flag its own value, just to refresh.
void CompressionView::enableForExtApp(bool enable)
{
    m_bEnableWithExtApp = enable ? 1 : 0;
    setBEnableChange(m_bEnableChange != 0);
}

void CompressionView::Refresh()
{
    {
        // Unblocked, setValue would come back through valueChanged into setQTbl. The slider also
        // clamps to its range, so an m_nExtQtbl of 0 shows as 1, and that 1 would be stored.
        const QSignalBlocker block(m_sliderCompression);
        m_sliderCompression->setValue(QTbl());
    }
    const bool on = bEnableChange();
    m_sliderCompression->setEnabled(on);
    for (QLabel* label : m_labels)
        SetLabelEnabled(label, on);
}

} // namespace qv::ui
