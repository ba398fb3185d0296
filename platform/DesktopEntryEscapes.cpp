#include "platform/DesktopEntryEscapes.h"

namespace mv::platform {

std::string QuoteExecArgument(std::string_view argument) {
    static constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";
    std::string inner;
    bool quote = argument.empty();
    for (char c : argument) {
        if (reserved.find(c) != std::string_view::npos || c == '=') quote = true;
        if (c == '"' || c == '`' || c == '$' || c == '\\') inner += '\\';
        inner += c;
        if (c == '%') inner += '%';
    }
    // The key's value is a string too: its backslashes are escaped once more, and
    // a tab or line break becomes its escape, since a desktop file holds no
    // control characters.
    return DesktopEntryValue(quote ? "\"" + inner + "\"" : inner);
}

std::string DesktopEntryValue(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else if (c == '\r') out += "\\r";
        else out += c;
    }
    return out;
}

} // namespace mv::platform
