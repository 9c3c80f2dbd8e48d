// The check a command must pass before this process runs it, when the command comes from a
// file another program installed (the Exec line of an extension application's setting
// application): not only the program it starts, but what that program finally runs must be
// files that no one but the user or root could have put where they lie (TrustedPath). A
// trusted `env` or shell would otherwise run another user's program or script. Any thread.
#pragma once

#include <string>
#include <vector>

namespace qv {

// Whether exec (a desktop entry's command as split, field codes kept, its first word a name
// on PATH or a path) runs only such files. It is read as the programs read it, and what
// cannot be read so is refused rather than guessed at:
//  - a program name is looked up as execvp does; every folder looked in up to it must be one
//    no one else may add names to (a sticky one neither), and the working folder never.
//  - wrappers (nice, nohup, setsid, ionice, stdbuf, timeout, taskset, chrt, time) and env:
//    their options are passed over and their program read in turn; env's -i, -0, -v, -u NAME
//    and NAME=VALUE words with a plain name only. xargs (its words come from its input) and
//    other options (env -S, -C, ...) cannot be told.
//  - a variable that steers where programs, libraries or modules are loaded from, or hands a
//    program options or code (PATH, LD_*, PYTHON*, PERL*, NODE_*, BASH_ENV, ...), in env, in
//    shell code, or given to a program, is refused.
//  - a shell, python, perl, ruby, node or awk: its script (an awk -f program) must be an
//    absolute path of a file that passes, for python and node in folders no one else may add
//    modules to; its plain flags are passed over and option values must be plain ones it
//    knows. Code given to it (-c, -e, --eval, awk's program text) cannot be told, except a
//    shell's: commands of plain words separated by ; & && || and line ends, each read as a
//    command line. Expansions ($ ` ~), patterns (* ? [), pipes, redirections, groups and
//    braces, a change of folder (cd) and relative paths cannot be told in it.
// Every other word, to the program or to a script, may name a file: an absolute path (or the
// value after '=' in NAME=VALUE and --option=VALUE, or its ':' parts) must pass where it
// exists, and a folder as one no one else may add names to; where it does not exist, its
// nearest existing folder must be such a folder. A name found on PATH or in the working
// folder must pass as that file. A word with blanks or shell characters is split as a shell
// splits it and its words read so. A program this check does not know that is given the
// name of one that runs others (a shell, an interpreter, a wrapper) cannot be told. Field
// codes are filled at launch with what this process gives and are not looked at. False with
// the reason in *reason (may be null).
bool TrustedCommand(const std::vector<std::string>& exec, std::string* reason);

} // namespace qv
