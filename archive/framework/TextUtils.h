#pragma once
// Text helpers shared by the lister, the readers, the writers and the search:
// trimming, the name fields of archive headers, and UTF-8 checks over the
// platform's code pages. Dates and times (DOS, Unix, TDateTime) live with the
// shared routines (SharedRoutines.h) on top of platform/LocalTime.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mv {

// Without blanks and control characters (bytes up to 0x20) at both ends.
std::string TrimBlanks(std::string_view text);

// A name field of n bytes that ends at its first NUL (or fills the field).
std::string ZeroTerminated(const uint8_t* field, size_t n);

// A fixed name field of n bytes: NULs become blanks and blanks at the end go.
std::string FixedName(const uint8_t* field, size_t n);

// True when text is well-formed UTF-8 (pure ASCII included).
bool IsValidUtf8(std::string_view text);

// A stored name in UTF-8: kept when it is valid UTF-8 (what systems write
// today), otherwise read in the OEM code page, or as Latin-1 for formats whose
// rule says so.
std::string Utf8OrOem(const std::string& raw);
std::string Utf8OrLatin1(const std::string& raw);

// Control characters in stored names (the C0 bytes 0x01-0x1F and DEL, and the
// C1 controls U+0080-U+009F in UTF-8): such a name is refused on extraction and
// by the writers, and shown escaped wherever it is printed, so that a listing or
// a message can neither repaint a terminal nor split a line.
bool HasControlChars(std::string_view name);
// The name with each control character written out: "\n", "\r", "\t",
// "\xHH" for the other C0 ones ("\x1b", "\x7f") and "\u00HH" for C1 ("\u009b").
// Other bytes stay as they are.
std::string EscapeControlChars(std::string_view name);

// ASCII letters compared without case; other bytes exactly.
bool EqualNoCase(std::string_view a, std::string_view b);

} // namespace mv
