/*
 * Reads the self-extracting installer's own file. The constructor finds the zip end record in the
 * file's tail, follows its comment to the CRC-checked settings block, parses the block's fields
 * and lists the central directory's entries. When no end record is found, Salvage instead searches
 * for the settings block and walks the local headers after it to name the member the file is cut
 * in; that becomes the fault and the entry list stays empty. Extract reads an entry's local
 * header, decrypts through EntryInput when needed, decodes stored or deflated data into
 * EntryOutput and checks size and CRC, mapping every failure to an EContainerError with the
 * entry's name and a TDamage kind. Check and PasswordOpens run Extract into a file that discards
 * its bytes.
 */
#include "app/packager/stub/SfxContainer.h"

#include "archive/codecs/CodecIo.h"
#include "archive/codecs/Inflate.h"
#include "archive/framework/Crc.h"
#include "archive/framework/ZipCrypt.h"
#include "archive/framework/ZipRecords.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace mv::sfx {

namespace {

// Compared over sizeof Magic, seven bytes, so the NUL that ends it is part of the marker both in
// the block check and in the search.
constexpr char Magic[] = "MVSFX1";

// A short read raises an EContainerError with no member. Extract turns that into a truncation of
// the entry it is reading; in the constructor it passes on as is.
std::vector<uint8_t> ReadAt(platform::File& f, int64_t position, size_t count) {
    std::vector<uint8_t> bytes(count);
    if (f.ReadAt(position, bytes.data(), count) != count) throw EContainerError("the installer is truncated");
    return bytes;
}

// Feeds an entry's packed bytes, decrypted when a password is in use.
class EntryInput : public CodecInput {
public:
    EntryInput(platform::File& f, int64_t position, uint64_t remaining, TZipKeys* keys)
        : file(f), position(position), remaining(remaining), keys(keys) {}
    size_t Read(uint8_t* buf, size_t n) override {
        // Never reads past the entry's packed size, so the decoder sees end of input exactly where
        // the entry's data ends. Each block is decrypted in place, in read order, which the keys'
        // running state relies on.
        const size_t k = static_cast<size_t>(std::min<uint64_t>(n, remaining));
        if (!k) return 0;
        if (file.ReadAt(position, buf, k) != k) throw EContainerError("the installer is truncated");
        if (keys) keys->DecryptBlock(buf, buf, k);
        position += static_cast<int64_t>(k);
        remaining -= k;
        return k;
    }

private:
    platform::File& file;
    int64_t position;
    uint64_t remaining;
    TZipKeys* keys;
};

// A file the decoded bytes could not be written to (a full disk, say): carried
// past the handlers that take the installer's own read errors for damage.
struct EOutputFailed {
    // The write error exactly as it came; Extract rethrows it unchanged.
    platform::FileError Error;
};

// Takes decoded bytes, runs the CRC and hands them on (or drops them).
class EntryOutput : public CodecOutput {
public:
    EntryOutput(platform::File* out, const std::function<void(uint64_t)>& onWritten)
        : out(out), onWritten(onWritten) {}
    void Write(const uint8_t* buf, size_t n) override {
        // The CRC and byte count are updated before the write is attempted.
        UpdateCRC32(buf, n, crc);
        written += n;
        try {
            if (out) out->Write(buf, n);
        } catch (const platform::FileError& e) {
            // Wrapped so that Extract's handler for platform::FileError, which reports the
            // installer's own read failures as damaged data, does not take it.
            throw EOutputFailed{e};
        }
        // The callback gets the running total, for example 65536 and then 131072 for two full
        // stored blocks.
        if (onWritten) onWritten(written);
    }
    // The running CRC is finalised by XOR with the seed it started from.
    uint32_t Crc() const { return crc ^ CrcSeed; }
    uint64_t written = 0;

private:
    platform::File* out;
    // Held by reference, so the function passed in must outlive the sink, as Extract's own
    // parameter does.
    const std::function<void(uint64_t)>& onWritten;
    uint32_t crc = CrcSeed;
};

} // namespace

