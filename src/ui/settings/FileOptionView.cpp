#include "ui/settings/FileOptionView.h"

#include <QWidget>

namespace qv::ui {

FileOptionView::FileOptionView(QVMainWndController* owner) : SettingsTabView(owner)
{
    m_contentView = new QWidget;
    m_contentView->setObjectName(QStringLiteral("m_viewFileOption"));
}

} // namespace qv::ui
