// A fresh folder (mode 0700) beside the test executable, removed afterwards: unlike a
// folder under /tmp, the folders above it are writable by no one but their owner, so a
// file in it can pass the checks for files this process loads or runs.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace qv::test {

class ClosedFolder {
public:
    ClosedFolder()
    {
        std::error_code ec;
        const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
        std::string tmpl = (exe.parent_path() / "closed-folder.XXXXXX").string();
        if (!ec && ::mkdtemp(tmpl.data()))
            m_path = tmpl;
    }
    ~ClosedFolder()
    {
        std::error_code ec;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ec);
    }
    ClosedFolder(const ClosedFolder&) = delete;
    ClosedFolder& operator=(const ClosedFolder&) = delete;

    // Empty when it could not be made.
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

} // namespace qv::test
