// The scanning tab on an open window: what each device group shows and keeps, the colour
// menu under the file format, rotation variants, business-card mode and reduced quality
// lists, continuous scanning on combined devices, and the Quick Menu preset rule.
#include <QCheckBox>
#include <QComboBox>
#include <QAbstractItemView>
#include <QIcon>

#include <gtest/gtest.h>

#include "support/WindowShot.h"
#include "ui/settings/CompressionView.h"
#include "ui/settings/FileOptionView.h"
#include "ui/settings/ProfileView.h"
#include "ui/settings/ScanModeView.h"
#include "ui/settings/SettingsWindowFixture.h"

namespace qv::test {
namespace {

using settings::NConfigMethods;
using ui::ScanModeView;

class ScanningTab : public SettingsWindowTest {
protected:
    // The window open on a scanner of type t with the profile's stored values.
    ScanModeView& OpenOn(int t, const std::map<uint32_t, long>& stored = {})
    {
        if (!stored.empty()) {
            EXPECT_EQ(NConfigMethods::OpenConfig(uint8_t(t), false), 0u);
            for (const auto& [k, v] : stored)
                NConfigMethods::SetConfig(k, v);
            EXPECT_EQ(NConfigMethods::SaveConfig(), 0u);
            NConfigMethods::CloseConfig();
        }
        ui::QVMainWndController& w = Make();
        host->mainConfig[102] = t;
        EXPECT_EQ(w.openWindow(), 0);
        return *w.scanModeView();
    }
};

TEST_F(ScanningTab, OneSidedScannerKeepsTheStoredSide)
{
    ScanModeView& scan = OpenOn(32, {{9, 1}});
    EXPECT_EQ(scan.scanSideButton()->count(), 1);
    EXPECT_EQ(scan.mukihoseiButton()->count(), 5);
    Choose(scan.scanSideButton(), 0); // the one item there is
    EXPECT_EQ(scan.m_buttonDefination, 1);
    EXPECT_FALSE(window->isApplyEnabled());

    // Back on a two-sided scanner the stored side shows again with both items.
    window->setSelectDeviceType(16);
    window->updateForDeviceChange();
    EXPECT_EQ(scan.scanSideButton()->count(), 2);
    EXPECT_EQ(scan.scanSideButton()->currentIndex(), 0);
    EXPECT_EQ(scan.mukihoseiButton()->count(), 8);
    Choose(scan.scanSideButton(), 1);
    EXPECT_EQ(scan.m_buttonDefination, 2);
    EXPECT_TRUE(window->isApplyEnabled());
}

TEST_F(ScanningTab, JpegLeavesNoBlackAndWhite)
{
    ScanModeView& scan = OpenOn(16, {{18, 2}, {8, 3}});
    EXPECT_EQ(scan.colorModeButton()->count(), 3);
    EXPECT_EQ(scan.colorModeButton()->currentIndex(), 0); // shown as automatic
    EXPECT_EQ(scan.m_colorMode, 1);
    window->fileOptionView()->m_fileFormat = 1;
    scan.updateColorModeMenu();
    EXPECT_EQ(scan.colorModeButton()->count(), 4);
    Choose(scan.colorModeButton(), 3);
    EXPECT_EQ(scan.m_colorMode, 3);
    // Black and white turns the compression off.
    EXPECT_FALSE(window->compressionView()->bEnableChange());
    Choose(scan.colorModeButton(), 2);
    EXPECT_EQ(scan.m_colorMode, 4);
    EXPECT_TRUE(window->compressionView()->bEnableChange());
}

TEST_F(ScanningTab, RotationPositionsByScannerAndVariant)
{
    ScanModeView& two = OpenOn(16, {{14, 2}});
    EXPECT_EQ(two.mukihoseiButton()->currentIndex(), 3);
    window->closeWindow();
    window.reset();

    ScanModeView& one = OpenOn(32, {{14, 6}});
    EXPECT_EQ(one.mukihoseiButton()->currentIndex(), 3);
    Choose(one.mukihoseiButton(), 2); // 90 degrees clockwise in the second variant
    EXPECT_EQ(one.m_nMukihosei, 2);
    EXPECT_TRUE(window->isApplyEnabled());
    Choose(one.mukihoseiButton(), 3);
    EXPECT_EQ(one.m_nMukihosei, 6);
}

TEST_F(ScanningTab, CardModeAndReducedQualityLists)
{
    ScanModeView& scan = OpenOn(16, {{7, 4}});
    EXPECT_EQ(scan.imageQualityButton()->count(), 5);
    EXPECT_EQ(scan.imageQualityButton()->currentIndex(), 4);
    scan.updateMenuItemStatusForCardMode(true);
    EXPECT_EQ(scan.imageQualityButton()->count(), 4);
    EXPECT_EQ(scan.imageQualityButton()->currentIndex(), 0);
    scan.updateMenuItemStatusForCardMode(false);

    scan.m_resolutions = 2;
    scan.updateResolutionMenuByRemoveScanModeCode(true, 30);
    EXPECT_EQ(scan.imageQualityButton()->count(), 1);
    EXPECT_EQ(scan.imageQualityButton()->currentIndex(), 0);
    scan.updateResolutionMenuByRemoveScanModeCode(true, 31); // refused: the list stays
    EXPECT_EQ(scan.imageQualityButton()->count(), 1);
    scan.updateResolutionMenuByRemoveScanModeCode(true, 1);
    Choose(scan.imageQualityButton(), 1);
    EXPECT_EQ(scan.m_resolutions, 2);
}

// Each image-quality and colour-mode item carries a picture of its own, also when the
// lists are rebuilt.
TEST_F(ScanningTab, QualityAndColourItemsCarryTheirPictures)
{
    ScanModeView& scan = OpenOn(16);
    window->fileOptionView()->m_fileFormat = 1; // PDF: all four colour modes
    scan.updateColorModeMenu();
    auto pictures = [](QComboBox* box) {
        std::vector<QImage> out;
        for (int i = 0; i < box->count(); ++i) {
            const QIcon icon = box->itemIcon(i);
            EXPECT_FALSE(icon.isNull()) << box->itemText(i).toStdString();
            out.push_back(icon.pixmap(32, 32).toImage());
        }
        return out;
    };
    for (QComboBox* box : {scan.imageQualityButton(), scan.colorModeButton()}) {
        const std::vector<QImage> images = pictures(box);
        for (size_t i = 0; i < images.size(); ++i)
            for (size_t j = i + 1; j < images.size(); ++j)
                EXPECT_NE(images[i], images[j]) << box->itemText(int(i)).toStdString() << " looks like "
                                                << box->itemText(int(j)).toStdString();
    }
    ASSERT_EQ(scan.colorModeButton()->count(), 4);
    const QImage grey = scan.colorModeButton()->itemIcon(2).pixmap(32, 32).toImage();
    for (QComboBox* box : {scan.imageQualityButton(), scan.colorModeButton()}) {
        box->showPopup();
        SaveWindowShot(box->view()->window(), box == scan.colorModeButton() ? "scanning-tab-colour-popup"
                                                                          : "scanning-tab-quality-popup");
        box->hidePopup();
    }
    scan.updateMenuItemStatusForCardMode(true);
    EXPECT_EQ(pictures(scan.imageQualityButton()).size(), 4u);
    scan.updateMenuItemStatusForCardMode(false);
    // JPEG leaves black and white out; each picture stays on its own item.
    window->fileOptionView()->m_fileFormat = 2;
    scan.updateColorModeMenu();
    ASSERT_EQ(scan.colorModeButton()->count(), 3);
    EXPECT_EQ(scan.colorModeButton()->itemIcon(2).pixmap(32, 32).toImage(), grey);
}

TEST_F(ScanningTab, ContinuousScanningByDeviceGroup)
{
    ScanModeView& scan = OpenOn(32, {{37, 0}, {38, 0}});
    EXPECT_TRUE(scan.continueScanBox()->isHidden());
    EXPECT_FALSE(scan.continueScan4J2180Box()->isHidden());
    scan.continueScan4J2180Box()->click();
    EXPECT_EQ(scan.m_continueScan, 2);
    EXPECT_EQ(scan.m_iContinueScanJ2180, 1);
    EXPECT_TRUE(window->isApplyEnabled());

    // A one-sided scanner with the overhead scanner: both switches follow.
    window->setSelectDeviceType(172);
    scan.m_continueScan = 0;
    scan.setContinueScan(1);
    EXPECT_EQ(scan.m_continueScan, 3);
    EXPECT_EQ(scan.m_iContinueScanW730, 1);
    window->setSelectDeviceType(16);
    scan.m_continueScan = 2;
    scan.setContinueScan(1);
    EXPECT_EQ(scan.m_continueScan, 3);
    EXPECT_EQ(scan.ContinueScan(), 1);
}

TEST_F(ScanningTab, OverheadScannerHidesBlankSkipping)
{
    ScanModeView& scan = OpenOn(40);
    EXPECT_TRUE(scan.blankSkipBox()->isHidden());
    EXPECT_EQ(scan.scanSideButton()->count(), 1);
    window->setSelectDeviceType(16);
    window->updateForDeviceChange();
    EXPECT_FALSE(scan.blankSkipBox()->isHidden());
}

TEST_F(ScanningTab, QuickMenuPresetRuleShortAndFullForms)
{
    ScanModeView& scan = OpenOn(16, {{87, 1}, {88, 3}, {14, 0}});
    ui::ProfileView& profile = *window->profileView();
    ASSERT_EQ(profile.m_nQuickmenuSelectedButtonIndex, 3);
    // Colour: only the custom button is selected; the copy waits for the save.
    Choose(scan.colorModeButton(), 1);
    EXPECT_EQ(profile.m_nQuickmenuSelectedButtonIndex, 1);
    EXPECT_EQ(host->qmPreset, 3);
    // Rotation: the preset is copied over the custom settings now.
    profile.setQMSelectedButton(3);
    Choose(scan.mukihoseiButton(), 1);
    EXPECT_EQ(profile.m_nQuickmenuSelectedButtonIndex, 1);
    EXPECT_EQ(host->qmPreset, 1);
    EXPECT_EQ(scan.m_nMukihosei, 1);
}

} // namespace
} // namespace qv::test
