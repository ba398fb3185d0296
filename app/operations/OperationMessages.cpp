/*
 * Builds the closing texts shown after archive writes and extractions, in the user's terms. The
 * extraction results come as a code plus per-entry warnings, or as an error plus lists of damaged
 * and skipped names. Those names are sorted into sections: links, names that leave the folder,
 * names with control characters, unwritten and encrypted entries. Each section lists at most ten
 * names. ProbeTarget checks the destination's free space after a run, and ExtractResultText uses
 * that to choose between a full-disk message and other write failures. Reported skipped names are
 * turned back into their stored bytes, so the same rules classify them as the warnings' names.
 */
#include "app/operations/OperationMessages.h"

#include "app/common/LangStr.h"
#include "app/common/MessageBox.h"
#include "app/session/VendorBinding.h"
#include "archive/framework/ArcErrors.h"
#include "archive/framework/TextUtils.h"
#include "resources/ArcErrorNumbers.h"
#include "platform/FileSystem.h"
#include "vendorzip/VendorZip.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace mv {

namespace {

// At most this many names are listed; the rest are counted.
constexpr size_t ListedNames = 10;

std::string NameList(const std::vector<std::string>& names) {
    std::string out;
    // With 12 names, the first 10 are listed, each on an indented line, followed by "\n   ...
    // (+2)".
    for (size_t i = 0; i < names.size() && i < ListedNames; ++i) out += "\n   " + names[i];
    if (names.size() > ListedNames) out += "\n   ... (+" + std::to_string(names.size() - ListedNames) + ")";
    return out;
}

// Adds a name once: an engine may report one entry both as skipped and as a warning.
void AddOnce(std::vector<std::string>& names, const std::string& name) {
    // A linear search keeps the first-seen order. The lists are small, since only ten names are
    // ever shown.
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}

bool HasControlCharacters(const std::string& name) {
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
    return false;
}

// A name with its control characters written as "\xNN", so that it can be read.
std::string EscapedName(const std::string& name) {
    std::string out;
    for (const char c : name) {
        // For example, a line feed becomes the four characters "\x0A". All other bytes, including
        // non-ASCII ones, pass through unchanged.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    return out;
}

// A name as the archive components report it (control characters written as "\n",
// "\r", "\t" or "\xnn") back to its stored bytes; names with no such escapes, or
// whose escapes do not come from that rule, stay as they are.
std::string StoredFormOf(const std::string& reported) {
    std::string raw;
    for (size_t i = 0; i < reported.size(); ++i) {
        const char c = reported[i];
        if (c != '\\' || i + 1 >= reported.size()) {
            raw += c;
            continue;
        }
        const char next = reported[i + 1];
        // The short escapes cover only line feed, carriage return and tab. Any other backslash is
        // copied as it is.
        if (next == 'n' || next == 'r' || next == 't') {
            raw += next == 'n' ? '\n' : next == 'r' ? '\r' : '\t';
            ++i;
        } else if (next == 'x' && i + 3 < reported.size() && std::isxdigit(static_cast<unsigned char>(reported[i + 2])) &&
                   std::isxdigit(static_cast<unsigned char>(reported[i + 3]))) {
            // Both digits must be present and must be hex, so a trailing "\x4" stays literal.
            raw += static_cast<char>(std::stoi(reported.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            raw += c;
        }
    }
    // The decoded form is kept only when it contains control characters and escaping it again
    // gives back exactly the reported text. For example, "dir\x41" decodes to "dirA", which has no
    // control characters, so the reported form is kept.
    return HasControlCharacters(raw) && EscapeControlChars(raw) == reported ? raw : reported;
}

// The sections naming entries skipped for their names: those that would leave the
// destination folder and those holding control characters. Appended to text.
void AddSkippedNames(std::string& text, const std::vector<std::string>& leaving, const std::vector<std::string>& controls) {
    // Each section is separated from any text before it by a blank line. When text is empty, the
    // section starts it.
    if (!leaving.empty()) text += (text.empty() ? "" : "\n\n") + LoadLangStr(4415) + NameList(leaving);
    if (!controls.empty()) text += (text.empty() ? "" : "\n\n") + LoadLangStr(4944) + NameList(controls);
}

// Walks up one component at a time until it finds a directory. The search starts before a trailing
// slash, so "/mnt/a/b/" becomes "/mnt/a", then "/mnt", then "/". A relative "x" with no parent
// left becomes ".".
std::string NearestExistingFolder(std::string folder) {
    while (!folder.empty() && folder != "/") {
        if (platform::IsDirectory(folder)) return folder;
        const size_t slash = folder.find_last_of('/', folder.size() > 1 ? folder.size() - 2 : 0);
        folder = slash == std::string::npos ? std::string() : folder.substr(0, slash == 0 ? 1 : slash);
    }
    return folder.empty() ? "." : folder;
}

} // namespace

std::string WriterResultText(int code, const std::string& archive) {
    // A full disk names the archive. Other codes are looked up as language strings first, and
    // ArcErrorMessage is used when that text is empty.
    if (code == arcerr::DiskFull || code == arcerr::NotEnoughSpace) return LoadLangStr(4411) + "\n   " + archive;
    std::string text = LoadLangStr(code);
    if (text.empty()) text = ArcErrorMessage(code);
    return code == arcerr::WriteError || code == arcerr::OpenError ? text + "\n   " + archive : text;
}

bool NameLeavesFolder(const std::string& name) {
    if (name.empty()) return false;
    // A leading slash or backslash, or a drive-style ':' as the second character, makes the name
    // absolute.
    if (name[0] == '/' || name[0] == '\\' || (name.size() > 1 && name[1] == ':')) return true;
    size_t at = 0;
    while (at <= name.size()) {
        size_t end = name.find_first_of("/\\", at);
        if (end == std::string::npos) end = name.size();
        // Only a component that is exactly ".." counts: "a/../b" leaves the folder, but "a..b" and
        // "..." do not. The loop ends when at passes the end after the last component.
        if (end - at == 2 && name.compare(at, 2, "..") == 0) return true;
        at = end + 1;
    }
    return false;
}

TTargetState ProbeTarget(const std::string& folder, int64_t needed) {
    TTargetState state;
    const std::string existing = NearestExistingFolder(folder);
    platform::SpaceInfo space;
    int error = 0;
    // ReadOnly is never set here. When the volume's space cannot be read, DiskFull also stays
    // false. For example, with needed 5000 and 4096 bytes free, the disk counts as full.
    if (platform::Fs().GetSpace(existing, space, error))
        state.DiskFull = space.FreeBytes == 0 || (needed > 0 && space.FreeBytes < static_cast<uint64_t>(needed));
    return state;
}

std::string ExtractResultText(int code, const std::vector<std::pair<std::string, int>>& warnings,
                              const std::string& folder, const TTargetState& target, bool cancelled,
                              const std::string& context, uint8_t& kind) {
    kind = mkError;
    // When the run was cancelled, the box is informational and no warnings are reported.
    if (cancelled || code == vzr::Aborted || code == vzr::PasswordCancelled) {
        // The user's own choice: told, not reported as a failure.
        kind = mkInformation;
        return LoadLangStr(4412);
    }
    std::vector<std::string> links, leaving, unwritten, aes, controls;
    bool denied = target.ReadOnly || code == vzr::TargetDenied;
    // A read-only file system is told as such: no permission would help there.
    bool readOnlyVolume = code == vzr::TargetReadOnly;
    // The else-if order decides the section: a BadEntry that leaves the folder is listed only
    // there, even when it also holds control characters.
    for (const auto& [name, c] : warnings) {
        if (c == vzr::LinkSkipped)
            AddOnce(links, name);
        else if (c == vzr::BadEntry && NameLeavesFolder(name))
            AddOnce(leaving, name);
        else if (c == vzr::BadEntry && HasControlCharacters(name))
            AddOnce(controls, EscapedName(name));
        else if (c == vzr::AesEntry)
            AddOnce(aes, name);
        else if (c == vzr::WriteFailed || c == vzr::CannotMakeFolder || c == vzr::TargetDenied ||
                 c == vzr::TargetReadOnly)
            AddOnce(unwritten, name);
        // These flags follow every warning, whichever list the name went to.
        denied = denied || c == vzr::TargetDenied;
        readOnlyVolume = readOnlyVolume || c == vzr::TargetReadOnly;
    }
    const bool writing = code == vzr::WriteFailed || code == vzr::CannotMakeFolder || code == vzr::TargetDenied ||
                         code == vzr::TargetReadOnly || !unwritten.empty();
    std::string text;
    // The first matching cause sets the main text, in this order: read-only volume, then denied
    // access, then full disk, then unwritten names, then encrypted entries. Skipped sections alone
    // leave the main text empty. Only when nothing else applies does the library's own code text
    // appear.
    if (writing && readOnlyVolume)
        text = LoadLangStr(6900) + "\n   " + folder;
    else if (writing && denied)
        text = LoadLangStr(4410) + "\n   " + folder;
    else if (writing && target.DiskFull)
        text = LoadLangStr(4411) + NameList(unwritten);
    else if (!unwritten.empty())
        text = LoadLangStr(4416) + NameList(unwritten);
    else if (!aes.empty())
        text = LoadLangStr(4417) + ":" + NameList(aes);
    else if (!links.empty() || !leaving.empty() || !controls.empty())
        text.clear();
    else
        text = VendorErrorText(code, context);
    // The skipped sections are appended after the main text, with links before names that leave
    // the folder or hold control characters.
    if (!links.empty()) text += (text.empty() ? "" : "\n\n") + LoadLangStr(4414) + NameList(links);
    AddSkippedNames(text, leaving, controls);
    return text;
}

bool IsDamageError(int code) {
    switch (code) {
    case arcerr::HeaderError:
    case arcerr::BlockError:
    case arcerr::HuffmanError:
    case arcerr::BitCountError:
    case arcerr::IncompleteCode:
    case arcerr::CorruptEntry:
    case arcerr::CrcError:
    case arcerr::BadDecodeTree:
    case arcerr::ArchiveEndNotFound:
    case arcerr::ReadError:
    case arcerr::HeaderCrcError:
    case arcerr::HeaderIdError:
    case arcerr::InconsistentBitCounts:
    case arcerr::InvalidLengths:
    case arcerr::LocalHeaderMismatch:
    case arcerr::NoHeader:
    case arcerr::DuplicateShannonFano:
    case arcerr::StackOverflow:
        return true;
    default:
        return false;
    }
}

std::string ReaderResultText(const std::string& error, bool damagedArchive, const std::vector<std::string>& damaged,
                             const std::vector<std::string>& skipped) {
    std::string text = error;
    if (!damaged.empty()) {
        std::vector<std::string> names;
        // A member reported several times is listed once.
        for (const std::string& name : damaged) AddOnce(names, name);
        text += (text.empty() ? "" : "\n\n") + LoadLangStr(51) + NameList(names);
    }
    std::vector<std::string> leaving, controls;
    for (const std::string& reported : skipped) {
        // A skipped name that neither leaves the folder nor holds control characters in its stored
        // form is not listed.
        const std::string raw = StoredFormOf(reported);
        if (NameLeavesFolder(raw))
            AddOnce(leaving, raw);
        else if (HasControlCharacters(raw))
            AddOnce(controls, EscapedName(raw));
    }
    AddSkippedNames(text, leaving, controls);
    // The hint for a damaged archive always comes last, after every list.
    if (damagedArchive) text += (text.empty() ? "" : "\n\n") + LoadLangStr(4945);
    return text;
}

} // namespace mv
