/*
 * Turns a dictionary of scanner properties into a list row. DisplayAllInfo derives the picture,
 * texts, button title and boldness, then calls resetDeviceNameField, which places the button and
 * fits and colours the name; a change of selection or size needs only that second step. Selection
 * has no flag of its own: it is the hidden state of the connection button. View type 1 takes a
 * shorter path without picture, state text or tool tip.
 */
#include "ui/prefs/QVPCWifiItemView.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include "core/Localization.h"
#include "scan/wifi/WifiScannerRecords.h"
#include "ui/prefs/WifiListRules.h"
#include "ui/prefs/WifiPictures.h"

namespace qv::ui {

using platform::PlistDictionary;

namespace {

constexpr int kImageSize = 28;
constexpr int kButtonWidth = 110;

std::string Text(const PlistDictionary& d, const char* key)
{
    const std::string* s = WifiString(d, key);
    // A null result becomes an empty string, so callers only have to test for empty.
    return s ? *s : std::string();
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

} // namespace

QVPCWifiItemView::QVPCWifiItemView(PlistDictionary info, int viewType, QWidget* parent)
    : QWidget(parent), m_dictInfo(std::move(info)), m_viewType(viewType)
{
    setFixedHeight(kHeight);
    m_imgViewState = new QLabel(this);
    m_imgViewState->setGeometry(4, (kHeight - kImageSize) / 2, kImageSize, kImageSize);
    m_imgViewState->setAccessibleName("State");
    m_txtFieldDeviceName = new QLabel(this);
    m_txtFieldDeviceName->setTextFormat(Qt::PlainText);
    m_btnConnection = new QPushButton(this);
    m_btnConnection->setProperty("tag", kRowButtonTag);
    m_btnConnection->setAutoDefault(false);
    m_btnConnection->hide();
    DisplayAllInfo();
}

std::unique_ptr<QVPCWifiItemView> QVPCWifiItemView::CopyOf(const QVPCWifiItemView& row)
{
    // The copy has the information and the type but no parent and no selection, so it can outlive
    // the row it was made from.
    return std::make_unique<QVPCWifiItemView>(row.m_dictInfo, row.m_viewType);
}

void QVPCWifiItemView::SetDeviceInfo(PlistDictionary info)
{
    m_dictInfo = std::move(info);
    DisplayAllInfo();
}

void QVPCWifiItemView::SetItemViewType(int type)
{
    m_viewType = type;
    DisplayAllInfo();
}

int QVPCWifiItemView::DeviceState() const { return int(WifiInt(m_dictInfo, kRowState).value_or(0)); }
std::string QVPCWifiItemView::DeviceName() const { return Text(m_dictInfo, kRowName); }
std::string QVPCWifiItemView::MacAddressString() const { return Text(m_dictInfo, kRowMac); }

// isHidden tells whether the button itself was hidden, not whether it is on screen, so a row stays
// selected while its window is hidden; isVisible would then report false.
bool QVPCWifiItemView::IsSelected() const { return !m_btnConnection->isHidden(); }

void QVPCWifiItemView::SetSelected(bool selected)
{
    m_btnConnection->setVisible(selected);
    update();
    resetDeviceNameField();
}

bool QVPCWifiItemView::isEqualToItemView(const QVPCWifiItemView& other) const
{
    if (m_viewType == 1)
        return other.m_viewType == 1 && !DeviceName().empty() && DeviceName() == other.DeviceName();
    // Only this side must have a name, an IP address and a MAC address; the other needs just the
    // same MAC. The test is therefore not symmetric: a row without an IP matches nothing when
    // asked, yet another row can match it.
    if (other.m_viewType == 1 || DeviceName().empty() || Text(m_dictInfo, kRowIp).empty() ||
        MacAddressString().empty())
        return false;
    return MacAddressString() == other.MacAddressString();
}

void QVPCWifiItemView::DisplayAllInfo()
{
    m_bold = false;
    QString buttonTitle;
    QPixmap picture;
    if (m_viewType == 1) {
        buttonTitle = Q(LocalizedString("PCWifiButtonTitleConnect"));
        m_imageName.clear();
        m_stateText.clear();
        setToolTip({});
    } else {
        const bool kt300 = Text(m_dictInfo, kRowProductID) == kWifiProductKT300;
        // A missing mode reads as -1, so it cannot pass for mode 1 in the tool tip's test below.
        const int mode = int(WifiInt(m_dictInfo, kRowWifiMode).value_or(-1));
        const WifiRowLook look =
            WifiRowLookFor(DeviceState(), int(WifiInt(m_dictInfo, kRowIntensity).value_or(0)), mode, kt300);
        m_bold = look.bold;
        m_imageName = look.image;
        m_stateText = look.stateKey.empty() ? std::string() : LocalizedString(look.stateKey);
        buttonTitle = look.buttonKey.empty() ? QString() : Q(LocalizedString(look.buttonKey));
        picture = WifiStatePicture(look.image);
        const std::string ip = Text(m_dictInfo, kRowIp);
        // State 1 with mode 1 uses a format with three values; every other combination adds the
        // signal text as a fourth.
        const std::string tip =
            mode == 1 && DeviceState() == 1
                ? FillFormat(LocalizedString("PCWifiItemToolTipDRCModeFormatString"), {DeviceName(), m_stateText, ip})
                : FillFormat(LocalizedString("PCWifiItemToolTipFormatString"),
                             {DeviceName(), m_stateText, ip, LocalizedString(look.signalKey)});
        setToolTip(Q(tip));
    }
    // For the address row this is still a null pixmap, which clears a picture left from an earlier
    // type.
    m_imgViewState->setPixmap(picture);
    m_btnConnection->setText(buttonTitle);
    const QString name = Q(DeviceName());
    m_btnConnection->setAccessibleName(buttonTitle + (name.isEmpty() ? QString() : " " + name));
    m_txtFieldDeviceName->setAccessibleName(name);
    setAccessibleName(name);
    resetDeviceNameField();
}

void QVPCWifiItemView::resetDeviceNameField()
{
    const int x = 4 + kImageSize + 6;
    const int buttonX = width() - kButtonWidth - 6;
    m_btnConnection->setGeometry(buttonX, (kHeight - 26) / 2, kButtonWidth, 26);
    // The name gives way to the button only while that is shown. In a row 300 wide the button
    // starts at 184, so the name runs from 38 to 182 when selected and to 298 otherwise.
    const int right = IsSelected() ? buttonX - 2 : width() - 2;
    m_txtFieldDeviceName->setGeometry(x, 0, std::max(0, right - x), kHeight);
    QFont font = QApplication::font();
    font.setPointSize(12);
    font.setBold(m_bold);
    m_txtFieldDeviceName->setFont(font);
    const QString name = Q(DeviceName());
    // Shortened from the full name each time, not from the label's current text, so widening the
    // row brings the cut letters back.
    m_txtFieldDeviceName->setText(
        QFontMetrics(font).elidedText(name, Qt::ElideRight, m_txtFieldDeviceName->width()));
    QPalette pal = m_txtFieldDeviceName->palette();
    // The highlighted text colour belongs on the opaque fill, so this condition has to stay in
    // step with the one in paintEvent.
    const bool strong = IsSelected() && ButtonHasFocus();
    pal.setColor(QPalette::WindowText, palette().color(strong ? QPalette::HighlightedText : QPalette::WindowText));
    m_txtFieldDeviceName->setPalette(pal);
}

bool QVPCWifiItemView::ButtonHasFocus() const
{
    return window() && window()->isActiveWindow() && m_btnConnection->hasFocus();
}

void QVPCWifiItemView::paintEvent(QPaintEvent*)
{
    if (!IsSelected())
        return;
    QPainter p(this);
    QColor fill = palette().color(QPalette::Highlight);
    if (!ButtonHasFocus())
        fill.setAlpha(60); // the secondary selection: the list is not where the keys go
    p.fillRect(rect(), fill);
}

void QVPCWifiItemView::resizeEvent(QResizeEvent*) { resetDeviceNameField(); }

} // namespace qv::ui
