/*
 * Forwards the application's launch calls to the desktop shell functions. The two program starters
 * put the program at the front of one argument vector before passing it on, and the helper starter
 * asks for a watched start.
 */
#include "app/common/ExecuteFile.h"

#include "platform/desktop/ShellExecute.h"

namespace mv {

// The show command is unnamed and is never passed on.
int ExecuteFile(const std::string& file, const std::string& parameters, const std::string& folder, int) {
    return ShellOpen(file, parameters, folder);
}

int OpenDocument(const std::string& path, const std::string& asType) {
    return ShellOpenDocument(path, asType);
}

int StartProgram(const std::string& program, const std::vector<std::string>& arguments, const std::string& folder) {
    std::vector<std::string> command{program};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return ShellStartProgram(command, folder);
}

int StartHelperProgram(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<std::string> command{program};
    command.insert(command.end(), arguments.begin(), arguments.end());
    // No working folder is passed. 5000 is the watch period in which a non-zero exit counts as
    // failure.
    return ShellStartProgramWatched(command, {}, 5000);
}

} // namespace mv
