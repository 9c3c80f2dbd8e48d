// A private home for a fuzz target: HOME and the XDG folders point into one temporary
// folder (in memory when /dev/shm exists, so the saves' fsync costs nothing), removed
// when the process ends.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace qv::fuzz {

inline const std::filesystem::path& FuzzHome()
{
    // Never destroyed, so the exit handler can still name it.
    static const std::filesystem::path* root = [] {
        std::error_code ec;
        std::string base = std::filesystem::is_directory("/dev/shm", ec) ? "/dev/shm" : "/tmp";
        std::string tmpl = base + "/qv-fuzz-XXXXXX";
        if (!mkdtemp(tmpl.data()))
            std::abort();
        auto* r = new std::filesystem::path(tmpl);
        const std::pair<const char*, const char*> vars[] = {
            {"HOME", "home"}, {"XDG_CONFIG_HOME", "home/.config"}, {"XDG_DATA_HOME", "home/.local/share"},
            {"XDG_STATE_HOME", "home/.local/state"}, {"XDG_CACHE_HOME", "home/.cache"},
            {"XDG_RUNTIME_DIR", "run"}, {"XDG_DATA_DIRS", "share"}, {"TMPDIR", "tmp"}};
        for (auto [name, sub] : vars) {
            std::filesystem::create_directories(*r / sub, ec);
            setenv(name, (*r / sub).c_str(), 1);
        }
        std::filesystem::permissions(*r / "run", std::filesystem::perms::owner_all, ec);
        std::atexit([] {
            std::error_code e;
            std::filesystem::remove_all(FuzzHome(), e);
        });
        return r;
    }();
    return *root;
}

} // namespace qv::fuzz