// The stored name a\.\b//c gives a/b/c, and "dir/" gives "dir". "/x", "C:x" and "a/../b" give "",
// and a name made only of "." and "/" parts also ends up "". The drive test looks only at the
// second character.
std::string SafeEntryName(const std::string& stored) {
    std::string name = stored;
    std::replace(name.begin(), name.end(), '\\', '/');
    if (name.empty() || name[0] == '/') return {};
    if (name.size() >= 2 && name[1] == ':') return {};
    std::string out;
    size_t start = 0;
    // The loop runs once past the last slash (start may equal the size), so the final component,
    // possibly empty, is handled like the others.
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        const std::string part = name.substr(start, end - start);
        if (part == "..") return {};
        if (!part.empty() && part != ".") {
            if (!out.empty()) out += '/';
            out += part;
        }
        start = end + 1;
    }
    return out;
}

// The fields "key=<length>:<bytes>\n" of a settings block from `from` on. A
// block found by searching (stopAtGarbage) ends at the first byte that starts no
// field; one located by the end record must be whole.
void TSfxContainer::ReadSettings(const std::vector<uint8_t>& block, size_t from, bool stopAtGarbage) {
    // For example, "title=5:Hello\n" stores title = "Hello": the digits give the length, the value
    // starts after the colon, and the byte just past it must be the newline. A later field with
    // the same key replaces the earlier value.
    for (size_t p = from; p < block.size();) {
        const auto eq = std::find(block.begin() + static_cast<ptrdiff_t>(p), block.end(), '=');
        const auto colon = std::find(eq, block.end(), ':');
        const std::string key(block.begin() + static_cast<ptrdiff_t>(p), eq);
        const std::string digits(eq == block.end() ? eq : eq + 1, colon);
        // Keys are 1 to 39 characters of lowercase letters, digits and dots. At most nine length
        // digits keep n below one billion, so at + n stays small.
        const bool keyOk = !key.empty() && key.size() < 40 && std::all_of(key.begin(), key.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.';
        });
        const bool ok = keyOk && eq != block.end() && colon != block.end() && !digits.empty() && digits.size() <= 9 &&
                        std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
        const size_t n = ok ? std::stoul(digits) : 0;
        const size_t at = ok ? static_cast<size_t>(colon - block.begin()) + 1 : 0;
        // The value and its newline must lie wholly inside the block, so a value cut short counts
        // as garbage.
        if (!ok || at + n >= block.size() || block[at + n] != '\n') {
            if (stopAtGarbage) return;
            throw EContainerError("the installer's settings are damaged");
        }
        FSettings[key] = std::string(block.begin() + static_cast<ptrdiff_t>(at),
                                     block.begin() + static_cast<ptrdiff_t>(at + n));
        p = at + n + 1;
    }
}

