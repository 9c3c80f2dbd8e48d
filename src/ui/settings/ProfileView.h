// The profile area's values: the profiles' names, the chosen profile, Quick Menu mode and
// the preset chosen (1 custom). Its buttons come with the profile area; until then it
// carries these values for the window. Main thread.
#pragma once

#include <QStringList>

#include "ui/settings/SettingsTabView.h"

namespace qv::ui {

class ProfileView final : public SettingsTabView {
public:
    explicit ProfileView(QVMainWndController* owner);

    void setScanSettingButtonMenu(const QStringList& names) { m_names = names; }
    void updateProfileList() {}
    void setQMSelectedButton(int preset) { m_nQuickmenuSelectedButtonIndex = preset; }
    const QStringList& profileNames() const { return m_names; }

    int m_ScanningSettings = 1; // chosen popup position + 1
    int m_QuickmenuMode = 0;
    int m_nQuickmenuSelectedButtonIndex = 0;

private:
    QStringList m_names;
};

} // namespace qv::ui
