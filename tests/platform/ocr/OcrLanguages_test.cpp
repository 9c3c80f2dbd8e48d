// OCR language packages over a fake tessdata folder (installed, damaged and missing
// files) and over the installed one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include "platform/ocr/OcrLanguages.h"
#include "platform/syslog/SysLog.h"
#include "support/ScopedEnv.h"
#include "support/TempHome.h"

namespace {

namespace fs = std::filesystem;
using namespace qv::platform;

// A traineddata table of contents: 24 entries, the first at offset, the rest absent.
void WriteTraineddata(const fs::path& file, int64_t offset = 4 + 8 * 24, size_t size = 300)
{
    // Holds the full table of 4 + 8 * 24 = 196 bytes even when size is smaller, so the copies
    // below stay inside the buffer; the cut comes at the end.
    std::string bytes(std::max<size_t>(size, 4 + 8 * 24), '\0');
    uint32_t count = 24;
    std::memcpy(bytes.data(), &count, 4);
    // Offset i is written at 4 + 8 * i, the last one at 188; -1 marks an absent entry.
    for (int i = 0; i < 24; ++i) {
        int64_t v = i == 0 ? offset : -1;
        std::memcpy(bytes.data() + 4 + 8 * i, &v, 8);
    }
    // With size 100 the file ends after twelve of the 24 offsets, though its count still says 24.
    bytes.resize(size);
    std::ofstream(file, std::ios::binary) << bytes;
}

class OcrLanguagesTest : public qv::test::TempHomeTest {
protected:
    void SetUp() override
    {
        // The sink holds a pointer to this fixture, so TearDown has to take it away before log is
        // destroyed.
        SetSystemLogSink([this](int, std::string_view m) { log.emplace_back(m); });
        folder = home.path() / "tessdata";
        env.Set("TESSDATA_PREFIX", folder.string());
        // Comes after the variable is set, so that nothing an earlier test loaded answers for this
        // folder.
        releaseOCRHandle();
    }
    void TearDown() override
    {
        SetSystemLogSink({});
        releaseOCRHandle();
    }

    fs::path folder;
    qv::test::ScopedEnv env;
    std::vector<std::string> log;
};

TEST_F(OcrLanguagesTest, MissingFolderAnswersNothingInstalledUntilItAppears)
{
    EXPECT_EQ(languageCount(), 0);
    EXPECT_TRUE(createOCRLanguagesInfoByMarker(false).empty());
    EXPECT_FALSE(languageCheckPakage());
    for (const auto& lang : OcrLanguageTable())
        EXPECT_FALSE(isLanguagePackInstall(lang.id)) << lang.id;
    EXPECT_FALSE(isOCRHandleModuleLoaded());
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "loadOCRHandle:" + folder.string() + " is not exist.");

    // There is no release in between: the failed look-ups above must not stick once the folder is
    // there.
    fs::create_directories(folder);
    WriteTraineddata(folder / "eng.traineddata");
    EXPECT_TRUE(isLanguagePackInstall(10));
    EXPECT_TRUE(isOCRHandleModuleLoaded());
}

