// The profile area above the tabs of the scan-settings window. In normal mode it shows the
// pop-up of the profiles (at most 20) with the commands to save the shown settings as a
// profile and to manage the profiles; in Quick Menu mode (its check box) four preset buttons
// take the pop-up's place and the tabs edit the chosen preset. It keeps the values the window
// reads and writes, owns the save-settings sheet and the embedded profile manager, and never
// touches the settings store itself. Main thread.
#pragma once

#include <QStringList>

#include <array>
#include <memory>

#include "ui/settings/SettingsTabView.h"

class QCheckBox;
class QComboBox;
class QPushButton;

namespace qv::ui {

class QVManagerSettingWndController;
class QVSaveSettingWndController;

// Preset numbers of key 88.
enum QuickMenuPreset { kPresetCustom = 1, kPresetRecommended = 2, kPresetSmallFile = 3, kPresetHighQuality = 4 };
inline constexpr int kMaxProfiles = 20;

class ProfileView : public SettingsTabView {
public:
    explicit ProfileView(QVMainWndController* owner);
    ~ProfileView() override;

    // The profiles' names above the pop-up's three fixed items.
    void setScanSettingButtonMenu(const QStringList& names);
    // Shows profile index i (a choice of one of the last two items changes nothing); once the
    // window has read its settings the window switches to it.
    void setScanningSettings(int i);
    int scanningSettings() const { return m_ScanningSettings - 1; }
    // Selects the shown profile again (after a command item was picked).
    void updateProfileList();
    void setQuickmenuMode(bool q);
    // The preset's button becomes the only one marked default (Return); not the coordinator's preset.
    virtual void setQMSelectedButton(int preset);
    void setBHideCustomize(bool hide);
    void setBHideProfile(bool hide);
    const QStringList& profileNames() const { return m_names; }

    // ---- actions
    virtual void useQuickMenuClickAction();
    void presetSelectedAction(int preset);
    void addProfileAction();
    void profileManageAction();
    // An extension application that registered the window owns the profile choice.
    virtual int updateProfileViewWithRegister(bool registered);

    // The eScan window's area: no profiles and no presets, only the eScan Quick Menu switch
    // (key 89), whose click reads the settings again; the preset rule does nothing there.
    void updateLayoutByEscan();
    int getQuickMenuState() const;
    void setQuickMenuState(int on);

    bool isChildWindowOpenning() const override;
    void makeChildWindowFront() override;

    QComboBox* profileButton() const { return m_btnScanSetting; }
    QCheckBox* quickMenuBox() const { return m_btnUseQuickMenu; }
    QCheckBox* eScanQuickMenuBox() const { return m_btnUseQuickMenuEscan; }
    // By preset number 1..4.
    QPushButton* presetButton(int preset) const;
    QVSaveSettingWndController* saveSettingWindow() const { return m_saveSettingWndController.get(); }
    QVManagerSettingWndController* managerWindow() const { return m_pManagerSettingWndController.get(); }

    int m_ScanningSettings = 1; // shown profile index + 1
    int m_QuickmenuMode = 0;
    int m_nQuickmenuSelectedButtonIndex = 0;
    bool m_bHideCustomize = true;
    bool m_bHideProfile = false;
    bool m_bMsgDlg = false;

protected:
    QPushButton* m_btnOptimalQuality = nullptr;
    QPushButton* m_btnSmallSize = nullptr;
    QPushButton* m_btnHighQuality = nullptr;
    QPushButton* m_btnCustomize = nullptr;
    QComboBox* m_btnScanSetting = nullptr;
    QCheckBox* m_btnUseQuickMenu = nullptr;
    QCheckBox* m_btnUseQuickMenuEscan = nullptr;

private:
    void Build();
    bool m_bEScan = false;
    // The pop-up's item picked by the user.
    void ProfileItemChosen(int item);

    std::unique_ptr<QVManagerSettingWndController> m_pManagerSettingWndController;
    std::unique_ptr<QVSaveSettingWndController> m_saveSettingWndController;
    QStringList m_names;
};

} // namespace qv::ui
