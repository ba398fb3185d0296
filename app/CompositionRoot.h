#pragma once
// The composition root: the one place that decides what the program stands on,
// its language and the files' type names in it, the sound back end, the shell
// verbs' prompts, the help handler, where the verbs' errors are shown, and the
// parts the main window is wired with (its prompts, dialogs, icon lookup and the
// engines' message pump). programMain composes the program's own parts; tests
// compose fakes and build the main window on the window parts.
#include "app/mainwindow/MainWindowParts.h"
#include "controls/shell/ShellCommands.h"
#include "platform/Sound.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace mv {

struct TProgramParts {
    int32_t LanguageBase = 0;
    // The type name of a file (the archive list's Type column); unset, none.
    std::function<std::string(const std::string& fileName)> FileTypeName;
    // Null: the sound back end stays as it is (the system's).
    std::unique_ptr<TSoundBackEnd> Sound;
    TShellPrompts ShellPrompts;
    std::function<void(int helpContext)> Help;
    // Where a verb's error is shown besides the error stream; unset, nowhere else.
    std::function<void(const std::string& text)> VerbErrors;
    TMainWindowParts Window;
};

// The type names of files in a language: the shared MIME database's descriptions.
std::function<std::string(const std::string& fileName)> MimeFileTypeNames(int32_t languageBase);

// The program's own parts, read from its environment: the language of the
// locale and the MIME database's type names in it, the sound log of MORVELAN_SOUND_LOG, the message boxes for the shell
// verbs, the help, and a box for the verbs' errors when the program was started
// without a terminal on a display someone sees.
TProgramParts ProgramParts();

// Installs the parts process-wide and answers the main window's parts (each
// unset one the program's own).
TMainWindowParts ComposeProgram(TProgramParts parts);

} // namespace mv