TEST_F(OcrLanguagesTest, InstalledFilesDecideTheListAndTheConversions)
{
    // A folder under a language file's name must not count as an installed language.
    fs::create_directories(folder / "chi_sim.traineddata");
    for (const char* name : {"eng", "jpn", "deu", "tur"})
        WriteTraineddata(folder / (std::string(name) + ".traineddata"));
    WriteTraineddata(folder / "fra.traineddata", 5000);          // an entry past the end
    WriteTraineddata(folder / "spa.traineddata", 4 + 8 * 24, 100); // cut inside its table
    std::ofstream(folder / "ita.traineddata");                    // empty
    fs::create_symlink(folder / "eng.traineddata", folder / "kor.traineddata");

    // English alone is not enough for the base package: osd is needed too, and its file is noticed
    // without a release.
    EXPECT_FALSE(languageCheckPakage());
    WriteTraineddata(folder / "osd.traineddata");
    EXPECT_TRUE(languageCheckPakage());

    // Table order: Japanese, English, German, Korean (a link to a good file), Turkish.
    ASSERT_EQ(languageCount(), 5);
    PlistArray all = createOCRLanguagesInfoByMarker(false);
    std::vector<std::pair<int64_t, bool>> listed;
    for (const auto& v : all)
        listed.emplace_back(*v.find("ID")->integer(), *v.find("bMarkerOCR")->boolean());
    // The ids follow the table, not their own order. Only Turkish has no marker, so asking for the
    // marker languages below leaves four of the five.
    EXPECT_EQ(listed, (std::vector<std::pair<int64_t, bool>>{{1, true}, {10, true}, {11, true}, {4, true}, {17, false}}));
    EXPECT_EQ(*all[1].find("Name")->string(), "English");
    EXPECT_EQ(createOCRLanguagesInfoByMarker(true).size(), 4u);
    // Five languages take the indexes 0 to 4, so 5 is the first past the end.
    EXPECT_FALSE(languageInfoInIndex(5));
    EXPECT_FALSE(languageInfoInIndex(-1));

    // English is language 10 with lib id 1002; German is language 11 with lib id 1004 and SDK id
    // 3. SDK id 0 is a real one, Japanese, while an answer of 0 here means no such installed
    // language or, for the marker, none.
    struct Case {
        const char* what;
        int got, want;
    } cases[] = {
        {"lib id of English", getLibOcrIDbyLanguageID(10), 1002},
        {"language of English's lib id", getLanguageIDbyLibOcrID(1002), 10},
        {"SDK id of German's lib id", getSDKIDbyLibOcrID(1004), 3},
        {"language of SDK id 3", getLanguageIDByLanguageSDKID(3), 11},
        {"language of SDK id 0", getLanguageIDByLanguageSDKID(0), 1},
        {"marker of English", languageMarkerOCRWithID(10), 1},
        {"marker of Turkish", languageMarkerOCRWithID(17), 0},
        {"French, damaged", getLibOcrIDbyLanguageID(12), 0},
        {"Spanish by SDK id, cut", getLanguageIDByLanguageSDKID(5), 0},
        {"Chinese, a folder", getLibOcrIDbyLanguageID(2), 0},
        {"a language id taken as a lib id", getLanguageIDbyLibOcrID(10), 0},
        {"unknown id", getLibOcrIDbyLanguageID(999), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.want) << c.what;
    EXPECT_EQ(TesseractLanguageForLibOcrID(getLibOcrIDbyLanguageID(1)), "jpn");
    // 1 is the language id of Japanese, not its lib id, so no name comes back.
    EXPECT_EQ(TesseractLanguageForLibOcrID(1), "");
}

TEST(OcrLanguageTable, IdsAreUniqueAndSdkIdsAreTheExtensionAppIndexes)
{
    std::set<int> ids, sdk, lib;
    std::set<std::string> names;
    for (const auto& l : OcrLanguageTable()) {
        EXPECT_GT(l.id, 0);
        // An insert reports false for a value already in its set, so the first repeated id or name
        // fails the check under its language's name.
        EXPECT_TRUE(ids.insert(l.id).second && sdk.insert(l.sdkId).second && lib.insert(l.libOcrId).second &&
                    names.insert(l.tesseract).second)
            << l.tesseract;
    }
    // The extension applications' language indexes 0-10, as the settings store reads them.
    const int kByIndex[] = {1, 10, 12, 11, 13, 14, 2, 3, 4, 16, 15};
    // If no language has SDK id i, found stays false. Index 3, for example, must lead to language
    // 11, the same German pair as in the conversions above.
    for (int i = 0; i < 11; ++i) {
        bool found = false;
        for (const auto& l : OcrLanguageTable())
            if (l.sdkId == i)
                found = l.id == kByIndex[i];
        EXPECT_TRUE(found) << i;
    }
}

TEST(OcrLanguagesInstalled, DebianTessdataHasEnglishAndTheBasePackage)
{
    qv::test::ScopedEnv env;
    // With the variable out of the way the folder is the default one, and the release keeps an
    // earlier folder's state from answering for it.
    env.Set("TESSDATA_PREFIX", std::nullopt);
    releaseOCRHandle();
    if (!fs::exists(TessdataFolder() / "eng.traineddata"))
        GTEST_SKIP() << "tesseract-ocr-eng is not installed";
    EXPECT_TRUE(isLanguagePackInstall(10));
    EXPECT_TRUE(languageCheckPakage());
    EXPECT_EQ(TesseractLanguageForLibOcrID(getLibOcrIDbyLanguageID(10)), "eng");
    EXPECT_GE(languageCount(), 1);
    releaseOCRHandle();
}

} // namespace
