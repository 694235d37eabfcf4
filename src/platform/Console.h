// The terminal of a command-line program: a prompt answered without echo, and
// whether standard output is a terminal. The controlling terminal (/dev/tty)
// on Linux, the process's console on Windows.
#pragma once

#include <string>

namespace qz {

enum class HiddenRead { Ok, NoTerminal, NoLine };

// Writes prompt to the terminal and reads one line with echo off; the line
// feed the user typed is echoed so the next output starts on a new line.
// Stop signals wait until echo is back on.
HiddenRead ReadHiddenLine(const std::string &prompt, std::string &line);

bool StdoutIsTerminal();

}  // namespace qz
