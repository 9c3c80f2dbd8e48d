// Whether the job's target application is a given extension application: the application
// of a requested scan, of an active-application scan, or else the profile's; never one
// while the quick menu receives the files. The finish keeps the sheets' files only for the
// document organiser, so a wrong yes keeps every job's page files for good.
#include "app/coordinator/QVUIController.h"

#include <gtest/gtest.h>

#include "app/support/RecordingScanJobPort.h"
#include "platform/plist/PlistValue.h"
#include "settings/ConfigKinds.h"
#include "settings/NConfigMethods.h"
#include "settings/PreferencesDomain.h"
#include "settings/extapp/ExtAppConstants.h"
#include "support/TempHome.h"

namespace {

using namespace qv;
using namespace qv::app;
namespace fs = std::filesystem;
using platform::PlistDictionary;
using platform::PlistValue;
using settings::NConfigMethods;

// The profile's kApplicationID, the controller's m_iRegisterExtAppID and the scan's activeApp name
// an application by such a command, while the check is asked with a bundle id. The registry
// records written in SetUp tie the two together.
constexpr long kOrganizerCommand = 200, kCardFilerCommand = 201;
constexpr uint32_t kQuickMenuMode = 87;

class CurrentExtApp : public test::TempHomeTest {
protected:
    void SetUp() override
    {
        scan.hwType = 16;
        ASSERT_EQ(NConfigMethods::OpenConfig(16, false), 0u);
        NConfigMethods::SetConfigObject(
            settings::kExtensionAppList,
            PlistValue(platform::PlistArray{Record(settings::kBundleDocumentOrganizer, kOrganizerCommand),
                                            Record("com.example.CardFiler", kCardFilerCommand)}),
            settings::gPropertyListJ2XXX);
        NConfigMethods::SetConfig(kQuickMenuMode, 0L);
        NConfigMethods::SetConfig(settings::kApplicationID, kOrganizerCommand);
        // The settings and the extension list are saved by separate calls, since the list was set
        // under a domain of its own. Both have to come before the close, because the checks of the
        // first test start from a closed store.
        ASSERT_EQ(NConfigMethods::SaveConfig(), 0u);
        ASSERT_EQ(NConfigMethods::SaveConfig(settings::kExtensionAppList), 0u);
        NConfigMethods::CloseConfig();
        settings::PreferencesDomain::Application().DiscardPending();
        ui.m_bQuickMenu = 0;
        // The registered application differs from the profile's (201 against 200), so a case can
        // tell which of the two sources gave the answer.
        ui.m_iRegisterExtAppID = int(kCardFilerCommand);
    }
    // Needed after the test that ends with the store still open: the open store is static state
    // and would reach the next test.
    void TearDown() override { NConfigMethods::CloseConfig(); }

    // A registry record of an installed application (its information file exists).
    PlistValue Record(const std::string& bundle, long command)
    {
        const fs::path app = home.path() / "Apps" / (bundle + ".app");
        fs::create_directories(app / "Contents");
        // An empty dictionary is enough here, as the record needs the file to exist and not to
        // hold anything.
        EXPECT_EQ(platform::WritePlistFileAtomic(app / "Contents/QuorvaneInfo.plist", PlistValue(PlistDictionary{})),
                  platform::PlistFileError::None);
        return PlistValue(PlistDictionary{{"Application Bundle", PlistValue(bundle)},
                                          {"Application Location", PlistValue(app.string())},
                                          {"Application Plist Location", PlistValue("/Contents/QuorvaneInfo.plist")},
                                          {"Application Command", PlistValue(command)},
                                          {"Application Type", PlistValue(0)}});
    }

    std::vector<std::string> log;
    test::RecordingScanJobPort scan{log};
    // The order of these members matters: the port writes to the log and the controller uses the
    // port, so each is built after, and destroyed before, what it refers to.
    QVUIController ui{scan};
};

TEST_F(CurrentExtApp, TheTargetOfTheJobDecides)
{
    const std::string organizer = settings::kBundleDocumentOrganizer;
    // Each row fixes where the target comes from. With a requested scan, the registered command
    // 201 decides even while the quick menu is on, so the card filer gets a yes and the organiser
    // a no. With an active scan, activeApp decides, again over the quick menu.
    const struct {
        const char* name;
        bool quickMenu, extAppScan, activeScan;
        int32_t activeApp;
        std::string bundle;
        bool expected;
    } cases[] = {
        {"the profile's application", false, false, false, 0, organizer, true},
        {"the profile's application, case aside", false, false, false, 0, "COM.KYR.QUORVANE.ORGANIZER", true},
        {"another application than the profile's", false, false, false, 0, "com.example.CardFiler", false},
        {"no bundle id", false, false, false, 0, "", false},
        // The quick menu, not the profile's application, receives the files.
        {"quick menu on", true, false, false, 0, organizer, false},
        {"a requested scan is the registered application's", true, true, false, 0, "com.example.CardFiler", true},
        {"a requested scan, not the profile's", false, true, false, 0, organizer, false},
        {"an active-application scan", true, false, true, int32_t(kOrganizerCommand), organizer, true},
        {"an active-application scan of another", false, false, true, int32_t(kCardFilerCommand), organizer, false},
    };
    for (const auto& c : cases) {
        // The rows share one controller and one port, so every input is set anew and nothing is
        // left over from the row before.
        ui.m_bQuickMenu = c.quickMenu ? 1 : 0;
        scan.extApp = c.extAppScan;
        scan.activeScan = c.activeScan;
        scan.activeApp = c.activeApp;
        EXPECT_EQ(ui.checkIsCurrentExtApp(c.bundle), c.expected) << c.name;
        EXPECT_FALSE(NConfigMethods::IsOpen()) << c.name << ": the store opened for the answer is closed";
    }
}

TEST_F(CurrentExtApp, AStoreTheJobHoldsIsReadAndLeftOpen)
{
    ASSERT_EQ(NConfigMethods::OpenConfig(16, false), 0u);
    // The saved store still says 200, so a yes for the card filer can only come from the open
    // store. Reopening the store from disk would turn both answers round.
    NConfigMethods::SetConfig(settings::kApplicationID, kCardFilerCommand); // in memory only
    EXPECT_TRUE(ui.checkIsCurrentExtApp("com.example.CardFiler"));
    EXPECT_FALSE(ui.checkIsCurrentExtApp(settings::kBundleDocumentOrganizer));
    EXPECT_TRUE(NConfigMethods::IsOpen());
}

} // namespace
