/*
 * Turns keysyms into keycodes with the server's keyboard mapping, grabs those on the root window
 * and translates key presses back into the callers' ids. The list of grabs ties the steps
 * together: Register appends to it, TakePresses matches events against it and UnregisterAll walks
 * it to release the keys. A null connection marks an object that could not connect.
 */
#include "platform/hotkeys/GlobalHotKeys.h"

#include <xcb/xcb.h>

#include <cstdlib>

namespace qv::platform {
namespace {

constexpr uint16_t kLock = XCB_MOD_MASK_LOCK;
constexpr uint16_t kNumLock = XCB_MOD_MASK_2;
// A grab matches the modifier state exactly, so each key is grabbed under the four lock
// combinations: Control (4) becomes 4, 6, 20 and 22.
constexpr uint16_t kIgnored[] = {0, kLock, kNumLock, kLock | kNumLock};

struct Grab {
    int id;
    xcb_keycode_t keycode;
    uint16_t modifiers;
};

} // namespace

struct GlobalHotKeys::Impl {
    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;
    std::vector<Grab> grabs;

    // The keycode whose mapping holds the keysym; 0 when none does.
    xcb_keycode_t KeycodeOf(uint32_t keysym)
    {
        const xcb_setup_t* setup = xcb_get_setup(c);
        // X11 keycodes run from 8 to 255, so the count is at most 248 and fits the uint8_t below.
        const int first = setup->min_keycode, count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
            c, xcb_get_keyboard_mapping(c, xcb_keycode_t(first), uint8_t(count)), nullptr);
        if (!reply)
            return 0;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
        const int per = reply->keysyms_per_keycode, n = xcb_get_keyboard_mapping_keysyms_length(reply);
        xcb_keycode_t found = 0;
        // The mapping is one flat array with per keysyms for each keycode: with first 8 and per 7,
        // index 15 gives 8 + 15 / 7 = 10. The lowest matching keycode wins.
        for (int i = 0; i < n && per > 0 && !found; ++i)
            if (syms[i] == keysym)
                found = xcb_keycode_t(first + i / per);
        std::free(reply);
        return found;
    }
};

GlobalHotKeys::GlobalHotKeys(const char* display) : m(std::make_unique<Impl>())
{
    if (!display && !std::getenv("DISPLAY"))
        return;
    int screen = 0;
    xcb_connection_t* c = xcb_connect(display, &screen);
    // A failed xcb_connect still returns an object, in an error state, that has to be
    // disconnected.
    if (!c || xcb_connection_has_error(c)) {
        if (c)
            xcb_disconnect(c);
        return;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screen && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem) {
        xcb_disconnect(c);
        return;
    }
    m->c = c;
    m->root = it.data->root;
}

GlobalHotKeys::~GlobalHotKeys()
{
    UnregisterAll();
    if (m->c)
        xcb_disconnect(m->c);
}

bool GlobalHotKeys::connected() const
{
    return m->c != nullptr;
}

bool GlobalHotKeys::Register(const HotKey& key)
{
    if (!m->c)
        return false;
    const xcb_keycode_t code = m->KeycodeOf(key.keysym);
    if (!code)
        return false;
    bool ok = true;
    for (uint16_t extra : kIgnored) {
        // The checked request waits for the server's verdict, so a grab held by another client
        // shows up here as an error.
        xcb_void_cookie_t cookie = xcb_grab_key_checked(m->c, 1, m->root, uint16_t(key.modifiers | extra), code,
                                                        XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        if (xcb_generic_error_t* e = xcb_request_check(m->c, cookie)) {
            std::free(e);
            ok = false;
        }
    }
    // One refused combination gives up all four, so that the key does not work under some lock
    // states only.
    if (!ok) {
        for (uint16_t extra : kIgnored)
            xcb_ungrab_key(m->c, code, m->root, uint16_t(key.modifiers | extra));
        xcb_flush(m->c);
        return false;
    }
    m->grabs.push_back({key.id, code, key.modifiers});
    return true;
}

void GlobalHotKeys::UnregisterAll()
{
    if (!m->c)
        return;
    for (const Grab& g : m->grabs)
        for (uint16_t extra : kIgnored)
            xcb_ungrab_key(m->c, g.keycode, m->root, uint16_t(g.modifiers | extra));
    m->grabs.clear();
    // A round trip, not a flush: the keys are free on the server when this returns, so
    // another client (or our own next start) can grab them at once.
    std::free(xcb_get_input_focus_reply(m->c, xcb_get_input_focus(m->c), nullptr));
}

int GlobalHotKeys::fd() const
{
    return m->c ? xcb_get_file_descriptor(m->c) : -1;
}

std::vector<int> GlobalHotKeys::TakePresses()
{
    std::vector<int> ids;
    if (!m->c)
        return ids;
    while (xcb_generic_event_t* e = xcb_poll_for_event(m->c)) {
        if ((e->response_type & 0x7F) == XCB_KEY_PRESS) {
            auto* press = reinterpret_cast<xcb_key_press_event_t*>(e);
            // Drops the locks and, with 0xFF, the mouse button bits: Control with Num Lock on
            // arrives as 20 and compares as 4, the value stored.
            const uint16_t mods = press->state & uint16_t(~(kLock | kNumLock)) & 0xFF;
            for (const Grab& g : m->grabs)
                if (g.keycode == press->detail && g.modifiers == mods)
                    ids.push_back(g.id);
        }
        std::free(e);
    }
    return ids;
}

} // namespace qv::platform
