#include "core/files/TrustedCommand.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

#include "core/files/TrustedPath.h"
#include "platform/launch/DataFolders.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// Shell code that starts shell code is read to this depth, no further.
constexpr int kMaxDepth = 8;

enum class Kind { Plain, Env, Wrapper, Input, Shell, Python, Perl, Ruby, Node, Awk };

// How a program reads its options: single-letter flags that change nothing about what runs,
// letters that take an argument (the rest of the word or the next word), letters whose
// argument is code to run, and long options of each sort. A wrapper takes operands words
// (timeout's duration) before the program it starts.
struct Options {
    const char* flags;
    const char* withArgument;
    const char* code;
    std::vector<const char*> longFlags;
    std::vector<const char*> longWithArgument;
    std::vector<const char*> longCode;
    int operands = 0;
};

// Where the program a command names is looked up, and how far it has been read.
struct Context {
    std::optional<std::string> searchList; // our PATH when unset
    bool inShell = false;                  // shell code: the working folder may have changed
    int depth = 0;
};

struct Wrapper {
    const char* name;
    Options options;
};

// Programs that start the program named after their options, as they read those options.
const Wrapper kWrappers[] = {
    {"nice", {"0123456789", "n", "", {}, {"--adjustment"}, {}, 0}},
    {"nohup", {"", "", "", {}, {}, {}, 0}},
    {"setsid", {"cfw", "", "", {"--ctty", "--fork", "--wait"}, {}, {}, 0}},
    {"ionice", {"t", "cn", "", {"--ignore"}, {"--class", "--classdata"}, {}, 0}},
    {"stdbuf", {"", "ioe", "", {}, {"--input", "--output", "--error"}, {}, 0}},
    {"timeout",
     {"v", "sk", "", {"--foreground", "--preserve-status", "--verbose"}, {"--signal", "--kill-after"}, {}, 1}},
    {"taskset", {"ac", "", "", {"--all-tasks", "--cpu-list"}, {}, {}, 1}},
    {"chrt", {"abdfiorRv", "TPD", "", {}, {}, {}, 1}},
    {"time",
     {"apqv", "fo", "", {"--append", "--portability", "--quiet", "--verbose"}, {"--format", "--output"}, {}, 0}},
};

const Options& OptionsOf(Kind kind, const std::string& name)
{
    static const Options shell{"abefhikmnprtuvxBCEHPT", "oO", "c",
                               {"--login", "--noprofile", "--norc", "--posix", "--restricted", "--verbose", "--noediting"},
                               {},
                               {},
                               0};
    static const Options python{"bBdEhiIOPqsSuvx", "WX", "c", {}, {}, {}, 0};
    static const Options perl{"wWXTtUsnpa", "", "eE", {}, {}, {}, 0};
    static const Options ruby{"wvdnpa", "", "e", {}, {}, {}, 0};
    static const Options node{"", "", "ep", {}, {}, {"--eval", "--print"}, 0};
    static const Options awk{"", "fvF", "e", {}, {"--file", "--assign", "--field-separator"}, {"--source"}, 0};
    switch (kind) {
    case Kind::Python: return python;
    case Kind::Perl: return perl;
    case Kind::Ruby: return ruby;
    case Kind::Node: return node;
    case Kind::Awk: return awk;
    case Kind::Wrapper:
        for (const Wrapper& w : kWrappers)
            if (name == w.name)
                return w.options;
        return shell;
    default: return shell;
    }
}

bool IsFieldCode(const std::string& w) { return w.size() == 2 && w[0] == '%'; }

bool Refuse(std::string* why, std::string text)
{
    *why = std::move(text);
    return false;
}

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
    if (name == "xargs")
        return Kind::Input;
    for (const Wrapper& w : kWrappers)
        if (name == w.name)
            return Kind::Wrapper;
    for (const char* shell : {"sh", "bash", "rbash", "dash", "zsh", "ksh", "ksh93", "mksh", "ash", "yash", "posh"})
        if (name == shell)
            return Kind::Shell;
    for (const char* awk : {"awk", "gawk", "mawk", "nawk", "original-awk"})
        if (name == awk)
            return Kind::Awk;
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

// The name a program is read by: the one it is started under, else the file's own (a link
// named otherwise).
std::string ReadAs(const fs::path& program)
{
    const std::string given = program.filename().string();
    if (KindOfName(given) != Kind::Plain)
        return given;
    std::error_code ec;
    const fs::path real = fs::canonical(program, ec);
    return ec ? given : real.filename().string();
}

