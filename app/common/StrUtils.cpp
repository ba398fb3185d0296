/*
 * Text helpers for semicolon fields, zero padding, repetition and number parsing. Integer
 * conversions go through ReadInt, which takes a trimmed, optionally signed decimal that fits 32
 * bits. The NoDots variants first drop every '.', so "1.234" reads as 1234.
 */
#include "app/common/StrUtils.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace mv {
namespace {

bool IsBlank(char c) {
    // Space and every control character count as blank.
    return static_cast<unsigned char>(c) <= ' ';
}

std::string WithoutDots(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '.') out += c;
    return out;
}

// Parses a whole text (after trimming) as a decimal 32-bit integer.
bool ReadInt(const std::string& text, int& value) {
    const std::string t = platform::Trim(text);
    if (t.empty()) return false;
    const char* first = t.data();
    const char* last = t.data() + t.size();
    // from_chars takes '-' but not '+', so a leading plus is skipped here; "+" alone fails.
    if (*first == '+') ++first;
    if (first == last) return false;
    int64_t v = 0;
    const auto [end, ec] = std::from_chars(first, last, v);
    if (ec != std::errc() || end != last) return false;
    // Parsing into 64 bits lets values just outside int range be rejected here.
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return false;
    value = static_cast<int>(v);
    return true;
}

} // namespace

void CutFirstField(std::string& line, std::string& field) {
    const auto pos = line.find(';');
    // Without a ';', the line stays whole and the field comes back empty.
    if (pos == std::string::npos) {
        field.clear();
        return;
    }
    field = platform::Trim(line.substr(0, pos));
    line.erase(0, pos + 1);
}

std::string ZeroPad(const std::string& text, int width) {
    const std::string trimmed = platform::Trim(text);
    // "7" at width 3 gives "007". A text already that long, or a width of 0 or less, comes back
    // untrimmed.
    if (width <= 0 || static_cast<int>(trimmed.size()) >= width) return text;
    const std::string padded = std::string(static_cast<size_t>(width), '0') + trimmed;
    return padded.substr(padded.size() - static_cast<size_t>(width));
}

std::string RepeatStr(const std::string& text, int count) {
    std::string out;
    if (count <= 0) return out;
    out.reserve(text.size() * static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) out += text;
    return out;
}

int StrToIntNoDots(const std::string& text, int defaultValue) {
    int value = 0;
    return ReadInt(WithoutDots(text), value) ? value : defaultValue;
}

double StrToFloatNoDots(const std::string& text) {
    std::string t = platform::Trim(WithoutDots(text));
    for (char& c : t)
        if (c == ',') c = '.';
    if (t.empty()) return 0;
    const char* first = t.data();
    if (*first == '+') ++first;
    double value = 0;
    const auto [end, ec] = std::from_chars(first, t.data() + t.size(), value);
    // Leftover text, a range error or a non-finite value yields 0, the same as empty text.
    if (ec != std::errc() || end != t.data() + t.size() || !std::isfinite(value)) return 0;
    return value;
}

int StrToIntStrict(const std::string& text) {
    // Leading blanks are allowed, trailing ones are not, as the conversion has it.
    size_t b = 0;
    while (b < text.size() && IsBlank(text[b])) ++b;
    int value = 0;
    const std::string rest = text.substr(b);
    // " 12" converts, while "12 " throws.
    if (rest.empty() || IsBlank(rest.back()) || !ReadInt(rest, value))
        throw EConvertError("'" + text + "' is not a valid integer value");
    return value;
}

} // namespace mv
