/*
 * Finds names that clash with neither the disk nor a list of planned names, and copies files to
 * them without replacing what is there. Planned names are first made distinct by
 * ValidateSearchablePDFNameArray. When the finished files are copied, CopyToFreeName searches
 * again, because a name can have been taken since. Both go through FirstFreeNumberedName.
 */
#include "scan/ocr/SearchablePDFNames.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

#include "core/files/FileNoReplace.h"
#include "core/log/ConsoleLog.h"
#include "core/util/TextCompare.h"

namespace qv {
namespace {

// The link itself is looked at, not its target, so a dangling link still counts as a taken name.
bool Exists(const std::filesystem::path& p)
{
    std::error_code ec;
    return std::filesystem::symlink_status(p, ec).type() != std::filesystem::file_type::not_found && !ec;
}

bool Listed(const std::vector<std::filesystem::path>& list, const std::filesystem::path& p)
{
    return std::any_of(list.begin(), list.end(),
                       [&](const std::filesystem::path& q) { return EqualNoCase(q.native(), p.native()); });
}

} // namespace

// With "/s/Scan.pdf" and first 0 the candidates are "/s/Scan000.pdf", "/s/Scan001.pdf" and so on.
// The last four characters go whatever they are, and a shorter path leaves an empty stem.
std::filesystem::path FirstFreeNumberedName(const std::filesystem::path& path, int first,
                                            const std::vector<std::filesystem::path>& taken, int* used)
{
    const std::string& full = path.native();
    const std::string stem = full.substr(0, full.size() >= 4 ? full.size() - 4 : 0);
    for (int k = first;; ++k) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, "%.3d.pdf", k);
        std::filesystem::path candidate = stem + suffix;
        if (!Exists(candidate) && !Listed(taken, candidate)) {
            if (used)
                *used = k;
            return candidate;
        }
    }
}

void ValidateSearchablePDFNameArray(std::vector<std::filesystem::path>& files)
{
    std::vector<std::filesystem::path> rebuilt;
    rebuilt.reserve(files.size());
    // Only neighbouring entries form a run. "A.pdf", "a.pdf", "A.pdf" become "A.pdf", "A000.pdf",
    // "A001.pdf" when those are free: the numbered names take the first entry's spelling.
    for (size_t i = 0; i < files.size();) {
        rebuilt.push_back(files[i]);
        size_t j = i + 1;
        int next = 0;
        for (; j < files.size() && EqualNoCase(files[j].native(), files[i].native()); ++j) {
            // Later entries of the run and the names still to come are taken as well.
            std::vector<std::filesystem::path> taken = rebuilt;
            taken.insert(taken.end(), files.begin() + long(j) + 1, files.end());
            int used = next;
            rebuilt.push_back(FirstFreeNumberedName(files[i], next, taken, &used));
            next = used + 1;
        }
        i = j;
    }
    files = std::move(rebuilt);
}

bool CopyToFreeName(const std::filesystem::path& from, std::filesystem::path* to,
                    const std::vector<std::filesystem::path>& taken)
{
    if (CopyFileNoReplace(from, *to))
        return true;
    // Someone else's file holds the name: keep it and take the next free one, again while
    // the free one found is taken before the copy lands (as many times as there are names).
    int next = 0;
    // The loop test reads the errno of the copy just tried, so nothing that changes errno may come
    // between a failed copy and this test. An error other than EEXIST ends the search.
    for (int tries = 0; errno == EEXIST && tries < 1000; ++tries) {
        int used = next;
        std::filesystem::path other = FirstFreeNumberedName(*to, next, taken, &used);
        // Numbers stop at 999, which keeps the suffix at three digits.
        if (used > 999)
            break;
        if (CopyFileNoReplace(from, other)) {
            *to = std::move(other);
            return true;
        }
        next = used + 1;
    }
    return false;
}

void MoveSearchablePDF2SaveFolder(std::vector<std::filesystem::path>& working,
                                  std::vector<std::filesystem::path>& finals)
{
    for (size_t i = 0; i < working.size() && i < finals.size(); ++i) {
        if (working[i].empty() || finals[i].empty())
            continue;
        std::filesystem::path target = finals[i];
        // Passing finals as taken keeps a moved-on file off the names that other files of the job
        // are due to get.
        if (CopyToFreeName(working[i], &target, finals)) {
            finals[i] = std::move(target);
            continue;
        }
        const std::string line = finals[i].string() + " move failed!";
        ConsoleLogPrint(uint16_t(__LINE__), __FILE__, __func__, uint32_t(errno), line.c_str());
    }
    working.clear();
}

} // namespace qv
