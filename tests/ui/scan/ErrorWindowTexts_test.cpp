// The error window's keys and texts by code, unknown code and scanner family, with the
// texts standing in as their own keys so that the chosen keys show.
#include "ui/scan/ErrorWindowTexts.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "app/coordinator/ResultCodeToUIError.h"
#include "core/Localization.h"

namespace {

using namespace qv::ui;

ErrorTextSources KeysAsTexts()
{
    ErrorTextSources s;
    s.text = [](const std::string& key) { return "[" + key + "]"; };
    s.deviceName = [](int type) -> std::optional<std::string> { return "dev" + std::to_string(type); };
    s.deviceNameByFormat = [](int type) -> std::optional<std::string> { return "pair" + std::to_string(type); };
    s.numberSeparator = [](bool decimal) -> std::optional<std::string> { return decimal ? "," : "."; };
    return s;
}

struct KeyCase {
    int code;
    uint32_t unknown;
    int hardwareType;
    int activeType;
    bool longPage;
    const char* title;
    const char* messageKey;
};

TEST(ErrorTexts, KeysByCodeAndFamily)
{
    const KeyCase cases[] = {
        {8, 0, 20, 20, false, "[00001008]", "00000208"},
        {8, 0, 40, 40, false, "[00002008]", "00000408"},
        {8, 0, 14, 14, false, "[00000008]", "00000108"},
        {8, 0, 31, 31, false, "[00002008]", "00000308"},
        {34, 255, 20, 20, false, "[UNKNOWERRHEAD]0x000000ff[UNKNOWERRTAIL]", "00000122"},
        {34, 0, 20, 20, false, "[00000022]", "00000122"},
        {32, 0x1234, 20, 20, false, "[TIMEOUTHEAD]0x00001234[TIMEOUTTAIL]", "00000120"},
        {54, 0, 20, 20, false, "[00000019]", "00000119"},
        // Jam: the family rule with the long-page exceptions; the kT300 heading of its own.
        {1, 0, 14, 14, false, "[00000001]", "00000201"},
        {1, 0, 14, 14, true, "[00000001]", "00000101"},
        {1, 0, 22, 22, false, "[00000001]", "00000301"},
        {1, 0, 20, 20, false, "[00000001]", "00000501"},
        {1, 0, 32, 32, true, "[kT300_00000001]", "00000701"},
        {1, 0, 30, 30, false, "[00000001]", "00000401"},
        {4, 0, 45, 45, false, "[00000004]", "00000604"},
        {41, 0, 20, 33, false, "[00000029]", "00000229"},
        {41, 0, 20, 20, false, "[00000029]", "00000129"},
        {35, 0x10004, 20, 20, false, "[00000023]", "00000223"},
        {35, 0x30006, 20, 20, false, "[00000023]", "00000323"},
        {35, 0x30004, 20, 20, false, "[00000023]", "00000123"},
        {5, 0, 170, 170, false, "[00000005]", "00000305"},
        // Pages that could not be corrected: a missing image-confirmation program has a
        // message of its own that names it; a helper that failed to start keeps the common one.
        {65, 0xB001FFFE, 40, 40, false, "[00000041]", "00010041"},
        {65, 0xB001FFFF, 40, 40, false, "[00000041]", "00000141"},
    };
    for (const KeyCase& c : cases) {
        ErrorTextFacts f;
        f.code = c.code;
        f.unknownCode = c.unknown;
        f.hardwareType = c.hardwareType;
        f.activeType = c.activeType;
        f.deviceType = 0;
        f.longPageScan = c.longPage;
        f.disconnectedType = 20;
        const auto t = MakeErrorTexts(f, KeysAsTexts());
        ASSERT_TRUE(t) << c.code;
        EXPECT_EQ(t->title, c.title) << "code " << c.code << " type " << c.hardwareType;
        EXPECT_EQ(qv::ui::ErrorKey(t->messageKey), c.messageKey) << "code " << c.code << " type " << c.hardwareType;
        EXPECT_EQ(t->helpKey, std::string(c.messageKey) + "_ErrorHelpURL");
    }
}

// No paper, and a scan stopped before every sheet was read, tell the user to feed the
// scanner the way it takes paper: a chute, the portable scanners' slot, the book scanner's
// table. The Wi-Fi kT900 (156) is a chute scanner like its USB kin (16); the kT300 on Wi-Fi
// (172) a slot scanner like the kT300 (32).
TEST(ErrorTexts, NoPaperAndStopMessagesNameTheFeedOfTheFamily)
{
    struct Feed {
        int type;
        const char* word;
    };
    const Feed feeds[] = {{0, "chute"},  {14, "chute"}, {16, "chute"}, {20, "chute"},  {22, "chute"},
                          {156, "chute"}, {30, "slot"}, {31, "slot"},  {32, "slot"},   {172, "slot"},
                          {40, "table"}};
    const char* others[] = {"chute", "slot", "table"};
    for (int code : {2, 5}) {
        for (const Feed& feed : feeds) {
            ErrorTextFacts f;
            f.code = code;
            f.hardwareType = f.activeType = f.deviceType = f.disconnectedType = feed.type;
            ErrorTextSources s = KeysAsTexts();
            s.text = [](const std::string& key) { return qv::LocalizedString(key); };
            const auto t = MakeErrorTexts(f, s);
            ASSERT_TRUE(t);
            const std::string where = "error " + std::to_string(code) + ", hardware type " + std::to_string(feed.type);
            // A stop on a chute scanner says "load", as for every scanner with a hopper.
            if (code == 2 || std::string(feed.word) != "chute") {
                EXPECT_NE(t->message.find(feed.word), std::string::npos) << where << ": " << t->message;
            }
            for (const char* other : others)
                if (std::string(other) != feed.word) {
                    EXPECT_EQ(t->message.find(other), std::string::npos) << where << ": " << t->message;
                }
        }
    }
}

TEST(ErrorTexts, CropCombineCodesShowTheTextsOfTheirKin)
{
    const std::pair<int, int> kin[] = {{-50010, 22}, {-50009, 38}, {-50008, 152}, {-50007, 9},
                                       {-50006, 36}, {-50003, 48}, {-50005, -50005}, {7, 7}};
    for (auto [code, shown] : kin)
        EXPECT_EQ(ErrorCodeForTexts(code), shown) << code;
    ErrorTextFacts f;
    f.code = ErrorCodeForTexts(-50006);
    const auto t = MakeErrorTexts(f, KeysAsTexts());
    ASSERT_TRUE(t);
    EXPECT_EQ(t->title, "[00000024]");
    EXPECT_EQ(t->messageKey, 36 + 256);
}

TEST(ErrorTexts, NamesAndNumbersFilledIn)
{
    ErrorTextSources s = KeysAsTexts();
    s.text = [](const std::string& key) -> std::string {
        if (key == "00000019")
            return "%@ was disconnected.";
        if (key == "00000028")
            return "Over 1%1$@000 pages.";
        if (key == "00000128")
            return "Up to 1%1$@000 pages.";
        if (key == "00000165")
            return "Longer than %@ mm, or %@ mm.";
        if (key == "00000097")
            return "Error %@.";
        if (key == "DeviceName")
            return " (%@)";
        return key;
    };
    ErrorTextFacts f;
    f.code = 54;
    f.disconnectedType = 33;
    f.deviceType = 20;
    EXPECT_EQ(MakeErrorTexts(f, s)->title, "dev33 was disconnected.");
    // Two scanners: the heading names the one that scanned.
    f.deviceType = 152;
    f.hardwareType = 20;
    EXPECT_EQ(MakeErrorTexts(f, s)->title, "dev33 was disconnected. (dev20)");

    f = {};
    f.code = 40;
    auto t = MakeErrorTexts(f, s);
    EXPECT_EQ(t->title, "Over 1.000 pages.");
    EXPECT_EQ(t->message, "Up to 1.000 pages.");

    f.code = 101;
    f.hardwareType = 22;
    EXPECT_EQ(MakeErrorTexts(f, s)->message, "Longer than 50,8 mm, or 50,8 mm.");
    // The hardware type has no name: the texts cannot be made.
    s.deviceName = [](int) -> std::optional<std::string> { return std::nullopt; };
    EXPECT_FALSE(MakeErrorTexts(f, s));

    f.code = 151;
    s.text = [](const std::string& key) { return key == "00000197" ? std::string("Error %@.") : key; };
    EXPECT_EQ(MakeErrorTexts(f, s)->message, "Error 151.");

    // A title that names the driver's code: without one, no placeholder is left in it.
    s.text = [](const std::string& key) {
        return key == "00000071" ? std::string("An unexpected scanner error occurred (%@).") : key;
    };
    f = {};
    f.code = 113;
    f.unknownCode = 0x00030004;
    EXPECT_EQ(MakeErrorTexts(f, s)->title, "An unexpected scanner error occurred (0x00030004).");
    f.unknownCode = 0;
    EXPECT_EQ(MakeErrorTexts(f, s)->title, "An unexpected scanner error occurred.");
}

// A save folder that went away or refuses files stops the job as 22, its code beside it:
// the message says which folder, why, and where the pages will be saved; without the
// folder (or with another code) the message is the usual one.
TEST(ErrorTexts, ALostSaveFolderIsToldWithItsReasonAndWhereThePagesGo)
{
    qv::ReloadLocalizedStrings();
    const ErrorTextSources s{};
    struct Case {
        uint32_t result;
        const char* folder;
        const char* message;
    };
    for (const Case& c :
         {Case{uint32_t(-43), "/home/u/Scans",
               "They cannot go into the save folder \"/home/u/Scans\": the folder no longer exists. The pages "
               "scanned so far will be saved in \"/home/u/Pictures\" instead."},
          Case{uint32_t(-5000), "/home/u/Scans",
               "They cannot go into the save folder \"/home/u/Scans\": the folder cannot be written to. The pages "
               "scanned so far will be saved in \"/home/u/Pictures\" instead."},
          Case{0xD0040028u, "/home/u/Scans", "Check the save folder and the free disk space, then scan again."},
          Case{uint32_t(-43), "", "Check the save folder and the free disk space, then scan again."}}) {
        SCOPED_TRACE(c.result);
        ErrorTextFacts f;
        f.code = qv::app::ConvertErrcodeToUIError(c.result, 20, 0);
        EXPECT_EQ(f.code, 22);
        f.hardwareType = 20;
        f.unknownCode = c.result;
        f.lostFolder = c.folder;
        f.keptIn = "/home/u/Pictures";
        const auto t = MakeErrorTexts(f, s);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->title, "The scanned pages could not be saved.");
        EXPECT_EQ(t->message, c.message);
    }
}

} // namespace

