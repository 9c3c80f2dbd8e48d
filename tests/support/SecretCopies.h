// A secret made for a test, and a count of its copies in this process's memory. The secret
// (random hex, never a literal of the program) lives on a page of its own, and the count reads
// every readable mapping through /proc/self/mem into a page of its own too, so neither the
// test's copy nor the reading adds to the count. /proc/self/mem also reads heap blocks already
// freed: a password left in a freed buffer counts, as it would for anyone reading the memory.
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::test {

// The copies of secret in every readable mapping of another process of this user (one this
// process started, say): its memory is read through /proc/PID/mem, freed heap blocks included.
// SIZE_MAX when that memory cannot be read.
size_t CopiesInProcess(pid_t pid, std::string_view secret);

class SecretCopies {
public:
    explicit SecretCopies(size_t length = 24)
    {
        m_page = static_cast<char*>(::mmap(nullptr, kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        m_buffer = static_cast<char*>(
            ::mmap(nullptr, kChunk, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        std::random_device random;
        static const char hex[] = "0123456789abcdef";
        m_length = std::min(length, kPage);
        for (size_t i = 0; i < m_length; ++i)
            m_page[i] = hex[random() % 16];
    }
    ~SecretCopies()
    {
        ::munmap(m_page, kPage);
        ::munmap(m_buffer, kChunk);
    }
    SecretCopies(const SecretCopies&) = delete;
    SecretCopies& operator=(const SecretCopies&) = delete;

    std::string_view Text() const { return {m_page, m_length}; }

    // The copies of the secret in every readable mapping but the two pages above.
    size_t Count() const
    {
        const int mem = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
        if (mem < 0)
            return SIZE_MAX;
        std::ifstream maps("/proc/self/maps");
        size_t copies = 0;
        std::string line;
        while (std::getline(maps, line)) {
            uintptr_t start = 0, end = 0;
            char perms[5] = {};
            if (std::sscanf(line.c_str(), "%" SCNxPTR "-%" SCNxPTR " %4s", &start, &end, perms) != 3 || perms[0] != 'r')
                continue;
            if (Shadow(start) || line.find("[vvar") != std::string::npos)
                continue;
            // The two pages of this object may share a mapping with others: left out by range.
            const auto page = reinterpret_cast<uintptr_t>(m_page), buffer = reinterpret_cast<uintptr_t>(m_buffer);
            std::vector<std::pair<uintptr_t, uintptr_t>> parts{{start, end}};
            for (const auto& [from, to] : {std::pair{page, page + kPage}, std::pair{buffer, buffer + kChunk}}) {
                std::vector<std::pair<uintptr_t, uintptr_t>> left;
                for (const auto& [a, b] : parts) {
                    if (to <= a || from >= b) {
                        left.emplace_back(a, b);
                        continue;
                    }
                    if (a < from)
                        left.emplace_back(a, from);
                    if (to < b)
                        left.emplace_back(to, b);
                }
                parts = std::move(left);
            }
            for (const auto& [a, b] : parts)
                copies += CountIn(mem, a, b);
        }
        ::close(mem);
        return copies;
    }

private:
    static constexpr size_t kPage = 4096;
    static constexpr size_t kChunk = 1 << 20;

    // The address sanitizer's shadow (x86-64): terabytes of bookkeeping, never a program's data.
    // The application under test is built with the same sanitizer as its tests.
    static bool Shadow(uintptr_t start)
    {
#if defined(__SANITIZE_ADDRESS__)
        return start >= 0x00007fff8000ull && start < 0x10007fff8000ull;
#else
        (void)start;
        return false;
#endif
    }
    size_t CountIn(int mem, uintptr_t start, uintptr_t end) const
    {
        const std::string_view needle = Text();
        size_t copies = 0;
        // Chunks overlap by the secret's length less one, so a copy across a border counts once.
        for (uintptr_t at = start; at < end;) {
            const size_t want = std::min<uintptr_t>(kChunk, end - at);
            const ssize_t got = ::pread(mem, m_buffer, want, off_t(at));
            if (got <= 0) {
                at += kPage; // an unreadable page (a guard, a device mapping)
                continue;
            }
            const std::string_view chunk(m_buffer, size_t(got));
            for (size_t pos = chunk.find(needle); pos != std::string_view::npos; pos = chunk.find(needle, pos + 1))
                ++copies;
            if (at + uintptr_t(got) >= end || size_t(got) < needle.size())
                break;
            at += uintptr_t(got) - (needle.size() - 1);
        }
        ::explicit_bzero(m_buffer, kChunk);
        return copies;
    }

    char* m_page = nullptr;
    char* m_buffer = nullptr;
    size_t m_length = 0;

    friend size_t CopiesInProcess(pid_t pid, std::string_view secret);
};

inline size_t CopiesInProcess(pid_t pid, std::string_view secret)
{
    if (secret.empty())
        return SIZE_MAX;
    const std::string proc = "/proc/" + std::to_string(pid);
    const int mem = ::open((proc + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
    if (mem < 0)
        return SIZE_MAX;
    std::ifstream maps(proc + "/maps");
    std::vector<char> buffer(1 << 20);
    size_t copies = 0;
    bool read = false;
    std::string line;
    while (std::getline(maps, line)) {
        uintptr_t start = 0, end = 0;
        char perms[5] = {};
        if (std::sscanf(line.c_str(), "%" SCNxPTR "-%" SCNxPTR " %4s", &start, &end, perms) != 3 || perms[0] != 'r')
            continue;
        if (SecretCopies::Shadow(start) || line.find("[vvar") != std::string::npos)
            continue;
        // Chunks overlap by the secret's length less one, so a copy across a border counts once.
        for (uintptr_t at = start; at < end;) {
            const size_t want = std::min<uintptr_t>(buffer.size(), end - at);
            const ssize_t got = ::pread(mem, buffer.data(), want, off_t(at));
            if (got <= 0) {
                at += 4096; // an unreadable page (a guard, a device mapping)
                continue;
            }
            read = true;
            const std::string_view chunk(buffer.data(), size_t(got));
            for (size_t pos = chunk.find(secret); pos != std::string_view::npos; pos = chunk.find(secret, pos + 1))
                ++copies;
            if (at + uintptr_t(got) >= end || size_t(got) < secret.size())
                break;
            at += uintptr_t(got) - (secret.size() - 1);
        }
    }
    ::close(mem);
    ::explicit_bzero(buffer.data(), buffer.size());
    return read ? copies : SIZE_MAX;
}

} // namespace qv::test
