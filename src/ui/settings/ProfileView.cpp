/*
 * Turns clicks in one row of controls into calls on the settings window and its host. A profile
 * choice goes through ProfileItemChosen to setScanningSettings; the Quick Menu box and the preset
 * buttons have the window save, change the host's switch or preset, and then have the window read
 * again. setQuickmenuMode and setQMSelectedButton change only the controls and the view's own
 * values, so the host learns of a change from the click actions. m_ScanningSettings counts
 * profiles from 1 while the pop-up counts from 0, so each crossing between them adds or takes 1.
 */
#include "ui/settings/ProfileView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QWidget>

#include "app/windows/MessageBoxes.h"
#include "core/Localization.h"
#include "settings/NConfigMethods.h"
#include "ui/settings/ProfileViewButton.h"
#include "ui/settings/QVMainWndController.h"
#include "ui/settings/QVManagerSettingWndController.h"
#include "ui/settings/QVSaveSettingWndController.h"
#include "ui/settings/SettingsWindowKit.h"

namespace qv::ui {
namespace {

// The pop-up's items after the profiles: a separator, then the two commands.
constexpr int kFixedItems = 3;

struct PresetFace {
    int preset;
    const char* titleKey;
    const char* tipKey;
};
// The table's order is the buttons' order in the row, not the order of the preset numbers. Loops
// elsewhere run from kPresetCustom to kPresetHighQuality and need the four numbers to stay
// consecutive.
constexpr PresetFace kPresets[] = {{kPresetRecommended, "PresetRecommended", "Recommended_PopMsg"},
                                   {kPresetSmallFile, "PresetSmallFile", "SmallFile_PopMsg"},
                                   {kPresetHighQuality, "PresetHighQuality", "HighQuality_PopMsg"},
                                   {kPresetCustom, "PresetCustomize", "Customize_PopMsg"}};

} // namespace

ProfileView::ProfileView(QVMainWndController* owner) : SettingsTabView(owner)
{
    Build();
    // awakeFromNib: the manager and the sheet of this area.
    m_pManagerSettingWndController = std::make_unique<QVManagerSettingWndController>(std::shared_ptr<SettingsWindowHost>());
    m_saveSettingWndController = std::make_unique<QVSaveSettingWndController>();
}

// Defined here because the header only forward-declares the two window controllers, and unique_ptr
// needs their full types to delete them.
ProfileView::~ProfileView() = default;

void ProfileView::Build()
{
    m_contentView = new QWidget;
    m_contentView->setObjectName(QStringLiteral("m_viewProfile"));
    auto* row = new QHBoxLayout(m_contentView);
    row->setContentsMargins(0, 0, 0, 0);

    m_btnUseQuickMenu = new QCheckBox(LocalizedText("UseQuickMenuLabel"));
    m_btnUseQuickMenu->setObjectName(QStringLiteral("m_btnUseQuickMenu"));
    m_btnUseQuickMenu->setAccessibleName(m_btnUseQuickMenu->text());
    row->addWidget(m_btnUseQuickMenu);
    m_btnUseQuickMenuEscan = new QCheckBox(LocalizedText("UseQuickMenuLabel"));
    m_btnUseQuickMenuEscan->setObjectName(QStringLiteral("m_btnUseQuickMenuEscan"));
    m_btnUseQuickMenuEscan->setAccessibleName(m_btnUseQuickMenuEscan->text());
    // Stays hidden until updateLayoutByEscan puts it in the place of the ordinary box.
    m_btnUseQuickMenuEscan->hide();
    row->addWidget(m_btnUseQuickMenuEscan);

    m_btnScanSetting = new QComboBox;
    m_btnScanSetting->setObjectName(QStringLiteral("m_btnScanSetting"));
    m_btnScanSetting->setAccessibleName(LocalizedText("ProfileAccessName"));
    m_btnScanSetting->setMinimumWidth(220);
    // These three items are the fixed tail counted by kFixedItems; profiles are later inserted in
    // front of them. Another command here means changing that constant and the index tests in
    // setScanningSettings and ProfileItemChosen.
    m_btnScanSetting->insertSeparator(0);
    m_btnScanSetting->addItem(LocalizedText("ProfileSaveItem"));
    m_btnScanSetting->addItem(LocalizedText("ProfileManageItem"));
    row->addWidget(m_btnScanSetting);

    // Each button starts hidden until setBHideCustomize(false). The conditional picks the member
    // that receives the pointer, with m_btnCustomize for the one number left over, and must agree
    // with presetButton. The preset number is captured by value because the click comes long after
    // the loop has ended.
    for (const PresetFace& f : kPresets) {
        auto* b = new ProfileViewButton(LocalizedText(f.titleKey));
        b->setObjectName(QStringLiteral("m_btnPreset%1").arg(f.preset));
        b->setAccessibleName(b->text());
        b->hide();
        row->addWidget(b);
        (f.preset == kPresetRecommended ? m_btnOptimalQuality
         : f.preset == kPresetSmallFile ? m_btnSmallSize
         : f.preset == kPresetHighQuality ? m_btnHighQuality
                                          : m_btnCustomize) = b;
        QObject::connect(b, &QPushButton::clicked, m_contentView, [this, p = f.preset] { presetSelectedAction(p); });
    }
    row->addStretch(1);

    // setQuickmenuMode has to come first, since useQuickMenuClickAction takes the new mode from
    // m_QuickmenuMode and passes it to the host. The handlers listen to clicked and activated,
    // which only user input raises, so setting a control from code does not start an action. With
    // m_contentView as context, the connections end when that widget is destroyed.
    QObject::connect(m_btnUseQuickMenu, &QCheckBox::clicked, m_contentView, [this](bool on) {
        setQuickmenuMode(on);
        useQuickMenuClickAction();
    });
    QObject::connect(m_btnUseQuickMenuEscan, &QCheckBox::clicked, m_contentView, [this] { useQuickMenuClickAction(); });
    QObject::connect(m_btnScanSetting, qOverload<int>(&QComboBox::activated), m_contentView,
                     [this](int item) { ProfileItemChosen(item); });
}

QPushButton* ProfileView::presetButton(int preset) const
{
    // Numbers outside 2 to 4 give the custom button, so callers get a button for a preset of 0
    // too.
    switch (preset) {
    case kPresetRecommended: return m_btnOptimalQuality;
    case kPresetSmallFile: return m_btnSmallSize;
    case kPresetHighQuality: return m_btnHighQuality;
    default: return m_btnCustomize;
    }
}

// ---- profiles

void ProfileView::setScanSettingButtonMenu(const QStringList& names)
{
    // Removes from the front until only the fixed tail is left: with 5 profiles the count is 8,
    // and five removals bring it to 3. The selection may shift while items come and go, so
    // updateProfileList is needed afterwards to show the right profile again.
    const QSignalBlocker block(m_btnScanSetting);
    while (m_btnScanSetting->count() > kFixedItems)
        m_btnScanSetting->removeItem(0);
    m_names = names;
    for (int i = 0; i < names.size(); ++i)
        m_btnScanSetting->insertItem(i, names[i]);
}

void ProfileView::setScanningSettings(int i)
{
    // With 4 profiles the count is 7: index 4 is the separator, and 5 and 6 are the commands,
    // which are refused here. Index 2 would be stored as 3. The pop-up itself is not moved; that
    // is left to updateProfileList.
    const int count = m_btnScanSetting->count();
    if (i + 1 == count || i + 2 == count)
        return;
    m_ScanningSettings = i + 1;
    if (m_mainController && m_mainController->m_bReadConfigEnd)
        m_mainController->updateWindowConfig();
}

void ProfileView::updateProfileList()
{
    const QSignalBlocker block(m_btnScanSetting);
    m_btnScanSetting->setCurrentIndex(m_ScanningSettings - 1);
}

void ProfileView::ProfileItemChosen(int item)
{
    const int count = m_btnScanSetting->count();
    if (item == count - 2)
        addProfileAction();
    else if (item == count - 1)
        profileManageAction();
    else if (item >= 0 && item < count - kFixedItems)
        setScanningSettings(item);
    // A picked command has become the pop-up's current item, so the shown profile is selected
    // again, even when the command was turned away because a child window is open.
    updateProfileList();
}

// ---- Quick Menu

void ProfileView::setBHideCustomize(bool hide)
{
    m_bHideCustomize = hide;
    for (int p = kPresetCustom; p <= kPresetHighQuality; ++p)
        presetButton(p)->setVisible(!hide);
}

void ProfileView::setBHideProfile(bool hide)
{
    m_bHideProfile = hide;
    m_btnScanSetting->setVisible(!hide);
}

// Shows the row for one mode or the other. m_QuickmenuMode must be set before setQMSelectedButton,
// which marks a button only in Quick Menu mode, and the old marks are cleared first so that none
// is left when the mode goes off. The preset is taken from the host, so the host must already hold
// the right one.
void ProfileView::setQuickmenuMode(bool q)
{
    m_QuickmenuMode = q ? 1 : 0;
    {
        const QSignalBlocker block(m_btnUseQuickMenu);
        m_btnUseQuickMenu->setChecked(q);
    }
    for (int p = kPresetCustom; p <= kPresetHighQuality; ++p)
        presetButton(p)->setDefault(false);
    setBHideCustomize(!q);
    setBHideProfile(q);
    if (q && m_mainController)
        setQMSelectedButton(m_mainController->host().quickMenuPreset());
    for (const PresetFace& f : kPresets)
        presetButton(f.preset)->setToolTip(q ? LocalizedText(f.tipKey) : QString());
}

// A preset outside 2 to 4 marks the custom button, but the number is kept as given: 0 marks button
// 1 and leaves the index at 0. Outside Quick Menu mode only the number is kept, and in the eScan
// layout not even that.
void ProfileView::setQMSelectedButton(int preset)
{
    if (m_bEScan)
        return;
    if (m_QuickmenuMode) {
        const int k = preset >= kPresetRecommended && preset <= kPresetHighQuality ? preset : kPresetCustom;
        for (int p = kPresetCustom; p <= kPresetHighQuality; ++p)
            presetButton(p)->setDefault(p == k);
    }
    m_nQuickmenuSelectedButtonIndex = preset;
}

// Needs m_mainController. In the ordinary layout the window saves while the host still holds the
// old switch; only then does the host get the new mode, and the window reads its values again
// under it. Swapping the save and the switch would run the save under the wrong mode.
void ProfileView::useQuickMenuClickAction()
{
    QVMainWndController& w = *m_mainController;
    if (m_bEScan) {
        // The window's saving stores the switch (key 89), its reading takes it in.
        w.saveConfig();
        w.enableApplyButton(true);
        w.readConfig();
        w.refreshSubviewsValue();
        w.doLangugePakageCheck();
        return;
    }
    // No preset chosen yet counts as the custom one, set before the save with the switch left as
    // it was.
    if (w.host().quickMenuPreset() == 0)
        w.host().setQuickMenu(w.host().quickMenuOn(), kPresetCustom);
    w.saveConfig();
    w.setLayoutValue(0);
    w.enableApplyButton(true);
    w.host().setQuickMenu(m_QuickmenuMode != 0, w.host().quickMenuPreset());
    w.readConfig();
    w.refreshSubviewsValue();
    w.doLangugePakageCheck();
}

// Saves first, while the host still has the preset being left, then moves the host, the mark and
// key 88 to k.
void ProfileView::presetSelectedAction(int k)
{
    QVMainWndController& w = *m_mainController;
    w.saveConfig();
    // Both numbers must match before the click counts as a repeat. If the view kept 0 while the
    // custom button was marked, a click on that button still goes on and sets preset 1.
    if (m_nQuickmenuSelectedButtonIndex == k && w.host().quickMenuPreset() == k)
        return;
    w.host().setQuickMenu(w.host().quickMenuOn(), k);
    setQMSelectedButton(k);
    settings::NConfigMethods::SetConfig(88, long(k));
    // While the window has not finished its first reading, the new preset is only recorded; the
    // reading still to come can use it.
    if (w.m_bReadConfigEnd) {
        w.enableApplyButton(true);
        w.readConfig();
    }
    w.doLangugePakageCheck();
}

// ---- commands

void ProfileView::addProfileAction()
{
    if (isChildWindowOpenning())
        return;
    updateProfileList();
    if (settings::NConfigMethods::GetConfigSettingCount() < kMaxProfiles) {
        m_saveSettingWndController->openWindow(m_mainController, int16_t(m_ScanningSettings - 1));
        return;
    }
    // Makes isChildWindowOpenning report the message as an open child, so both commands are turned
    // away until MsgNotify returns.
    m_bMsgDlg = true;
    app::MsgNotify(LocalizedString("KyrQvMon"),
                   FillFormat(LocalizedString("AddMaxSettings"), {std::to_string(kMaxProfiles)}));
    m_bMsgDlg = false;
    if (QWidget* wnd = m_mainController->mainWindow())
        wnd->activateWindow();
}

void ProfileView::profileManageAction()
{
    if (isChildWindowOpenning())
        return;
    // The window saves before the manager opens, and the pop-up goes back from the command item to
    // the shown profile.
    m_mainController->saveConfig();
    updateProfileList();
    m_pManagerSettingWndController->openWnd(m_mainController);
}

int ProfileView::updateProfileViewWithRegister(bool registered)
{
    if (m_bEScan) {
        m_btnUseQuickMenuEscan->setEnabled(!registered);
        return 0;
    }
    // Goes back to ordinary mode and the first profile, then locks the choice. The index is set
    // directly rather than through setScanningSettings, so updateWindowConfig is not called from
    // here.
    if (registered) {
        setQuickmenuMode(false);
        m_ScanningSettings = 1;
        updateProfileList();
        for (int p = kPresetCustom; p <= kPresetHighQuality; ++p)
            presetButton(p)->setEnabled(false);
        m_btnScanSetting->setEnabled(false);
        m_btnUseQuickMenu->setEnabled(false);
    } else {
        m_btnUseQuickMenu->setEnabled(true);
    }
    return 0;
}

void ProfileView::updateLayoutByEscan()
{
    // From here on setQMSelectedButton does nothing and useQuickMenuClickAction takes its shorter
    // path, without touching the host's switch or preset.
    m_bEScan = true;
    m_bHideProfile = true;
    m_bHideCustomize = false;
    {
        const QSignalBlocker block(m_btnUseQuickMenu);
        m_btnUseQuickMenu->setChecked(false);
    }
    const QString tip = LocalizedText("UnsupportEscanTip_Profile");
    for (QWidget* c : std::initializer_list<QWidget*>{m_btnOptimalQuality, m_btnSmallSize, m_btnHighQuality, m_btnCustomize,
                                                      m_btnScanSetting, m_btnUseQuickMenu}) {
        c->setEnabled(false);
        c->hide();
        c->setToolTip(tip);
    }
    m_btnUseQuickMenuEscan->show();
}

int ProfileView::getQuickMenuState() const { return m_btnUseQuickMenuEscan->isChecked() ? 1 : 0; }

// Needs no signal blocker: the box is connected through clicked, which setChecked does not raise.
void ProfileView::setQuickMenuState(int on) { m_btnUseQuickMenuEscan->setChecked(on != 0); }

// Guards both commands, so at most one of the manager, the save sheet and the limit message is
// started from them at a time.
bool ProfileView::isChildWindowOpenning() const
{
    return m_bMsgDlg || (m_pManagerSettingWndController && m_pManagerSettingWndController->isWindowOpenning()) ||
           (m_saveSettingWndController && m_saveSettingWndController->isWindowOpenning());
}

// The manager goes before the save sheet. When only the limit message is up, there is no window
// here to raise and nothing happens.
void ProfileView::makeChildWindowFront()
{
    if (m_pManagerSettingWndController && m_pManagerSettingWndController->isWindowOpenning())
        m_pManagerSettingWndController->makeWindowFront();
    else if (m_saveSettingWndController && m_saveSettingWndController->isWindowOpenning())
        m_saveSettingWndController->makeWindowFront();
}

} // namespace qv::ui
