/*
 * Keeps observers in a map ordered by token and delivers a post synchronously, in order of
 * registration, to those whose name matches exactly.
 */
#include "core/services/LocalNotificationCenter.h"

#include <memory>
#include <vector>

namespace qv {

LocalNotificationCenter& LocalNotificationCenter::Default()
{
    static LocalNotificationCenter center;
    return center;
}

uint64_t LocalNotificationCenter::addObserver(const std::string& name, Observer observer)
{
    std::lock_guard lock(m_lock);
    const uint64_t token = m_next++;
    m_entries[token] = Entry{name, std::make_shared<Observer>(std::move(observer))};
    return token;
}

void LocalNotificationCenter::removeObserver(uint64_t token)
{
    std::lock_guard lock(m_lock);
    m_entries.erase(token);
}

void LocalNotificationCenter::post(const std::string& name, const platform::PlistDictionary& userInfo)
{
    // Shared pointers are gathered under the lock and called after its release, so an observer may
    // add, remove or post without deadlock, and one removed meanwhile lives until its call ends.
    std::vector<std::shared_ptr<Observer>> called;
    {
        std::lock_guard lock(m_lock);
        for (const auto& [token, e] : m_entries)
            if (e.name == name)
                called.push_back(e.observer);
    }
    for (const auto& o : called)
        (*o)(userInfo);
}

} // namespace qv
