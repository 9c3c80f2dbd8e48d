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
    qv::test::ScopedEnv env;
    env.Set("PATH", "/usr/bin:/bin");
    const std::string good = (f / "good").string(), open = (f / "open").string(), theirs = (f / "theirs").string();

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
        {"env PATH=" + open + " Setter", false, "writable by group or others"},
        {"env LD_PRELOAD=" + open + "/lib.so " + good + "/Setter", false, "writable by group or others"},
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
        {"python3 -c \"import os; os.system('" + open + "/Setter')\"", false, "writable by group or others"},
        {"python3 -m http.server", false, "cannot be told"},
        {"perl -e \"exec '" + open + "/Setter'\"", false, "writable by group or others"},
        // A wrapper this check does not know: the names it is given.
        {"nohup " + open + "/Setter", false, "writable by group or others"},
        {"nohup sh -c \"" + open + "/Setter\"", false, "writable by group or others"},
    };
    if (otherUser) {
        cases.push_back({"env QV=1 " + theirs + "/Setter", false, "owned by uid"});
        cases.push_back({"sh " + theirs + "/script.sh", false, "owned by uid"});
        cases.push_back({"python3 " + theirs + "/script.py", false, "owned by uid"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exec);
        const auto exec = qv::platform::SplitExecLine(c.exec);
        ASSERT_TRUE(exec);
        std::string reason;
        EXPECT_EQ(qv::TrustedCommand(*exec, &reason), c.passes) << reason;
        EXPECT_NE(reason.find(c.why), std::string::npos) << reason;
    }
}

} // namespace
