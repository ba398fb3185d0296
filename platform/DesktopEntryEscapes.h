#pragma once
// The text of desktop entries (.desktop files), as the Desktop Entry
// Specification writes it, Qt-free for the program, the installer stubs and the
// shell extension alike.
#include <string>
#include <string_view>

namespace mv::platform {

// One argument of an Exec key: quoted in double quotes when it is empty or holds
// a reserved character (blanks, quotes, backslash, > < ~ | & ; $ * ? # ( ) `)
// or "=", with ", `, $ and \ escaped by a backslash inside the quotes; every
// "%" doubled, so a path holding one never becomes a field code; and, since the
// key's value is a string too, written as DesktopEntryValue writes it (every
// backslash escaped once more, tabs and line breaks as their escapes).
std::string QuoteExecArgument(std::string_view argument);

// A value of a string key: backslash, line feed, carriage return and tab escaped.
std::string DesktopEntryValue(std::string_view text);

} // namespace mv::platform
