// Automatic linking: the walk over the registry finds the application in front and notes
// the first card-mode application.
#include <gtest/gtest.h>

#include "platform/plist/PlistValue.h"
#include "scan/extapp/AutoLinking.h"
#include "settings/extapp/NExtAppConfigMethods.h"
#include "settings/lists/AppLists.h"
#include "support/TempHome.h"

namespace qv::scan {
namespace {

using platform::PlistDictionary;
using platform::PlistValue;
namespace fs = std::filesystem;

class AutoLinkingTest : public test::TempHomeTest {
protected:
    void TearDown() override { settings::NExtAppConfigMethods::CloseConfig(); }

    // An installed application with its information file; its registry entry.
    PlistValue App(const std::string& name, int command, PlistDictionary launch, PlistDictionary scanning)
    {
        const fs::path location = home.path() / "apps" / name;
        fs::create_directories(location);
        PlistDictionary root{{"Launch", PlistValue(std::move(launch))}, {"Scanning", PlistValue(std::move(scanning))}};
        EXPECT_EQ(platform::WritePlistFileAtomic(location / "Info.plist", PlistValue(std::move(root))),
                  platform::PlistFileError::None);
        PlistValue entry = PlistValue::MakeDictionary();
        auto key = [](short field) { return *settings::GetExAppListKeyString(field); };
        entry.set(key(settings::kExtAppFieldLocation), location.string());
        entry.set(key(settings::kExtAppFieldPlistLocation), std::string("/Info.plist"));
        entry.set(key(settings::kExtAppFieldCommand), command);
        entry.set(key(settings::kExtAppFieldType), 0);
        return entry;
    }
};

TEST_F(AutoLinkingTest, FindsTheApplicationInFrontAndNotesTheCardApplication)
{
    const platform::PlistArray list{
        App("Cards", 201, {{"AutoConnect", 0}}, {{"CardMode", 1}, {"Compression", 2}}),
        App("Viewer.app", 202, {{"AutoConnect", 1}}, {}),
        App("Other", 203, {{"AutoConnect", 1}}, {}),
    };
    const fs::path front = home.path() / "apps" / "Viewer"; // the executable has no extension
    QVAutoLinkResult r = WalkExtensionAppList(list, &front, false, false);
    EXPECT_FALSE(r.failed);
    EXPECT_EQ(r.extAppIndex, 2);
    EXPECT_EQ(r.activeAppID, 202);
    EXPECT_TRUE(r.cardNoted);
    EXPECT_EQ(r.cardCompression, 2);

    // Nothing in front: no link, the card application is still noted.
    r = WalkExtensionAppList(list, nullptr, false, false);
    EXPECT_EQ(r.extAppIndex, 0);
    EXPECT_TRUE(r.cardNoted);

    // An application in front that does not ask for automatic linking.
    const fs::path cards = home.path() / "apps" / "Cards";
    r = WalkExtensionAppList(list, &cards, false, true);
    EXPECT_EQ(r.extAppIndex, 0);
    EXPECT_FALSE(r.cardNoted); // noted earlier in the job
}

TEST_F(AutoLinkingTest, UnreadableSettingsAreSkippedAndIncompleteEntriesFail)
{
    platform::PlistArray list{App("Broken", 201, {{"AutoConnect", 1}}, {}), App("Viewer", 202, {{"AutoConnect", 1}}, {})};
    fs::remove(home.path() / "apps" / "Broken" / "Info.plist");
    const fs::path front = home.path() / "apps" / "Viewer";
    QVAutoLinkResult r = WalkExtensionAppList(list, &front, false, false);
    EXPECT_FALSE(r.failed);
    EXPECT_EQ(r.extAppIndex, 2);

    list[0].erase(*settings::GetExAppListKeyString(settings::kExtAppFieldLocation));
    r = WalkExtensionAppList(list, &front, false, false);
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.extAppIndex, 0);
}

} // namespace
} // namespace qv::scan
