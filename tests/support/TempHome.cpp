/*
 * Builds a throwaway home folder for a test and points the environment at it, with small helpers
 * for test files. The constructor makes the folder first, then registers the variables with m_env,
 * and only then overwrites them. On destruction the folder goes first and m_env after it, since
 * members are destroyed after the destructor's body.
 */
#include "support/TempHome.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace qv::test {
namespace {

// Holds each name the constructor sets, plus QV_RESOURCES_DIR, which it leaves unset. A variable
// newly set there belongs here too.
const char* const kVariables[] = {"HOME",           "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME",
                                  "XDG_RUNTIME_DIR", "TMPDIR", "XDG_CACHE_HOME",          "XDG_DATA_DIRS",  "QV_LOCAL_APP_SUPPORT",
                                  "QV_RESOURCES_DIR"};

} // namespace

TempHome::TempHome()
{
    // temp_directory_path() reads TMPDIR, so this must run before TMPDIR is redirected below.
    // mkdtemp replaces the X's in place and therefore needs a writable buffer.
    std::string tmpl = (std::filesystem::temp_directory_path() / "qvhome.XXXXXX").string();
    char* made = mkdtemp(tmpl.data());
    if (!made)
        throw std::runtime_error("mkdtemp failed");
    m_root = made;
    for (const char* v : kVariables)
        m_env.Keep(v);
    auto set = [&](const char* name, const std::filesystem::path& p) {
        std::filesystem::create_directories(p);
        setenv(name, p.c_str(), 1);
    };
    set("HOME", m_root);
    set("XDG_CONFIG_HOME", m_root / ".config");
    set("XDG_STATE_HOME", m_root / ".local/state");
    set("XDG_DATA_HOME", m_root / ".local/share");
    set("XDG_RUNTIME_DIR", m_root / "run");
    set("XDG_CACHE_HOME", m_root / ".cache");
    set("TMPDIR", m_root / "tmp");
    set("XDG_DATA_DIRS", m_root / "usr/share");
    set("QV_LOCAL_APP_SUPPORT", m_root / "local/Application Support");
    // The XDG rules want the runtime folder open to its owner alone (mode 0700).
    std::filesystem::permissions(m_root / "run", std::filesystem::perms::owner_all);
}

TempHome::~TempHome()
{
    // With an error_code remove_all reports a failure instead of throwing, which would end the
    // program from a destructor.
    std::error_code ec;
    std::filesystem::remove_all(m_root, ec);
}

std::filesystem::path TestDataDir() { return QV_TEST_DATA_DIR; }

std::string ReadFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFile(const std::filesystem::path& file, const std::string& bytes)
{
    if (file.has_parent_path())
        std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

} // namespace qv::test
