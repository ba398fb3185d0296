/*
 * Reads and writes INI-style files by loading the whole file as lines on every call and
 * classifying each line as a section header, a key line or other text. Writes load, change and
 * save the whole file, so no state besides the file name is kept and each call sees the file as it
 * is on disk. Comments and blank lines that are not touched are written back unchanged, with the
 * line end of the first line used for every line. Names compare with SameIniName, and the first
 * matching section and the first matching key in it win.
 */
#include "platform/IniFile.h"
#include "platform/FileSystem.h"
#include "platform/TextTools.h"

#include <cerrno>
#include <charconv>
#include <optional>

namespace mv::platform {

namespace {

// The file as lines without their line ends.
struct IniText {
    std::vector<std::string> lines;
    // True only when the first line ended in "\r\n"; Save then ends every line that way.
    bool crlf = false;
};

// A line as the rules read it.
struct IniLine {
    // Other covers blank lines, lines starting with ';' and lines without '='.
    enum Kind { Other, Section, Key } kind = Other;
    std::string name;  // section or key name, trimmed
    std::string value; // key value, trimmed, quotes removed
};

// Example: "  Name = 'x y' " gives Key, name "Name", value "x y"; "[a]b" gives Section "a", the
// text after ']' ignored.
IniLine Classify(const std::string& raw) {
    IniLine line;
    std::string t = Trim(raw);
    if (t.empty() || t[0] == ';') return line;
    if (t[0] == '[') {
        size_t close = t.find(']');
        line.kind = IniLine::Section;
        // A '[' line with no ']' is still a section, named by the rest of the line.
        line.name = Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
        return line;
    }
    // A ';' counts as a comment only at the start of the trimmed line; inside a value it stays
    // part of the value.
    size_t eq = t.find('=');
    if (eq == std::string::npos) return line;
    line.kind = IniLine::Key;
    line.name = Trim(t.substr(0, eq));
    std::string v = Trim(t.substr(eq + 1));
    // Quotes are removed only when both ends carry the same quote, so "\"x'" stays as written.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    line.value = v;
    return line;
}

IniText Load(const std::string& fileName) {
    IniText text;
    FileInfo info;
    // A missing file or one that is not a regular file reads as empty text.
    if (!Fs().Stat(fileName, info) || !info.IsRegular) return text;
    std::string data;
    try {
        auto file = Fs().Open(fileName, OpenMode::Read);
        char buffer[16384];
        for (;;) {
            size_t n = file->Read(buffer, sizeof buffer);
            if (n == 0) break;
            data.append(buffer, n);
        }
    } catch (const FileError&) {
        // An unreadable file reads as an empty one, as the profile functions did.
        return text;
    }
    // A UTF-8 byte-order mark is dropped so the first header parses; Save does not write it back.
    if (data.size() >= 3 && static_cast<unsigned char>(data[0]) == 0xEF &&
        static_cast<unsigned char>(data[1]) == 0xBB && static_cast<unsigned char>(data[2]) == 0xBF)
        data.erase(0, 3);
    size_t start = 0;
    bool first = true;
    // A final line without '\n' is kept, and a trailing '\n' adds no empty line: "a\nb\n" gives
    // ["a", "b"].
    while (start < data.size()) {
        size_t end = data.find('\n', start);
        std::string line = data.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
            if (first) text.crlf = true;
        }
        first = false;
        text.lines.push_back(std::move(line));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return text;
}

void Save(const std::string& fileName, const IniText& text) {
    try {
        // Missing folders are made one level at a time: "/home/u/.cfg" creates "/home", "/home/u",
        // then "/home/u/.cfg", each only if absent.
        std::string dir = DirectoryOf(fileName);
        if (!dir.empty() && !IsDirectory(dir)) {
            // Make the missing folders on the way (the per-user configuration
            // folder does not exist before the first run).
            std::string path;
            size_t pos = 0;
            if (dir[0] == '/') path = "/", pos = 1;
            while (pos <= dir.size()) {
                size_t slash = dir.find('/', pos);
                std::string part = dir.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
                if (!part.empty()) {
                    // Joining to "/" without a slash avoids "//" at the root.
                    path = (path.empty() || path == "/") ? path + part : path + "/" + part;
                    if (!IsDirectory(path)) Fs().CreateDirectory(path);
                }
                if (slash == std::string::npos) break;
                pos = slash + 1;
            }
        }
        std::string out;
        const char* eol = text.crlf ? "\r\n" : "\n";
        for (const auto& line : text.lines) {
            out += line;
            out += eol;
        }
        AtomicWriter writer(fileName);
        writer.Output().Write(out.data(), out.size());
        writer.Commit();
    } catch (const FileError&) {
        throw EIniFileException("Unable to write to " + fileName);
    }
}

// The lines [first, end) of the first section called name; first is the
// section line itself. nullopt when there is no such section.
std::optional<std::pair<size_t, size_t>> FindSection(const IniText& text, const std::string& name) {
    // A section runs until the next header line or the end of the file; a later section with the
    // same name is never reached here.
    for (size_t i = 0; i < text.lines.size(); ++i) {
        IniLine l = Classify(text.lines[i]);
        if (l.kind != IniLine::Section || !SameIniName(l.name, name)) continue;
        size_t j = i + 1;
        while (j < text.lines.size() && Classify(text.lines[j]).kind != IniLine::Section) ++j;
        return std::make_pair(i, j);
    }
    return std::nullopt;
}

std::optional<size_t> FindKey(const IniText& text, std::pair<size_t, size_t> range, const std::string& key) {
    // Starting after range.first skips the header line itself.
    for (size_t i = range.first + 1; i < range.second; ++i) {
        IniLine l = Classify(text.lines[i]);
        if (l.kind == IniLine::Key && SameIniName(l.name, key)) return i;
    }
    return std::nullopt;
}

// An empty value ("k=") gives an empty string, not nullopt; nullopt means the section or the key
// is absent.
std::optional<std::string> Lookup(const std::string& fileName, const std::string& section, const std::string& key) {
    IniText text = Load(fileName);
    auto range = FindSection(text, section);
    if (!range) return std::nullopt;
    auto at = FindKey(text, *range, key);
    if (!at) return std::nullopt;
    return Classify(text.lines[*at]).value;
}

// Accepts an optional sign and a 0x or 0X prefix for hex; the rest of the trimmed text must be all
// digits. Example: "-0x10" gives -16, while "12a" and "0x" fail.
std::optional<int64_t> ParseInteger(const std::string& s) {
    std::string t = Trim(s);
    bool negative = false;
    size_t pos = 0;
    if (pos < t.size() && (t[pos] == '-' || t[pos] == '+')) negative = t[pos++] == '-';
    int base = 10;
    if (t.size() > pos + 1 && t[pos] == '0' && (t[pos + 1] == 'x' || t[pos + 1] == 'X')) base = 16, pos += 2;
    if (pos >= t.size()) return std::nullopt;
    uint64_t v = 0;
    auto [end, ec] = std::from_chars(t.data() + pos, t.data() + t.size(), v, base);
    if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
    // A magnitude one above INT64_MAX is allowed only when negative, so "-9223372036854775808"
    // parses.
    if (v > static_cast<uint64_t>(INT64_MAX) + (negative ? 1 : 0)) return std::nullopt;
    // Negating in unsigned arithmetic before the cast gives the negative value without signed
    // overflow.
    return negative ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
}

// A line break would split the written line into two and change how the file reads back.
void CheckName(const std::string& what, const std::string& name, const std::string& fileName) {
    for (char c : name)
        if (c == '\n' || c == '\r')
            throw EIniFileException("Unable to write to " + fileName + ": a line break in the " + what);
}

} // namespace

bool SameIniName(const std::string& a, const std::string& b) {
    return SameTextAscii(a, b);
}

IniFile::IniFile(std::string fileName) : FFileName(std::move(fileName)) {}

std::string IniFile::ReadString(const std::string& section, const std::string& key,
                                const std::string& defaultValue) const {
    auto v = Lookup(FFileName, section, key);
    return v ? *v : defaultValue;
}

int64_t IniFile::ReadInteger(const std::string& section, const std::string& key, int64_t defaultValue) const {
    auto v = Lookup(FFileName, section, key);
    // A value that does not parse as an integer gives the default, not zero.
    if (!v) return defaultValue;
    auto n = ParseInteger(*v);
    return n ? *n : defaultValue;
}

bool IniFile::ReadBool(const std::string& section, const std::string& key, bool defaultValue) const {
    // Any nonzero integer reads as true; text such as "yes" is not an integer and gives the
    // default.
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void IniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
    CheckName("section name", section, FFileName);
    CheckName("key name", key, FFileName);
    CheckName("value", value, FFileName);
    // A '=' in the key would split at a different place when read back, and a ']' in the section
    // would cut its name short.
    if (Trim(key).empty() || key.find('=') != std::string::npos || section.find(']') != std::string::npos)
        throw EIniFileException("Unable to write to " + FFileName + ": invalid name");
    IniText text = Load(FFileName);
    std::string line = key + "=" + value;
    auto range = FindSection(text, section);
    if (!range) {
        // A new section is separated by one blank line unless the file already ends with one.
        if (!text.lines.empty() && !Trim(text.lines.back()).empty()) text.lines.emplace_back();
        text.lines.push_back("[" + section + "]");
        text.lines.push_back(line);
    } else if (auto at = FindKey(text, *range, key)) {
        // The whole line is replaced, so the old line's indentation and quoting are lost.
        text.lines[*at] = line;
    } else {
        // After the section's last non-blank line, so a blank line before the
        // next section stays where it was.
        size_t insert = range->second;
        while (insert > range->first + 1 && Trim(text.lines[insert - 1]).empty()) --insert;
        text.lines.insert(text.lines.begin() + static_cast<std::ptrdiff_t>(insert), line);
    }
    // The file is rewritten even when the value is unchanged.
    Save(FFileName, text);
}

void IniFile::WriteInteger(const std::string& section, const std::string& key, int64_t value) {
    WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

bool IniFile::SectionExists(const std::string& section) const {
    return FindSection(Load(FFileName), section).has_value();
}

bool IniFile::ValueExists(const std::string& section, const std::string& key) const {
    return Lookup(FFileName, section, key).has_value();
}

std::vector<std::string> IniFile::ReadSection(const std::string& section) const {
    std::vector<std::string> names;
    IniText text = Load(FFileName);
    auto range = FindSection(text, section);
    if (!range) return names;
    // Keys come in file order; names that differ only in ways SameIniName ignores are listed once,
    // with their first spelling.
    for (size_t i = range->first + 1; i < range->second; ++i) {
        IniLine l = Classify(text.lines[i]);
        if (l.kind != IniLine::Key) continue;
        bool seen = false;
        for (const auto& n : names) seen = seen || SameIniName(n, l.name);
        if (!seen) names.push_back(l.name);
    }
    return names;
}

std::vector<std::string> IniFile::ReadSections() const {
    std::vector<std::string> names;
    for (const auto& raw : Load(FFileName).lines) {
        IniLine l = Classify(raw);
        if (l.kind != IniLine::Section) continue;
        bool seen = false;
        for (const auto& n : names) seen = seen || SameIniName(n, l.name);
        if (!seen) names.push_back(l.name);
    }
    return names;
}

std::vector<std::string> IniFile::ReadSectionValues(const std::string& section) const {
    std::vector<std::string> pairs;
    // ReadString reloads the file for each key and returns the first matching key's value.
    for (const auto& key : ReadSection(section)) pairs.push_back(key + "=" + ReadString(section, key, ""));
    return pairs;
}

void IniFile::AddSection(const std::string& section) {
    CheckName("section name", section, FFileName);
    if (section.find(']') != std::string::npos)
        throw EIniFileException("Unable to write to " + FFileName + ": invalid name");
    IniText text = Load(FFileName);
    // An existing section leaves the file untouched.
    if (FindSection(text, section)) return;
    if (!text.lines.empty() && !Trim(text.lines.back()).empty()) text.lines.emplace_back();
    text.lines.push_back("[" + section + "]");
    Save(FFileName, text);
}

void IniFile::EraseSection(const std::string& section) {
    IniText text = Load(FFileName);
    bool changed = false;
    // Each pass removes one same-named section together with everything up to the next header,
    // comments and blank lines included, until none is left.
    while (auto range = FindSection(text, section)) {
        text.lines.erase(text.lines.begin() + static_cast<std::ptrdiff_t>(range->first),
                         text.lines.begin() + static_cast<std::ptrdiff_t>(range->second));
        changed = true;
    }
    if (changed) Save(FFileName, text);
}

void IniFile::DeleteKey(const std::string& section, const std::string& key) {
    IniText text = Load(FFileName);
    auto range = FindSection(text, section);
    if (!range) return;
    auto at = FindKey(text, *range, key);
    if (!at) return;
    // Only the first matching key is removed, so a later duplicate in the section becomes the one
    // read.
    text.lines.erase(text.lines.begin() + static_cast<std::ptrdiff_t>(*at));
    Save(FFileName, text);
}

} // namespace mv::platform
