/*
 * Implements the 8 KiB buffered stream between the zip writer and a platform file, a variant that
 * owns its file, a sorted directory walk, and small helpers for names, percentages and DOS dates.
 * The buffer is in one of three states. Idle means it holds nothing. Reading means
 * FBuffer[FCurrent..FEnd) holds unread bytes and the file sits at FEnd. Writing means
 * FBuffer[0..FCurrent) holds bytes not yet written and the file sits where they belong. Every
 * switch between reading and writing, every seek and every truncation first settles the buffer, so
 * Position() stays the logical position. The directory search keeps a stack of sorted folder
 * listings and walks it depth first, giving one entry per NextFile call.
 */
#include "zipwriter/BufferStream.h"

#include "platform/LocalTime.h"
#include "zipwriter/WildMatch.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace mv {

using platform::Fs;

namespace {
// A platform write failure as the component's exception.
[[noreturn]] void RaiseWriteFailure(const platform::FileError& e) {
    // No space, file too large and quota exceeded all count as a full medium, so callers can tell
    // a full disk apart from other write errors.
    if (e.Code() == ENOSPC || e.Code() == EFBIG || e.Code() == EDQUOT)
        throw ENotEnoughRoom(ZipEngineText(204));
    throw EZipEngineError(e.what());
}
} // namespace

// The buffer is allocated once at BufferSize and never resized. The stream only keeps a reference
// to the file, so the file must outlive it.
TS_BufferStream::TS_BufferStream(platform::File& underlying) : FUnderlying(underlying), FBuffer(BufferSize) {}

TS_BufferStream::~TS_BufferStream() {
    WritePending();
}

void TS_BufferStream::WritePending() {
    // Only a writing buffer on an open file holds unwritten bytes; a reading buffer is simply
    // dropped.
    if (FState == TState::sWriting && FUnderlying.IsOpen()) {
        try {
            FUnderlying.Write(FBuffer.data(), FCurrent);
        } catch (...) {
            // Only reached when an exception already unwinds the run: the file is deleted.
        }
    }
    // Resetting to idle makes a second call a no-op, so the derived and then the base destructor
    // do not write the same bytes twice.
    FState = TState::sIdle;
    FCurrent = FEnd = 0;
}

bool TS_BufferStream::FillBuffer() {
    // A short read is fine because FEnd records how many bytes are valid. Zero bytes (end of file)
    // leaves the stream idle, so the next Read asks the file again.
    size_t n = FUnderlying.Read(FBuffer.data(), FBuffer.size());
    FCurrent = 0;
    FEnd = n;
    FState = n > 0 ? TState::sReading : TState::sIdle;
    AfterFill();
    return n > 0;
}

bool TS_BufferStream::FlushBuffer() {
    if (FState == TState::sWriting && FCurrent > 0) {
        try {
            FUnderlying.Write(FBuffer.data(), FCurrent);
        } catch (const platform::FileError& e) {
            // The failed bytes are dropped before raising, so a later Close or destructor does not
            // retry them.
            FCurrent = 0;
            FState = TState::sIdle;
            RaiseWriteFailure(e);
        }
    }
    // Every way out leaves the stream idle with an empty buffer before the flush hook runs.
    FCurrent = 0;
    FEnd = 0;
    FState = TState::sIdle;
    AfterFlush();
    return true;
}

size_t TS_BufferStream::Read(void* buffer, size_t count) {
    // Pending writes must reach the file first, or the read would start at a file position before
    // them.
    if (FState == TState::sWriting) FlushBuffer();
    auto* out = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    // Large reads bypass the buffer once it is empty.
    while (done < count) {
        if (FState != TState::sReading || FCurrent >= FEnd) {
            // With an empty buffer, a request of at least BufferSize goes straight to the file.
            // For example, reading 20000 bytes bypasses the buffer, while reading 100 bytes
            // refills it and copies from it.
            if (count - done >= FBuffer.size()) {
                // The direct read moves the file past the used-up buffer, so the buffer is marked
                // invalid.
                if (FState == TState::sReading) FState = TState::sIdle;
                size_t n = FUnderlying.Read(out + done, count - done);
                done += n;
                // At end of file, whatever was read so far is returned.
                if (n == 0) break;
                continue;
            }
            if (!FillBuffer()) break;
        }
        size_t k = std::min(count - done, FEnd - FCurrent);
        std::memcpy(out + done, FBuffer.data() + FCurrent, k);
        FCurrent += k;
        done += k;
    }
    return done;
}

