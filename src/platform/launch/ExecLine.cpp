/*
 * Splits a command with GLib's shell-style parser, which unquotes but runs nothing.
 */
#include "platform/launch/ExecLine.h"

#include "platform/launch/GlibHandles.h"

namespace qv::platform {

std::optional<std::vector<std::string>> SplitExecLine(std::string_view exec)
{
    std::string line(exec);
    // GLib reports a blank line as an error; answering first keeps it apart from bad quoting.
    if (line.find_first_not_of(" \t\n") == std::string::npos)
        return std::vector<std::string>{};
    gint argc = 0;
    gchar** argv = nullptr;
    if (!g_shell_parse_argv(line.c_str(), &argc, &argv, nullptr))
        return std::nullopt;
    GStrvPtr owned(argv);
    return std::vector<std::string>(argv, argv + argc);
}

} // namespace qv::platform
