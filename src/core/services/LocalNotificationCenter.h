// The process's own notification centre: code loaded into the process (the settings
// plug-ins) and the windows that opened it meet here by notification name. Observers run
// on the poster's thread, outside the centre's lock; a window hands the call on to its own
// thread. Any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "platform/plist/PlistValue.h"

namespace qv {

class LocalNotificationCenter {
public:
    using Observer = std::function<void(const platform::PlistDictionary& userInfo)>;

    static LocalNotificationCenter& Default();

    // A token for removeObserver; never 0.
    uint64_t addObserver(const std::string& name, Observer observer);
    // A post already running on another thread may still call it once.
    void removeObserver(uint64_t token);
    void post(const std::string& name, const platform::PlistDictionary& userInfo);

private:
    struct Entry {
        std::string name;
        std::shared_ptr<Observer> observer;
    };
    std::mutex m_lock; // guards m_entries and m_next
    std::map<uint64_t, Entry> m_entries;
    uint64_t m_next = 1;
};

} // namespace qv