size_t TS_BufferStream::Write(const void* buffer, size_t count) {
    if (FState == TState::sReading) {
        // A reading buffer has moved the file ahead to FEnd, so the file is moved back to where
        // the reader stopped. For example, with the file at 8192, FCurrent 100 and FEnd 8192, the
        // write lands at 100.
        FUnderlying.Seek(Position());
        FCurrent = FEnd = 0;
        FState = TState::sIdle;
    }
    const auto* in = static_cast<const uint8_t*>(buffer);
    size_t done = 0;
    while (done < count) {
        // A block may bypass the buffer only when the buffer is empty, so byte order is kept. For
        // example, with FCurrent 1000 and 20000 bytes to write, 7192 fill the buffer, which is
        // flushed, and the remaining 12808 go straight to the file.
        if (FCurrent == 0 && count - done >= FBuffer.size()) {
            // A whole buffer or more: straight to the file.
            try {
                FUnderlying.Write(in + done, count - done);
            } catch (const platform::FileError& e) {
                RaiseWriteFailure(e);
            }
            done = count;
            break;
        }
        size_t k = std::min(count - done, FBuffer.size() - FCurrent);
        std::memcpy(FBuffer.data() + FCurrent, in + done, k);
        FCurrent += k;
        done += k;
        FState = TState::sWriting;
        // A full buffer is written at once, so FCurrent never stays at BufferSize.
        if (FCurrent == FBuffer.size()) FlushBuffer();
    }
    // Once true, this stays true; it decides whether Close pushes data to the medium.
    FWritten = FWritten || count > 0;
    return done;
}

int64_t TS_BufferStream::Position() const {
    int64_t p = FUnderlying.Position();
    // Unread bytes lie behind the file position: with the file at 8192, FCurrent 100 and FEnd
    // 8192, the result is 100.
    if (FState == TState::sReading) return p + static_cast<int64_t>(FCurrent) - static_cast<int64_t>(FEnd);
    // Buffered bytes count as written even though the file has not received them yet.
    if (FState == TState::sWriting) return p + static_cast<int64_t>(FCurrent);
    return p;
}

int64_t TS_BufferStream::Size() {
    int64_t s = FUnderlying.Size();
    // Buffered writes past the file's end make the logical size larger than the file's size.
    return std::max(s, Position());
}

void TS_BufferStream::Truncate(int64_t size) {
    if (FState == TState::sWriting) FlushBuffer();
    FCurrent = FEnd = 0;
    FState = TState::sIdle;
    try {
        FUnderlying.SetSize(size);
    } catch (const platform::FileError& e) {
        RaiseWriteFailure(e);
    }
    // The position goes to the new end whether the call shortened or lengthened the file.
    FUnderlying.Seek(size);
}

int64_t TS_BufferStream::Seek(int64_t offset, int origin) {
    int64_t target;
    switch (origin) {
    case soFromBeginning:
        target = offset;
        break;
    case soFromCurrent:
        target = Position() + offset;
        break;
    case soFromEnd:
        target = Size() - (offset < 0 ? -offset : offset);
        break;
    default:
        throw EStreamError(ZipEngineTextInt(191, origin));
    }
    // Seeking to the current position keeps any read-ahead bytes instead of discarding them.
    if (target == Position()) return target;
    if (target < 0) throw EStreamError(ZipEngineText(190));
    // Pending bytes must be written at their own position before the file moves.
    if (FState == TState::sWriting) {
        try {
            FlushBuffer();
        } catch (const ENotEnoughRoom&) {
            throw; // a full disk stays a full disk, not a failed seek
        } catch (const EZipEngineError&) {
            // Any other write failure during the flush is reported as a failed seek.
            throw EStreamError(ZipEngineText(190));
        }
    }
    FUnderlying.Seek(target);
    // Read-ahead bytes belong to the old position and are discarded.
    FCurrent = FEnd = 0;
    FState = TState::sIdle;
    return target;
}

void TS_BufferStream::PutBack(uint8_t byte) {
    // Only a byte already read from the buffer can be replaced. FCurrent steps back and the slot
    // is overwritten, so the next Read returns this byte. At 0 there is nothing to step back into.
    if (FState != TState::sReading || FCurrent == 0) throw EStreamError(ZipEngineText(192));
    FBuffer[--FCurrent] = byte;
}

void TS_BufferStream::FlushToMedium() {
    if (FState == TState::sWriting) FlushBuffer();
    try {
        FUnderlying.Flush();
    } catch (const platform::FileError& e) {
        RaiseWriteFailure(e);
    }
}

void TS_BufferStream::Close() {
    // Closing an already closed file returns at once, so calling Close twice is harmless.
    if (!FUnderlying.IsOpen()) return;
    if (FState == TState::sWriting) FlushBuffer();
    try {
        if (FFlushOnDestroy && FWritten) FUnderlying.Flush();
        FUnderlying.Close();
    } catch (const platform::FileError& e) {
        RaiseWriteFailure(e);
    }
}

