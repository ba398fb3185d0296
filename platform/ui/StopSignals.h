#pragma once
// SIGTERM, SIGHUP and SIGINT (a logout, `kill`, Ctrl+C in the terminal that started
// the program) reach the program through its message loop, so that it ends as a
// closed window does and takes its temporary folders with it.
//
// The handler only writes the signal's number to a pipe (one async-signal-safe
// call); the message loop reads it and calls the program's handler there, in any
// loop that runs (the main one, a modal form's, an engine's message pump).
#include <functional>

namespace mv {

// Installs the handlers (once; a signal the process ignores, as under nohup, stays
// ignored) and hands every signal that arrives to onSignal, from the message loop.
// Needs the application. Install it before anything else handles these signals: a
// handler installed later (the temporary files' guard) runs first and then this one.
// An empty onSignal ends the watch: a signal then has its default action again.
void WatchStopSignals(std::function<void(int signal)> onSignal);

// Ends the process by `signal` as the signal's default action does, so that whoever
// started it sees how it ended.
[[noreturn]] void EndBySignal(int signal);

// True while a message loop runs inside the main one (a modal form's): the main
// loop cannot end before it does.
bool InNestedMessageLoop();

} // namespace mv
