#pragma once
// The installer's texts and folder values (the per-user folders, trimming and
// the desktop-entry and XML text are the platform core's): the % codes of folders and messages, arguments split as a shell would
// without running one, and the names of its desktop files.
#include <map>
#include <string>
#include <vector>

namespace mv::sfx {

// An environment variable, "" when unset.
std::string Env(const char* name);
// The non-blank lines of a text (CR LF or LF).
std::vector<std::string> Lines(const std::string& text);

// The codes of folder values: %e the installer's folder, %t the temporary
// folder, %r a new random subfolder, %s, %w, %v and %p the per-user stand-ins
// for the system, Windows, fixed-disk and programs folders, %% a "%". "\"
// becomes "/". Unknown codes stay as they are.
std::string ExpandFolderCodes(const std::string& text, const std::string& selfFolder);
// The codes of messages: %d the destination, %e the error number, %f the file,
// %n the disk, %c the host name, %s the share (none here), %% a "%"; other
// letters given in values too (%r the reason of a failure).
std::string ExpandMessageCodes(const std::string& text, const std::map<char, std::string>& values);

// Splits a parameter text into arguments the way a shell would quote them
// (blanks separate, single and double quotes group, backslash escapes), but
// runs no shell.
std::vector<std::string> SplitArguments(const std::string& text);

// The file name of a desktop entry and of its group, made of the group's name:
// lower-case letters, digits and "-".
std::string DesktopId(const std::string& name);

} // namespace mv::sfx
