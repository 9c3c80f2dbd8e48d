// Stands a file where a folder was for as long as it lives, so that nothing can be read or
// written there (access rights would not stop a test that runs as root); the folder comes
// back as it was.
#pragma once

#include <filesystem>
#include <fstream>

namespace qv::test {

class FolderAsFile {
public:
    explicit FolderAsFile(std::filesystem::path folder) : m_folder(std::move(folder)), m_aside(m_folder.string() + ".aside")
    {
        std::filesystem::rename(m_folder, m_aside);
        std::ofstream(m_folder) << "not a folder";
    }
    ~FolderAsFile()
    {
        std::error_code ec;
        std::filesystem::remove(m_folder, ec);
        std::filesystem::rename(m_aside, m_folder, ec);
    }
    FolderAsFile(const FolderAsFile&) = delete;
    FolderAsFile& operator=(const FolderAsFile&) = delete;

private:
    std::filesystem::path m_folder, m_aside;
};

} // namespace qv::test
