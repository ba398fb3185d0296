/*
 * Maps registry-style keys and typed values onto the sections and entries of one IniFile. A key's
 * path is resolved against the current key, then SectionOf turns it into a section name. Each
 * value is an entry whose text starts with a type prefix, which Split reads back. OpenKey sets
 * FCurrentPath and FOpen; every value call then finds its section through CurrentSection, and
 * RequireOpen throws while no key is open. Key lookups and deletions scan all section names, so a
 * key that only has sections below it still counts as existing.
 */
#include "platform/RegistryStore.h"

#include "platform/AppPaths.h"
#include "platform/FileSystem.h"

#include <charconv>
#include <cstdlib>

namespace mv::platform {

namespace {

// "a\\b\c\" -> "a\b\c": empty components dropped.
std::string NormalisePath(const std::string& path) {
    std::string out;
    size_t pos = 0;
    // The bound is <= so that the part after the last separator is also taken; a trailing "\"
    // yields one empty part, and an empty path returns "".
    while (pos <= path.size()) {
        size_t sep = path.find('\\', pos);
        std::string part = path.substr(pos, sep == std::string::npos ? std::string::npos : sep - pos);
        if (!part.empty()) {
            if (!out.empty()) out += '\\';
            out += part;
        }
        if (sep == std::string::npos) break;
        pos = sep + 1;
    }
    return out;
}

// HKEY_CURRENT_USER breaks out of the switch and reaches the final return, which also answers any
// value the switch does not name.
const char* RootName(TRootKey root) {
    switch (root) {
    case TRootKey::HKEY_CLASSES_ROOT: return "HKEY_CLASSES_ROOT";
    case TRootKey::HKEY_LOCAL_MACHINE: return "HKEY_LOCAL_MACHINE";
    case TRootKey::HKEY_CURRENT_USER: break;
    }
    return "HKEY_CURRENT_USER";
}

// Only the first prefix.size() characters are compared, with the same SameIniName test used for
// whole section names.
bool StartsWithName(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && SameIniName(text.substr(0, prefix.size()), prefix);
}

// The default value, named "", is stored under the entry name "@"; GetValueNames maps it back to
// "".
std::string StoredName(const std::string& name) {
    return name.empty() ? "@" : name;
}

struct Typed {
    TRegDataType type = TRegDataType::rdUnknown;
    std::string data;
};

// rfind(prefix, 0) == 0 is a starts-with test and is case-sensitive, so "SZ:x" reads as untyped
// text.
Typed Split(const std::string& raw) {
    if (raw.rfind("sz:", 0) == 0) return {TRegDataType::rdString, raw.substr(3)};
    if (raw.rfind("dword:", 0) == 0) return {TRegDataType::rdInteger, raw.substr(6)};
    if (raw.rfind("hex:", 0) == 0) return {TRegDataType::rdBinary, raw.substr(4)};
    // A value edited by hand without a type reads as text.
    return {TRegDataType::rdString, raw};
}

// Returns -1 for any character that is not a hex digit; ReadBinaryData treats -1 as malformed
// data.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

RegistryStore::RegistryStore() : RegistryStore(DefaultFileName()) {}

RegistryStore::RegistryStore(std::string fileName) : FIni(std::move(fileName)) {}

std::string RegistryStore::DefaultFileName() {
    return RegistryFilePath();
}

// The open path belongs to the old root, so the key is closed rather than reused under the new
// root.
void RegistryStore::SetRootKey(TRootKey root) {
    FRootKey = root;
    CloseKey();
}

// A relative key is joined to the current path only while a key is open. For example, with
// "Software" open, "App\Sub" becomes "Software\App\Sub".
std::string RegistryStore::Resolve(const std::string& key) const {
    if (!key.empty() && key[0] == '\\') return NormalisePath(key);
    if (FOpen && !FCurrentPath.empty()) return NormalisePath(FCurrentPath + "\\" + key);
    return NormalisePath(key);
}

// Current-user sections are named by the bare path; other roots get a prefix. For example,
// HKEY_LOCAL_MACHINE with "Software\X" gives "HKEY_LOCAL_MACHINE\Software\X". An empty path names
// the root's section.
std::string RegistryStore::SectionOf(const std::string& path) const {
    if (FRootKey == TRootKey::HKEY_CURRENT_USER)
        return path.empty() ? std::string(RootName(FRootKey)) : path;
    return path.empty() ? std::string(RootName(FRootKey)) : std::string(RootName(FRootKey)) + "\\" + path;
}

std::string RegistryStore::CurrentSection() const {
    return SectionOf(FCurrentPath);
}

void RegistryStore::RequireOpen() const {
    if (!FOpen) throw ERegistryException("No registry key is open");
}

// Only a store with no sections left and an existing regular file is removed. Errors while
// removing the folder are swallowed, so the result reports only the file.
bool RegistryStore::RemoveFileIfEmpty() {
    if (!FIni.ReadSections().empty()) return false;
    FileInfo info;
    if (!Fs().Stat(FIni.FileName(), info) || !info.IsRegular) return false;
    Fs().RemoveFile(FIni.FileName());
    const std::string folder = DirectoryOf(FIni.FileName());
    try {
        if (!folder.empty() && Fs().ListDirectory(folder).empty()) Fs().RemoveDirectory(folder);
    } catch (const FileError&) {
    }
    return true;
}

bool RegistryStore::KeyExists(const std::string& key) const {
    std::string section = SectionOf(Resolve(key));
    for (const auto& s : FIni.ReadSections())
        if (SameIniName(s, section) || StartsWithName(s, section + "\\")) return true;
    return false;
}

bool RegistryStore::OpenKey(const std::string& key, bool canCreate) {
    std::string path = Resolve(key);
    // path is already resolved, so the leading "\" stops KeyExists from resolving it against the
    // current key a second time.
    if (!KeyExists("\\" + path)) {
        if (!canCreate) return false;
        // The new key gets an empty section, so it exists before any value is written.
        FIni.AddSection(SectionOf(path));
    }
    FCurrentPath = path;
    FOpen = true;
    return true;
}

bool RegistryStore::OpenKeyReadOnly(const std::string& key) {
    return OpenKey(key, false);
}

void RegistryStore::CloseKey() {
    FCurrentPath.clear();
    FOpen = false;
}

// Works without an open key; the key is resolved relative to the current key, and the key's own
// section plus every section below it is erased.
bool RegistryStore::DeleteKey(const std::string& key) {
    std::string section = SectionOf(Resolve(key));
    bool found = false;
    for (const auto& s : FIni.ReadSections()) {
        if (SameIniName(s, section) || StartsWithName(s, section + "\\")) {
            FIni.EraseSection(s);
            found = true;
        }
    }
    return found;
}

std::vector<std::string> RegistryStore::GetKeyNames() const {
    RequireOpen();
    std::string prefix = CurrentSection() + "\\";
    std::vector<std::string> names;
    for (const auto& s : FIni.ReadSections()) {
        if (!StartsWithName(s, prefix)) continue;
        std::string rest = s.substr(prefix.size());
        // Only the first component after the prefix is kept. For example, with "A" open, "A\B\C"
        // gives "B".
        std::string child = rest.substr(0, rest.find('\\'));
        if (child.empty()) continue;
        bool seen = false;
        // Duplicates are found without regard to case, so "A\B" and "A\b\X" yield only the first
        // spelling seen.
        for (const auto& n : names) seen = seen || SameIniName(n, child);
        if (!seen) names.push_back(child);
    }
    return names;
}

std::vector<std::string> RegistryStore::GetValueNames() const {
    RequireOpen();
    std::vector<std::string> names = FIni.ReadSection(CurrentSection());
    for (auto& n : names)
        if (n == "@") n.clear();
    return names;
}

bool RegistryStore::ValueExists(const std::string& name) const {
    RequireOpen();
    return FIni.ValueExists(CurrentSection(), StoredName(name));
}

TRegDataType RegistryStore::GetDataType(const std::string& name) const {
    if (!ValueExists(name)) return TRegDataType::rdUnknown;
    return Split(FIni.ReadString(CurrentSection(), StoredName(name), "")).type;
}

bool RegistryStore::DeleteValue(const std::string& name) {
    if (!ValueExists(name)) return false;
    FIni.DeleteKey(CurrentSection(), StoredName(name));
    return true;
}

std::string RegistryStore::ReadString(const std::string& name) const {
    // Unlike the other readers, a missing value returns "" without a type check. ValueExists still
    // throws when no key is open.
    if (!ValueExists(name)) return "";
    Typed v = Split(FIni.ReadString(CurrentSection(), StoredName(name), ""));
    if (v.type != TRegDataType::rdString) throw ERegistryException("Invalid data type for '" + name + "'");
    return v.data;
}

int32_t RegistryStore::ReadInteger(const std::string& name) const {
    if (!ValueExists(name)) throw ERegistryException("Failed to get data for '" + name + "'");
    Typed v = Split(FIni.ReadString(CurrentSection(), StoredName(name), ""));
    if (v.type != TRegDataType::rdInteger) throw ERegistryException("Invalid data type for '" + name + "'");
    int64_t n = 0;
    // The whole text must parse, and from_chars rejects a leading "+" and blanks. Values from
    // INT32_MIN to UINT32_MAX pass, and those above INT32_MAX wrap, so "4294967295" reads as -1.
    auto [end, ec] = std::from_chars(v.data.data(), v.data.data() + v.data.size(), n);
    if (ec != std::errc() || end != v.data.data() + v.data.size() || n < INT32_MIN || n > UINT32_MAX)
        throw ERegistryException("Failed to get data for '" + name + "'");
    return static_cast<int32_t>(n);
}

std::vector<uint8_t> RegistryStore::ReadBinaryData(const std::string& name) const {
    if (!ValueExists(name)) throw ERegistryException("Failed to get data for '" + name + "'");
    Typed v = Split(FIni.ReadString(CurrentSection(), StoredName(name), ""));
    if (v.type != TRegDataType::rdBinary) throw ERegistryException("Invalid data type for '" + name + "'");
    std::vector<uint8_t> bytes;
    size_t i = 0;
    while (i < v.data.size()) {
        // Commas and spaces may appear anywhere and are skipped, so "0a,FF" and "0aff" both give
        // {10, 255}.
        if (v.data[i] == ',' || v.data[i] == ' ') {
            ++i;
            continue;
        }
        int hi = HexDigit(v.data[i]);
        // Each byte needs two adjacent hex digits; an odd digit count or a digit split by a
        // separator throws.
        int lo = i + 1 < v.data.size() ? HexDigit(v.data[i + 1]) : -1;
        if (hi < 0 || lo < 0) throw ERegistryException("Failed to get data for '" + name + "'");
        bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
        i += 2;
    }
    return bytes;
}

// Values are written inside one pair of quotes, which the ini rules remove on
// reading, so blanks at either end of a text survive.
void RegistryStore::WriteString(const std::string& name, const std::string& value) {
    RequireOpen();
    FIni.WriteString(CurrentSection(), StoredName(name), "\"sz:" + value + "\"");
}

void RegistryStore::WriteInteger(const std::string& name, int32_t value) {
    RequireOpen();
    // std::to_string writes negative numbers with a leading "-", a form the from_chars parse in
    // ReadInteger accepts.
    FIni.WriteString(CurrentSection(), StoredName(name), "\"dword:" + std::to_string(value) + "\"");
}

void RegistryStore::WriteBinaryData(const std::string& name, const std::vector<uint8_t>& data) {
    RequireOpen();
    // Writes lower-case pairs separated by commas: {10, 255} becomes "hex:0a,ff". An empty vector
    // writes "hex:", which reads back as no bytes.
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < data.size(); ++i) {
        if (i) text += ',';
        text += digits[data[i] >> 4];
        text += digits[data[i] & 15];
    }
    FIni.WriteString(CurrentSection(), StoredName(name), "\"hex:" + text + "\"");
}

} // namespace mv::platform
