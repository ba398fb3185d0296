#pragma once
// The accelerator marks of captions ("&File": Alt+F), read the same way by labels,
// buttons, menus and the controls that answer Alt+letter. Plain text functions, no Qt.
#include <string>

namespace mv {

// Text without the accelerator marks ("&&" stays one "&").
std::string StripAccelChars(const std::string& caption);
// The caption's accelerator letter in lower case (the character after the first lone
// "&"), or 0 when it has none.
char AccelCharOf(const std::string& caption);
// True when `key` (letter case ignored) is the caption's accelerator.
bool IsAccel(char key, const std::string& caption);

} // namespace mv
