#include "scan/output/RenameResultFiles.h"

#include <cstdio>
#include <system_error>

#include "core/files/FileNoReplace.h"
#include "core/files/FileReplace.h"

namespace qv {
namespace {

std::string Counter(int digits, int value)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*d", digits > 0 ? digits : 1, value);
    return buf;
}

bool Exists(const std::filesystem::path& p)
{
    std::error_code ec;
    return std::filesystem::symlink_status(p, ec).type() != std::filesystem::file_type::not_found && !ec;
}

} // namespace

std::string RenameCheckedName(std::string_view name, size_t fileCount, int digits)
{
    std::string checked(name);
    if (fileCount > 1 && digits > 0)
        checked += Counter(digits, 0);
    return checked;
}

std::filesystem::path RenameTarget(const std::filesystem::path& folder, std::string_view name,
                                   std::string_view extension, int digits, int counter)
{
    std::string file(name);
    if (digits > 0 || counter > 0)
        file += Counter(digits, counter);
    if (!extension.empty()) {
        file += '.';
        file += extension;
    }
    return folder / file;
}

int SaveFileAsNewFile(const std::filesystem::path& from, const std::filesystem::path& to)
{
    if (SameFile(from, to))
        return kSaveFileIsTarget;
    return MoveFileNoReplace(from, to) ? kSaveFileMoved : kSaveFileFailed;
}

bool RenameResultFiles(std::vector<std::filesystem::path>& files, const std::filesystem::path& folder,
                       std::string_view name, std::string_view extension, int digits, bool replaceConfirmed)
{
    // The panel asked about the one file's name and the user said to replace it: a counter
    // name instead would answer the question with something else.
    if (replaceConfirmed && files.size() == 1) {
        const std::filesystem::path target = RenameTarget(folder, name, extension, 0, 0);
        if (Exists(target) && !SameFile(files.front(), target)) {
            if (!MoveFileReplacing(files.front(), target))
                return false;
            files.front() = target;
            return true;
        }
    }
    // Several files with digits count from 1; otherwise the plain name comes first.
    const bool numbered = files.size() > 1 && digits > 0;
    int counter = numbered ? 1 : 0;
    const int width = numbered ? digits : 0;
    std::vector<std::filesystem::path> renamed;
    renamed.reserve(files.size());
    for (const auto& file : files) {
        std::filesystem::path target = RenameTarget(folder, name, extension, width, counter++);
        while (Exists(target) && !SameFile(file, target))
            target = RenameTarget(folder, name, extension, width, counter++);
        switch (SaveFileAsNewFile(file, target)) {
        case kSaveFileIsTarget:
            renamed.push_back(file);
            break;
        case kSaveFileMoved:
            renamed.push_back(target);
            break;
        default:
            return false;
        }
    }
    files = std::move(renamed);
    return true;
}

} // namespace qv
