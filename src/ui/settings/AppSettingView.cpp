#include "ui/settings/AppSettingView.h"

#include <QWidget>

namespace qv::ui {

AppSettingView::AppSettingView(QVMainWndController* owner) : SettingsTabView(owner)
{
    m_contentView = new QWidget;
    m_contentView->setObjectName(QStringLiteral("m_viewAppSetting"));
}

} // namespace qv::ui
