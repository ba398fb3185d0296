/*
 * Helpers for names read from archive headers and shown to users: they trim blanks, cut fixed-size
 * name fields, check UTF-8 and fall back to OEM or Latin-1, find control characters and escape
 * them, and compare ASCII case-insensitively. HasControlChars and EscapeControlChars both rely on
 * ControlCharAt, so detection and escaping always agree on what counts as a control.
 */
#include "archive/framework/TextUtils.h"

#include "platform/CodePage.h"

#include <algorithm>

namespace mv {

// The unsigned cast keeps bytes 0x80 and above from reading as negative and being trimmed. NUL
// counts as blank here, so "\0 ab \n" gives "ab".
std::string TrimBlanks(std::string_view text) {
    size_t b = 0, e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
    return std::string(text.substr(b, e - b));
}

namespace {

bool IsControlChar(unsigned char c) {
    // NUL (0) is left out, so ControlCharAt never reports it.
    return (c > 0 && c < 0x20) || c == 0x7F;
}

// Bytes of the control character at name[i] (0 when there is none there): a
// C0 byte or DEL, or a C1 control U+0080-U+009F in its UTF-8 form (C2 80-9F),
// which terminals take as escapes just the same (U+009B opens a sequence).
size_t ControlCharAt(std::string_view name, size_t i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (IsControlChar(c)) return 1;
    // The bounds check stops a lone C2 at the end of the name from reading past it; such a byte is
    // not a control.
    if (c == 0xC2 && i + 1 < name.size()) {
        const auto d = static_cast<unsigned char>(name[i + 1]);
        if (d >= 0x80 && d <= 0x9F) return 2;
    }
    return 0;
}

} // namespace

bool HasControlChars(std::string_view name) {
    for (size_t i = 0; i < name.size(); ++i)
        if (ControlCharAt(name, i)) return true;
    return false;
}

std::string EscapeControlChars(std::string_view name) {
    // Names without controls are returned at once, which skips building out.
    if (!HasControlChars(name)) return std::string(name);
    static const char hex[] = "0123456789abcdef";
    std::string out;
    // The reserve is only an estimate; each escape writes 2 to 6 characters in place of 1 or 2
    // bytes.
    out.reserve(name.size() + 8);
    for (size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        const size_t n = ControlCharAt(name, i);
        if (n == 0) {
            out += name[i];
        } else if (n == 2) {
            const auto d = static_cast<unsigned char>(name[++i]);
            out += "\\u00";
            out += hex[d >> 4];
            out += hex[d & 15];
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else {
            // Any other C0 byte or DEL, as two lowercase hex digits: ESC (0x1B) gives "\x1b".
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Without a NUL, all n bytes are kept; a NUL at field[0] gives "".
std::string ZeroTerminated(const uint8_t* field, size_t n) {
    size_t k = 0;
    while (k < n && field[k]) ++k;
    return std::string(reinterpret_cast<const char*>(field), k);
}

std::string FixedName(const uint8_t* field, size_t n) {
    // Unlike ZeroTerminated, inner NULs become blanks, so "A\0B\0" gives "A B", and a field of
    // NULs gives "".
    std::string s(reinterpret_cast<const char*>(field), n);
    for (char& c : s)
        if (c == '\0') c = ' ';
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

bool IsValidUtf8(std::string_view text) {
    size_t pos = 0;
    uint32_t cp;
    // An empty text passes; the first sequence DecodeUtf8 rejects ends the check.
    while (pos < text.size())
        if (!platform::DecodeUtf8(text, pos, cp)) return false;
    return true;
}

std::string Utf8OrOem(const std::string& raw) {
    return IsValidUtf8(raw) ? raw : platform::OemToUtf8(raw);
}

std::string Utf8OrLatin1(const std::string& raw) {
    if (IsValidUtf8(raw)) return raw;
    std::string out;
    // Each byte is taken as the code point of the same number (U+0000 to U+00FF), which is what
    // Latin-1 means.
    for (unsigned char c : raw) platform::AppendUtf8(out, c);
    return out;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    // Sizes differ means no match at once, because folding keeps every byte one byte long.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

} // namespace mv
