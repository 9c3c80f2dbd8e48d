#include "ui/settings/PaperSizeSettingView.h"

#include <QWidget>

#include "settings/ConfigEnvironment.h"
#include "settings/PageSizeCodes.h"
#include "settings/lists/CustomPages.h"

namespace qv::ui {
namespace {

constexpr int kCustomCode = 11;     // sheet-fed
constexpr int kCustomCodeW730 = 15; // overhead

} // namespace

PaperSizeSettingView::PaperSizeSettingView(QVMainWndController* owner) : SettingsTabView(owner)
{
    m_contentView = new QWidget;
    m_contentView->setObjectName(QStringLiteral("m_viewPaperSizeSetting"));
}

void PaperSizeSettingView::setPageSizeCode(int index)
{
    const int position = index + 1;
    if (position > kCustomCode) {
        m_PageSizeCode = kCustomCode;
        m_CustomSizeCode = settings::GetCustomPageSizeIDByIndex(position - kCustomCode);
        return;
    }
    m_PageSizeCode = int(settings::convertPaperSizeFromPopupButtonIndexToPlistValue(position, settings::CurrentLangId()));
}

void PaperSizeSettingView::setPageSizeCodeW730(int index)
{
    const int position = index + 1;
    if (position > kCustomCodeW730) {
        m_PageSizeCodeW730 = kCustomCodeW730;
        m_CustomSizeCodeW730 = settings::GetCustomPageSizeIDByIndexW730(position - kCustomCodeW730);
        return;
    }
    m_PageSizeCodeW730 =
        int(settings::convertPaperSizeFromPopupButtonIndexToPlistValueForW730(position, settings::CurrentLangId()));
}

void PaperSizeSettingView::setCustomSizeButtonMenuForDevice(const QStringList* titles, int deviceType)
{
    QStringList& list = deviceType >= 40 && deviceType <= 149 ? m_customTitlesW730 : m_customTitles;
    list = titles ? *titles : QStringList();
}

} // namespace qv::ui
