#pragma once
// Whether an X display answers: the server is reached at the display's address
// (the local socket of ":n", a TCP port for "host:n") and accepts a connection
// with the user's credentials from the authority file. Qt-free and without X
// libraries, so that the program can ask before the toolkit (which aborts on a
// display that refuses it) and the installer stubs before their dialog programs
// (whose "cannot open display" status reads like the user's answer).
#include <string>

namespace mv::platform {

enum class TXDisplayState {
    Answers,  // the server accepted the connection
    Refused,  // the server answered and refused the connection (no access)
    NoServer, // nothing answers at the address, or no answer in time
    BadName,  // the name is no display name ("", no ":n")
};

// Opens the display, says what happened and closes it again. The credentials
// are the MIT-MAGIC-COOKIE-1 entry for the display in $XAUTHORITY (else
// ~/.Xauthority); without one the connection is tried without credentials.
// A dead server refuses the connection at once and a refusing one answers at
// once; the wait is only for a live server that is slow to answer (one still
// starting on a busy machine answers after seconds), so it is long.
TXDisplayState ProbeXDisplay(const std::string& display, int timeoutMs = 30000);

// True when the Wayland display named (WAYLAND_DISPLAY's value: a socket name in
// $XDG_RUNTIME_DIR, or an absolute path) accepts a connection. A name kept from
// an earlier session (a terminal multiplexer, "sudo -E", "su -p") points at a
// socket file that nobody listens on any more, or at none at all.
bool WaylandDisplayAnswers(const std::string& display);

} // namespace mv::platform
