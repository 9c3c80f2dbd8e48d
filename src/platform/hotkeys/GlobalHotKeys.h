// Keyboard hot keys for the whole desktop: X11 key grabs on the root window over a
// connection of their own. Each key is a keysym with a modifier set; a press of a grabbed
// key reports its id. Without an X11 display there are no hot keys. The caller watches
// fd() for input and calls TakePresses. One thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv::platform {

// Modifier bits as X11 has them.
inline constexpr uint16_t kModShift = 1 << 0;
inline constexpr uint16_t kModControl = 1 << 2;
inline constexpr uint16_t kModAlt = 1 << 3;   // Mod1
inline constexpr uint16_t kModSuper = 1 << 6; // Mod4

struct HotKey {
    int id = 0;
    uint32_t keysym = 0;
    uint16_t modifiers = 0;
};

class GlobalHotKeys {
public:
    // Connects to display (null: $DISPLAY). connected() says whether it could.
    explicit GlobalHotKeys(const char* display = nullptr);
    ~GlobalHotKeys();
    GlobalHotKeys(const GlobalHotKeys&) = delete;
    GlobalHotKeys& operator=(const GlobalHotKeys&) = delete;

    bool connected() const;
    // Grabs the key (with and without Caps Lock and Num Lock). False when the keyboard has
    // no such key or another client holds the grab.
    bool Register(const HotKey& key);
    // Releases every grab.
    void UnregisterAll();
    // The connection's descriptor; -1 when not connected.
    int fd() const;
    // The ids of the grabbed keys pressed since the last call.
    std::vector<int> TakePresses();

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

} // namespace qv::platform
