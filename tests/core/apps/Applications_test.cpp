/*
 * Tests how applications are found, compared by version and started, and how their paths and icons
 * are worked out. The fixture builds a private data folder in which a desktop entry points to a
 * small shell script. A lookup reads the entry, a launch runs the script, and the script leaves
 * its arguments in a file that the test waits for. Settings launches and the engine's release are
 * observed through fake controllers, which must exist before the call under test.
 */
#include "core/apps/Applications.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "core/Localization.h"
#include "core/apps/BundlePaths.h"
#include "platform/clock/Clock.h"
#include "platform/launch/ProcessLauncher.h"
#include "support/TempHome.h"
#include "../support/FakeCoreServices.h"
#include "support/ScopedEnv.h"

namespace {

namespace fs = std::filesystem;

// A temporary home with one stand-in application that records its arguments, listed
// under the id "com.example.Viewer" with version 10.0.
class Applications : public qv::test::TempHomeTest {
protected:
    // The order matters: WriteEntry builds its path from data, and the entry's Exec line needs the
    // finished path of the stub.
    void SetUp() override
    {
        data = home.path() / ".local/share";
        stub = MakeStub(home.path() / "bin/viewer");
        WriteEntry("com.example.Viewer", "Example Viewer", Quoted(stub) + " --open %F", "10.0");
        qv::test::WriteFile(data / "icons/hicolor/48x48/apps/example-viewer.png", "png");
    }

    // Tests that pointed the resources elsewhere have restored the variable by now.
    void TearDown() override { qv::ReloadLocalizedStrings(); }

    // Quotes keep a program path with spaces together as one word of the Exec line. Nothing inside
    // is escaped, so the path must not itself contain quotes or backslashes.
    static std::string Quoted(const fs::path& program)
    {
        std::string q(1, '"');
        return q.append(program.string()).append(1, '"');
    }

    // In the script, $0 is the path it was started by, so each stub records beside itself:
    // bin/viewer writes bin/viewer.args, the name RecordedArguments waits for. Mode 0700 is needed
    // for the file to be run as a program.
    fs::path MakeStub(const fs::path& file)
    {
        // Writes its arguments one per line, then renames the file into place whole.
        qv::test::WriteFile(file, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.tmp\" && mv \"$0.tmp\" \"$0.args\"\n");
        ::chmod(file.c_str(), 0700);
        return file;
    }

    // The id becomes the file name, which is what a lookup by id goes by, while name serves the
    // lookup by name. The exec text goes in as given, so the caller quotes it where needed.
    void WriteEntry(const std::string& id, const std::string& name, const std::string& exec, const std::string& version)
    {
        qv::test::WriteFile(data / "applications" / (id + ".desktop"),
                            "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec +
                                "\nIcon=example-viewer\nX-AppVersion=" + version + "\n");
    }

    // The arguments the stand-in recorded; nullopt when it did not run within the wait.
    std::optional<std::string> RecordedArguments(const fs::path& program)
    {
        fs::path args = program.string() + ".args";
        // The launch can return before the script has run, so this polls, for at least five
        // seconds (1000 times 5 ms) before giving up.
        for (int i = 0; i < 1000 && !fs::exists(args); ++i)
            qv::platform::SleepMs(5);
        if (!fs::exists(args))
            return std::nullopt;
        return qv::test::ReadFile(args);
    }

    // Each call writes to the same bundle folder, so the returned path stands for the version of
    // the latest call only.
    fs::path BundleWithVersion(const std::string& version)
    {
        fs::path bundle = home.path() / "Bundles/Viewer.app";
        qv::platform::PlistDictionary info{{"CFBundleVersion", version}, {"CFBundleName", "Viewer"}};
        qv::test::WriteFile(bundle / "Contents/Info.plist", qv::platform::PlistValue(info).toXml());
        return bundle;
    }