// A file cut short: its end record is gone. The settings block is searched for
// (the magic followed by a field), and the members that follow it are walked by
// their local headers to name the one the file ends in (or after).
void TSfxContainer::Salvage(int64_t size) {
    constexpr size_t chunk = 1 << 20;
    const int64_t limit = std::min<int64_t>(size, 64 << 20);
    int64_t blockAt = -1;
    // Chunks of 1 MiB overlap by 64 bytes, so a marker and key that straddle a chunk boundary are
    // still seen. Only the first 64 MiB are searched, and a short read ends the search.
    for (int64_t at = 0; at < limit && blockAt < 0; at += chunk - 64) {
        const size_t n = static_cast<size_t>(std::min<int64_t>(chunk, size - at));
        std::vector<uint8_t> bytes(n);
        if (FFile->ReadAt(at, bytes.data(), n) != n) break;
        // The marker must be followed by a key of 1 to 11 allowed characters and "=", so a stray
        // copy of the marker is not taken for the block. The bound keeps k[len] up to k[12] inside
        // the chunk.
        for (size_t p = 0; p + sizeof Magic + 12 < n; ++p) {
            if (std::memcmp(bytes.data() + p, Magic, sizeof Magic) != 0) continue;
            const uint8_t* k = bytes.data() + p + sizeof Magic;
            size_t len = 0;
            while (len < 12 && ((k[len] >= 'a' && k[len] <= 'z') || k[len] == '.' || (k[len] >= '0' && k[len] <= '9')))
                ++len;
            if (len && len < 12 && k[len] == '=') {
                blockAt = at + static_cast<int64_t>(p);
                break;
            }
        }
    }
    std::string member;
    FSettingsAt = blockAt;
    if (blockAt >= 0) {
        const size_t n = static_cast<size_t>(std::min<int64_t>(size - blockAt, 64 << 20));
        std::vector<uint8_t> block(n);
        if (FFile->ReadAt(blockAt, block.data(), n) == n) {
            // Fields are read until the first one that is not whole, so the settings before the
            // cut survive.
            ReadSettings(block, sizeof Magic, true);
            // The block's own length: the end of its last field.
            size_t p = sizeof Magic;
            // Each field's end is recomputed from the stored value's length: after
            // "key=5:Hello\n", p moves past the newline. The walk stops at the first key that was
            // not stored, where the members are taken to begin.
            for (;;) {
                const auto colon = std::find(block.begin() + static_cast<ptrdiff_t>(p), block.end(), ':');
                const auto eq = std::find(block.begin() + static_cast<ptrdiff_t>(p), colon, '=');
                if (colon == block.end() || eq == colon) break;
                const std::string key(block.begin() + static_cast<ptrdiff_t>(p), eq);
                const auto it = FSettings.find(key);
                if (it == FSettings.end()) break;
                const size_t next = static_cast<size_t>(colon - block.begin()) + 1 + it->second.size() + 1;
                if (next > block.size()) break;
                p = next;
            }
            // Each local header's sizes lead to the next: header, name, extra field and compressed
            // data. member keeps the last name read, so the fault names the entry the cut falls in
            // or follows.
            for (int64_t at = blockAt + static_cast<int64_t>(p); at + int64_t(ZipLocalHeaderSize) <= size;) {
                uint8_t head[ZipLocalHeaderSize];
                TZipLocalHeader local;
                if (FFile->ReadAt(at, head, sizeof head) != sizeof head ||
                    ReadZipLocalHeader(head, sizeof head, local) != TZipRecordStatus::zrOk)
                    break;
                std::string name(local.NameLength, '\0');
                if (FFile->ReadAt(at + int64_t(ZipLocalHeaderSize), name.data(), name.size()) != name.size()) {
                    name.clear();
                }
                if (!name.empty()) member = name;
                if (name.empty() || (local.Flags & 8)) break; // sizes only after the data: the walk ends here
                at += int64_t(ZipLocalHeaderSize) + local.NameLength + local.ExtraLength + local.CompressedSize;
            }
        }
    }
    // The settings found stay readable while Entries() stays empty; Fault() reports the
    // truncation.
    FFault = std::make_unique<EContainerError>(
        member.empty() ? "the installer is truncated" : "the installer is truncated in or after " + member, member,
        TDamage::dmTruncated);
}

