// The active window's process on X11, and a request to bring a process's window to the
// front, through libxcb.
#include "platform/launch/FrontmostApplication.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>

namespace qv::platform {
namespace {

struct ConnectionCloser {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};
using Connection = std::unique_ptr<xcb_connection_t, ConnectionCloser>;

xcb_atom_t Atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// The first 32-bit value of a property of the given type; nullopt when absent or malformed.
std::optional<uint32_t> Card32Property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    if (property == XCB_ATOM_NONE)
        return std::nullopt;
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 1), nullptr);
    std::optional<uint32_t> value;
    if (reply && reply->type == type && reply->format == 32 && xcb_get_property_value_length(reply) >= 4) {
        uint32_t v;
        std::memcpy(&v, xcb_get_property_value(reply), sizeof v);
        value = v;
    }
    std::free(reply);
    return value;
}

// The display's connection and the root window of its screen; null when there is none.
Connection Connect(const char* display, xcb_window_t* root)
{
    if (!display && !std::getenv("DISPLAY"))
        return nullptr;
    int screenNumber = 0;
    Connection c(xcb_connect(display, &screenNumber));
    if (!c || xcb_connection_has_error(c.get()))
        return nullptr;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c.get()));
    for (int i = 0; it.rem && i < screenNumber; ++i)
        xcb_screen_next(&it);
    if (!it.rem)
        return nullptr;
    *root = it.data->root;
    return c;
}

} // namespace

bool ActivateWindowOfProcess(pid_t pid, const char* display)
{
    if (pid <= 0)
        return false;
    xcb_window_t root = 0;
    Connection c = Connect(display, &root);
    if (!c)
        return false;
    const xcb_atom_t clientList = Atom(c.get(), "_NET_CLIENT_LIST");
    const xcb_atom_t wmPid = Atom(c.get(), "_NET_WM_PID");
    const xcb_atom_t activeWindow = Atom(c.get(), "_NET_ACTIVE_WINDOW");
    if (clientList == XCB_ATOM_NONE || activeWindow == XCB_ATOM_NONE)
        return false;
    constexpr uint32_t kMaxWindows = 4096;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c.get(), xcb_get_property(c.get(), 0, root, clientList, XCB_ATOM_WINDOW, 0, kMaxWindows), nullptr);
    xcb_window_t target = XCB_WINDOW_NONE;
    if (reply && reply->type == XCB_ATOM_WINDOW && reply->format == 32) {
        const int count = xcb_get_property_value_length(reply) / 4;
        const auto* bytes = static_cast<const uint8_t*>(xcb_get_property_value(reply));
        for (int i = 0; i < count && target == XCB_WINDOW_NONE; ++i) {
            uint32_t window;
            std::memcpy(&window, bytes + 4 * i, sizeof window);
            if (Card32Property(c.get(), window, wmPid, XCB_ATOM_CARDINAL) == uint32_t(pid))
                target = window;
        }
    }
    std::free(reply);
    if (target == XCB_WINDOW_NONE)
        return false;
    // Source 1: a request of an application; the window manager decides.
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = target;
    event.type = activeWindow;
    event.data.data32[0] = 1;
    event.data.data32[1] = XCB_CURRENT_TIME;
    const xcb_void_cookie_t sent = xcb_send_event_checked(
        c.get(), 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char*>(&event));
    xcb_generic_error_t* error = xcb_request_check(c.get(), sent);
    const bool ok = error == nullptr;
    std::free(error);
    return ok;
}

std::optional<std::filesystem::path> ExecutableOfProcess(pid_t pid)
{
    if (pid <= 0)
        return std::nullopt;
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
    if (ec || exe.empty())
        return std::nullopt;
    return exe;
}

std::optional<FrontmostApplication> FindFrontmostApplication(const char* display)
{
    xcb_window_t root = 0;
    Connection c = Connect(display, &root);
    if (!c)
        return std::nullopt;
    const std::optional<uint32_t> active =
        Card32Property(c.get(), root, Atom(c.get(), "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    if (!active || *active == uint32_t(XCB_WINDOW_NONE))
        return std::nullopt;
    const std::optional<uint32_t> pid = Card32Property(c.get(), *active, Atom(c.get(), "_NET_WM_PID"), XCB_ATOM_CARDINAL);
    if (!pid || *pid == 0)
        return std::nullopt;
    std::optional<std::filesystem::path> exe = ExecutableOfProcess(static_cast<pid_t>(*pid));
    if (!exe)
        return std::nullopt;
    return FrontmostApplication{static_cast<pid_t>(*pid), *exe};
}

} // namespace qv::platform