bool IsName(const std::string& s)
{
    if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0])))
        return false;
    for (const char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            return false;
    return true;
}

// Variables that steer where programs, libraries or modules are loaded from, or that hand a
// program options or code of its own (PERL5OPT, NODE_OPTIONS, BASH_ENV): their values name
// files in forms this check cannot read.
bool SteersLoading(const std::string& name)
{
    for (const char* prefix : {"LD_", "DYLD_", "PYTHON", "PERL", "RUBY", "NODE_", "GEM_", "LUA_", "BASH_", "JAVA",
                               "_JAVA", "MALLOC_", "GLIBC_"})
        if (name.rfind(prefix, 0) == 0)
            return true;
    for (const char* exact : {"ENV", "IFS", "PS4", "SHELLOPTS", "BASHOPTS", "ZDOTDIR"})
        if (name == exact)
            return true;
    const auto endsWith = [](const std::string& s, const char* end) {
        const size_t n = std::strlen(end);
        return s.size() >= n && s.compare(s.size() - n, n, end) == 0;
    };
    size_t start = 0;
    for (;;) {
        const size_t bar = name.find('_', start);
        const std::string part = name.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        for (const char* end : {"PATH", "LIB", "LIBS", "OPT", "OPTS", "OPTIONS", "PRELOAD", "AUDIT", "MODULES", "PLUGINS"})
            if (endsWith(part, end))
                return true;
        if (bar == std::string::npos)
            return false;
        start = bar + 1;
    }
}

