#include "core/files/TrustedCommand.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <optional>

#include "core/files/TrustedPath.h"
#include "platform/launch/ApplicationFinder.h"
#include "platform/launch/DataFolders.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

enum class Kind { Plain, Env, Shell, Python, Perl, Ruby, Node };

// How an interpreter reads its options: single-letter flags that change nothing about what
// runs, letters that take the next word as their argument, letters whose argument is the
// code to run, and long options of either sort.
struct Options {
    const char* flags;
    const char* withArgument;
    const char* code;
    std::vector<const char*> longFlags;
    std::vector<const char*> longCode;
};

const Options& OptionsOf(Kind kind)
{
    static const Options shell{"abefhikmnprtuvxBCEHPT", "oO", "c",
                               {"--login", "--noprofile", "--norc", "--posix", "--restricted", "--verbose", "--noediting"},
                               {}};
    static const Options python{"bBdEhiIOPqsSuvx", "WX", "c", {}, {}};
    static const Options perl{"wWXTtUsnpa", "", "eE", {}, {}};
    static const Options ruby{"wvdnpa", "", "e", {}, {}};
    static const Options node{"", "", "ep", {}, {"--eval", "--print"}};
    switch (kind) {
    case Kind::Python: return python;
    case Kind::Perl: return perl;
    case Kind::Ruby: return ruby;
    case Kind::Node: return node;
    default: return shell;
    }
}

bool IsFieldCode(const std::string& w) { return w.size() == 2 && w[0] == '%'; }

// name is base, or base and a version ("python3.11", "perl5.36.0").
bool NamedWithVersion(const std::string& name, const char* base)
{
    const size_t n = std::strlen(base);
    return name.compare(0, n, base) == 0 && name.find_first_not_of("0123456789.", n) == std::string::npos;
}

Kind KindOfName(const std::string& name)
{
    if (name == "env")
        return Kind::Env;
    for (const char* shell : {"sh", "bash", "rbash", "dash", "zsh", "ksh", "ksh93", "mksh", "ash", "yash", "posh"})
        if (name == shell)
            return Kind::Shell;
    if (NamedWithVersion(name, "python"))
        return Kind::Python;
    if (NamedWithVersion(name, "perl"))
        return Kind::Perl;
    if (NamedWithVersion(name, "ruby"))
        return Kind::Ruby;
    if (name == "node" || name == "nodejs")
        return Kind::Node;
    return Kind::Plain;
}

// By the name it is started under, else by the file it is (a link named otherwise).
Kind KindOf(const fs::path& program)
{
    const Kind given = KindOfName(program.filename().string());
    if (given != Kind::Plain)
        return given;
    std::error_code ec;
    const fs::path real = fs::canonical(program, ec);
    return ec ? Kind::Plain : KindOfName(real.filename().string());
}