TSfxContainer::TSfxContainer(const std::string& path) {
    try {
        FFile = platform::Fs().Open(path, platform::OpenMode::Read);
        const int64_t size = FFile->Size();
        // The end record and its comment are looked for in the last ZipMaxEndWindow bytes, or in
        // the whole file when it is smaller.
        const size_t tailSize = static_cast<size_t>(std::min<int64_t>(size, ZipMaxEndWindow));
        const std::vector<uint8_t> tail = ReadAt(*FFile, size - static_cast<int64_t>(tailSize), tailSize);
        TZipEndRecord end;
        int64_t endAt = -1;
        // Scans backward from the last offset where a whole end record fits. A candidate counts
        // only when its comment runs exactly to the end of the file, which rejects the signature
        // turning up inside the comment or the data. A file shorter than one record skips the loop
        // and is salvaged.
        for (size_t p = tailSize >= ZipEndRecordSize ? tailSize - ZipEndRecordSize + 1 : 0; p-- > 0;) {
            if (ReadZipEndRecord(tail.data() + p, tailSize - p, end) == TZipRecordStatus::zrOk &&
                p + ZipEndRecordSize + end.CommentLength == tailSize) {
                endAt = size - static_cast<int64_t>(tailSize) + static_cast<int64_t>(p);
                break;
            }
        }
        if (endAt < 0) {
            Salvage(size);
            return;
        }
        // The central directory must end at or before the end record.
        if (int64_t(end.CentralOffset) + int64_t(end.CentralSize) > endAt)
            throw EContainerError("the installer's archive is damaged");

        // The locator and the settings block.
        const std::string comment(reinterpret_cast<const char*>(tail.data()) + (endAt - (size - int64_t(tailSize))) +
                                      ZipEndRecordSize,
                                  end.CommentLength);
        unsigned long long offset = 0, length = 0;
        unsigned crc = 0;
        // The locator comment gives the block's offset, length and CRC. The block must end before
        // the central directory and be at most 64 MiB.
        if (std::sscanf(comment.c_str(), "MVSFX1 %llu %llu %8X", &offset, &length, &crc) != 3 ||
            offset + length > static_cast<unsigned long long>(end.CentralOffset) || length > (64u << 20))
            throw EContainerError("the installer's settings cannot be found");
        const std::vector<uint8_t> block = ReadAt(*FFile, static_cast<int64_t>(offset), static_cast<size_t>(length));
        // The block's CRC is checked first, then its leading marker with the NUL. Fields after it
        // are parsed strictly, so any malformed field is an error here.
        if (Crc32Of(block.data(), block.size()) != crc || block.size() < sizeof Magic ||
            std::memcmp(block.data(), Magic, sizeof Magic) != 0)
            throw EContainerError("the installer's settings are damaged");
        ReadSettings(block, sizeof Magic, false);
        FSettingsAt = static_cast<int64_t>(offset);

        // The central directory.
        const std::vector<uint8_t> central = ReadAt(*FFile, end.CentralOffset, end.CentralSize);
        // Records are parsed back to back: each is its fixed part plus name, extra field and
        // comment, and one that would run past the directory is damage. Names are copied
        // unchanged.
        for (size_t p = 0; p < central.size();) {
            TZipCentralRecord rec;
            if (ReadZipCentralRecord(central.data() + p, central.size() - p, rec) != TZipRecordStatus::zrOk)
                throw EContainerError("the installer's archive is damaged");
            const size_t whole = ZipCentralRecordSize + rec.NameLength + rec.ExtraLength + rec.CommentLength;
            if (p + whole > central.size()) throw EContainerError("the installer's archive is damaged");
            TSfxEntry e;
            e.Name.assign(reinterpret_cast<const char*>(central.data()) + p + ZipCentralRecordSize, rec.NameLength);
            e.MadeBy = rec.VersionMadeBy;
            e.Flags = rec.Flags;
            e.Method = rec.Method;
            e.DosDateTime = rec.DosDateTime;
            e.Crc32 = rec.Crc32;
            e.PackedSize = rec.CompressedSize;
            e.Size = rec.UncompressedSize;
            e.ExternalAttributes = rec.ExternalAttributes;
            e.Offset = rec.LocalHeaderOffset;
            FEntries.push_back(std::move(e));
            p += whole;
        }
    } catch (const platform::FileError& e) {
        // A file error anywhere while opening becomes an EContainerError with the platform's
        // message and no member; an EContainerError itself passes through.
        throw EContainerError(e.what());
    }
}

std::string TSfxContainer::Setting(const std::string& key) const {
    const auto it = FSettings.find(key);
    // A missing key and an empty value both give "".
    return it == FSettings.end() ? std::string() : it->second;
}

bool TSfxContainer::AnyEncrypted() const {
    return std::any_of(FEntries.begin(), FEntries.end(), [](const TSfxEntry& e) { return e.Encrypted(); });
}

void TSfxContainer::Check(const TSfxEntry& entry, const std::string& password) {
        // Its writes go nowhere and never fail, so Extract runs the full decode and the size and
        // CRC check without touching a disk.
        struct Null : platform::File {
            size_t Read(void*, size_t) override { return 0; }
            void Write(const void*, size_t) override {}
            void Seek(int64_t) override {}
            int64_t Position() const override { return 0; }
            int64_t Size() override { return 0; }
            void SetSize(int64_t) override {}
            void Flush() override {}
            void Close() override {}
            bool IsOpen() const override { return true; }
            const std::string& Path() const override { return path; }
            std::string path;
        } null;
    Extract(entry, password, null);
}

