// The monitor status rules in their order, and when a button press may scan.
#include "app/coordinator/MonitorStatusRules.h"

#include <functional>

#include <gtest/gtest.h>

namespace {

using namespace qv::app;

// Checks two pure decisions by value: the status number derived from a set of window and scan
// flags, and whether a button press may scan in a given status. Each table row pairs a setter with
// the status expected from it, and the setter changes only the inputs that row needs. The second
// test passes status numbers directly with its own inputs, so it does not depend on the
// derivation.
struct Case {
    const char* what;
    std::function<void(MonitorStatusInputs&)> set;
    uint32_t status;
};

TEST(MonitorStatusRules, FirstRuleThatHoldsWins)
{
    // Rows run from the strongest rule to the weakest. Where a row sets two conditions, the
    // expected number shows which one wins: multi-feed with a crop message gives 11, not the 8 the
    // crop message gets in the next row. A new rule needs a row that also sets a weaker condition,
    // or its place in the order goes unchecked.
    const Case cases[] = {
        {"nothing", [](auto&) {}, 0},
        {"absolute error over everything", [](auto& i) { i.absoluteErr = true; i.scanSettingsOpen = true; i.isScanning = true; }, 7},
        {"scan settings", [](auto& i) { i.scanSettingsOpen = true; i.isScanning = true; }, 1},
        {"scan settings with a sheet", [](auto& i) { i.scanSettingsOpen = true; i.settingsChildOpen = true; }, 2},
        {"click menu: a sheet counts only for a settings window", [](auto& i) { i.clickMenuOpen = true; i.settingsChildOpen = true; }, 1},
        {"eScan settings with a sheet", [](auto& i) { i.eScanSettingsOpen = true; i.settingsChildOpen = true; }, 2},
        {"profile manager", [](auto& i) { i.profileManagerOpen = true; }, 1},
        {"scanning over consumables", [](auto& i) { i.isScanning = true; i.consumablesOpen = true; }, 6},
        {"consumables", [](auto& i) { i.consumablesOpen = true; i.aboutOpen = true; }, 3},
        {"version window", [](auto& i) { i.versionOpen = true; }, 4},
        {"eScan question over preferences", [](auto& i) { i.windowType = 28; i.preferencesOpen = true; }, 13},
        {"Wi-Fi list", [](auto& i) { i.windowType = 25; }, 5},
        {"preferences over error", [](auto& i) { i.preferencesOpen = true; i.errorOpen = true; }, 5},
        {"continue-scan window", [](auto& i) { i.continueScanOpen = true; i.multiFeedOpen = true; }, 7},
        {"alert window", [](auto& i) { i.alertOpen = true; }, 7},
        {"multi-feed", [](auto& i) { i.multiFeedOpen = true; i.cropMessageOpen = true; }, 11},
        {"crop message", [](auto& i) { i.cropMessageOpen = true; i.eScanMessageOpen = true; }, 8},
        {"eScan message", [](auto& i) { i.eScanMessageOpen = true; i.quickMenuLaunched = true; }, 9},
        {"extension application awaited", [](auto& i) { i.extAppWaiting = true; i.windowType = 20; }, 12},
        {"processing", [](auto& i) { i.scanOrProcessing = true; }, 12},
        {"quick menu launched", [](auto& i) { i.quickMenuLaunched = true; }, 12},
        {"message box last", [](auto& i) { i.windowType = 20; }, 7},
    };
    for (const Case& c : cases) {
        // Fresh inputs for each row, so that no flag carries over and lets a stronger rule win in
        // a later row.
        MonitorStatusInputs in;
        c.set(in);
        EXPECT_EQ(DeriveMonitorStatus(in), c.status) << c.what;
    }
}

TEST(MonitorStatusRules, ButtonScansOnlyWhereTheStatusAllows)
{
    CanScanInputs none;
    EXPECT_TRUE(CanScanInStatus(0, none));
    EXPECT_FALSE(CanScanInStatus(1, none)); // the click menu or profile manager alone
    CanScanInputs settings;
    settings.scanOrEScanSettingsOpen = true;
    EXPECT_TRUE(CanScanInStatus(1, settings));

    // The same inputs are built up step by step: continue is still enabled when the sheet opens,
    // so the last refusal comes from the sheet alone.
    CanScanInputs error;
    error.errorOpen = true;
    EXPECT_FALSE(CanScanInStatus(7, error)); // continue not enabled
    error.errorContinueEnabled = true;
    EXPECT_TRUE(CanScanInStatus(7, error));
    error.errorSheetOpen = true;
    EXPECT_FALSE(CanScanInStatus(7, error));

    CanScanInputs review;
    EXPECT_TRUE(CanScanInStatus(11, review));
    review.multiFeedSheetOpen = true;
    EXPECT_FALSE(CanScanInStatus(11, review));

    // The settings flag that allows status 1 is still set here, which shows that it does not open
    // these statuses as well.
    for (uint32_t s : {2u, 3u, 4u, 5u, 6u, 8u, 9u, 12u, 13u})
        EXPECT_FALSE(CanScanInStatus(s, settings)) << s;
}

} // namespace
