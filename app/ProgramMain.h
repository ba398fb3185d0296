#pragma once
// The program: what `morvelan` does with its command line, from the first line to
// the exit code. `main` only calls it; tests call it in-process with their own
// arguments.
#include "app/session/ProgramStart.h"

#include <string>

namespace mv {

// The exit code of a start that needs a display when there is none.
constexpr int ExitNoDisplay = 1;

// argv[0] is the program; the exit code is the program's (167 after a verb, the
// backup run's code after "/W").
int programMain(int argc, char** argv);

// Gives the parts that ask or warn without a window of their own (the shell verbs:
// deleting for good when no trash takes an item, failed copies and folders) the
// program's message boxes (the composition root's own shell prompts).
void InstallProgramPrompts();

// True when the windows can be shown: the display server the toolkit will use
// answers (an X display named by DISPLAY that accepts this user, a Wayland display
// named by WAYLAND_DISPLAY whose socket takes a connection and that the toolkit
// supports), or its platform plugin needs none (offscreen).
bool DisplayAvailable();
// Makes the application object on the display that DisplayAvailable found.
void CreateProgramApplication(int& argc, char** argv);
// The text printed for "--help": the command line's forms and verbs.
std::string UsageText();
// True when a window shown now is seen by someone: a display is available and the
// platform plugin draws on it (not offscreen).
bool DisplayVisible();
// The sentence printed instead of starting without a display: "morvelan needs a
// graphical display for <what this start shows>, ...".
std::string NoDisplayText(const TStartDecision& decision);
// True when the program has a terminal to report to: standard input or error is one,
// and the file manager's host did not start it.
bool HasTerminal();

} // namespace mv
