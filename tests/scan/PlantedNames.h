// Another user of a shared save folder who takes the job's result names while the job runs:
// each time the job asks how much room the folder has (between naming a result and writing
// it), a file of uid 65534 appears at every result name it has not placed yet, and at the
// first numbered name after it ("<name>000.pdf"), unless something is there already.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/folders/VolumeSpace.h"
#include "support/TempHome.h"

namespace qv::test {

class PlantedNames : public platform::VolumeSpace {
public:
    static constexpr const char* kTheirs = "%PDF-1.4 another user's\n..";

    // names: the job's result names as they are now; none when they cannot be read now.
    PlantedNames(std::filesystem::path folder, std::function<std::vector<std::filesystem::path>()> names)
        : m_folder(std::move(folder)), m_names(std::move(names))
    {
        platform::SetVolumeSpace(this);
    }
    ~PlantedNames() override { platform::SetVolumeSpace(nullptr); }

    int FreeBytes(const std::filesystem::path& path, uint64_t* bytes) override
    {
        if (path.lexically_normal() == m_folder.lexically_normal())
            Plant();
        return m_real.FreeBytes(path, bytes);
    }
    int VolumeId(const std::filesystem::path& path, uint64_t* id) override { return m_real.VolumeId(path, id); }

    std::set<std::filesystem::path> Planted()
    {
        std::lock_guard lock(m_mutex);
        return m_planted;
    }

private:
    void Plant()
    {
        std::lock_guard lock(m_mutex);
        for (const std::filesystem::path& name : m_names()) {
            if (name.parent_path() != m_folder)
                continue;
            for (const std::filesystem::path& at :
                 {name, name.parent_path() / (name.stem().string() + "000" + name.extension().string())}) {
                std::error_code ec;
                if (std::filesystem::exists(std::filesystem::symlink_status(at, ec)))
                    continue;
                WriteFile(at, kTheirs);
                ::chmod(at.c_str(), 0666);
                if (::chown(at.c_str(), 65534, 65534) == 0)
                    m_planted.insert(at);
            }
        }
    }

    std::filesystem::path m_folder;
    std::function<std::vector<std::filesystem::path>()> m_names;
    platform::FileSystemVolumeSpace m_real;
    std::mutex m_mutex;
    std::set<std::filesystem::path> m_planted;
};

} // namespace qv::test
