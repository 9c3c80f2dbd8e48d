// The command bridge as the tests install it: it records every code a thread posts to the
// main thread, with its user information and the virtual time of the post, the device-creation
// errors that ask to be shown and the preview types. Any thread.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/services/MonitorBridge.h"
#include "platform/clock/Clock.h"

namespace qv::test {

inline std::string CodeText(uint32_t code)
{
    std::string s(4, ' ');
    for (int i = 0; i < 4; ++i)
        s[size_t(i)] = char((code >> (24 - 8 * i)) & 0xFF);
    return s;
}

class RecordingMonitorBridge : public QVMonitorBridge {
public:
    enum class Install { Yes, No };
    // Installed as the process's bridge for its lifetime unless told otherwise.
    explicit RecordingMonitorBridge(Install install = Install::Yes) : m_installed(install == Install::Yes)
    {
        if (m_installed)
            SetMonitorBridge(this);
    }
    ~RecordingMonitorBridge() override
    {
        if (m_installed)
            SetMonitorBridge(nullptr);
    }

    struct Post {
        uint32_t code;
        std::optional<UserInfo> info;
        platform::Clock::TimePoint at;
    };

    int SendNotificationQueueToMonitor(uint32_t code, int) override { return Add(code, std::nullopt); }
    int SendNotificationQueueToMonitorToUSerInfo(uint32_t code, int, const UserInfo& info) override
    {
        return Add(code, info);
    }
    int SendNotificationErrorCodeToMonitor(uint32_t errorCode, uint8_t notify) override
    {
        std::lock_guard lock(m_mutex);
        if (notify)
            m_errors.push_back(errorCode);
        return 0;
    }
    int SendCommondToMonitor(uint32_t, int) override { return 0; }
    int SetPreview2Monitor(const void* data, long, int type) override
    {
        std::lock_guard lock(m_mutex);
        m_previewTypes.push_back(data ? type : -type);
        return 0;
    }

    std::vector<Post> Posts()
    {
        std::lock_guard lock(m_mutex);
        return m_posts;
    }
    // The posts of one code.
    std::vector<Post> Posts(const std::string& code)
    {
        std::vector<Post> out;
        for (Post& p : Posts())
            if (CodeText(p.code) == code)
                out.push_back(std::move(p));
        return out;
    }
    // The user information of each post of one code (empty for a post without).
    std::vector<UserInfo> Of(const std::string& code)
    {
        std::vector<UserInfo> out;
        for (Post& p : Posts(code))
            out.push_back(p.info.value_or(UserInfo{}));
        return out;
    }
    std::vector<uint32_t> Codes()
    {
        std::vector<uint32_t> out;
        for (const Post& p : Posts())
            out.push_back(p.code);
        return out;
    }
    std::vector<std::string> CodeTexts()
    {
        std::vector<std::string> out;
        for (const Post& p : Posts())
            out.push_back(CodeText(p.code));
        return out;
    }
    long Count(const std::string& code) { return long(Posts(code).size()); }
    std::vector<uint32_t> Errors()
    {
        std::lock_guard lock(m_mutex);
        return m_errors;
    }
    // Each preview's type; minus the type for a clearing call without data.
    std::vector<int> PreviewTypes()
    {
        std::lock_guard lock(m_mutex);
        return m_previewTypes;
    }
    void Clear()
    {
        std::lock_guard lock(m_mutex);
        m_posts.clear();
        m_errors.clear();
        m_previewTypes.clear();
    }

private:
    int Add(uint32_t code, std::optional<UserInfo> info)
    {
        std::lock_guard lock(m_mutex);
        m_posts.push_back({code, std::move(info), platform::Now()});
        return 0;
    }
    bool m_installed;
    std::mutex m_mutex;
    std::vector<Post> m_posts;        // guarded by m_mutex
    std::vector<uint32_t> m_errors;   // guarded by m_mutex
    std::vector<int> m_previewTypes;  // guarded by m_mutex
};

} // namespace qv::test
