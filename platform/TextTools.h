#pragma once
// Text helpers every layer shares, Qt-free, so that the program, the installer
// stubs and the shell extension trim, fold and escape text the same way:
// - one set of blanks: space, tab, line feed, carriage return, vertical tab and
//   form feed (the C locale's white space); nothing else is trimmed;
// - case folding of ASCII letters only (names, keys and extensions are compared
//   that way; other bytes, UTF-8 included, stay as they are);
// - text and attribute values of XML files.
#include <string>
#include <string_view>

namespace mv::platform {

// True for the blanks Trim removes.
constexpr bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The text without blanks at either end.
std::string Trim(std::string_view text);

// ASCII letters folded to lower or upper case; every other byte unchanged.
std::string LowerAscii(std::string_view text);
std::string UpperAscii(std::string_view text);
// True when the texts are equal but for the case of ASCII letters.
bool SameTextAscii(std::string_view a, std::string_view b);

// The text with &, <, > and " written as entities: safe as XML element text and
// as an attribute value in double quotes (the only quotes our files use).
std::string XmlText(std::string_view text);

} // namespace mv::platform
