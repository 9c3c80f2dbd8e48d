// Custom paper sizes of both families: positions, ids, limits, repairs and the stored form.
#include "settings/lists/CustomPages.h"

#include <cstdio>
#include <memory>

#include "settings/StoreFixture.h"

using namespace qv::settings;
using qv::platform::PlistArray;
using qv::platform::PlistDictionary;
using qv::platform::PlistValue;

namespace qv::test {
namespace {

PlistValue Size(const std::string& name, double w, double h, int unit, std::optional<int> id)
{
    PlistDictionary d{{"Custom Pagesize Name", PlistValue(name)}, {"Width", PlistValue(w)}, {"Height", PlistValue(h)},
                      {"Unit", PlistValue(unit)}};
    if (id)
        d["Custom Pagesize ID"] = PlistValue(*id);
    return PlistValue(d);
}

class CustomPagesTest : public StoreTest {
protected:
    std::vector<int> Ids(bool overhead = false)
    {
        std::vector<int> ids;
        int n = overhead ? GetCustomPagesCountW730() : GetCustomPagesCount();
        for (int i = 1; i <= n; ++i)
            ids.push_back(overhead ? GetCustomPageSizeIDByIndexW730(i) : GetCustomPageSizeIDByIndex(i));
        return ids;
    }
};

TEST_F(CustomPagesTest, PositionsAndIds)
{
    OpenStored();
    std::string name = "Receipt";
    // Position 2 of an empty list would leave a gap and 0 isn't a position, so both calls do
    // nothing. A write goes to an existing entry or to the place right after the last.
    SetCustomPageConfig(2, &name, 80, 200, 1);
    SetCustomPageConfig(0, &name, 80, 200, 1);
    EXPECT_EQ(GetCustomPagesCount(), 0);
    SetCustomPageConfig(1, &name, 80, 200, 1);
    SetCustomPageConfig(2, &name, 90, 200, 1);
    EXPECT_EQ(Ids(), (std::vector<int>{100, 101}));
    // Frees id 100, but the next size gets 102: numbering goes on from the highest id and doesn't
    // fill the hole.
    DeleteCustomPage(1);
    SetCustomPageConfig(2, &name, 100, 200, 1);
    EXPECT_EQ(Ids(), (std::vector<int>{101, 102}));
    for (int n = 3; n <= 10; ++n)
        SetCustomPageConfig(n, nullptr, 100, 200, 1);
    SetCustomPageConfig(11, &name, 100, 200, 1);
    EXPECT_EQ(GetCustomPagesCount(), 10);
    EXPECT_EQ(GetCustomPageSizeIndexByID(102), 2);

    std::string got = "unchanged";
    double w = 0, h = 0;
    int8_t unit = -1;
    GetCustomPageConfig(2, &got, &w, &h, &unit);
    EXPECT_EQ(got, "Receipt");
    EXPECT_EQ(w, 100);
    EXPECT_EQ(unit, 1);
    got = "unchanged";
    w = 0;
    GetCustomPageConfig(3, &got, &w, &h, &unit); // written without a name: stops at once
    EXPECT_EQ(got, "unchanged");
    EXPECT_EQ(w, 0);
}

TEST_F(CustomPagesTest, NewIdsGoAboveEveryStoredIdInAFreshProcess)
{
    // The coordinator remembers nothing yet (a fresh start), the list was made earlier.
    OpenStored({{"Custom Pagesizes",
           PlistArray{Size("a", 100, 100, 1, 104), Size("b", 100, 100, 1, 100), Size("c", 100, 100, 1, 102)}}});
    // The new id is one above the highest stored, 104. It is neither one above the last entry's
    // 102 nor the unused 101.
    SetCustomPageConfig(4, nullptr, 120, 120, 1);
    EXPECT_EQ(Ids(), (std::vector<int>{104, 100, 102, 105}));
    EXPECT_EQ(GetCustomPageSizeIndexByID(99), 0);
}

TEST_F(CustomPagesTest, DamagedSizesAreDroppedOneByOne)
{
    // The sizes sit close to the limits: 25.4 wide stays and 25.3 goes, 8.501 by 14.171 in unit 0
    // stays and 8.502 wide goes. A width of 300 is too much for the first family but fits the
    // overhead one, where 300.002 is dropped. The 63-character name and the entry that isn't a
    // dictionary go too.
    OpenStored({{"Custom Pagesizes",
           PlistArray{Size("a", 25.4, 100, 1, 100), Size("narrow", 25.3, 100, 1, 101), Size("c", 100, 100, 1, std::nullopt),
                      Size(std::string(63, 'n'), 100, 100, 1, 103), PlistValue("junk"), Size("f", 8.501, 14.171, 0, 105),
                      Size("g", 8.502, 10, 0, 106), Size("h", 300, 100, 1, 107)}},
          {"Settings For HW400",
           PlistDictionary{{"Custom Pagesizes", PlistArray{Size("wide", 300, 432, 1, 100), Size("too wide", 300.002, 100, 1, 101),
                                                           Size("x", 11.811, 17.001, 0, std::nullopt), Size("y", 9, 9, 0, std::nullopt)}}}}});
    // "c" takes its position's id 101, free once the narrow size is gone; in the overhead list
    // position 1 is taken, so "x" gets the next free id and "y" its position's 102.
    EXPECT_EQ(Ids(), (std::vector<int>{100, 101, 105}));
    EXPECT_EQ(Ids(true), (std::vector<int>{100, 101, 102}));
    // Both repaired lists are saved at once, each in its family's place.
    PlistValue stored = Stored();
    const PlistValue* list = stored.find("Custom Pagesizes");
    ASSERT_TRUE(list && list->isArray());
    EXPECT_EQ(list->array()->size(), 3u);
    list = stored.find("Settings For HW400")->find("Custom Pagesizes");
    ASSERT_TRUE(list && list->isArray());
    EXPECT_EQ(list->array()->size(), 3u);
}

TEST_F(CustomPagesTest, MissingIdAtThirdPositionGets102)
{
    OpenStored({{"Custom Pagesizes",
           PlistArray{Size("a", 100, 100, 1, 100), Size("b", 100, 100, 1, 101), Size("c", 100, 100, 1, std::nullopt)}}});
    // A missing id follows from the position if that number is free: 99 + 3 = 102.
    EXPECT_EQ(Ids(), (std::vector<int>{100, 101, 102}));
    PlistValue stored = Stored();
    EXPECT_EQ(IntIn(&stored.find("Custom Pagesizes")->array()->at(2), "Custom Pagesize ID"), 102);
}

TEST_F(CustomPagesTest, DeletingTheCurrentSizeFallsBackWhenReopened)
{
    OpenStored({{"Custom Pagesizes", PlistArray{Size("a", 100, 100, 1, 100), Size("b", 100, 100, 1, 101)}},
          {"Page Size Code", 11},
          {"Custom Pagesize Code", 101}});
    ASSERT_EQ(IntIn(gPropertyListJ2XXX, "Custom Pagesize Code"), 101);
    // Removes the size with id 101, the one currently selected. The codes are checked after a save
    // and a reopening, when no size matches 101 any more: the custom code falls to 0 and the page
    // size code leaves 11. The test doesn't fix which code replaces it.
    DeleteCustomPage(2);
    ASSERT_EQ(NConfigMethods::SaveConfig(kCustomPagesizes), 0u);
    NConfigMethods::CloseConfig();
    ASSERT_EQ(NConfigMethods::OpenConfig(32, false), 0u);
    EXPECT_EQ(IntIn(gPropertyListJ2XXX, "Custom Pagesize Code"), 0);
    EXPECT_NE(IntIn(gPropertyListJ2XXX, "Page Size Code"), 11);
}

TEST_F(CustomPagesTest, StoredSizesAreReadableByPlistlib)
{
    OpenStored();
    std::string name = "Photo 4x6";
    // Both calls describe the same paper: 4 by 6 in unit 0 is inches, and 4 x 25.4 = 101.6 gives
    // the width in millimetres for unit 1.
    SetCustomPageConfig(1, &name, 4, 6, 0);
    SetCustomPageConfigW730(1, &name, 101.6, 152.4, 1);
    ASSERT_EQ(NConfigMethods::SaveConfig(kCustomPagesizes), 0u);
    // The overhead list is saved with its own device selected; the script below then looks for it
    // under Settings For HW400.
    NConfigMethods::ChangeConfigWithDevice(kDeviceTypeW730);
    ASSERT_EQ(NConfigMethods::SaveConfig(kCustomPagesizesW730), 0u);
    std::string cmd = "python3 -c \"import plistlib,sys; d=plistlib.load(open(sys.argv[1],'rb')); "
                      "a=d['Custom Pagesizes'][0]; b=d['Settings For HW400']['Custom Pagesizes'][0]; "
                      "print(a['Custom Pagesize Name'], a['Width'], a['Height'], a['Unit'], a['Custom Pagesize ID'], "
                      "b['Width'], b['Unit'])\" '" + DomainFile().string() + "'";
    // The pointer closes the pipe with pclose also when one of the assertions leaves the test
    // early.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.c_str(), "r"), pclose);
    ASSERT_TRUE(pipe);
    char line[256] = {};
    ASSERT_NE(fgets(line, sizeof line, pipe.get()), nullptr);
    // 4.0 and 6.0 against plain 0 and 100 show that the dimensions are stored as reals and the
    // unit and id as integers, although 4 and 6 were passed as whole numbers. 100 is the first id
    // given in an empty list.
    EXPECT_STREQ(line, "Photo 4x6 4.0 6.0 0 100 101.6 1\n");
}

} // namespace
} // namespace qv::test
