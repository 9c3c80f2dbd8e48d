// The input of a fuzz target written as a file of the private home, for the parsers that
// read what other programs leave on disk.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

#include "FuzzHome.h"

namespace qv::fuzz {

inline std::filesystem::path WriteInputFile(const std::filesystem::path& file, const uint8_t* data, size_t size)
{
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        std::abort();
    if (size && ::write(fd, data, size) != static_cast<ssize_t>(size))
        std::abort();
    ::close(fd);
    return file;
}

} // namespace qv::fuzz
