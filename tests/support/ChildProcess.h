#pragma once
// The real program as a child process: where it is built, starting it (or any tool)
// with extra environment, waiting for its end, and a virtual X server of the test's own
// on which the program shows its windows.
#include <string>
#include <sys/types.h>
#include <vector>

namespace mvtest {

// The program beside the test programs' folder (build/morvelan).
std::string ProgramPath();
// scripts/x11window.py of the source tree.
std::string WindowTool();

// Starts argv[0] (searched on PATH) with the arguments and the extra environment
// ("NAME=value"); its output and errors go to log (empty: inherited). Its pid.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& log);

// Waits up to `seconds` for the child: its exit status (128 + the signal when one
// ended it), or -1 when it did not end; it is then killed and reaped.
int WaitFor(pid_t pid, int seconds);

// The one virtual X server every test shows its windows on: an Xvfb of the test's
// own, stopped on destruction. Its display number is taken with a lock file as X
// servers take theirs (so tests and runs side by side never share one), it accepts
// only clients with the display's own cookie, and the display is Ready() only once
// a connection with that cookie has been accepted. When it did not come up its log
// is in the given file.
class VirtualDisplay {
public:
    explicit VirtualDisplay(const std::string& log);
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;
    bool Ready() const { return ready; }
    const std::string& Display() const { return display; } // ":N"
    const std::string& Authority() const { return authority; } // the cookie's file
    // What a client needs: {"DISPLAY=:N", "XAUTHORITY=<file>"}.
    std::vector<std::string> Environment() const;
    // The same as the start of a shell command ("DISPLAY=:N XAUTHORITY='<file>' ").
    std::string Shell() const;

private:
    // Starts the server on `display`; true once it takes a client with the cookie.
    bool Start(const std::string& log, const std::string& cookie);

    pid_t server = -1;
    std::string lock; // the display number's lock file
    std::string display;
    std::string folder; // holds the cookie's file
    std::string authority;
    bool ready = false;
};

} // namespace mvtest
