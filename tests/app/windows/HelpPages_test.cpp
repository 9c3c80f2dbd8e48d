// The help pages the application can ask for are all installed: every help key of the
// texts, and every help key the code names, opens a page that is there (at its section
// when it names one). Without a program for web pages the user is told where the page is.
#include <QMessageBox>
#include <QUrl>

#include <filesystem>
#include <fstream>
#include <map>
#include "support/Regex.h"
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/QtLoop.h"
#include "app/windows/HelpPages.h"
#include "core/Localization.h"
#include "platform/folders/Folders.h"
#include "support/TempHome.h"

namespace qv::app {
namespace {

namespace fs = std::filesystem;

bool IsHelpKey(const std::string& key)
{
    static const std::regex kHelpKey = qv::test::Regex("[A-Za-z0-9][A-Za-z0-9_]*(URL|Url|URLLink|URLLinkJP|LinkHelp|AlertHelp)");
    return std::regex_match(key, kHelpKey);
}

// Every help key: those of the installed texts, and those the sources name.
std::set<std::string> HelpKeys()
{
    std::set<std::string> keys;
    for (const auto& entry : fs::directory_iterator(platform::ResourcesFolder() / "strings")) {
        std::stringstream text;
        text << std::ifstream(entry.path()).rdbuf();
        ParseStringsTable(
            text.str(),
            [](void* ctx, std::string key, std::string) {
                if (IsHelpKey(key))
                    static_cast<std::set<std::string>*>(ctx)->insert(std::move(key));
            },
            &keys);
    }
    static const std::regex kLiteral = qv::test::Regex("\"([A-Za-z0-9_]+)\"");
    for (const auto& entry : fs::recursive_directory_iterator(test::TestDataDir() / ".." / ".." / "src")) {
        if (entry.path().extension() != ".cpp" && entry.path().extension() != ".h")
            continue;
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);) {
            if (line.find("Url") == std::string::npos && line.find("URL") == std::string::npos &&
                line.find("Help\"") == std::string::npos)
                continue;
            for (std::sregex_iterator it(line.begin(), line.end(), kLiteral), end; it != end; ++it)
                if (IsHelpKey((*it)[1]))
                    keys.insert((*it)[1]);
        }
    }
    return keys;
}

class HelpPagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetHelpUrlOpener([this](const std::string& url) {
            opened.push_back(url);
            return launcher;
        });
    }
    void TearDown() override { SetHelpUrlOpener(nullptr); }

    std::vector<std::string> opened;
    bool launcher = true;
};

TEST_F(HelpPagesTest, EveryHelpKeyOpensAnInstalledPageAtItsSection)
{
    const std::set<std::string> keys = HelpKeys();
    // The keys of the menu's help items and of the scan settings' help buttons are among them.
    for (const char* key : {"DlgTrbleHlpURL", "FAQURLLink", "EstablishConnectionURL", "TabCustSizeURL",
                            "TabReadModeURL", "CustSizeLstURL", "ReadModeQulityTabHelpUrl"})
        EXPECT_TRUE(keys.contains(key)) << key;
    for (const std::string& key : keys) {
        SCOPED_TRACE(key);
        const std::optional<std::string> page = FindLocalizedString(key);
        ASSERT_TRUE(page) << "no text for the help key";
        if (page->starts_with("https://"))
            continue; // a web site, not a help page
        opened.clear();
        EXPECT_EQ(LocateHelpPage(&*page, nullptr), 0) << *page;
        ASSERT_EQ(opened.size(), 1u) << *page;
        const QUrl url(QString::fromStdString(opened[0]));
        const fs::path file = url.toLocalFile().toStdString();
        EXPECT_TRUE(fs::is_regular_file(file)) << file;
        // A section the key names is on its page.
        if (const std::string section = url.fragment().toStdString(); !section.empty()) {
            std::stringstream html;
            html << std::ifstream(file).rdbuf();
            EXPECT_NE(html.str().find("id=\"" + section + "\""), std::string::npos) << file << "#" << section;
        }
    }
}

TEST_F(HelpPagesTest, WithoutAProgramForWebPagesTheUserIsToldWhereThePageIs)
{
    launcher = false;
    QString shown;
    test::AnswerNextBox([&](QMessageBox* box) {
        shown = box->informativeText().isEmpty() ? box->text() : box->informativeText();
        box->buttons().front()->click();
    });
    const std::string page = LocalizedString("DlgTrbleHlpURL");
    EXPECT_EQ(LocateHelpPage(&page, nullptr), -43);
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_TRUE(shown.contains("no program for web pages")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("troubleshooting.html")) << shown.toStdString();
}

} // namespace
} // namespace qv::app