// The parts of a search list as execvp reads them: an empty part is the working folder.
std::vector<std::string> SearchFolders(const Context& ctx)
{
    const char* path = std::getenv("PATH");
    const std::string list = ctx.searchList ? *ctx.searchList : path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::vector<std::string> out;
    for (size_t start = 0;;) {
        const size_t colon = list.find(':', start);
        out.push_back(list.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
        if (colon == std::string::npos)
            return out;
        start = colon + 1;
    }
}

bool IsExecutableFile(const fs::path& p)
{
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

// An absolute path passes where it exists (a folder as one no one else may add names to, as a
// program may look things up in it); where it does not, its nearest existing folder must be
// such a folder, as no one else may then make it.
bool CheckAbsolute(const fs::path& path, std::string* why)
{
    fs::path at = path;
    struct stat st {};
    while (::lstat(at.c_str(), &st) != 0) {
        if ((errno != ENOENT && errno != ENOTDIR) || !at.has_relative_path())
            return Refuse(why, "\"" + at.string() + "\" cannot be examined: " + std::strerror(errno));
        at = at.parent_path();
    }
    const std::optional<fs::path> real = TrustedPath(at, at == path ? TrustedKind::FileOrFolder : TrustedKind::Folder, why);
    std::error_code ec;
    return real && (!fs::is_directory(*real, ec) || TrustedPath(at, TrustedKind::Folder, why));
}

// Where a program name is found, as execvp finds it: every folder looked in up to it must be
// one no one else may add names to, or another user could put the name first.
std::optional<fs::path> FindProgram(const std::string& name, const Context& ctx, std::string* why)
{
    for (const std::string& dir : SearchFolders(ctx)) {
        if (dir.empty() || dir[0] != '/') {
            Refuse(why, "\"" + name + "\" is looked up in the working folder");
            return std::nullopt;
        }
        if (!CheckAbsolute(dir, why))
            return std::nullopt;
        if (IsExecutableFile(fs::path(dir) / name))
            return fs::path(dir) / name;
    }
    Refuse(why, "the program \"" + name + "\" is not found");
    return std::nullopt;
}

// One name a word may hold, for a program or script to read. In shell code, where the working
// folder may have changed, a relative path cannot be told.
bool CheckName(const std::string& name, const Context& ctx, std::string* why)
{
    if (name.empty())
        return true;
    if (name[0] == '/')
        return CheckAbsolute(name, why);
    std::error_code ec;
    if (name.find('/') != std::string::npos) {
        if (ctx.inShell)
            return Refuse(why, "the relative path \"" + name + "\" in a shell command cannot be told");
        return CheckAbsolute(fs::absolute(name, ec), why);
    }
    // A command name, as a wrapper would look it up; a file of that name in the working folder.
    for (const std::string& dir : SearchFolders(ctx)) {
        if (dir.empty() || dir[0] != '/' || !IsExecutableFile(fs::path(dir) / name))
            continue;
        if (!TrustedPath(fs::path(dir) / name, TrustedKind::File, why))
            return false;
        break;
    }
    return !fs::exists(fs::symlink_status(name, ec)) || CheckAbsolute(fs::absolute(name, ec), why);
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

// A word of shell code: the text, or an operator (one of ";&|<>(){}" or a line end).
struct Token {
    std::string text;
    char op = 0;
};

// Shell code as the shell splits it (quotes and escapes taken away), nullopt when the shell
// would build a name in it when it runs (expansions, patterns, a home folder).
std::optional<std::vector<Token>> ShellTokens(const std::string& command)
{
    std::vector<Token> tokens;
    std::string word;
    bool inWord = false;
    char quote = 0;
    const auto flush = [&] {
        if (inWord)
            tokens.push_back({std::move(word), 0});
        word.clear();
        inWord = false;
    };
    for (size_t i = 0; i < command.size(); ++i) {
        const char c = command[i];
        if (c == '$' || c == '`')
            return std::nullopt;
        if (quote == '\'') {
            if (c == '\'')
                quote = 0;
            else
                word += c;
            continue;
        }
        if (quote == '"') {
            // Inside double quotes a backslash escapes only these.
            if (c == '\\' && i + 1 < command.size() && std::strchr("\\\"\n", command[i + 1])) {
                if (command[++i] != '\n')
                    word += command[i];
            } else if (c == '"') {
                quote = 0;
            } else {
                word += c;
            }
            continue;
        }
        if (c == '\\') {
            if (i + 1 < command.size() && command[++i] != '\n')
                word += command[i];
            inWord = true;
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
            inWord = true;
            continue;
        }
        if (c == '*' || c == '?' || c == '[')
            return std::nullopt;
        // ~ starts a home folder at the start of a word and after = or : in an assignment.
        if (c == '~' && (!inWord || (!word.empty() && (word.back() == '=' || word.back() == ':'))))
            return std::nullopt;
        if (c == '#' && !inWord) {
            while (i + 1 < command.size() && command[i + 1] != '\n')
                ++i;
            continue;
        }
        if (c == ' ' || c == '\t') {
            flush();
            continue;
        }
        if (std::strchr("\n;|&<>(){}", c)) {
            flush();
            tokens.push_back({"", c});
            continue;
        }
        word += c;
        inWord = true;
    }
    if (quote)
        return std::nullopt;
    flush();
    return tokens;
}

bool CheckChain(const std::vector<std::string>& exec, size_t i, Context ctx, std::string* why);

// A word that names files for the program reading it. plain: a program this check does not
// know reads it, which may start what it names.
bool CheckPlainWord(const std::string& word, const Context& ctx, bool plain, std::string* why)
{
    const size_t eq = word.find('=');
    if (eq != std::string::npos && IsName(word.substr(0, eq)) && SteersLoading(word.substr(0, eq)))
        return Refuse(why, "the variable " + word.substr(0, eq) +
                               " steers where programs, libraries or modules are loaded from");
    for (const std::string& name : NamesIn(word)) {
        // Names given on to a wrapper this check does not know are still read as names here;
        // code given on to a shell or an interpreter is not.
        const Kind kind = name.empty() ? Kind::Plain : KindOfName(fs::path(name).filename().string());
        if (plain && kind != Kind::Plain && kind != Kind::Env && kind != Kind::Wrapper)
            return Refuse(why, "what a program is given to start with \"" + name + "\" cannot be told");
        if (!CheckName(name, ctx, why))
            return false;
    }
    return true;
}

// A word given to a program or script. One that holds blanks or shell characters may be a
// command for some shell: each of its words is read so.
bool CheckArgument(const std::string& word, const Context& ctx, bool plain, std::string* why)
{
    if (IsFieldCode(word))
        return true;
    if (word.find_first_of(" \t\n;|&<>()`$\\'\"") == std::string::npos)
        return CheckPlainWord(word, ctx, plain, why);
    const auto tokens = ShellTokens(word);
    if (!tokens)
        return Refuse(why, "the shell command \"" + word + "\" holds names that cannot be told");
    Context inner = ctx;
    inner.inShell = true;
    for (const Token& t : *tokens) {
        if (t.op)
            continue;
        if (t.text == "cd" || t.text == "pushd")
            return Refuse(why, "the shell command \"" + word + "\" changes its folder");
        if (!CheckPlainWord(t.text, inner, plain, why))
            return false;
    }
    return true;
}

// env's options and assignments from exec[i], up to its program. Without PATH (-i, -u PATH)
// the C library's default search list applies.
bool SkipEnv(const std::vector<std::string>& exec, size_t& i, Context* ctx, std::string* why)
{
    const std::string defaultList = "/bin:/usr/bin";
    // Its options end at "--" or at its first other word; its assignments follow them.
    bool options = true;
    for (; i < exec.size(); ++i) {
        const std::string& w = exec[i];
        if (options && w.size() > 1 && w[0] == '-') {
            if (w == "--") {
                options = false;
            } else if (w == "-i" || w == "--ignore-environment" || w == "--unset=PATH") {
                ctx->searchList = defaultList;
            } else if (w == "--unset") {
                if (++i < exec.size() && exec[i] == "PATH")
                    ctx->searchList = defaultList;
            } else if (w.rfind("--unset=", 0) == 0 || w == "--null" || w == "--debug") {
            } else if (w[1] == '-') {
                return Refuse(why, "env's option \"" + w + "\" cannot be told");
            } else {
                for (size_t j = 1; j < w.size(); ++j) {
                    if (w[j] == 'i') {
                        ctx->searchList = defaultList;
                    } else if (w[j] == 'u') {
                        const std::string name = j + 1 < w.size() ? w.substr(j + 1) : (++i < exec.size() ? exec[i] : "");
                        if (name == "PATH")
                            ctx->searchList = defaultList;
                        break;
                    } else if (w[j] != '0' && w[j] != 'v') {
                        return Refuse(why, "env's option \"" + w + "\" cannot be told");
                    }
                }
            }
            continue;
        }
        if (options && w == "-") {
            ctx->searchList = defaultList;
            continue;
        }
        options = false;
        const size_t eq = w.find('=');
        if (eq == std::string::npos || eq == 0)
            return true;
        if (!IsName(w.substr(0, eq)))
            return Refuse(why, "env's variable \"" + w.substr(0, eq) + "\" cannot be told");
        // The value may name what the program loads or reads.
        if (!CheckArgument(w, *ctx, false, why))
            return false;
    }
    return true;
}

// Shell code, given with -c: read only when it is commands with plain words, each read as a
// command line; what passes data or files between programs (|, <, >), groups and
// subshells cannot be told.
bool CheckShellCode(const std::string& code, const Context& ctx, std::string* why)
{
    if (ctx.depth >= kMaxDepth)
        return Refuse(why, "the shell command \"" + code + "\" is nested too deep to be told");
    const auto tokens = ShellTokens(code);
    if (!tokens)
        return Refuse(why, "the shell command \"" + code + "\" holds names that cannot be told");
    std::vector<std::vector<std::string>> commands(1);
    for (size_t t = 0; t < tokens->size(); ++t) {
        const Token& token = (*tokens)[t];
        if (!token.op) {
            commands.back().push_back(token.text);
            continue;
        }
        const bool orList = token.op == '|' && t + 1 < tokens->size() && (*tokens)[t + 1].op == '|';
        if (orList)
            ++t;
        else if (token.op != ';' && token.op != '&' && token.op != '\n')
            return Refuse(why, "the shell command \"" + code + "\" holds a pipe, redirection, group or braces, which cannot be told");
        commands.emplace_back();
    }
    Context inner = ctx;
    inner.inShell = true;
    ++inner.depth;
    for (const std::vector<std::string>& words : commands) {
        size_t j = 0;
        for (; j < words.size(); ++j) {
            const size_t eq = words[j].find('=');
            if (eq == std::string::npos || !IsName(words[j].substr(0, eq)))
                break;
            if (!CheckArgument(words[j], inner, false, why))
                return false;
        }
        if (j < words.size() && (words[j] == "cd" || words[j] == "pushd" || words[j] == "popd"))
            return Refuse(why, "the shell command \"" + code + "\" changes its folder");
        // The shell's own printf sets a variable with -v (PATH as well).
        if (j < words.size() && words[j] == "printf")
            for (size_t k = j + 1; k < words.size(); ++k)
                if (words[k].rfind("-v", 0) == 0)
                    return Refuse(why, "the shell command \"" + code + "\" sets a variable in a way that cannot be told");
        while (j < words.size() && (words[j] == "exec" || words[j] == "command")) {
            if (++j < words.size() && words[j].size() > 1 && words[j][0] == '-')
                return Refuse(why, "the shell command \"" + code + "\" starts a program in a way that cannot be told");
        }
        if (j < words.size() && !CheckChain(words, j, inner, why))
            return false;
    }
    return true;
}

// The value a program's option takes (letter, or a long option's name).
bool CheckOptionValue(Kind kind, const std::string& option, const std::string& value, const Context& ctx,
                      bool* script, std::string* why)
{
    const auto refuse = [&] { return Refuse(why, "the option " + option + " " + value + " cannot be told"); };
    switch (kind) {
    case Kind::Shell:
        // An option's name (-o errexit).
        return IsName(value) || refuse();
    case Kind::Python: {
        if (option == "W")
            // An action; a warning category with a module would be imported.
            return value.find_first_of("./") == std::string::npos || refuse();
        const std::string key = value.substr(0, value.find('='));
        for (const char* known : {"dev", "utf8", "importtime", "faulthandler", "tracemalloc", "warn_default_encoding",
                                  "no_debug_ranges", "frozen_modules", "int_max_str_digits", "showrefcount"})
            if (key == known && value.find('/') == std::string::npos)
                return true;
        return refuse();
    }
    case Kind::Awk:
        if (option == "f" || option == "--file") {
            // A program file, as a script.
            *script = true;
            if (value.empty() || value[0] != '/')
                return Refuse(why, "the awk program \"" + value + "\" is not an absolute path");
            return TrustedPath(value, TrustedKind::File, why).has_value();
        }
        if (option == "F" || option == "--field-separator")
            return true;
        return CheckArgument(value, ctx, false, why);
    default: return CheckArgument(value, ctx, false, why);
    }
}

// A program's options from exec[i]; i ends at its first operand. Code given with an option
// is read when it is shell code and refused otherwise: *codeGiven tells that it was.
bool ReadOptions(Kind kind, const std::string& program, const std::vector<std::string>& exec, size_t& i,
                 const Context& ctx, bool* codeGiven, bool* script, std::string* why)
{
    const Options& o = OptionsOf(kind, program);
    const auto listed = [](const std::vector<const char*>& list, const std::string& w) {
        for (const char* l : list)
            if (w == l)
                return true;
        return false;
    };
    const auto code = [&](const std::string& option, const std::string& text) {
        *codeGiven = true;
        if (kind != Kind::Shell)
            return Refuse(why, "the code " + program + " is given with " + option + " cannot be told");
        return CheckShellCode(text, ctx, why);
    };
    for (; i < exec.size(); ++i) {
        const std::string& w = exec[i];
        if (w == "--") {
            ++i;
            return true;
        }
        if (w == "-" && kind != Kind::Wrapper)
            return Refuse(why, program + " reads its commands from its input");
        const bool option = w.size() > 1 && (w[0] == '-' || (kind == Kind::Shell && w[0] == '+'));
        if (!option)
            return true;
        if (w[0] == '-' && w[1] == '-') {
            const size_t eq = w.find('=');
            const std::string key = w.substr(0, eq);
            if (listed(o.longFlags, w))
                continue;
            const bool isCode = listed(o.longCode, key);
            if (!isCode && !listed(o.longWithArgument, key))
                return Refuse(why, program + "'s option \"" + w + "\" cannot be told");
            if (eq == std::string::npos && ++i >= exec.size())
                return Refuse(why, program + "'s \"" + w + "\" has no value");
            const std::string value = eq == std::string::npos ? exec[i] : w.substr(eq + 1);
            if (isCode)
                return code(key, value) && (++i, true);
            if (!CheckOptionValue(kind, key, value, ctx, script, why))
                return false;
            continue;
        }
        for (size_t j = 1; j < w.size(); ++j) {
            const char c = w[j];
            if (std::strchr(o.flags, c))
                continue;
            const bool isCode = std::strchr(o.code, c) != nullptr;
            if (!isCode && !std::strchr(o.withArgument, c))
                return Refuse(why, program + "'s option \"" + w + "\" cannot be told");
            // A shell's -c takes the next word; other options take the rest of theirs.
            const bool attached = j + 1 < w.size() && !(isCode && kind == Kind::Shell);
            if (!attached && ++i >= exec.size())
                return Refuse(why, program + "'s \"" + w + "\" has no value");
            const std::string value = attached ? w.substr(j + 1) : exec[i];
            if (isCode)
                return code("-" + std::string(1, c), value) && (++i, true);
            if (!CheckOptionValue(kind, std::string(1, c), value, ctx, script, why))
                return false;
            break;
        }
    }
    return true;
}

// A script an interpreter runs, from exec[i]; i ends past it. Beside it some interpreters
// look up the modules it loads: there no one else may add names either.
bool CheckScript(Kind kind, const std::string& interpreter, const std::vector<std::string>& exec, size_t& i,
                 std::string* why)
{
    if (i >= exec.size())
        return Refuse(why, interpreter + " is given no script");
    const std::string& script = exec[i];
    if (IsFieldCode(script))
        return Refuse(why, interpreter + " runs a script given at launch (" + script + ")");
    if (kind == Kind::Awk)
        return Refuse(why, "the awk program \"" + script + "\" cannot be told");
    if (script.empty() || script[0] != '/')
        return Refuse(why, "the script \"" + script + "\" of " + interpreter + " is not an absolute path");
    const std::optional<fs::path> real = TrustedPath(script, TrustedKind::File, why);
    if (!real)
        return false;
    // Python looks beside the script; node in node_modules beside it and in every folder above.
    for (fs::path dir = real->parent_path(); kind == Kind::Python || kind == Kind::Node; dir = dir.parent_path()) {
        if (!TrustedPath(dir, TrustedKind::Folder, why))
            return false;
        if (kind == Kind::Python || dir == dir.root_path())
            break;
    }
    ++i;
    return true;
}

// What a command line finally runs, from exec[i]: its program, and through a wrapper, env,
// a shell or an interpreter what that one runs in turn; then what the last one is given.
bool CheckChain(const std::vector<std::string>& exec, size_t i, Context ctx, std::string* why)
{
    std::string runner;
    Kind kind = Kind::Plain;
    for (;;) {
        if (i >= exec.size())
            return Refuse(why, runner.empty() ? "the command is empty" : runner + " is given no program");
        const std::string& word = exec[i];
        if (IsFieldCode(word))
            return Refuse(why, "the program is given at launch (" + word + ")");
        fs::path program;
        if (word.find('/') != std::string::npos) {
            if (ctx.inShell && word[0] != '/')
                return Refuse(why, "the relative path \"" + word + "\" in a shell command cannot be told");
            program = word;
        } else if (std::optional<fs::path> found = FindProgram(word, ctx, why)) {
            program = *found;
        } else {
            return false;
        }
        if (!TrustedPath(program, TrustedKind::File, why))
            return false;
        runner = ReadAs(program);
        kind = KindOfName(runner);
        ++i;
        if (kind == Kind::Input)
            return Refuse(why, runner + " starts what it reads from its input, which cannot be told");
        if (kind == Kind::Plain)
            break;
        if (kind == Kind::Env) {
            if (!SkipEnv(exec, i, &ctx, why))
                return false;
            continue;
        }
        // Only env takes PATH away; a shell then looks in its own default list.
        if (kind == Kind::Shell && ctx.searchList)
            ctx.searchList = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";
        bool codeGiven = false, script = false;
        if (!ReadOptions(kind, runner, exec, i, ctx, &codeGiven, &script, why))
            return false;
        if (kind == Kind::Wrapper) {
            for (int n = 0; n < OptionsOf(kind, runner).operands; ++n, ++i)
                if (i < exec.size() && !CheckArgument(exec[i], ctx, false, why))
                    return false;
            continue;
        }
        if (!codeGiven && !script && !CheckScript(kind, runner, exec, i, why))
            return false;
        break;
    }
    // What the program, script or code is given.
    for (; i < exec.size(); ++i)
        if (!CheckArgument(exec[i], ctx, kind == Kind::Plain, why))
            return false;
    return true;
}

} // namespace

bool TrustedCommand(const std::vector<std::string>& exec, std::string* reason)
{
    std::string why;
    if (CheckChain(exec, 0, Context{}, &why))
        return true;
    if (reason)
        *reason = std::move(why);
    return false;
}

} // namespace qv
