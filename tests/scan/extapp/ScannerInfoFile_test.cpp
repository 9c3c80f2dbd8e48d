// The scanner-information file: what each model's dictionary says, and where the file may
// be written for a caller (a new file or an earlier scanner-information file in the
// caller's own folder; never a link, another file, or a folder that is not the caller's).
#include "scan/extapp/ScannerInfoFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "support/TempHome.h"

namespace {

namespace fs = std::filesystem;
using namespace qv;
using platform::PlistValue;

// Keys that do not apply are left out, not set to zero, so presence is tested apart from the
// value.
bool Has(const PlistValue& d, const char* key) { return d.find(key) != nullptr; }
// Dereferences the lookup without a check, so it suits only keys that must be there; a missing key
// would crash the test, not fail it.
int64_t Int(const PlistValue& d, const char* key) { return *d.find(key)->integer(); }

TEST(ScannerInfoDictionary, ModelFactsCountersAndSerialNumber)
{
    // The counters 1200, 30 and 99 all differ, so a value taken from the wrong one shows: PadAssy
    // has to read 30 here, not 99.
    ScannerInfoDevice kT900{16, "kT900", "/r/icon.png", true, true, 1200, 30, 99, "SN1", "0A01"};
    PlistValue d = ScannerInfoDictionary(kT900);
    EXPECT_EQ(*d.find("ScannerName")->string(), "Quorvane kT900");
    EXPECT_EQ(Int(d, "Duplex"), 1);
    EXPECT_EQ(Int(d, "CarrierSheet"), 1);
    EXPECT_EQ(Int(d, "Wifi"), 1);
    EXPECT_EQ(Int(d, "EScan"), 1);
    // Over Wi-Fi this model keeps its serial number; its pad counts with the roller set.
    EXPECT_FALSE(Has(d, "SerialNo"));
    EXPECT_EQ(Int(d, "RollerSetCount"), 30);
    EXPECT_EQ(Int(d, "PadAssy"), 30);

    // Roller and pad counts of 8 and 9 are passed in, yet neither key may appear, so their absence
    // comes from the model and not from missing input. FirmVersion is absent because no version
    // was given.
    ScannerInfoDevice overhead{40, "W730", "", false, false, 7, 8, 9, "SN2", std::nullopt};
    d = ScannerInfoDictionary(overhead);
    EXPECT_EQ(Int(d, "A3Size"), 1);
    EXPECT_EQ(Int(d, "Book"), 1);
    EXPECT_EQ(Int(d, "Duplex"), 0);
    EXPECT_EQ(Int(d, "CarrierSheet"), 0);
    EXPECT_EQ(Int(d, "PageCount"), 7);
    EXPECT_FALSE(Has(d, "RollerSetCount"));
    EXPECT_FALSE(Has(d, "PadAssy"));
    EXPECT_FALSE(Has(d, "FirmVersion"));
    EXPECT_EQ(*d.find("SerialNo")->string(), "SN2");

    // kT900 whose counter cannot be read: neither counter.
    ScannerInfoDevice unread = kT900;
    // Only the roller count is cleared. The pad count of 99 is still set, so a missing PadAssy
    // shows that it is not used as a fallback.
    unread.rollerCount.reset();
    EXPECT_FALSE(Has(ScannerInfoDictionary(unread), "PadAssy"));

    // The control byte 0x01 is dropped and the text ends at the first zero, so 'D' is never
    // reached and the result is "ABC".
    const uint8_t raw[40] = {'A', 'B', 0x01, 'C', 0, 'D'};
    EXPECT_EQ(ScannerInfoText(raw, sizeof raw), "ABC");
}

class ScannerInfoWriteTest : public test::TempHomeTest {
protected:
    PlistValue Root() { return ScannerInfoRoot({ScannerInfoDevice{3, "fi", "", false, false}}, std::string("2.0")); }
    // Created by the test process, so the folder belongs to the effective user whose id the tests
    // pass as the caller.
    fs::path Folder()
    {
        fs::path f = home.path() / "caller";
        fs::create_directories(f);
        return f;
    }
};

TEST_F(ScannerInfoWriteTest, NewFileThenOnlyItsOwnReplacement)
{
    const fs::path file = Folder() / "scanners.plist";
    ASSERT_EQ(WriteScannerInfoFile(file.string(), ::geteuid(), Root()), kScannerInfoWritten);
    PlistValue read;
    ASSERT_EQ(platform::ReadPlistFile(file, read), platform::PlistFileError::None);
    EXPECT_EQ(Int(*read.find("INFO"), "ScannerCount"), 1);
    EXPECT_EQ(*read.find("INFO")->find("ManagerVersion")->string(), "2.0");
    EXPECT_TRUE(read.find("SCANNER1"));
    // An earlier scanner-information file is replaced.
    EXPECT_EQ(WriteScannerInfoFile(file.string(), ::geteuid(), ScannerInfoRoot({}, std::nullopt)), kScannerInfoWritten);
    // The second root lists no scanners, so a count of 0 proves the content was replaced; the
    // first file would still read 1.
    ASSERT_EQ(platform::ReadPlistFile(file, read), platform::PlistFileError::None);
    EXPECT_EQ(Int(*read.find("INFO"), "ScannerCount"), 0);
}

TEST_F(ScannerInfoWriteTest, RefusedPathsLeaveEverythingAsItWas)
{
    const fs::path folder = Folder();
    // The name ends in .plist but the content is no scanner-information file, so the extension
    // alone must not allow a replacement.
    test::WriteFile(folder / "notes.plist", "mine");
    test::WriteFile(home.path() / "elsewhere.plist", "theirs");
    fs::create_symlink(home.path() / "elsewhere.plist", folder / "link.plist");
    // The target does not exist. A write that followed the link would create new.plist, which is
    // checked for at the end.
    fs::create_symlink(home.path() / "new.plist", folder / "dangling.plist");
    struct Case {
        const char* what;
        std::string path;
        uid_t uid;
    } cases[] = {
        {"relative", "caller/x.plist", ::geteuid()},
        {"missing folder", (folder / "none/x.plist").string(), ::geteuid()},
        {"another file", (folder / "notes.plist").string(), ::geteuid()},
        {"link to a file", (folder / "link.plist").string(), ::geteuid()},
        {"link to nothing", (folder / "dangling.plist").string(), ::geteuid()},
        {"a folder", folder.string() + "/", ::geteuid()},
        {"another user's folder", (folder / "x.plist").string(), ::geteuid() + 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WriteScannerInfoFile(c.path, c.uid, Root()), kScannerInfoRefused) << c.what;
    // The return code alone would not reveal a file emptied or created before the refusal, so
    // contents and absences are checked too.
    EXPECT_EQ(test::ReadFile(folder / "notes.plist"), "mine");
    EXPECT_EQ(test::ReadFile(home.path() / "elsewhere.plist"), "theirs");
    EXPECT_FALSE(fs::exists(home.path() / "new.plist"));
    EXPECT_FALSE(fs::exists(folder / "x.plist"));
}

} // namespace
