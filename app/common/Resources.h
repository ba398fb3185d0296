#pragma once
// The program's read-only resources (installer stubs, the default installer icon, help
// pages) as the application uses them: where one is, and the message that names a
// missing one with every folder it was looked for in, in the user's language.
#include <string>
#include <vector>

namespace mv {

// The path of a resource ("VzSfx32.bin", "help/en/index.html"); empty when missing.
std::string ResourcePath(const std::string& name);

// "The file "<name>" that Morvelan needs was not found. Folders searched:" and the
// folders, one a line: the resource folders, or the ones given.
std::string MissingResourceText(const std::string& name);
std::string MissingResourceText(const std::string& name, const std::vector<std::string>& folders);

} // namespace mv
