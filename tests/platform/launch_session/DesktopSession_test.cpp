// The cases that set what GIO reads once per process (the desktop's folders, the current
// desktop, the session bus): ctest runs each test of this suite in a process of its own,
// and the suite holds nothing else.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/launch/ApplicationFinder.h"
#include "platform/launch/ProcessLauncher.h"
#include "support/ScopedEnv.h"
#include "support/SocketReady.h"
#include "support/TempHome.h"

namespace {

namespace fs = std::filesystem;
using namespace qv::platform;

// A program that marks that it ran by creating its marker file.
fs::path Marker(const fs::path& program)
{
    // $0 is the path the script was started by, so with an absolute path the empty file lands
    // beside the program; the shell's ":" does nothing but let the redirection create it.
    qv::test::WriteFile(program, "#!/bin/sh\n: > \"$0.ran\"\n");
    ::chmod(program.c_str(), 0700);
    // What comes back is the marker's path, not the program's; a caller that needs the program
    // names it again.
    return program.string() + ".ran";
}

bool AppearsWithin(const fs::path& file, int ms)
{
    // One look every 5 ms: 10000 gives up to 2000 rounds, about ten seconds, and anything below 5
    // gives none.
    for (int i = 0; i < ms / 5 && !fs::exists(file); ++i)
        ::usleep(5000);
    // Looks once more, so a file that came during the last pause still counts.
    return fs::exists(file);
}

TEST(DesktopSession, DefaultApplicationFollowsTheCurrentDesktop)
{
    qv::test::TempHome home;
    qv::test::ScopedEnv env;
    // Nothing is written into this folder, so the machine's own default lists have no say in the
    // answers.
    env.Set("XDG_CONFIG_DIRS", (home.path() / "etc/xdg").string());
    // In lower case this is the prefix of the xfce-mimeapps.list written below.
    env.Set("XDG_CURRENT_DESKTOP", "XFCE");
    fs::path apps = home.path() / ".local/share/applications", config = home.path() / ".config";
    // The marker is not read here; the entries only need a program that exists for their Exec.
    Marker(home.path() / "bin/viewer");
    for (const char* id : {"com.example.One", "com.example.Two", "com.example.Three", "com.example.Gone"})
        qv::test::WriteFile(apps / (std::string(id) + ".desktop"),
                            std::string("[Desktop Entry]\nType=Application\nName=") + id + "\nExec=" +
                                (home.path() / "bin/viewer").string() + " %F\n" +
                                (std::string(id) == "com.example.Gone" ? "Hidden=true\n" : ""));
    // The desktop's own list comes before the common one; a type the desktop's list does
    // not name falls through to it.
    qv::test::WriteFile(config / "xfce-mimeapps.list", "[Default Applications]\napplication/pdf=com.example.Two.desktop\n");
    qv::test::WriteFile(config / "mimeapps.list",
                        "[Default Applications]\napplication/pdf=com.example.One.desktop\n"
                        "text/plain=com.example.One.desktop\n"
                        "image/tiff=com.example.Gone.desktop\n"
                        "[Added Associations]\nimage/png=com.example.Three.desktop;\n");
    struct Case {
        const char* type;
        int rc;
        const char* id;
    };
    // PDF stands in both lists and the desktop's wins, giving Two; plain text stands only in the
    // common one, giving One. PNG has no default at all, so the added association with Three
    // answers. An empty type is a bad parameter, not a type without an application.
    const Case cases[] = {
        {"application/pdf", 0, "com.example.Two"},
        {"text/plain", 0, "com.example.One"},
        {"image/png", 0, "com.example.Three"},
        {"image/tiff", kLaunchApplicationNotFound, ""}, // its default is hidden
        {"application/x-nothing-opens-this", kLaunchApplicationNotFound, ""},
        {"", kLaunchParamErr, ""},
    };
    for (const auto& c : cases) {
        ApplicationRecord app;
        ASSERT_EQ(DefaultApplicationForType(c.type, app), c.rc) << c.type;
        if (c.rc == 0) {
            EXPECT_EQ(app.id, c.id) << c.type;
            EXPECT_EQ(app.desktopFile, apps / (std::string(c.id) + ".desktop"));
        }
    }
}

TEST(DesktopSession, DBusActivatableStartsThroughTheBus)
{
    qv::test::TempHome home;
    qv::test::ScopedEnv env;
    // A bus of this test's own, whose services folder holds the application's service.
    fs::path bus = home.path() / "bus";
    qv::test::WriteFile(bus / "session.conf",
                        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                        " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                        "<busconfig><type>session</type><listen>unix:path=" + (bus / "socket").string() +
                            "</listen><servicedir>" + (bus / "services").string() +
                            "</servicedir><policy context=\"default\"><allow send_destination=\"*\"/>"
                            "<allow receive_sender=\"*\"/><allow own=\"*\"/></policy></busconfig>\n");
    // The service script only leaves its marker and exits without taking its bus name, so the
    // marker is what tells that the bus started it.
    fs::path activated = Marker(bus / "service");
    qv::test::WriteFile(bus / "services/com.example.Activatable.service",
                        "[D-BUS Service]\nName=com.example.Activatable\nExec=" + (bus / "service").string() + "\n");
    pid_t daemon = 0;
    // --nofork keeps the daemon in the process started here, so its pid is the one that the kill
    // and the wait at the end need.
    ASSERT_EQ(SpawnProcess({"dbus-daemon", "--nofork", "--nopidfile", "--config-file=" + (bus / "session.conf").string()},
                           &daemon), 0);
    // A successful spawn does not mean that the socket is listening yet, and the launch below
    // needs a bus that answers.
    ASSERT_TRUE(qv::test::AcceptsConnectionsWithin(bus / "socket", 10000));
    env.Set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (bus / "socket").string());

    fs::path spawned = Marker(home.path() / "bin/viewer");
    // The entry has a runnable Exec as well, so a launch that went round the bus would leave the
    // viewer's marker.
    qv::test::WriteFile(home.path() / ".local/share/applications/com.example.Activatable.desktop",
                        "[Desktop Entry]\nType=Application\nName=Activatable\nDBusActivatable=true\nExec=" +
                            (home.path() / "bin/viewer").string() + " %F\n");
    fs::path doc = home.path() / "scan.pdf";
    qv::test::WriteFile(doc, "%PDF");
    ApplicationRecord app;
    ASSERT_EQ(FindApplicationById("com.example.Activatable", app), 0);
    pid_t pid = 0;
    ASSERT_EQ(LaunchApplicationWithDocuments(app, {doc.string()}, &pid), 0);
    EXPECT_EQ(pid, 0); // no child of ours runs it
    EXPECT_TRUE(AppearsWithin(activated, 10000));
    EXPECT_FALSE(fs::exists(spawned));

    ::kill(daemon, SIGTERM);
    EXPECT_TRUE(WaitForProcessExit(daemon, 10000));
}

} // namespace