// Any EContainerError counts as not opening, so a damaged or truncated entry also gives false;
// other exceptions pass through.
bool TSfxContainer::PasswordOpens(const TSfxEntry& entry, const std::string& password) {
    try {
        Check(entry, password);
        return true;
    } catch (const EContainerError&) {
        return false;
    }
}

void TSfxContainer::Extract(const TSfxEntry& entry, const std::string& password, platform::File& out,
                            const std::function<void(uint64_t)>& written) {
    const auto fail = [&entry](const std::string& what, TDamage kind) {
        return EContainerError(what + " " + entry.Name, entry.Name, kind);
    };
    try {
        // The entry's fixed header and packed data must fit inside the file; the name and extra
        // lengths are not counted here.
        if (int64_t(entry.Offset) + int64_t(ZipLocalHeaderSize) + int64_t(entry.PackedSize) > FFile->Size())
            throw fail("the installer ends inside", TDamage::dmTruncated);
        const std::vector<uint8_t> head = ReadAt(*FFile, entry.Offset, ZipLocalHeaderSize);
        TZipLocalHeader local;
        if (ReadZipLocalHeader(head.data(), head.size(), local) != TZipRecordStatus::zrOk)
            throw fail("damaged entry", TDamage::dmData);
        // The data offset uses the local header's own name and extra lengths, which need not match
        // the central record's.
        int64_t data = int64_t(entry.Offset) + int64_t(ZipLocalHeaderSize) + local.NameLength + local.ExtraLength;
        uint64_t packed = entry.PackedSize;
        TZipKeys keys;
        TZipKeys* useKeys = nullptr;
        if (entry.Encrypted()) {
            // The encryption header counts in the packed size. It is read and tested first, then
            // skipped, and the keys the test leaves decrypt the data that follows.
            if (packed < ZipEncryptHeaderSize) throw fail("damaged entry", TDamage::dmData);
            const std::vector<uint8_t> header = ReadAt(*FFile, data, ZipEncryptHeaderSize);
            if (!ZipTestEncryptHeader(keys, header.data(), entry.Flags, password, entry.DosDateTime, entry.Crc32))
                throw fail("wrong password for", TDamage::dmPassword);
            data += ZipEncryptHeaderSize;
            packed -= ZipEncryptHeaderSize;
            useKeys = &keys;
        }
        EntryInput in(*FFile, data, packed, useKeys);
        EntryOutput sink(&out, written);
        // Stored data is copied in 64 KiB blocks, deflated data is inflated with the expected
        // size, and any other method is refused.
        if (entry.Method == ZipMethodStored) {
            std::vector<uint8_t> buf(65536);
            for (size_t n; (n = in.Read(buf.data(), buf.size())) > 0;) sink.Write(buf.data(), n);
        } else if (entry.Method == ZipMethodDeflated) {
            Inflate(in, sink, entry.Size);
        } else {
            throw fail("unknown method in", TDamage::dmMethod);
        }
        // The decoded length and CRC must match the central record's. For an encrypted entry a
        // mismatch is reported as a wrong password, not as a CRC error.
        if (sink.written != entry.Size || sink.Crc() != entry.Crc32)
            throw entry.Encrypted() ? fail("wrong password for", TDamage::dmPassword)
                                    : fail("CRC error in", TDamage::dmChecksum);
    } catch (const ECodecError&) {
        // A decoder error likewise counts as a wrong password for encrypted entries and as damaged
        // data otherwise.
        throw entry.Encrypted() ? fail("wrong password for", TDamage::dmPassword)
                                : fail("damaged data in", TDamage::dmData);
    } catch (const EContainerError& e) {
        // An error that already names a member passes on. One without a member, raised by ReadAt
        // or EntryInput on a short read, becomes a truncation of this entry.
        if (!e.Member.empty()) throw;
        throw fail("the installer ends inside", TDamage::dmTruncated); // a short read
    } catch (const platform::FileError& e) {
        // A platform read error becomes damaged data naming the entry.
        throw EContainerError(e.what(), entry.Name, TDamage::dmData);
    } catch (const EOutputFailed& e) {
        throw e.Error; // the destination's failure, told as such by the caller
    }
}

} // namespace mv::sfx
