// The UI coordinator's OCR engine set-up before a scan: whether an engine serves the OCR the
// scan asks for (the engine bits, the rotation languages, JPEG output), and the engine
// loaded for the scan's language, again only when that language changes. Language packages
// are traineddata files in a tessdata folder of the test's own.
#include "app/coordinator/QVUIController.h"

#include <cstring>
#include <fstream>

#include <QCoreApplication>

#include <gtest/gtest.h>

#include "app/support/FakeWindows.h"
#include "app/support/RecordingScanJobPort.h"
#include "platform/ocr/OcrLanguages.h"
#include "settings/NConfigMethods.h"
#include "support/ScopedEnv.h"
#include "support/TempHome.h"

namespace {

using namespace qv;
using namespace qv::app;
namespace fs = std::filesystem;
using settings::NConfigMethods;

// A traineddata table of contents: 24 entries, the first inside the file.
void WriteTraineddata(const fs::path& file)
{
    std::string bytes(300, '\0');
    uint32_t count = 24;
    std::memcpy(bytes.data(), &count, 4);
    for (int i = 0; i < 24; ++i) {
        int64_t v = i == 0 ? 4 + 8 * 24 : -1;
        std::memcpy(bytes.data() + 4 + 8 * i, &v, 8);
    }
    std::ofstream(file, std::ios::binary) << bytes;
}

const fs::path kSystemTessdata = "/usr/share/tesseract-ocr/5/tessdata";

class OcrEngineSetUp : public test::TempHomeTest {
protected:
    void SetUp() override
    {
        tessdata = home.path() / "tessdata";
        fs::create_directories(tessdata);
        env.Set("TESSDATA_PREFIX", tessdata.string());
        env.Set("LANGUAGE", std::nullopt);
        System("en_US.UTF-8");
        platform::releaseOCRHandle();
    }
    void TearDown() override
    {
        NConfigMethods::CloseConfig();
        platform::releaseOCRHandle();
    }
    void Install(std::initializer_list<const char*> names)
    {
        for (const char* n : names)
            WriteTraineddata(tessdata / (std::string(n) + ".traineddata"));
    }
    // The engine's real English data, which the engine loads.
    void InstallRealEnglish()
    {
        fs::remove(tessdata / "eng.traineddata");
        fs::copy_file(kSystemTessdata / "eng.traineddata", tessdata / "eng.traineddata");
    }
    void System(const char* locale) { env.Set("LC_ALL", locale); }
    // The profile of the scan: searchable PDF, file format (1 PDF, 2 JPEG), automatic rotation.
    void Profile(long searchable, long format, long rotation)
    {
        ASSERT_EQ(NConfigMethods::OpenConfig(1, false), 0u);
        NConfigMethods::SetConfig(23, searchable);
        NConfigMethods::SetConfig(18, format);
        NConfigMethods::SetConfig(14, rotation);
        NConfigMethods::SetConfig(21, 0L); // no marker OCR
        NConfigMethods::SetConfig(25, 10L); // English text
    }

