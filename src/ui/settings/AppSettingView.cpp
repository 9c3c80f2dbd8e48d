#include "ui/settings/AppSettingView.h"

#include <QWidget>

namespace qv::ui {

AppSettingView::AppSettingView(QVMainWndController* owner) : SettingsTabView(owner)
{
    m_contentView = new QWidget;
    m_contentView->setObjectName(QStringLiteral("m_viewAppSetting"));
}

void AppSettingView::updateLayoutForQuickMenuMode(bool quickMenu)
{
    m_isHideAppSetBtn = quickMenu;
    if (quickMenu)
        m_isEnableAppSetBtn = false;
}

int AppSettingView::updateAppSettingViewWithRegister(bool registered, long x)
{
    m_bReserved = registered;
    if (registered)
        m_applicationID = int(x) + 1;
    return 0;
}

} // namespace qv::ui
