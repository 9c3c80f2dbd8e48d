#include "ui/settings/ProfileView.h"

#include <QWidget>

namespace qv::ui {

ProfileView::ProfileView(QVMainWndController* owner) : SettingsTabView(owner)
{
    m_contentView = new QWidget;
    m_contentView->setObjectName(QStringLiteral("m_viewProfile"));
}

} // namespace qv::ui