// --- file stream ---

namespace {
// Any mode other than read and read-write creates or truncates the file.
platform::OpenMode ModeOf(TFileOpen mode) {
    switch (mode) {
    case TFileOpen::foRead:
        return platform::OpenMode::Read;
    case TFileOpen::foReadWrite:
        return platform::OpenMode::ReadWrite;
    default:
        return platform::OpenMode::CreateTruncate;
    }
}
} // namespace

// The base class binds to *file before FFile takes it over; the object itself does not move, so
// the reference stays valid.
TLFNFileStream::TLFNFileStream(std::unique_ptr<platform::File> file, bool flushOnClose, bool writing)
    : TS_BufferStream(*file), FFile(std::move(file)) {
    FFileName = FFile->Path();
    // Only writing streams can flush to the medium on close.
    FFlushOnDestroy = flushOnClose && writing;
}

TLFNFileStream::TLFNFileStream(const std::string& name, bool flushOnClose, TFileOpen mode)
    : TLFNFileStream(Fs().Open(name, ModeOf(mode)), flushOnClose, mode != TFileOpen::foRead) {}

TLFNFileStream::TLFNFileStream(std::unique_ptr<platform::File> file, bool flushOnClose)
    : TLFNFileStream(std::move(file), flushOnClose, true) {}

TLFNFileStream::~TLFNFileStream() {
    // The file goes before the base class's destructor runs.
    WritePending();
}

// --- directory search ---

TDirSearch::TDirSearch(const std::string& folderIn, bool recurse, const std::string& mask)
    : FMask(mask), FRecurse(recurse) {
    // An empty folder means the current folder, and a final slash is added so entry names can be
    // appended directly.
    std::string folder = folderIn.empty() ? "./" : folderIn;
    if (folder.back() != '/') folder += '/';
    std::string start = folder;
    size_t w = folder.find_first_of("*?<>|");
    if (w != std::string::npos) {
        size_t cut = folder.rfind('/', w);
        start = cut == std::string::npos ? "./" : folder.substr(0, cut + 1);
        std::string rest = cut == std::string::npos ? folder : folder.substr(cut + 1);
        size_t p = 0;
        while (p < rest.size()) {
            size_t q = rest.find('/', p);
            if (q == std::string::npos) q = rest.size();
            if (q > p) FFolderMasks.push_back(rest.substr(p, q - p));
            p = q + 1;
        }
    }
    // With folder masks, the first level matches subfolders against the first mask; without them,
    // the start folder is searched with the file mask.
    Push(start, FFolderMasks.empty() ? FMask : FFolderMasks[0], !FFolderMasks.empty());
}

void TDirSearch::Push(const std::string& folder, const std::string& mask, bool folderMaskLevel) {
    TSearchData d;
    d.folder = folder;
    d.mask = mask;
    d.folderMaskLevel = folderMaskLevel;
    try {
        d.entries = Fs().ListDirectory(folder == "./" ? "." : folder);
    } catch (const platform::FileError&) {
        // A folder that cannot be read holds nothing for the search.
    }
    // Sorting by name makes the order independent of the order the platform lists entries in.
    std::sort(d.entries.begin(), d.entries.end(),
              [](const platform::DirEntry& a, const platform::DirEntry& b) { return a.Name < b.Name; });
    FStack.push_back(std::move(d));
}

namespace {
bool IsDotOrDotDot(const std::string& n) {
    return n == "." || n == "..";
}
// What a directory entry stands for: a symbolic link answers for its target.
bool TargetInfo(const std::string& path, const platform::DirEntry& e, platform::FileInfo& info) {
    if (!e.Info.IsSymlink) {
        info = e.Info;
        return true;
    }
    return Fs().StatTarget(path, info);
}
} // namespace