    fs::path tessdata;
    test::ScopedEnv env;
    test::Log log;
    test::RecordingScanJobPort scan{log};
    QVUIController ui{scan};
};

TEST_F(OcrEngineSetUp, AnEngineIsRequiredOnlyWhereTheScansOcrNeedsOne)
{
    const struct {
        const char* name;
        const char* system;
        long searchable, format, rotation;
        std::initializer_list<const char*> installed;
        int expected;
    } cases[] = {
        {"searchable JPEG output counts as no OCR", "en_US.UTF-8", 1, 2, 0, {}, 0},
        {"searchable PDF without any package", "en_US.UTF-8", 1, 1, 0, {}, 151},
        {"searchable PDF, English and the engine installed", "en_US.UTF-8", 1, 1, 0, {"osd", "eng"}, 0},
        {"searchable PDF, English without the engine's base", "en_US.UTF-8", 1, 1, 0, {"eng"}, 151},
        {"no OCR and no rotation", "ja_JP.UTF-8", 0, 1, 0, {}, 0},
        {"rotation in Danish reads no script", "da_DK.UTF-8", 0, 1, 1, {}, 0},
        {"rotation in Japanese, its package but no engine", "ja_JP.UTF-8", 0, 1, 1, {"jpn"}, 151},
        {"rotation in Japanese with its engine", "ja_JP.UTF-8", 0, 1, 1, {"osd", "jpn"}, 0},
        {"rotation in Japanese without its package, base engine", "ja_JP.UTF-8", 0, 1, 1, {"osd"}, 0},
        {"rotation in Russian without any package", "ru_RU.UTF-8", 0, 1, 1, {}, 151},
    };
    for (const auto& c : cases) {
        fs::remove_all(tessdata);
        fs::create_directories(tessdata);
        Install(c.installed);
        platform::releaseOCRHandle();
        System(c.system);
        Profile(c.searchable, c.format, c.rotation);
        EXPECT_EQ(ui.checkOCREngineExistWithExtAppConfig(nullptr), c.expected) << c.name;
        NConfigMethods::CloseConfig();
    }
}

TEST_F(OcrEngineSetUp, TheEngineIsLoadedAgainOnlyForANewLanguage)
{
    Install({"osd"});
    InstallRealEnglish();
    Profile(0, 1, 0);
    NConfigMethods::CloseConfig(); // the set-up opens the store it needs itself
    EXPECT_EQ(ui.initOCREnginResult(), 0);
    const int english = platform::getLibOcrIDbyLanguageID(10);
    EXPECT_EQ(ui.m_iLastOCRLanguage, english);
    EXPECT_FALSE(NConfigMethods::IsOpen());

    // The same language again leaves the engine alone (its data would not load now).
    fs::remove(tessdata / "eng.traineddata");
    Install({"eng"});
    EXPECT_EQ(ui.initOCREnginResult(), 0);
    EXPECT_EQ(ui.m_iLastOCRLanguage, english);

    // A failed load leaves no language, so that the next scan tries again.
    ui.m_iLastOCRLanguage = 0;
    EXPECT_NE(ui.initOCREnginResult(), 0);
    EXPECT_EQ(ui.m_iLastOCRLanguage, 0);
    InstallRealEnglish();
    EXPECT_EQ(ui.initOCREnginResult(), 0);
    EXPECT_EQ(ui.m_iLastOCRLanguage, english);
}

// The launch reads and checks the settings but leaves the language data, heavy and unused
// until a scan asks for OCR, to the first scan.
TEST_F(OcrEngineSetUp, TheLaunchLeavesTheLanguageDataToTheFirstScan)
{
    Install({"osd", "eng"}); // English data that would not load
    Profile(0, 1, 0);
    NConfigMethods::CloseConfig();
    EXPECT_EQ(ui.initOCREnginResult(false), 0);
    EXPECT_EQ(ui.m_iLastOCRLanguage, 0);
    EXPECT_FALSE(NConfigMethods::IsOpen());
    EXPECT_NE(ui.initOCREnginResult(), 0); // the scan's set-up loads it, and finds it broken
    InstallRealEnglish();
    EXPECT_EQ(ui.initOCREnginResult(), 0);
    EXPECT_EQ(ui.m_iLastOCRLanguage, platform::getLibOcrIDbyLanguageID(10));
}

TEST_F(OcrEngineSetUp, TheSystemLanguageWithoutItsPackageFallsBackToEnglish)
{
    Install({"osd", "jpn"});
    InstallRealEnglish();
    // Japanese is chosen; its data here does not load.
    System("ja_JP.UTF-8");
    EXPECT_NE(ui.initOCREnginResult(), 0);
    EXPECT_EQ(ui.m_iLastOCRLanguage, 0);
    // Danish is not installed: the interface's language, English here.
    System("da_DK.UTF-8");
    EXPECT_EQ(ui.initOCREnginResult(), 0);
    EXPECT_EQ(ui.m_iLastOCRLanguage, platform::getLibOcrIDbyLanguageID(10));
}

} // namespace

namespace {

// The scan start does not wait for the language data: it is taken as loaded at once, loads
// on the worker, and a failed load, once its result arrives, leaves no language again.
TEST_F(OcrEngineSetUp, TheScanStartLoadsTheLanguageDataOnTheWorker)
{
    Install({"osd", "eng"}); // English data that would not load
    Profile(0, 1, 0);
    NConfigMethods::CloseConfig();
    const int english = platform::getLibOcrIDbyLanguageID(10);
    ui.initOCREngin();
    EXPECT_EQ(ui.m_iLastOCRLanguage, english);
    ui.waitForWorker();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(ui.m_iLastOCRLanguage, 0);

    InstallRealEnglish();
    ui.initOCREngin();
    ui.waitForWorker();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(ui.m_iLastOCRLanguage, english);
    EXPECT_FALSE(NConfigMethods::IsOpen());
}

} // namespace
