// The scan-settings window: the scan settings of the current profile of one device family
// (sheet-fed or overhead), edited in six tabs and a profile area under a painted frame.
// It keeps the settings store open while it is up, reads the profile into its views when
// it opens (QVMainWndControllerConfig.cpp), and writes them back on Apply or when it is
// saved and closed. Closing with an unapplied edit asks first (sheet 6); notices use sheet 5.
// Main thread.
#pragma once

#include <QRect>
#include <QSize>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/windows/DeviceChangeAwareWindow.h"
#include "app/windows/QVMonitorWndController.h"
#include "app/windows/QVSheetWndController.h"
#include "app/windows/QVSheetWndControllerDelegate.h"
#include "app/windows/SettingsWindowPort.h"
#include "platform/plist/PlistValue.h"
#include "ui/settings/PlugInLibrary.h"
#include "ui/settings/SettingsWindowHost.h"

class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QWidget;

namespace qv::ui {

class AppSettingView;
class CompressionView;
class FileOptionView;
class MainWndButtonView;
class MainWndTabBackView;
class MainWndTabContentView;
class MainWndTabTitleView;
class MainWndTitleView;
class PaperSizeSettingView;
class ProfileView;
class QVMainWindow;
class SaveFolderSettingView;
class ScanModeView;
class SettingsTabView;

// Tab indices of the strip, in order.
enum SettingsTab { kTabApplication = 0, kTabSaveFolder, kTabScanning, kTabFileOption, kTabPaperSize, kTabCompression };
inline constexpr int kSettingsTabCount = 6;

class QVMainWndController : public app::QVMonitorWndController,
                                  public app::SettingsWindowPort,
                                  public app::QVSheetWndControllerDelegate,
                                  public app::DeviceChangeAwareWindow {
public:
    // init: the window and its seven views are built at once.
    explicit QVMainWndController(std::shared_ptr<SettingsWindowHost> host);
    ~QVMainWndController() override;

    // ---- CoordinatedWindow / SettingsWindowPort
    bool isWindowOpenning() const override;
    int openWindow() override;
    void closeWindow() override;
    void setEnable(bool enable) override;
    bool isChildWindowOpenning() const override;
    void saveAndCloseWindow() override;
    void registerWindowSettingsWithApplication(int applicationId) override { m_iRegisterExtAppID = applicationId; }
    bool extAppSettingDlg() const override { return m_bExtAppSettingDlg; }
    std::string extAppName() const override { return m_strExtAppName; }
    void setExtAppSettingDlg(bool on) override { m_bExtAppSettingDlg = on; }
    void setLaunchedAppSetting(int64_t process) override { m_psnLaunchedAppSetting = process; }
    int64_t launchedAppSetting() const override { return m_psnLaunchedAppSetting; }
    long chosenExtAppRecord() const override;

    // ---- actions
    void applyAction();
    void closeAction();
    void detailAction();
    void selectDeviceAction(int item);
    void tabSwitch(int index);
    void sheetWindowAction(QObject* sender, int button, uint32_t sheetWindowID) override;

    // ---- reading and saving (QVMainWndControllerConfig.cpp)
    uint32_t readConfigResult();
    int readConfig() override { return int(readConfigResult()); }
    int saveConfig() override;
    long updateWindowConfig();
    void refreshSubviewsValue();
    void colorModeCallBack();
    void imageQualityCallBack();
    void checkSelectedPaperSize(int n);
    // The custom sizes of the family of hardwareType as titles for the page-size popup.
    void addCustPageListToPopButton(int hardwareType);
    // Selects popup position p of the sheet-fed or overhead page size (change: as an edit).
    void updateCustPageListPopupButton(long p, bool change);
    void updateCustPageListPopupButtonForW730(long p, bool change);
    void updateFileName();

    // ---- layout by device and application mode (QVMainWndControllerLayout.cpp)
    // Every tab refreshed for the selected device type (also what the chosen extension
    // application fixes that depends on it); reads no settings.
    void updateForDeviceChange() override;
    // The tabs for a normal application (0), the chosen extension application whose loaded
    // settings fix values and hide tabs (1), or Quick Menu mode (2); 0.
    long setLayoutValue(uint8_t mode);
    // A change of application: loads or closes the extension application's settings and lays
    // the tabs out; an unreadable one leaves the registry with a notice. 0, 0xF0000001 or the
    // result of setLayoutValue.
    uint32_t updateExAppLayout();
    long updateQuickMenuLayout() { return setLayoutValue(2); }
    // The profile area and the application tab as reserved by an extension application or not.
    long updateWindowStatusForExtApp();
    long registerWindowSettings();
    long releaseWindowSettings();
    // The application view's choice changed: 0 or the error of updateExAppLayout.
    uint32_t appSettingCallBack();

    // The eScan window's layout before it reads its settings (QVEscanMainWndController).
    void updateLayoutByEscan();
    bool isEScanWindow() const { return m_bEScanWindow; }

    // ---- the application list and extension-application settings
    // (QVMainWndControllerApplications.cpp)
    void updateAppListPopupButton(long position);
    long getAppIDFromListPopupButtonIndex(long position) const;
    // 0, 0xC0000001 (no setting application), or the launch's result.
    uint32_t openAppSetting();
    bool isSettingFileExistWithSettingInfo(const platform::PlistDictionary& record) const;
    void extAppSettingCallBack(const platform::PlistDictionary& userInfo);
    void appListWndCallBack(const platform::PlistDictionary& userInfo);
    void custSettingWndCallBack(const platform::PlistDictionary& userInfo);
    void updateConfig(const platform::PlistArray* applications);
    // A listed application that takes PDF or JPEG only fixes the file format; others free it.
    void updateListedAppFileFormat();
    // Saving: reads back the settings files of the applications opened for settings.
    void readBackExtAppSettings();
    const platform::PlistArray& extAppSettingIndex() const { return m_arrExtAppSettingIndex; }

    // ---- text recognition (QVMainWndControllerOcr.cpp): which of the file-option tab's
    // recognition controls may be used, why not (tips), and the package checks.
    bool isNeedSetTextRecognizeUnable();
    void updateSearchablePDFEnabled();
    void updateTargetLangEnabled();
    void updateTargetPagesEnabled();
    void updateMarkOCRModeEnabled();
    void updateMarkerOCREnabled();
    // All five, in the order a layout runs them.
    void updateRecognitionControls();
    void setSearchablePDFTip();
    void setSearchablePDFLangTip();
    void setTargetPageTip();
    void setMarkerOCRModeToolTip();
    void setMarkerOCRToolTip();
    // At the end of opening: the base package and the configured language.
    void doBasePakageCheck();
    // After a switch of family, application, profile or preset: the configured language.
    void doLangugePakageCheck();
    app::QVSheetWndController* packageSheet() const { return m_PackageCheckSheetWindow.get(); }

    // ---- offered to the views
    void enableApplyButton(bool enable);
    bool isApplyEnabled() const;
    int getSelectDeviceType() const { return m_iSelectDeviceType; }
    void setSelectDeviceType(int type) override { m_iSelectDeviceType = type; }
    int selectedDeviceType() const override { return selectedTypeByte(); }
    int selectedTypeByte() const { return m_iSelectDeviceType & 0xFF; }
    bool bDeviceChange() const { return m_bDeviceChange; }
    long getConnectedDeviceType(int n);
    // The Quick Menu preset rule, once for every tab: after an edit while Quick Menu is on, a
    // predefined preset is chosen and reading has finished, the profile area selects its
    // custom button; the full form also copies the preset over the custom settings now.
    void quickMenuPresetRule(bool fullForm);
    void drawDetailButton(bool expanded);
    QRect getDraggedArea() const;
    // The value the chosen extension application fixes under its key; none when the chosen
    // application is not one or leaves the key alone.
    std::optional<long> extAppFixedValue(int extKey) const;
    SettingsWindowHost& host() { return *m_host; }
    QWidget* mainWindow() const;

    // ---- views and chrome (the tests reach them too)
    AppSettingView* appSettingView() const { return m_viewAppSetting.get(); }
    ScanModeView* scanModeView() const { return m_viewScanMode.get(); }
    SaveFolderSettingView* saveFolderView() const { return m_viewSaveFolderSetting.get(); }
    FileOptionView* fileOptionView() const { return m_viewFileOption.get(); }
    PaperSizeSettingView* paperSizeView() const { return m_viewPaperSizeSetting.get(); }
    CompressionView* compressionView() const { return m_viewCompression.get(); }
    ProfileView* profileView() const { return m_viewProfile.get(); }
    MainWndTabTitleView* tabStrip() const { return m_viewMainWndTabTitle; }
    MainWndTitleView* titleView() const { return m_viewMainWndTitle; }
    MainWndButtonView* buttonBar() const { return m_viewMainWndButton; }
    QWidget* tabArea() const;
    QPushButton* applyButton() const { return m_btnApply; }
    QPushButton* closeButton() const { return m_btnClose; }
    QPushButton* detailButton() const { return m_btnDetail; }
    QComboBox* selectDeviceButton() const { return m_btnSelectDevice; }
    QLabel* selectDeviceLabel() const { return m_txtSelectDevice; }
    app::QVSheetWndController* sheet() const { return m_SheetWindow.get(); }
    // The widget shown in the tab area; null when it shows none.
    QWidget* shownTabContent() const;

    // Writes the settings store; a test replaces it to make the write fail.
    std::function<uint32_t()> writeStore;

    // ---- state fields the views read
    int m_iCurrentAppID = 0;
    bool m_bSettingsApplied = true;
    bool m_bCarrierSheetLoaded = false;
    bool m_bReadConfigEnd = false;
    bool m_bExtAppSettingDlg = false;
    bool m_bMidViewIsHided = false;
    bool m_bIsReadingConfig = false;
    bool m_bIsExtAppMarkOCR = false, m_bIsExtAppSearchablePDF = false, m_bIsExtAppMarkOCRMode = false,
         m_bIsExtAppTargetPages = false, m_bIsExtAppTargetLang = false, m_bIsExtAppFileFormat = false,
         m_bIsExtAppColorMode = false, m_bIsExtAppPaperType = false, m_bIsExtAppPageSizeHW400 = false,
         m_bIsExtAppMultiPreCorrection = false, m_bIsExtAppBookPreCorrection = false, m_bIsExtAppMultiCrop = false;
    bool m_bDeviceChange = false;
    int m_iRegisterExtAppID = 0;
    int m_iSelectDeviceType = 0;
    int m_iWindowOpenMode = 0;
    bool m_bIsBasePackageChecked = false;
    QSize m_sizeWindow;
    int PRE_APP_CNT = 0, EX_APP_CNT = 0;
    int64_t m_psnLaunchedAppSetting = 0;

protected:
    // The eScan window's: the same window on the eScan settings set of the family.
    QVMainWndController(std::shared_ptr<SettingsWindowHost> host, bool eScanWindow);

private:
    const bool m_bEScanWindow = false;
    // closeMainWindow, or closeEscanMainWindow for the eScan window.
    void CloseThroughCoordinator();
    // The family the window opens on (two scanners: the one "Main Device Series" or eScan
    // support chooses).
    int OpeningDeviceType();
    void BuildWindow();
    // The views that may have an option window open, in the order they are asked.
    std::array<SettingsTabView*, 6> ChildWindowHosts() const;
    void ShowNotice(const char* textKey);
    // Deletes the superseded setting files and forgets the new ones, after a good write.
    void SettleExtAppSettingFiles();
    void UpdateSelectDeviceMenu();
    void PlaceWindowFromSettings();
    int CollapseHeight() const;
    // Apply: write what the views hold; false when the store could not be written.
    bool WriteViews();
    // The OCR language goes back to the interface language (or English) and is saved at once.
    void ResetOcrLanguage();
    void ShowPackageSheet(const char* textKey);
    bool LanguageAllowsMarkerOCR();
    bool GreyOrBlackAndWhite() const;
    // Parts of the application-mode layout.
    void LayoutForExtApp();
    void LayoutForNormalApp();
    void LayoutForQuickMenu();
    void EnableTabs(const std::array<bool, kSettingsTabCount>& enabled, bool switchToSelected);
    // Loads the information file of the extension application at popup position app - 1.
    uint32_t OpenExtAppSettings(int app);
    // The notice for an unreadable extension application; false when it could not be shown.
    bool ShowInvalidExtAppNotice();
    // The unreadable application at position app - 1 leaves the registry; no application is chosen.
    void DropInvalidExtApp(int app);

    std::shared_ptr<SettingsWindowHost> m_host;
    std::unique_ptr<AppSettingView> m_viewAppSetting;
    std::unique_ptr<ScanModeView> m_viewScanMode;
    std::unique_ptr<SaveFolderSettingView> m_viewSaveFolderSetting;
    std::unique_ptr<FileOptionView> m_viewFileOption;
    std::unique_ptr<PaperSizeSettingView> m_viewPaperSizeSetting;
    std::unique_ptr<CompressionView> m_viewCompression;
    std::unique_ptr<ProfileView> m_viewProfile;
    std::unique_ptr<app::QVSheetWndController> m_SheetWindow;
    std::unique_ptr<app::QVSheetWndController> m_PackageCheckSheetWindow;

    // Widgets of the window (owned by it).
    QVMainWindow* m_wnd = nullptr;
    MainWndTitleView* m_viewMainWndTitle = nullptr;
    MainWndButtonView* m_viewMainWndButton = nullptr;
    MainWndTabTitleView* m_viewMainWndTabTitle = nullptr;
    MainWndTabBackView* m_viewMainWndTabBack = nullptr;
    MainWndTabContentView* m_viewMainWndColorBack = nullptr;
    QWidget* m_viewUseQuickMenu = nullptr;
    QStackedWidget* m_viewTab = nullptr;
    QPushButton* m_btnApply = nullptr;
    QPushButton* m_btnDetail = nullptr;
    QPushButton* m_btnClose = nullptr;
    QComboBox* m_btnSelectDevice = nullptr;
    QLabel* m_txtSelectDevice = nullptr;
    QLabel* m_txtEscanMode = nullptr;
    std::string m_strExtAppName;

    // The extension applications' settings: the records to read back at the next save, the
    // setting plug-in loaded with its open window, and the notifications observed.
    void ObserveNotifications();
    void StopObserving();
    void CloseExtAppSettingWindow();
    platform::PlistArray m_arrExtAppSettingIndex;
    PlugInLibrary m_extAppSettingPlugIn;
    QVPlugInWindow* m_pExtAppSettingWindow = nullptr;
    std::vector<uint64_t> m_observers;
    // Set while the window lives; the bus's calls reach the main thread through it.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace qv::ui
