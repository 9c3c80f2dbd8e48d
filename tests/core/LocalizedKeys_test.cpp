// Every text key the code looks up by name has a text in the shipped tables: the sources are
// read for the lookup calls (and the few helpers that take keys), and each string literal
// handed to one must be a key of some table. A missing key shows the user the bare key.
#include "core/Localization.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <set>

#include "support/TempHome.h"

namespace {

namespace fs = std::filesystem;

bool IdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The literal starting at text[at] (a '"'); at is left on the closing quote.
std::string ReadLiteral(const std::string& text, size_t& at)
{
    std::string out;
    for (++at; at < text.size() && text[at] != '"'; ++at) {
        if (text[at] == '\\' && at + 1 < text.size())
            ++at;
        out += text[at];
    }
    return out;
}

// The string literals of the argument list that opens at text[open] (a '(').
std::vector<std::string> LiteralsInCall(const std::string& text, size_t open)
{
    std::vector<std::string> out;
    int depth = 0;
    for (size_t i = open; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"')
            out.push_back(ReadLiteral(text, i));
        else if (c == '\'')
            i += text[i + 1] == '\\' ? 3 : 2;
        else if (c == '(')
            ++depth;
        else if (c == ')' && --depth == 0)
            break;
    }
    return out;
}

// Names of this file's one-line helpers that look their argument up: `X(const char* key)
// { return ...Localized...(key) ... }`.
std::set<std::string> Wrappers(const std::string& text)
{
    std::set<std::string> out;
    for (const char* sig : {"(const char* key)", "(const std::string& key)"}) {
        for (size_t at = text.find(sig); at != std::string::npos; at = text.find(sig, at + 1)) {
            size_t b = at;
            while (b > 0 && IdentChar(text[b - 1]))
                --b;
            const size_t body = text.find_first_not_of(" \n", at + std::char_traits<char>::length(sig));
            const size_t end = text.find('}', at);
            if (b < at && body != std::string::npos && text[body] == '{' && end != std::string::npos &&
                text.substr(body, end - body).find("Localized") != std::string::npos)
                out.insert(text.substr(b, at - b));
        }
    }
    return out;
}

struct Use {
    std::string key;
    std::string where;
};

std::vector<Use> LookedUpKeys(const fs::path& src)
{
    // Helpers that show a box from a title key and a text key.
    const std::set<std::string> boxes = {"showMessageWithHelp", "msgAlertWithErrCode"};
    // Functions that choose a key for their caller to look up.
    const std::set<std::string> choosers = {"FileNameRefusalKey"};
    std::vector<Use> out;
    for (const auto& e : fs::recursive_directory_iterator(src)) {
        const std::string ext = e.path().extension().string();
        if (ext != ".cpp" && ext != ".h")
            continue;
        const std::string text = qv::test::ReadFile(e.path());
        std::set<std::string> lookups = {"LocalizedString", "FindLocalizedString", "LocalizedText"};
        lookups.merge(Wrappers(text));
        std::set<std::string> names = lookups;
        names.insert(boxes.begin(), boxes.end());
        names.insert(choosers.begin(), choosers.end());
        for (const std::string& name : names) {
            for (size_t i = text.find(name); i != std::string::npos; i = text.find(name, i + 1)) {
                const size_t j = i + name.size();
                if ((i > 0 && IdentChar(text[i - 1])) || (j < text.size() && IdentChar(text[j])))
                    continue;
                size_t open = j;
                while (open < text.size() && text[open] == ' ')
                    ++open;
                if (open >= text.size() || text[open] != '(')
                    continue;
                std::vector<std::string> keys;
                if (lookups.count(name)) {
                    keys = LiteralsInCall(text, open);
                } else if (boxes.count(name)) {
                    keys = LiteralsInCall(text, open);
                    keys.resize(std::min<size_t>(keys.size(), 2));
                } else if (text.find('{', open) < text.find(';', open)) {
                    // A chooser's definition: every literal it returns.
                    const size_t end = text.find("\n}", open);
                    for (size_t r = text.find("return \"", open); r < end; r = text.find("return \"", r + 1)) {
                        size_t q = r + 7;
                        keys.push_back(ReadLiteral(text, q));
                    }
                }
                const std::string where = fs::relative(e.path(), src).string() + ": " + name;
                for (auto& k : keys)
                    out.push_back({k, where});
            }
        }
    }
    return out;
}

} // namespace

TEST(LocalizedKeys, EveryKeyTheCodeLooksUpHasAText)
{
    const fs::path src = qv::test::TestDataDir().parent_path().parent_path() / "src";
    ASSERT_TRUE(fs::is_directory(src)) << src;
    qv::ReloadLocalizedStrings();
    const std::vector<Use> uses = LookedUpKeys(src);
    // The scan finds the lookups it is meant to find.
    std::set<std::string> found;
    for (const Use& u : uses)
        found.insert(u.key);
    for (const char* k : {"KyrQvMon", "RenameContextCancel", "InputFileName", "FailToInitOCREngine", "PrefeWindowTitle"})
        EXPECT_TRUE(found.count(k)) << "the scan missed " << k;
    std::map<std::string, std::set<std::string>> missing;
    for (const Use& u : uses)
        if (!qv::FindLocalizedString(u.key))
            missing[u.key].insert(u.where);
    for (const auto& [key, where] : missing)
        ADD_FAILURE() << "no text for \"" << key << "\" (" << *where.begin() << ")";
}

TEST(LocalizedKeys, RenameCancelSaysYesDeletesTheScannedPdf)
{
    qv::ReloadLocalizedStrings();
    const std::string text = qv::LocalizedString("RenameContextCancel");
    EXPECT_NE(text.find("Yes deletes the scanned PDF"), std::string::npos) << text;
    EXPECT_NE(text.find("%@"), std::string::npos) << "the folder is filled in: " << text;
}
