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
// on PATH or a path) runs only such files. It is read as the programs read it:
//  - `env`: its options -i, -0, -v, -u NAME and its NAME=VALUE words are passed over (a PATH
//    it sets is where the program is looked for); then its program is read in turn. Other
//    options (-S, -C, ...) cannot be told and are refused.
//  - a shell (sh, bash, dash, ...) or an interpreter (python, perl, ruby, node): its script
//    must be an absolute path of a file that passes; its plain flags are passed over; a -c
//    (-e) command takes the script's place and is read as words below; options that load
//    code from elsewhere (-m, -M, -r, ...), input scripts (-s, -), unknown options and a
//    script given at launch (a field code) cannot be told and are refused.
// Every other word, to the program or to a script, may name a file: an absolute path (or the
// value after '=' in NAME=VALUE and --option=VALUE, or its ':' parts) must pass where it
// exists, or else its nearest existing folder must; a name found on PATH or in the working
// folder must pass as that file. A word that holds blanks or shell characters is a command
// for some shell: expansions ($ ` ~), patterns (* ? [), a change of folder (cd) and relative
// paths cannot be told in it and are refused. Field codes are filled at launch with what
// this process gives and are not looked at. False with the reason in *reason (may be null).
bool TrustedCommand(const std::vector<std::string>& exec, std::string* reason);

} // namespace qv
