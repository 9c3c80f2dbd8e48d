// The application in front on a real X server (Xvfb, started by the test, no network):
// the root window names an active window whose _NET_WM_PID is this process.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/launch/FrontmostApplication.h"
#include "support/XvfbServer.h"

namespace qv::platform {
namespace {

class XvfbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(m_x.Start());
        if (IsSkipped())
            return;
        m_display = m_x.display();
        m_conn = xcb_connect(m_display.c_str(), nullptr);
        ASSERT_FALSE(xcb_connection_has_error(m_conn));
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data->root;
    }
    void TearDown() override
    {
        if (m_conn)
            xcb_disconnect(m_conn);
    }
    xcb_atom_t Atom(const char* name)
    {
        xcb_intern_atom_reply_t* r =
            xcb_intern_atom_reply(m_conn, xcb_intern_atom(m_conn, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = r->atom;
        std::free(r);
        return atom;
    }
    void Set(xcb_window_t window, const char* property, xcb_atom_t type, uint32_t value)
    {
        xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, window, Atom(property), type, 32, 1, &value);
        Sync();
    }
    void Sync() { std::free(xcb_get_input_focus_reply(m_conn, xcb_get_input_focus(m_conn), nullptr)); }

    test::XvfbServer m_x;
    std::string m_display;
    xcb_connection_t* m_conn = nullptr;
    xcb_window_t m_root = 0;
};

TEST_F(XvfbTest, ActiveWindowsProcessAndItsExecutable)
{
    EXPECT_FALSE(FindFrontmostApplication(m_display.c_str()).has_value()); // no window manager answer yet

    const xcb_window_t window = xcb_generate_id(m_conn);
    xcb_create_window(m_conn, XCB_COPY_FROM_PARENT, window, m_root, 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    Set(m_root, "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, window);
    EXPECT_FALSE(FindFrontmostApplication(m_display.c_str()).has_value()); // the window names no process

    Set(window, "_NET_WM_PID", XCB_ATOM_CARDINAL, uint32_t(getpid()));
    const auto front = FindFrontmostApplication(m_display.c_str());
    ASSERT_TRUE(front.has_value());
    EXPECT_EQ(front->pid, getpid());
    EXPECT_EQ(front->executable, std::filesystem::read_symlink("/proc/self/exe"));

    Set(window, "_NET_WM_PID", XCB_ATOM_STRING, 5); // a property of the wrong type is not believed
    EXPECT_FALSE(FindFrontmostApplication(m_display.c_str()).has_value());
}

// --- quick menu and ocr set-up ---
TEST_F(XvfbTest, AProcesssWindowIsAskedToTheFrontAsAPagerAsksTheWindowManager)
{
    // The test plays the window manager: it lists the managed windows and takes the requests.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
    xcb_change_window_attributes(m_conn, m_root, XCB_CW_EVENT_MASK, &mask);
    const xcb_atom_t activate = Atom("_NET_ACTIVE_WINDOW"); // a window manager knows it
    const xcb_window_t other = xcb_generate_id(m_conn), mine = xcb_generate_id(m_conn);
    for (xcb_window_t w : {other, mine})
        xcb_create_window(m_conn, XCB_COPY_FROM_PARENT, w, m_root, 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
    const pid_t quickMenu = 4242;
    EXPECT_FALSE(ActivateWindowOfProcess(quickMenu, m_display.c_str())); // no window list yet
    const uint32_t managed[] = {other, mine};
    xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, m_root, Atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 32, 2, managed);
    Set(other, "_NET_WM_PID", XCB_ATOM_CARDINAL, 77);
    EXPECT_FALSE(ActivateWindowOfProcess(quickMenu, m_display.c_str())); // no window of that process
    Set(mine, "_NET_WM_PID", XCB_ATOM_CARDINAL, uint32_t(quickMenu));
    ASSERT_TRUE(ActivateWindowOfProcess(quickMenu, m_display.c_str()));

    bool asked = false;
    for (int i = 0; i < 200 && !asked; ++i) {
        while (xcb_generic_event_t* e = xcb_poll_for_event(m_conn)) {
            if ((e->response_type & 0x7F) == XCB_CLIENT_MESSAGE) {
                auto* m = reinterpret_cast<xcb_client_message_event_t*>(e);
                asked = m->type == activate && m->window == mine && m->data.data32[0] == 2;
            }
            std::free(e);
        }
        if (!asked)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(asked);
}
// --- end quick menu and ocr set-up ---

} // namespace
} // namespace qv::platform
