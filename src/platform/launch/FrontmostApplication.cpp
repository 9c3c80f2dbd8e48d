// The active window's process on X11, through libxcb.
#include "platform/launch/FrontmostApplication.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>

namespace qv::platform {
namespace {

// xcb_connect hands back an object even when connecting fails, and that too must go to
// xcb_disconnect; this deleter covers each early return.
struct ConnectionCloser {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};
using Connection = std::unique_ptr<xcb_connection_t, ConnectionCloser>;

xcb_atom_t Atom(xcb_connection_t* c, const char* name)
{
    // The 1 asks for existing atoms only. A name nobody has interned gives XCB_ATOM_NONE, which
    // also stands for a failed request, and nothing new is created on the server.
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
    // Reads one 32-bit unit from offset 0. When the property has another type the server answers
    // with that type and no value, hence the checks on type, format and length before the copy.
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

} // namespace

std::optional<std::filesystem::path> ExecutableOfProcess(pid_t pid)
{
    if (pid <= 0)
        return std::nullopt;
    std::error_code ec;
    // The link can't be read once the process is gone or when permission is lacking; the error
    // code turns both into an empty answer instead of an exception.
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
    if (ec || exe.empty())
        return std::nullopt;
    return exe;
}

// The display's connection and its screen's root window; no connection without a display.
Connection ConnectToRoot(const char* display, xcb_window_t* root)
{
    if (!display && !std::getenv("DISPLAY"))
        return nullptr;
    int screenNumber = 0;
    Connection c(xcb_connect(display, &screenNumber));
    // A non-null pointer alone doesn't mean a connection, so the error state is asked for as well.
    if (!c || xcb_connection_has_error(c.get()))
        return nullptr;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c.get()));
    // Steps to the screen named by the display: ":0.1" sets screenNumber to 1 and takes one step.
    // If rem runs out first, there is no such screen and root stays unset.
    for (int i = 0; it.rem && i < screenNumber; ++i)
        xcb_screen_next(&it);
    if (!it.rem)
        return nullptr;
    *root = it.data->root;
    return c;
}

std::optional<FrontmostApplication> FindFrontmostApplication(const char* display)
{
    xcb_window_t root = XCB_WINDOW_NONE;
    Connection c = ConnectToRoot(display, &root);
    if (!c)
        return std::nullopt;
    const std::optional<uint32_t> active =
        Card32Property(c.get(), root, Atom(c.get(), "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    // The property can exist and hold window 0, which means that no window is active.
    if (!active || *active == uint32_t(XCB_WINDOW_NONE))
        return std::nullopt;
    const std::optional<uint32_t> pid = Card32Property(c.get(), *active, Atom(c.get(), "_NET_WM_PID"), XCB_ATOM_CARDINAL);
    if (!pid || *pid == 0)
        return std::nullopt;
    // Pid and executable are given together or not at all, so a process whose link can't be read
    // counts as no answer.
    std::optional<std::filesystem::path> exe = ExecutableOfProcess(static_cast<pid_t>(*pid));
    if (!exe)
        return std::nullopt;
    return FrontmostApplication{static_cast<pid_t>(*pid), *exe};
}

// --- quick menu and ocr set-up ---
bool ActivateWindowOfProcess(pid_t pid, const char* display)
{
    xcb_window_t root = XCB_WINDOW_NONE;
    Connection c = ConnectToRoot(display, &root);
    if (!c || pid <= 0)
        return false;
    const xcb_atom_t clients = Atom(c.get(), "_NET_CLIENT_LIST"), wmPid = Atom(c.get(), "_NET_WM_PID");
    const xcb_atom_t activate = Atom(c.get(), "_NET_ACTIVE_WINDOW");
    // Without these atoms there is no window list to search, no pid to match or no message to
    // send.
    if (clients == XCB_ATOM_NONE || wmPid == XCB_ATOM_NONE || activate == XCB_ATOM_NONE)
        return false;
    // The length counts 32-bit units, so at most the first 4096 windows are searched.
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c.get(), xcb_get_property(c.get(), 0, root, clients, XCB_ATOM_WINDOW, 0, 4096), nullptr);
    xcb_window_t target = XCB_WINDOW_NONE;
    if (reply && reply->type == XCB_ATOM_WINDOW && reply->format == 32) {
        // The value length is in bytes and a window id takes four: 12 bytes make three windows.
        const int n = xcb_get_property_value_length(reply) / 4;
        const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
        // Each window costs a round trip to the server, so the search stops at the first match. A
        // window without the pid property gives an empty optional, which equals no number.
        for (int i = 0; i < n && target == XCB_WINDOW_NONE; ++i)
            if (Card32Property(c.get(), windows[i], wmPid, XCB_ATOM_CARDINAL) == uint32_t(pid))
                target = windows[i];
    }
    std::free(reply);
    if (target == XCB_WINDOW_NONE)
        return false;
    // The window manager's request for a window to the front, sent as a pager sends it.
    xcb_client_message_event_t e{};
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = target;
    e.type = activate;
    // In the window manager hints, source 2 means a pager acting for the user; 1 would mean an
    // ordinary application, whose requests a window manager may treat more strictly.
    e.data.data32[0] = 2;
    e.data.data32[1] = XCB_CURRENT_TIME;
    // Sent to the root window with the substructure masks, since that is where the window manager
    // listens; target is only named inside the event.
    xcb_send_event(c.get(), 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&e));
    // Requests are buffered; without the flush the event could be lost when the connection closes
    // on return.
    xcb_flush(c.get());
    // True means that the request was sent, not that the window manager has acted on it.
    return true;
}
// --- end quick menu and ocr set-up ---

} // namespace qv::platform