// The first executable file of name in the search list, as execvp finds it.
fs::path OnPath(const std::string& name, const std::optional<std::string>& searchList)
{
    if (!searchList)
        return platform::FindExecutable(name);
    for (const std::string& dir : platform::SplitList(*searchList)) {
        const fs::path candidate = fs::path(dir) / name;
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

bool Refuse(std::string* why, std::string text)
{
    *why = std::move(text);
    return false;
}

// An absolute path passes where it exists; where it does not, its nearest existing folder
// must, as no one else may then make it.
bool CheckAbsolute(const fs::path& path, std::string* why)
{
    fs::path at = path.lexically_normal();
    std::error_code ec;
    while (!fs::exists(fs::symlink_status(at, ec)) && at.has_parent_path() && at.parent_path() != at)
        at = at.parent_path();
    return TrustedPath(at, TrustedKind::FileOrFolder, why).has_value();
}

// One name a word may hold. strict: inside a shell command, where the working folder may
// have changed, a relative path cannot be told.
bool CheckName(const std::string& name, bool strict, std::string* why)
{
    if (name.empty())
        return true;
    if (name[0] == '/')
        return CheckAbsolute(name, why);
    std::error_code ec;
    const bool here = fs::exists(fs::symlink_status(name, ec));
    if (name.find('/') != std::string::npos) {
        if (strict)
            return Refuse(why, "the relative path \"" + name + "\" in a shell command cannot be told");
        return !here || CheckAbsolute(fs::absolute(name, ec), why);
    }
    // A command name, as a wrapper would look it up; a file of that name in the working folder.
    const fs::path found = platform::FindExecutable(name);
    if (!found.empty() && !TrustedPath(found, TrustedKind::File, why))
        return false;
    return !here || CheckAbsolute(fs::absolute(name, ec), why);
}

// The names in a word: the word itself; for NAME=VALUE or --option=VALUE the value and its
// ':' parts (a search list); for a URL its path when it is a file URL, else nothing.
std::vector<std::string> NamesIn(const std::string& word)
{
    if (const size_t scheme = word.find("://"); scheme != std::string::npos && word.find('/') > scheme) {
        if (word.compare(0, scheme, "file") == 0)
            return {word.substr(scheme + 3)};
        return {};
    }
    const size_t eq = word.find('=');
    if (eq == std::string::npos || word.find('/') < eq)
        return {word};
    const std::string value = word.substr(eq + 1);
    std::vector<std::string> names{value};
    if (value.find(':') != std::string::npos)
        for (const std::string& part : platform::SplitList(value))
            names.push_back(part);
    return names;
}

bool CheckCommandString(const std::string& command, std::string* why);

bool CheckWord(const std::string& word, std::string* why)
{
    if (IsFieldCode(word))
        return true;
    // A word that only a shell would take apart is a command for one.
    if (word.find_first_of(" \t\n;|&<>()`$\\'\"") != std::string::npos)
        return CheckCommandString(word, why);
    for (const std::string& name : NamesIn(word))
        if (!CheckName(name, false, why))
            return false;
    return true;
}

// The words of a shell command as the shell splits them (quotes and escapes taken away,
// operators separating), nullopt when the shell would expand something in it.
std::optional<std::vector<std::string>> ShellWords(const std::string& command)
{
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    char quote = 0;
    for (size_t i = 0; i < command.size(); ++i) {
        const char c = command[i];
        if (c == '$' || c == '`' || (!quote && (c == '*' || c == '?' || c == '[' || (c == '~' && !inWord))))
            return std::nullopt;
        if (quote == '\'') {
            if (c == '\'')
                quote = 0;
            else
                word += c;
            continue;
        }
        if (c == '\\') {
            if (++i < command.size())
                word += command[i];
            inWord = true;
            continue;
        }
        if (quote == '"') {
            if (c == '"')
                quote = 0;
            else
                word += c;
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
            inWord = true;
            continue;
        }
        if (std::strchr(" \t\n;|&<>(){}", c)) {
            if (inWord)
                words.push_back(std::move(word));
            word.clear();
            inWord = false;
            continue;
        }
        word += c;
        inWord = true;
    }
    if (quote)
        return std::nullopt;
    if (inWord)
        words.push_back(std::move(word));
    return words;
}

bool CheckCommandString(const std::string& command, std::string* why)
{
    const auto words = ShellWords(command);
    if (!words)
        return Refuse(why, "the shell command \"" + command + "\" holds names that cannot be told");
    for (const std::string& word : *words) {
        if (word == "cd" || word == "pushd")
            return Refuse(why, "the shell command \"" + command + "\" changes its folder");
        for (const std::string& name : NamesIn(word))
            if (!CheckName(name, true, why))
                return false;
    }
    return true;
}

// env's options and assignments from exec[i], up to its program. *searchList becomes the
// PATH the program is looked up in when env changes it.
bool SkipEnv(const std::vector<std::string>& exec, size_t& i, std::optional<std::string>* searchList, std::string* why)
{
    // Without PATH the C library's default search list applies.
    const std::string defaultList = "/bin:/usr/bin";
    for (; i < exec.size(); ++i) {
        const std::string& w = exec[i];
        if (w == "--") {
            ++i;
            return true;
        }
        if (w == "-" || w == "-i" || w == "--ignore-environment") {
            *searchList = defaultList;
            continue;
        }
        if (w.rfind("--unset=", 0) == 0 || w == "--null" || w == "--debug") {
            if (w == "--unset=PATH")
                *searchList = defaultList;
            continue;
        }
        if (w.size() > 1 && w[0] == '-' && w[1] != '-') {
            for (size_t j = 1; j < w.size(); ++j) {
                if (w[j] == 'i') {
                    *searchList = defaultList;
                } else if (w[j] == 'u') {
                    const std::string name = j + 1 < w.size() ? w.substr(j + 1) : (++i < exec.size() ? exec[i] : "");
                    if (name == "PATH")
                        *searchList = defaultList;
                    break;
                } else if (w[j] != '0' && w[j] != 'v') {
                    return Refuse(why, "env's option \"" + w + "\" cannot be told");
                }
            }
            continue;
        }
        if (w == "--unset") {
            if (++i < exec.size() && exec[i] == "PATH")
                *searchList = defaultList;
            continue;
        }
        if (w.size() > 1 && w[0] == '-')
            return Refuse(why, "env's option \"" + w + "\" cannot be told");
        const size_t eq = w.find('=');
        if (eq == std::string::npos || eq == 0)
            return true;
        // A variable may name what the program loads (LD_PRELOAD, PYTHONPATH, PATH).
        if (!CheckWord(w, why))
            return false;
        if (w.compare(0, eq, "PATH") == 0)
            *searchList = w.substr(eq + 1);
    }
    return true;
}

// An interpreter's options and its script from exec[i]; i ends past them.
bool CheckScript(Kind kind, const std::string& interpreter, const std::vector<std::string>& exec, size_t& i,
                 std::string* why)
{
    const Options& o = OptionsOf(kind);
    const auto listed = [](const std::vector<const char*>& list, const std::string& w) {
        for (const char* l : list)
            if (w == l)
                return true;
        return false;
    };
    for (; i < exec.size(); ++i) {
        const std::string& w = exec[i];
        if (w == "--") {
            ++i;
            break;
        }
        if (w == "-")
            return Refuse(why, interpreter + " reads its commands from its input");
        const bool option = w.size() > 1 && (w[0] == '-' || (kind == Kind::Shell && w[0] == '+'));
        if (!option)
            break;
        if (w[0] == '-' && w[1] == '-') {
            if (listed(o.longFlags, w))
                continue;
            const size_t eq = w.find('=');
            if (listed(o.longCode, w.substr(0, eq))) {
                if (eq == std::string::npos && ++i >= exec.size())
                    return Refuse(why, interpreter + "'s \"" + w + "\" has no command");
                return CheckCommandString(eq == std::string::npos ? exec[i] : w.substr(eq + 1), why) && (++i, true);
            }
            return Refuse(why, interpreter + "'s option \"" + w + "\" cannot be told");
        }
        for (size_t j = 1; j < w.size(); ++j) {
            const char c = w[j];
            if (std::strchr(o.flags, c))
                continue;
            if (std::strchr(o.code, c)) {
                const bool attached = j + 1 < w.size() && kind != Kind::Shell;
                if (!attached && ++i >= exec.size())
                    return Refuse(why, interpreter + "'s \"" + w + "\" has no command");
                return CheckCommandString(attached ? w.substr(j + 1) : exec[i], why) && (++i, true);
            }
            if (std::strchr(o.withArgument, c)) {
                if (j + 1 == w.size())
                    ++i;
                break;
            }
            return Refuse(why, interpreter + "'s option \"" + w + "\" cannot be told");
        }
    }
    if (i >= exec.size())
        return Refuse(why, interpreter + " is given no script");
    const std::string& script = exec[i];
    if (IsFieldCode(script))
        return Refuse(why, interpreter + " runs a script given at launch (" + script + ")");
    if (script.empty() || script[0] != '/')
        return Refuse(why, "the script \"" + script + "\" of " + interpreter + " is not an absolute path");
    if (!TrustedPath(script, TrustedKind::File, why))
        return false;
    ++i;
    return true;
}

} // namespace

bool TrustedCommand(const std::vector<std::string>& exec, std::string* reason)
{
    std::string why;
    const auto refuse = [&](std::string text) {
        if (reason)
            *reason = std::move(text);
        return false;
    };
    std::optional<std::string> searchList;
    size_t i = 0;
    for (;;) {
        if (i >= exec.size())
            return refuse(i == 0 ? "the command is empty" : "env is given no program");
        const std::string& word = exec[i];
        if (IsFieldCode(word))
            return refuse("the program is given at launch (" + word + ")");
        const fs::path program = word.find('/') != std::string::npos ? fs::path(word) : OnPath(word, searchList);
        if (program.empty())
            return refuse("the program \"" + word + "\" is not found");
        if (!TrustedPath(program, TrustedKind::File, &why))
            return refuse(why);
        const Kind kind = KindOf(program);
        ++i;
        if (kind == Kind::Env) {
            if (!SkipEnv(exec, i, &searchList, &why))
                return refuse(why);
            continue;
        }
        if (kind != Kind::Plain && !CheckScript(kind, program.filename().string(), exec, i, &why))
            return refuse(why);
        break;
    }
    // What the program or script is given.
    for (; i < exec.size(); ++i)
        if (!CheckWord(exec[i], &why))
            return refuse(why);
    return true;
}

} // namespace qv
