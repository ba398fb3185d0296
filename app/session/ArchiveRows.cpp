#include "app/session/ArchiveRows.h"

#include "archive/framework/SharedRoutines.h"
#include "archive/framework/ZipCommon.h"
#include "vendorzip/VendorZip.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>

namespace mv {

namespace {

std::mutex iconMutex;
std::function<int32_t(const std::string&)> iconLookup;

} // namespace

void SetFileIconIndexHook(std::function<int32_t(const std::string&)> lookup) {
    std::lock_guard<std::mutex> lock(iconMutex);
    iconLookup = std::move(lookup);
}

int32_t FileIconIndex(const std::string& fileName) {
    std::function<int32_t(const std::string&)> lookup;
    {
        std::lock_guard<std::mutex> lock(iconMutex);
        lookup = iconLookup;
    }
    return lookup ? lookup(fileName) : 0;
}

void SplitStoredName(std::string_view stored, std::string& folder, std::string& name) {
    // A folder entry (its name ends with a separator) is the row of that folder.
    while (stored.size() > 1 && (stored.back() == '\\' || stored.back() == '/')) stored.remove_suffix(1);
    const size_t cut = stored.find_last_of("\\/");
    if (cut == std::string_view::npos) {
        folder.clear();
        name = stored;
        return;
    }
    folder = stored.substr(0, cut + 1);
    std::replace(folder.begin(), folder.end(), '/', '\\');
    name = stored.substr(cut + 1);
}

namespace {

bool EndsWithSeparator(std::string_view name) {
    return !name.empty() && (name.back() == '/' || name.back() == '\\');
}

// The icon and type of a row: a folder's own for a folder entry (asked for by
// the name with "/" at its end), else the file type's by the name's extension.
void SetKind(TArchiveRow& r, bool folder) {
    r.Folder = folder;
    const std::string asked = folder ? r.FileName + "/" : r.FileName;
    r.IconIndex = FileIconIndex(asked);
    r.TypeName = TZipCommon::FileTypeName(asked);
}

} // namespace

void RowFromEntry(const TArcEntryInfo& entry, const std::string& attributeText, TArchiveRow& r) {
    SplitStoredName(entry.FileName, r.Path, r.FileName);
    r.Encrypted = entry.Encrypted;
    SetKind(r, EndsWithSeparator(entry.FileName));
    r.Modified = entry.DateTime;
    r.Size = entry.UnpackedSize;
    r.Packed = entry.PackedSize;
    r.Ratio = entry.Ratio;
    r.Attributes = attributeText;
    for (char& c : r.Attributes) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    r.Crc = entry.CRC;
}

TArchiveRow RowFromEntry(const TArcEntryInfo& entry, const std::string& attributeText) {
    TArchiveRow r;
    RowFromEntry(entry, attributeText, r);
    return r;
}

std::string VendorAttributeLetters(int32_t attributes) {
    std::string s;
    if (attributes & 0x20) s += 'A';
    if (attributes & 0x10) s += 'D';
    if (attributes & 0x08) s += 'V';
    if (attributes & 0x04) s += 'S';
    if (attributes & 0x02) s += 'H';
    if (attributes & 0x01) s += 'R';
    return s;
}

void RowFromVendorListing(const TVzListingBlock& b, TArchiveRow& r) {
    const std::string_view name(b.Name, strnlen(b.Name, VzNameSize));
    SplitStoredName(name, r.Path, r.FileName);
    r.Encrypted = b.Encrypted == 1;
    SetKind(r, b.NotShown == 1 || EndsWithSeparator(name));
    const TVzSystemTime& t = b.Modified;
    r.Modified = t.wYear ? EncodeDateTime(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond) : 0;
    // The block carries 32-bit sizes; the library refuses larger ones rather than
    // wrapping them, so a negative value can only be damage: shown as 0.
    r.Size = b.FileSize > 0 ? b.FileSize : 0;
    r.Packed = b.PackedSize > 0 ? b.PackedSize : 0;
    r.Ratio = b.Ratio > 0 ? b.Ratio : 0;
    r.Attributes = VendorAttributeLetters(static_cast<uint16_t>(b.Attributes));
    r.Crc = b.Crc;
}

TArchiveRow RowFromVendorListing(const TVzListingBlock& b) {
    TArchiveRow r;
    RowFromVendorListing(b, r);
    return r;
}

} // namespace mv