bool TDirSearch::NextFile(std::string& name, uint64_t& size) {
    for (;;) {
        if (FStack.empty()) return false;
        TSearchData& top = FStack.back();
        if (top.next >= top.entries.size()) {
            // Leaving a folder that was entered from a folder-mask level steps the mask index
            // back. Each sibling that matches the same mask then gets the same next mask; for the
            // masks "2*" and "x?", the index goes 0, 1, 2 going down and 2, 1, 0 coming back.
            bool wasMaskLevel = FStack.size() > 1 && FStack[FStack.size() - 2].folderMaskLevel;
            FStack.pop_back();
            if (wasMaskLevel && FFolderMaskIndex > 0) --FFolderMaskIndex;
            continue;
        }
        const platform::DirEntry& e = top.entries[top.next++];
        if (IsDotOrDotDot(e.Name)) continue;
        const std::string path = top.folder + e.Name;
        // A symbolic link to a folder never counts as a folder, so the search never descends into
        // it.
        const bool isFolder = e.Info.IsDirectory && !e.Info.IsSymlink;
        if (top.folderMaskLevel) {
            // At a folder-mask level, only real folders matching the mask count, and nothing from
            // this level is returned.
            if (!isFolder || !WildcardMatch(top.mask, e.Name)) continue;
            ++FFolderMaskIndex;
            bool last = FFolderMaskIndex >= FFolderMasks.size();
            std::string folder = path + "/";
            Push(folder, last ? FMask : FFolderMasks[FFolderMaskIndex], !last);
            continue;
        }
        if (isFolder) {
            if (!FRecurse) continue;
            std::string folder = path + "/";
            // The mask is copied before Push because pushing can reallocate FStack and leave top
            // dangling.
            std::string mask = top.mask;
            Push(folder, mask, false);
            // The folder is returned before its contents; those follow on later calls because its
            // level is now on top.
            name = folder;
            size = 0;
            return true;
        }
        if (e.Info.IsSymlink) {
            platform::FileInfo target;
            if (TargetInfo(path, e, target) && target.IsDirectory)
                continue; // links to folders are not followed
        }
        // A name without a dot is also tried with a trailing dot, so a mask such as "*." selects
        // extensionless files: "README" is tested as "README." and as "README".
        std::string tested = e.Name.find('.') == std::string::npos ? e.Name + "." : e.Name;
        if (!WildcardMatch(top.mask, tested) && !WildcardMatch(top.mask, e.Name)) continue;
        name = path;
        size = e.Info.Size;
        return true;
    }
}

// --- utilities ---

int Percentage(int64_t part, int64_t whole) {
    if (whole < 1) return 0;
    // Rounded to nearest, ties to even, in 128-bit-safe steps.
    const __int128 num = static_cast<__int128>(part) * 100;
    __int128 q = num / whole, r = num % whole;
    // For example, part 1 of whole 8 gives 12 remainder 4, an exact tie with an even 12, so 12.
    // Part 3 of whole 8 gives 37 remainder 4, an odd tie, so 38.
    if (r * 2 > whole || (r * 2 == whole && (q & 1))) ++q;
    // This clamps a part above the whole, or a negative part, into 0..100.
    if (q > 100) q = 100;
    if (q < 0) q = 0;
    return static_cast<int>(q);
}

bool HasWildcards(const std::string& s) {
    return s.find_first_of("*?<>|") != std::string::npos;
}

uint32_t CheckDosDateTime(uint32_t v) {
    // The DOS layout is: bits 0-4 hold two-second units, 5-10 minutes, 11-15 hours, 16-20 day,
    // 21-24 month, and 25-31 years since 1980.
    uint32_t sec2 = v & 0x1F, minute = (v >> 5) & 0x3F, hour = (v >> 11) & 0x1F;
    uint32_t day = (v >> 16) & 0x1F, month = (v >> 21) & 0x0F, year = (v >> 25) & 0x7F;
    if (hour > 23) hour = 23;
    if (minute > 59) minute = 59;
    if (sec2 > 29) sec2 = 29;
    if (day == 0) day = 1;
    if (month == 0) month = 1;
    if (month > 12) month = 12;
    if (year >= 120) year = 119;
    return sec2 | (minute << 5) | (hour << 11) | (day << 16) | (month << 21) | (year << 25);
}

uint32_t FileDosDateTime(const std::string& name) {
    platform::FileInfo info;
    if (!Fs().StatTarget(name, info)) return 0;
    return CheckDosDateTime(platform::DosDateTimeOf(info.ModTime));
}

std::string ChangeFileExt(const std::string& name, const std::string& ext) {
    size_t slash = name.rfind('/');
    size_t dot = name.rfind('.');
    // A dot before the last slash belongs to a folder. For example, "a.b/c" with ".zip" gives
    // "a.b/c.zip", while "c.txt" gives "c.zip".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return name + ext;
    return name.substr(0, dot) + ext;
}

std::string LowerCase(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

int CompareText(const std::string& a, const std::string& b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // Bytes are read as unsigned, so bytes above 127 sort after ASCII.
        int x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x += 32;
        if (y >= 'A' && y <= 'Z') y += 32;
        if (x != y) return x - y;
    }
    // When one string is a prefix of the other, the shorter one sorts first.
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

std::string ThreeDigits(int n) {
    std::string s = std::to_string(n);
    // For example, 7 becomes "007", while 1234 stays "1234".
    if (s.size() < 3) s.insert(s.begin(), 3 - s.size(), '0');
    return s;
}

std::string PartExtension(int n) {
    std::string ext(1, '.');
    ext += ThreeDigits(n);
    return ext;
}

} // namespace mv