    // Both are set in SetUp: the folder that holds the applications, icons and Trash folders, and
    // the script behind the listed viewer.
    fs::path data, stub;
};

TEST_F(Applications, FoundByIdAndByName)
{
    std::string id = "com.example.Viewer", name = "Example Viewer";
    qv::platform::ApplicationRecord byId, byName;
    fs::path url;
    ASSERT_EQ(qv::QVFindApplicationForInfo(0, &id, nullptr, &byId, &url), 0);
    EXPECT_EQ(byId.path, stub);
    EXPECT_EQ(byId.version, "10.0");
    // The record's path is the program taken from the Exec line, while the url is the desktop
    // entry that describes it.
    EXPECT_EQ(url, data / "applications/com.example.Viewer.desktop");
    ASSERT_EQ(qv::QVFindApplicationForInfo(0, nullptr, &name, &byName, nullptr), 0);
    EXPECT_EQ(byName.path, stub);

    std::string other = "com.example.Missing";
    EXPECT_EQ(qv::QVFindApplicationForInfo(0, &other, nullptr, nullptr, nullptr), -10814);
    // With neither an id nor a name there is nothing to search for, which gives -50; a search that
    // finds nothing gives -10814.
    EXPECT_EQ(qv::QVFindApplicationForInfo(0, nullptr, nullptr, nullptr, nullptr), -50);
}

TEST_F(Applications, NeverFindsOneInTheTrash)
{
    // Only the program lies in the Trash, its entry is in the ordinary applications folder. The
    // script exists and can be run, so its location is the one reason to pass it over.
    fs::path trashed = MakeStub(data / "Trash/files/OldViewer/viewer");
    WriteEntry("com.example.Trashed", "Trashed Viewer", trashed.string() + " %F", "1.0");
    std::string id = "com.example.Trashed";
    EXPECT_EQ(qv::QVFindApplicationForInfo(0, &id, nullptr, nullptr, nullptr), -10814);
    std::string name = "Trashed Viewer";
    EXPECT_EQ(qv::QVFindApplicationForInfo(0, nullptr, &name, nullptr, nullptr), -10814);
    // A lookup failure never makes the copy at a path look outdated.
    std::string path = BundleWithVersion("0.1").string();
    EXPECT_TRUE(qv::IsFindExtAppByPath(&path, &id));
}

TEST_F(Applications, ComparesVersionsNumerically)
{
    std::string id = "com.example.Viewer";
    struct Case {
        const char* atPath;
        // False only when the copy at the path is older than the installed 10.0. Compared as text,
        // 9.9.9 would come after 10.0; by number 9 is less than 10, so it is older. A part left
        // out counts as zero, which makes 10 equal to 10.0.
        bool want;
    };
    // The installed copy states 10.0.
    const Case cases[] = {{"2.0", false}, {"9.9.9", false}, {"10.0", true}, {"10", true}, {"10.0.1", true}, {"11", true}};
    for (const auto& c : cases) {
        std::string path = BundleWithVersion(c.atPath).string();
        EXPECT_EQ(qv::IsFindExtAppByPath(&path, &id), c.want) << c.atPath;
    }
    // Without a version at the path, or without a path at all, there is nothing to call older, so
    // the answer stays true.
    std::string noVersion = (home.path() / "nothing-here").string();
    EXPECT_TRUE(qv::IsFindExtAppByPath(&noVersion, &id));
    EXPECT_TRUE(qv::IsFindExtAppByPath(nullptr, &id));
}

TEST_F(Applications, LaunchesWithTheExistingDocuments)
{
    // The space in the first name shows that a document stays one argument; the second file is
    // never created.
    fs::path kept = home.path() / "scan 1.pdf", gone = home.path() / "scan2.pdf";
    qv::test::WriteFile(kept, "%PDF");
    fs::path entry = data / "applications/com.example.Viewer.desktop";
    std::vector<std::string> docs{kept.string(), gone.string()};
    ASSERT_EQ(qv::LauchApplication(&entry, &docs, false), 0);
    // The %F of the Exec line becomes the list of documents, with the missing one dropped: --open
    // on one line, then the path of "scan 1.pdf" on the next.
    EXPECT_EQ(RecordedArguments(stub), "--open\n" + kept.string() + "\n");

    // The record of the first launch has to go, or the last check of this test would find it and
    // take it for a new launch.
    fs::remove(stub.string() + ".args");
    std::vector<std::string> none{gone.string()};
    // When none of the given documents exists, the call fails rather than starting the application
    // empty.
    EXPECT_EQ(qv::LauchApplication(&entry, &none, false), -50);
    EXPECT_EQ(qv::LauchApplication(nullptr, &docs, false), -50);
    // The file exists but is no application, so the answer is the one for an application not
    // found.
    fs::path notAnApp = home.path() / "scan 1.pdf";
    EXPECT_EQ(qv::LauchApplication(&notAnApp, &docs, false), -10814);
    EXPECT_FALSE(fs::exists(stub.string() + ".args"));
}

TEST_F(Applications, LaunchesSettingsApplicationAndHandsItToTheDelegate)
{
    // The fake is not passed to the launch, so it has to be in place before the call for the
    // status to reach it.
    qv::test::FakeUIController ui;
    fs::path settings = MakeStub(home.path() / "bin/settings");
    std::string arg = "profile; rm -rf ~ $(x)"; // handed over as one argument, never to a shell
    ASSERT_EQ(qv::LauchAppSetting(&settings, false, &arg), 0);
    EXPECT_EQ(RecordedArguments(settings), arg + "\n");
    {
        // On the launching thread, before the launch returns: no thread reaches the delegate
        // while the application goes away.
        std::unique_lock lock(ui.mutex);
        ASSERT_TRUE(ui.settingStatusCalled);
        EXPECT_EQ(ui.settingStatusThread, std::this_thread::get_id());
        EXPECT_EQ(ui.settingStatusInfo.at("NSApplicationPath"), qv::platform::PlistValue(settings.string()));
        // A number above zero shows that a process was started; value_or(0) makes an entry that is
        // not an integer fail the check.
        EXPECT_GT(ui.settingStatusInfo.at("NSApplicationProcessSerialNumberLow").integer().value_or(0), 0);
    }
    fs::path missing = home.path() / "bin/none";
    // A program that does not exist gives 1, unlike the -50 for a missing argument.
    EXPECT_EQ(qv::LauchAppSetting(&missing, false, nullptr), 1);
    EXPECT_EQ(qv::LauchAppSetting(nullptr, false, nullptr), -50);
}

TEST_F(Applications, PreInstalledViewerByDisplayName)
{
    std::string id = "com.example.Viewer";
    // The two differ only in the case of one letter, so the comparison must be exact.
    std::string right = "Example Viewer", wrong = "Example viewer";
    EXPECT_TRUE(qv::CheckAppIsPreApp(&right, &id));
    EXPECT_FALSE(qv::CheckAppIsPreApp(&wrong, &id));
    EXPECT_FALSE(qv::CheckAppIsPreApp(nullptr, &id));

    // The PDF converter goes by this application's own name for it.
    WriteEntry(qv::kPellucidPDFBundleId, "Some Other Name", stub.string(), "1");
    qv::test::ScopedEnv env;
    env.Set("QV_RESOURCES_DIR", (home.path() / "res").string());
    qv::test::WriteFile(home.path() / "res/strings/Apps.strings", "\"DisplayNameForPellucidPDF\" = \"Pellucid\";\n");
    // Needed for the new table to be seen, since the texts already loaded are kept. TearDown
    // reloads once more, after env has put the variable back.
    qv::ReloadLocalizedStrings();
    std::string pdf = qv::kPellucidPDFBundleId, shown = "Pellucid";
    EXPECT_TRUE(qv::CheckAppIsPreApp(&shown, &pdf));
}

TEST_F(Applications, BundlePathsAndIcons)
{
    qv::test::ScopedEnv env;
    env.Set("QV_RESOURCES_DIR", (home.path() / "res").string());
    std::string file = "Scanner.jpg";
    // The last argument decides whether a subfolder picked by the number goes into the path: 40
    // leads to W730 and 99 to J860, while with false the file lies directly in Pictures.
    EXPECT_EQ(qv::CreatePicturePath(40, &file, true), (home.path() / "res/Pictures/W730/Scanner.jpg").string());
    EXPECT_EQ(qv::CreatePicturePath(99, &file, true), (home.path() / "res/Pictures/J860/Scanner.jpg").string());
    EXPECT_EQ(qv::CreatePicturePath(11, &file, false), (home.path() / "res/Pictures/Scanner.jpg").string());
    EXPECT_FALSE(qv::CreatePicturePath(11, nullptr, false));
    std::string rel = "Contents/PlugIns/libimaging-ext.so", path;
    EXPECT_EQ(qv::GetDylibPath(&rel, &path), 0);
    // The leading Contents gives way to the resources folder, so Contents/PlugIns/x ends up as
    // res/PlugIns/x.
    EXPECT_EQ(path, (home.path() / "res/PlugIns/libimaging-ext.so").string());
    EXPECT_EQ(qv::GetDylibPath(nullptr, &path), -50);

    // The folder beside the bundle is the installed resources folder.
    fs::path folder = "keep";
    EXPECT_EQ(qv::GetQVMainAppFolderURL(&folder), 0);
    EXPECT_EQ(folder, home.path() / "res");
    // The bundle's own prefix is dropped, with or without Resources after Contents, and the rest
    // is put under the resources folder. A name outside that bundle is put there as it is.
    const std::pair<const char*, const char*> inFolder[] = {
        {"Quorvane Manager.app/Contents/Resources/Scan to Office/Scan to Folder.app", "res/Scan to Office/Scan to Folder.app"},
        {"Quorvane Manager.app/Contents/ExtAppList.plist", "res/ExtAppList.plist"},
        {"SearchablePDFConverter.app", "res/SearchablePDFConverter.app"},
    };
    for (const auto& [relative, want] : inFolder)
        EXPECT_EQ(qv::MainAppFolderFile(relative), home.path() / want) << relative;

    // An application by its own icon, a file or folder by the icons of its kind.
    fs::path hicolor = data / "icons/hicolor/48x48";
    // Both text icons are present, so notes.txt has to get the one for its exact type and not the
    // generic one.
    for (const char* name : {"places/folder.png", "mimetypes/text-plain.png", "mimetypes/text-x-generic.png"})
        qv::test::WriteFile(hicolor / name, "png");
    qv::test::WriteFile(home.path() / "notes.txt", "plain words\n");
    fs::create_directories(home.path() / "Scans");
    const std::pair<fs::path, fs::path> cases[] = {
        {data / "applications/com.example.Viewer.desktop", hicolor / "apps/example-viewer.png"},
        {home.path() / "Scans", hicolor / "places/folder.png"},
        {home.path() / "notes.txt", hicolor / "mimetypes/text-plain.png"},
    };
    for (const auto& [at, want] : cases) {
        std::string p = at.string();
        fs::path icon;
        ASSERT_TRUE(qv::GetApplicationIconRef(&p, &icon)) << p;
        EXPECT_EQ(icon, want);
    }
    std::string nothing = (home.path() / "nothing").string();
    // A failed lookup must leave the caller's value alone, and the preset "keep" would show a
    // change.
    fs::path untouched = "keep";
    EXPECT_FALSE(qv::GetApplicationIconRef(&nothing, &untouched));
    EXPECT_EQ(untouched, "keep");
}

// A tool found by its id lives in a bundle folder that holds its information files; a
// plain program is its own location.
TEST_F(Applications, FolderOfAFoundApplication)
{
    const fs::path bundle = home.path() / "opt/Tool.app";
    // The bundle is recognised with this file in place, both for a program directly in the folder
    // and for one two levels further down. The plain program has no such folder above it and is
    // returned itself.
    qv::test::WriteFile(bundle / "Contents/Info.plist", "<plist><dict/></plist>");
    struct Case {
        const char* id;
        fs::path program, want;
    } cases[] = {
        {"com.example.Tool", bundle / "tool", bundle},
        {"com.example.Deep", bundle / "Contents/Programs/deep", bundle},
        {"com.example.Plain", home.path() / "bin/plain", home.path() / "bin/plain"},
    };
    for (const Case& c : cases) {
        MakeStub(c.program);
        WriteEntry(c.id, c.id, Quoted(c.program), "1");
        qv::platform::ApplicationRecord found;
        std::string id = c.id;
        ASSERT_EQ(qv::QVFindApplicationForInfo(0, &id, nullptr, &found, nullptr), 0) << c.id;
        EXPECT_EQ(qv::ApplicationFolder(found), c.want) << c.id;
    }
}

TEST(OCREngine, FreedOnlyWhenLoaded)
{
    qv::test::FakeScanController sc;
    qv::test::FakeUIController ui;
    // The engine is not marked as loaded at this point, so no call to free it may arrive.
    qv::QVFreeEngine();
    EXPECT_EQ(sc.freeCalls, 0);
    sc.ocrLoaded = true;
    // Even a failed release must not keep the application from ending: the free is tried once and
    // the terminate call still follows.
    sc.freeResult = -1;
    qv::QVTerminateAppWithEngine();
    EXPECT_EQ(sc.freeCalls, 1);
    EXPECT_EQ(ui.terminateCalls, 1);
}

} // namespace