namespace {

// Every UI error a failed scan's result code turns into, on every scanner family, finds its
// title and message in the shipped tables: a missing one shows the user a bare number.
TEST(ErrorTexts, EveryErrorAScanCanEndInHasItsTexts)
{
    qv::ReloadLocalizedStrings();
    std::vector<uint32_t> results;
    auto range = [&](uint32_t from, uint32_t to) {
        for (uint32_t c = from; c <= to; ++c)
            results.push_back(c);
    };
    range(0, 300);
    range(12280, 12300);
    range(uint32_t(-50010), uint32_t(-50003));
    for (uint32_t base : {0x10000u, 0x20000u, 0x30000u})
        range(base, base + 0x10);
    for (uint32_t base : {0xD0000000u, 0xD0010000u, 0xD0020000u, 0xD0040000u})
        range(base, base + 0xFF);
    results.insert(results.end(), {0xB0010000u, 0xB0020001u});
    std::set<int> errors;
    std::map<std::string, std::string> missing; // key, where
    for (int type : {0, 1, 2, 10, 11, 12, 13, 14, 15, 16, 20, 21, 22, 23, 30, 31, 32, 40}) {
        for (uint32_t r : results)
            errors.insert(ErrorCodeForTexts(qv::app::ConvertErrcodeToUIError(r, type, 0)));
        errors.erase(42); // the multi-feed review, not the error window
        for (int e : errors) {
            ErrorTextSources s = KeysAsTexts();
            s.text = [&](const std::string& key) {
                if (!qv::FindLocalizedString(key))
                    missing.emplace(key, "error " + std::to_string(e) + ", hardware type " + std::to_string(type));
                return qv::LocalizedString(key);
            };
            ErrorTextFacts f;
            f.code = e;
            f.hardwareType = f.activeType = f.deviceType = f.disconnectedType = type;
            EXPECT_TRUE(MakeErrorTexts(f, s)) << "error " << e << ", hardware type " << type;
        }
    }
    EXPECT_TRUE(errors.count(49) && errors.count(54)) << "the sweep reaches the slot and unplug errors";
    for (const auto& [key, where] : missing)
        ADD_FAILURE() << "no text for \"" << key << "\" (" << where << ")";
}

} // namespace
