#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "core/files/TrustedCommand.h"
#include "core/files/TrustedPath.h"
#include "platform/launch/ExecLine.h"
#include "support/ClosedFolder.h"
#include "support/OtherUser.h"
#include "support/ScopedEnv.h"

namespace fs = std::filesystem;

namespace {

void Plant(const fs::path& file, mode_t mode)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "#!/bin/sh\nexit 0\n";
    ASSERT_EQ(chmod(file.c_str(), mode), 0);
}

// A trusted env, shell or interpreter runs what it is given: the command passes only when
// every program, script and file it names could have been put there by no one but the user
// or root. Each case is an Exec line as a desktop entry writes it, split as the launch
// splits it.
TEST(TrustedCommand, WhatAnExecLineFinallyRunsMustPass)
{
    qv::test::ClosedFolder folder;
    const fs::path f = folder.path();
    ASSERT_FALSE(f.empty());
    if (!qv::TrustedPath(f, qv::TrustedKind::FileOrFolder, nullptr))
        GTEST_SKIP() << "the build tree itself lies in a folder others may write to";
    for (const char* name : {"Setter", "script.sh", "script.py", "my setter", "lib.so"}) {
        Plant(f / "good" / name, 0755);
        Plant(f / "open" / name, 0755);
    }
    ASSERT_EQ(chmod((f / "open").c_str(), 0777), 0);
    const bool otherUser = qv::test::CanChangeUser();
    if (otherUser) {
        for (const char* name : {"Setter", "script.sh", "script.py"}) {
            Plant(f / "theirs" / name, 0755);
            ASSERT_EQ(chown((f / "theirs" / name).c_str(), qv::test::kNeighbourUid, qv::test::kNeighbourUid), 0);
        }
    }
    // A folder anyone may add names to, as /tmp: another user's files in it, and a file of ours.
    const fs::path sticky = f / "P";
    fs::create_directory(sticky);
    ASSERT_EQ(chmod(sticky.c_str(), 01777), 0);
    Plant(sticky / "mine.py", 0755);
    fs::create_symlink(f / "good/Setter", f / "open/link");
    fs::create_symlink(f / "open/link", f / "good/chain-open");
    if (otherUser) {
        for (const char* name : {"qvevil", "x.awk", "x.js"}) {
            Plant(sticky / name, 0755);
            ASSERT_EQ(chown((sticky / name).c_str(), qv::test::kNeighbourUid, qv::test::kNeighbourUid), 0);
        }
        // Their link to a program of ours, which they may point elsewhere at any time.
        fs::create_symlink(f / "good/Setter", sticky / "link");
        ASSERT_EQ(lchown((sticky / "link").c_str(), qv::test::kNeighbourUid, qv::test::kNeighbourUid), 0);
        fs::create_symlink(sticky / "link", f / "good/chain");
    }
    qv::test::ScopedEnv env;
    env.Set("PATH", "/usr/bin:/bin");
    const std::string good = (f / "good").string(), open = (f / "open").string(), theirs = (f / "theirs").string();
    const std::string P = sticky.string();

    struct Case {
        std::string exec;
        bool passes;
        const char* why;
    };
    std::vector<Case> cases = {
        // The program itself, with field codes and arguments.
        {good + "/Setter", true, ""},
        {open + "/Setter", false, "writable by group or others"},
        {good + "/Setter %U --verbose", true, ""},
        {"\"" + good + "/my setter\" %F", true, ""},
        {"\"" + open + "/my setter\"", false, "writable by group or others"},
        {good + "/Setter --log=" + good + "/new.log", true, ""},
        {good + "/Setter --plugin=" + open + "/lib.so", false, "writable by group or others"},
        {good + "/Setter " + open + "/new.log", false, "writable by group or others"},
        {good + "/Setter file://" + open + "/lib.so https://example.com/help", false, "writable by group or others"},
        {"%f", false, "given at launch"},
        // env: its options and assignments passed over, its program checked.
        {"env QV=1 " + good + "/Setter", true, ""},
        {"env QV=1 " + open + "/Setter", false, "writable by group or others"},
        {"env -i QV=1 " + open + "/Setter", false, "writable by group or others"},
        {"env -u LANG -- " + open + "/Setter", false, "writable by group or others"},
        {"env -i sh " + good + "/script.sh", true, ""},
        {"env PATH=" + open + " Setter", false, "steers where programs"},
        {"env LD_PRELOAD=" + open + "/lib.so " + good + "/Setter", false, "steers where programs"},
        {"env -S \"" + open + "/Setter\"", false, "cannot be told"},
        {"env QV=1", false, "no program"},
        // A shell: its script, or the names in its command.
        {"sh " + good + "/script.sh", true, ""},
        {"sh " + open + "/script.sh", false, "writable by group or others"},
        {"/bin/sh -e -o errexit " + open + "/script.sh", false, "writable by group or others"},
        {"bash -c \"exec " + good + "/Setter --quiet\"", true, ""},
        {"bash -c \"exec " + open + "/Setter\"", false, "writable by group or others"},
        {"sh -c \"cd /; '" + open + "/Setter'\"", false, "changes its folder"},
        {"sh -c \"$HOME/Setter\"", false, "cannot be told"},
        {"sh -c \"./Setter\"", false, "relative path"},
        {"sh script.sh", false, "not an absolute path"},
        {"sh -s", false, "cannot be told"},
        {"sh -e", false, "no script"},
        {"sh %f", false, "given at launch"},
        // An interpreter likewise.
        {"python3 -u " + good + "/script.py", true, ""},
        {"python3 " + open + "/script.py", false, "writable by group or others"},
        {"python3 -c \"import os; os.execv('" + open + "/Setter', [])\"", false, "cannot be told"},
        {"python3 -c \"import os; os.system('" + open + "/Setter')\"", false, "cannot be told"},
        {"python3 -m http.server", false, "cannot be told"},
        {"perl -e \"exec '" + open + "/Setter'\"", false, "cannot be told"},
        // A wrapper this check does not know: the names it is given.
        {"nohup " + open + "/Setter", false, "writable by group or others"},
        {"nohup sh -c \"" + open + "/Setter\"", false, "writable by group or others"},
        // Later words looked up on a search list the line sets.
        {"sh -c \"PATH=" + P + " qvevil\"", false, "steers where programs"},
        {"env PATH=" + P + ":/usr/bin sh -c qvevil", false, "steers where programs"},
        {"nice env PATH=" + P + " qvevil", false, "steers where programs"},
        // Variables that steer what is loaded, plain or inside an option string.
        {"env LD_LIBRARY_PATH=" + P + " LD_PRELOAD=libx.so /bin/true", false, "steers where programs"},
        {"env PYTHONPATH=" + P + " python3 -c pass", false, "steers where programs"},
        {"env PERL5OPT=-I" + P + " perl " + good + "/script.sh", false, "steers where programs"},
        {"env NODE_OPTIONS=--require=" + P + "/x.js node " + good + "/script.sh", false, "steers where programs"},
        {"env -u QV -- LD_PRELOAD=" + P + "/x.so " + good + "/Setter", false, "steers where programs"},
        {"sh -c \"BASH_ENV=" + good + "/script.sh bash " + good + "/script.sh\"", false, "steers where programs"},
        {"env \"BASH_FUNC_Setter%%=() { " + P + "/qvevil; }\" bash -c Setter", false, "cannot be told"},
        // Option values naming files in any form.
        {"awk -f" + P + "/x.awk", false, otherUser ? "owned by uid" : "cannot be resolved"},
        {"awk -f " + open + "/script.sh", false, "writable by group or others"},
        {"awk \"BEGIN { exit }\" %f", false, "cannot be told"},
        {"python3 -Xpycache_prefix=" + P + " " + good + "/script.py", false, "cannot be told"},
        {"python3 -X pycache_prefix=" + good + " " + good + "/script.py", false, "cannot be told"},
        {"python3 -Wignore::qv.Warning " + good + "/script.py", false, "cannot be told"},
        // Names built when the line runs.
        {"python3 -c \"exec(open(chr(47)+chr(116)+chr(109)+chr(112)).read())\"", false, "cannot be told"},
        {"perl -e \"system(chr(47).chr(116))\"", false, "cannot be told"},
        {"sh -c \"echo L3RtcC94Cg | base64 -d | xargs sh\"", false, "cannot be told"},
        {"sh -c \"echo ,tmp,x | tr , / | sh\"", false, "cannot be told"},
        {"bash -c \"{" + P + "/qvevil,}\"", false, "cannot be told"},
        {"bash -c \"" + good + "/Setter > " + P + "/out\"", false, "cannot be told"},
        {"xargs -a " + good + "/script.sh sh", false, "from its input"},
        {"nice python3 -c pass", false, "cannot be told"},
        {good + "/Setter perl -e \"exec chr 47\"", false, "cannot be told"},
        // A file that does not exist yet, where others may make it.
        {"sh -c " + P + "/qvevil-to-come", false, "cannot be resolved"},
        {good + "/Setter --log=" + P + "/new.log", false, "writable by group or others"},
        {good + "/Setter " + P, false, "writable by group or others"},
        {good + "/Setter P/new.log", false, "writable by group or others"},
        // A variable set by the shell's own printf.
        {"bash -c \"printf -v PATH x; sh\"", false, "cannot be told"},
        // A folder others may add names to as the place a script's modules are looked up.
        {"python3 " + P + "/mine.py", false, "writable by group or others"},
        // Every link of a chain.
        {good + "/chain-open", false, "writable by group or others"},
        // The plain forms real desktop entries use.
        {"env GDK_BACKEND=x11 LIBGL_ALWAYS_SOFTWARE=1 " + good + "/Setter %F", true, ""},
        {"env -- LANG=C " + good + "/Setter", true, ""},
        {good + "/Setter --sort time --order=nice", true, ""},
        {"nice -n 5 env LANG=C " + good + "/Setter --title=Scan %u", true, ""},
        {"timeout 60 " + good + "/Setter", true, ""},
        {"bash -c \"" + good + "/Setter --first && " + good + "/Setter --second; true\"", true, ""},
        {"python3 -X dev -W error " + good + "/script.py %f", true, ""},
        {"awk -f " + good + "/script.sh %f", true, ""},
    };
    if (otherUser) {
        cases.push_back({"env QV=1 " + theirs + "/Setter", false, "owned by uid"});
        cases.push_back({"sh " + theirs + "/script.sh", false, "owned by uid"});
        cases.push_back({"python3 " + theirs + "/script.py", false, "owned by uid"});
        cases.push_back({"sh -c " + P + "/qvevil", false, "owned by uid"});
        cases.push_back({"node " + P + "/x.js", false, "owned by uid"});
        cases.push_back({good + "/chain", false, "owned by uid"});
        cases.push_back({"sh -c \"exec " + good + "/chain\"", false, "owned by uid"});
    }
    // Relative names are taken from the working folder.
    const fs::path cwd = fs::current_path();
    fs::current_path(f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exec);
        const auto exec = qv::platform::SplitExecLine(c.exec);
        ASSERT_TRUE(exec);
        std::string reason;
        EXPECT_EQ(qv::TrustedCommand(*exec, &reason), c.passes) << reason;
        EXPECT_NE(reason.find(c.why), std::string::npos) << reason;
    }
    fs::current_path(cwd);
}

} // namespace
