// The compression interface of our cabinet library.
//
// Files are read through the caller's open-info and read callbacks and
// appended to the current folder's input; every 32 KiB of it becomes one data
// block (stored, MSZIP or LZX), checksummed and written to a temporary file
// obtained through the temp-file callback. A new folder starts when the kind
// of compression changes or when the folder has taken in the threshold of
// bytes. Flushing the cabinet writes the header, the folder and file records
// and then copies the data blocks behind them; a failure deletes the partial
// cabinet.
//
// When the blocks do not fit in the largest cabinet size, the flush makes a
// set: the next-cabinet callback names each further cabinet, and the packed
// blocks are shared out in their order, each cabinet filled up to the size.
// A folder cut between two cabinets goes on in the first folder of the next
// one, through a block cut in two (its first part carries no uncompressed
// size); a file whose bytes need both cabinets is listed in both, "continued
// to the next" in the first and "continued from the previous" in the second
// (both when it spans a whole cabinet), which is how readers join the pieces.
#include "archive/codecs/LzxEncode.h"
#include "archive/codecs/MsZip.h"
#include "archive/formats/cab/CabFormat.h"
#include "archive/libraries/cab/Cabinet.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace mv::cab {

namespace {

struct FciFailure {
    int oper;
    int type;
};

[[noreturn]] void Fail(int oper, int type = 0) {
    throw FciFailure{oper, type};
}

} // namespace

struct TFciContext {
    TCabErrorRecord* error = nullptr;
    TFciCallbacks cb;
    TCabParameters cab;
    void* user = nullptr;

    // Data blocks of the cabinet so far, in a temporary file.
    std::string tempName;
    intptr_t temp = -1;
    uint64_t dataBytes = 0;

    // The open folder.
    bool folderOpen = false;
    uint16_t folderType = 0;
    uint64_t folderBytes = 0;
    uint64_t folderStart = 0; // its first block in the temporary file
    uint32_t folderBlocks = 0;
    std::vector<uint8_t> frame;
    std::unique_ptr<TLzxEncoder> lzx;
    std::unique_ptr<TMsZipEncoder> mszip;

    std::vector<TCabFolderRecord> folders; // data offsets relative to the first block
    std::vector<TCabFileRecord> files;

    // The data blocks in the temporary file, in their order; a folder without
    // blocks (only empty files) has one unit of no bytes, so that it has a place.
    struct TUnit {
        uint32_t folder = 0;
        uint64_t tempOffset = 0;
        uint64_t bytes = 0; // block header and packed data
        uint64_t start = 0; // the folder's uncompressed bytes it holds: [start, end)
        uint64_t end = 0;
        bool block = true;
    };
    std::vector<TUnit> units;

    void Write(intptr_t h, const uint8_t* p, size_t n, int oper) {
        int err = 0;
        if (cb.Files.Write(cb.Files.User, h, p, static_cast<uint32_t>(n), &err) != n) Fail(oper, err);
    }

    void OpenTemp() {
        if (temp >= 0) return;
        char name[256] = {};
        if (!cb.GetTempFile || !cb.GetTempFile(user, name, sizeof name)) Fail(fcieTempFile);
        name[255] = 0;
        tempName = name;
        int err = 0;
        temp =
            cb.Files.Open(cb.Files.User, name, cabOpenBinary | cabOpenCreate | cabOpenReadWrite, 0600, &err);
        if (temp < 0) Fail(fcieTempFile, err);
    }

    void CloseTemp() {
        if (temp < 0) return;
        int err = 0;
        cb.Files.Close(cb.Files.User, temp, &err);
        temp = -1;
        if (cb.Files.Delete) cb.Files.Delete(cb.Files.User, tempName.c_str(), &err);
    }

    void EmitBlock(TFciStatus status) {
        if (frame.empty()) return;
        std::vector<uint8_t> packed;
        try {
            switch (folderType & 0x0F) {
            case 0:
                packed = frame;
                break;
            case 1:
                packed = mszip->EncodeFrame(frame.data(), frame.size());
                break;
            default:
                packed = lzx->EncodeFrame(frame.data(), frame.size());
                break;
            }
        } catch (const ECodecError& e) {
            Fail(fcieMciFail, e.Code());
        }
        if (packed.size() > 0xFFFF || folderBlocks >= 0xFFFF) Fail(fcieCabFormatLimit);
        std::vector<uint8_t> head;
        Put32(head, 0);
        Put16(head, static_cast<uint16_t>(packed.size()));
        Put16(head, static_cast<uint16_t>(frame.size()));
        uint32_t sum = CabChecksum(head.data() + 4, 4, CabChecksum(packed.data(), packed.size(), 0));
        head[0] = static_cast<uint8_t>(sum);
        head[1] = static_cast<uint8_t>(sum >> 8);
        head[2] = static_cast<uint8_t>(sum >> 16);
        head[3] = static_cast<uint8_t>(sum >> 24);
        head.resize(head.size() + cab.cbReserveCFData, 0);
        OpenTemp();
        Write(temp, head.data(), head.size(), fcieTempFile);
        Write(temp, packed.data(), packed.size(), fcieTempFile);
        units.push_back(TUnit{static_cast<uint32_t>(folders.size()), dataBytes, head.size() + packed.size(),
                              folderBytes - frame.size(), folderBytes, true});
        dataBytes += head.size() + packed.size();
        folderBlocks++;
        if (status &&
            status(user, 0, static_cast<uint32_t>(packed.size()), static_cast<uint32_t>(frame.size())) == -1)
            Fail(fcieUserAbort);
        frame.clear();
    }

    void StartFolder(uint16_t type) {
        folderOpen = true;
        folderType = type;
        folderBytes = 0;
        folderStart = dataBytes;
        folderBlocks = 0;
        frame.clear();
        lzx.reset();
        mszip.reset();
        try {
            if ((type & 0x0F) == 1) mszip = std::make_unique<TMsZipEncoder>();
            if ((type & 0x0F) == 3) lzx = std::make_unique<TLzxEncoder>((type >> 8) & 0x1F);
        } catch (const ECodecError&) {
            Fail(fcieBadComprType);
        }
    }

    void FlushFolder(TFciStatus status) {
        if (!folderOpen) return;
        EmitBlock(status);
        if (folders.size() >= 0xFFFD) Fail(fcieCabFormatLimit);
        if (folderBlocks == 0)
            units.push_back(TUnit{static_cast<uint32_t>(folders.size()), dataBytes, 0, 0, 0, false});
        folders.push_back(TCabFolderRecord{static_cast<uint32_t>(folderStart),
                                           static_cast<uint16_t>(folderBlocks), folderType});
        folderOpen = false;
        lzx.reset();
        mszip.reset();
    }

    // Where each file's first and last bytes lie: unit indexes.
    struct TFilePlace {
        size_t first = 0, last = 0;
    };

    // The unit of folder f that holds the folder's byte pos (the folder's last
    // unit for its end).
    size_t UnitAt(const std::vector<std::pair<size_t, size_t>>& ofFolder, uint32_t f, uint64_t pos) const {
        auto [b, e] = ofFolder[f];
        auto it = std::upper_bound(units.begin() + static_cast<std::ptrdiff_t>(b),
                                   units.begin() + static_cast<std::ptrdiff_t>(e), pos,
                                   [](uint64_t p, const TUnit& u) { return p < u.start; });
        size_t at = static_cast<size_t>(it - units.begin());
        return at > b ? at - 1 : b;
    }

    // The layout of the set: the packed bytes of all blocks, one after another,
    // are cut at positions; a cabinet holds [from, to) of them, whole blocks and
    // at its ends the parts of blocks cut in two.
    struct TLayout {
        std::vector<uint64_t> at;  // where each unit's packed bytes start
        std::vector<uint64_t> len; // how many there are (0 for a unit without a block)
        uint64_t total = 0;
        std::vector<TFilePlace> places;
    };

    // One cabinet of the set, with the names of its neighbours.
    struct TPiece {
        uint64_t from = 0, to = 0;
        bool prev = false, next = false;
        std::string prevCab, prevDisk, nextCab, nextDisk;
        // Worked out by Touch: the units it holds (some part of), first to last.
        size_t first = 0, last = 0;
        bool empty = true;
    };

    size_t DataHeaderSize() const { return kDataHeaderSize + cab.cbReserveCFData; }

    void Touch(const TLayout& l, TPiece& p) const {
        p.empty = true;
        for (size_t u = 0; u < units.size(); ++u) {
            const bool in = l.len[u] ? (l.at[u] < p.to && l.at[u] + l.len[u] > p.from)
                                     : (l.at[u] >= p.from && (l.at[u] < p.to || (p.to == l.total && l.at[u] == l.total)));
            if (!in) continue;
            if (p.empty) p.first = u;
            p.last = u;
            p.empty = false;
        }
    }

    // The part of unit u in the piece: [partFrom, partTo) of its packed bytes.
    static uint64_t PartFrom(const TLayout& l, const TPiece& p, size_t u) {
        return p.from > l.at[u] ? p.from - l.at[u] : 0;
    }
    static uint64_t PartTo(const TLayout& l, const TPiece& p, size_t u) {
        return std::min(l.len[u], p.to - std::min(p.to, l.at[u]));
    }

    bool Listed(const TPiece& p, const TFilePlace& f) const {
        return units.empty() || (!p.empty && f.first <= p.last && f.last >= p.first);
    }
    bool FromPrev(const TLayout& l, const TPiece& p, const TFilePlace& f) const {
        return !units.empty() && (f.first < p.first || (f.first == p.first && PartFrom(l, p, p.first) > 0));
    }
    bool ToNext(const TLayout& l, const TPiece& p, const TFilePlace& f) const {
        return !units.empty() && (f.last > p.last || (f.last == p.last && PartTo(l, p, p.last) < l.len[p.last]));
    }

    size_t HeaderSize(const TPiece& p, bool reserve) const {
        size_t size = kHeaderSize + (reserve ? 4 + cab.cbReserveCFHeader : 0);
        if (p.prev) size += p.prevCab.size() + 1 + p.prevDisk.size() + 1;
        if (p.next) size += p.nextCab.size() + 1 + p.nextDisk.size() + 1;
        return size;
    }

    size_t FolderCount(const TPiece& p) const {
        if (units.empty()) return folders.size();
        return p.empty ? 0 : units[p.last].folder - units[p.first].folder + 1;
    }

    uint64_t PieceSize(const TLayout& l, TPiece& p, bool reserve) const {
        Touch(l, p);
        uint64_t size = HeaderSize(p, reserve) + FolderCount(p) * (kFolderSize + cab.cbReserveCFFolder);
        for (size_t i = 0; i < files.size(); ++i)
            if (Listed(p, l.places[i])) size += kFileFixedSize + files[i].name.size() + 1;
        if (!p.empty)
            for (size_t u = p.first; u <= p.last; ++u)
                if (l.len[u]) size += DataHeaderSize() + PartTo(l, p, u) - PartFrom(l, p, u);
        return size;
    }

    // Writes one cabinet of the set (the whole cabinet when it is the only one).
    void WritePiece(const TLayout& l, TPiece& p, bool reserve, uint16_t index, const std::string& path) {
        Touch(l, p);
        const uint32_t firstFolder = units.empty() || p.empty ? 0 : units[p.first].folder;
        const size_t folderCount = FolderCount(p);
        const size_t headerSize = HeaderSize(p, reserve);
        const size_t foldersSize = folderCount * (kFolderSize + cab.cbReserveCFFolder);
        size_t filesSize = 0, fileCount = 0;
        for (size_t i = 0; i < files.size(); ++i)
            if (Listed(p, l.places[i])) {
                filesSize += kFileFixedSize + files[i].name.size() + 1;
                ++fileCount;
            }
        const uint64_t dataStart = headerSize + foldersSize + filesSize;
        const uint64_t total = PieceSize(l, p, reserve);
        if (fileCount > 0xFFFF || total > 0xFFFFFFFFu) Fail(fcieCabFormatLimit);

        // Built from a filled start rather than inserted into an empty vector: GCC 12's
        // optimiser sees an overflow in the latter that cannot happen.
        std::vector<uint8_t> meta = {'M', 'S', 'C', 'F'};
        Put32(meta, 0);
        Put32(meta, static_cast<uint32_t>(total));
        Put32(meta, 0);
        Put32(meta, static_cast<uint32_t>(headerSize + foldersSize));
        Put32(meta, 0);
        meta.push_back(3);
        meta.push_back(1);
        Put16(meta, static_cast<uint16_t>(folderCount));
        Put16(meta, static_cast<uint16_t>(fileCount));
        Put16(meta, static_cast<uint16_t>((reserve ? kFlagReserve : 0) | (p.prev ? kFlagPrevCabinet : 0) |
                                          (p.next ? kFlagNextCabinet : 0)));
        Put16(meta, cab.setID);
        Put16(meta, index);
        if (reserve) {
            Put16(meta, static_cast<uint16_t>(cab.cbReserveCFHeader));
            meta.push_back(static_cast<uint8_t>(cab.cbReserveCFFolder));
            meta.push_back(static_cast<uint8_t>(cab.cbReserveCFData));
            meta.resize(meta.size() + cab.cbReserveCFHeader, 0);
        }
        auto putName = [&meta](const std::string& name) {
            meta.insert(meta.end(), name.begin(), name.end());
            meta.push_back(0);
        };
        if (p.prev) {
            putName(p.prevCab);
            putName(p.prevDisk);
        }
        if (p.next) {
            putName(p.nextCab);
            putName(p.nextDisk);
        }
        if (units.empty()) {
            for (const auto& f : folders) {
                Put32(meta, static_cast<uint32_t>(dataStart + f.dataOffset));
                Put16(meta, f.blockCount);
                Put16(meta, f.compression);
                meta.resize(meta.size() + cab.cbReserveCFFolder, 0);
            }
        } else {
            uint64_t offset = dataStart;
            size_t u = p.first;
            for (uint32_t f = firstFolder; f < firstFolder + folderCount; ++f) {
                const uint64_t folderAt = offset;
                uint16_t blocks = 0;
                for (; u <= p.last && units[u].folder == f; ++u) {
                    if (!l.len[u]) continue;
                    offset += DataHeaderSize() + PartTo(l, p, u) - PartFrom(l, p, u);
                    ++blocks;
                }
                Put32(meta, static_cast<uint32_t>(folderAt));
                Put16(meta, blocks);
                Put16(meta, folders[f].compression);
                meta.resize(meta.size() + cab.cbReserveCFFolder, 0);
            }
        }
        for (size_t i = 0; i < files.size(); ++i) {
            if (!Listed(p, l.places[i])) continue;
            const TCabFileRecord& f = files[i];
            const bool fromPrev = FromPrev(l, p, l.places[i]);
            const bool toNext = ToNext(l, p, l.places[i]);
            uint16_t folder = static_cast<uint16_t>(f.folder - firstFolder);
            if (fromPrev && toNext)
                folder = kFolderContinuedPrevAndNext;
            else if (fromPrev)
                folder = kFolderContinuedFromPrev;
            else if (toNext)
                folder = kFolderContinuedToNext;
            Put32(meta, f.size);
            Put32(meta, f.folderOffset);
            Put16(meta, folder);
            Put16(meta, f.date);
            Put16(meta, f.time);
            Put16(meta, f.attribs);
            putName(f.name);
        }
        int err = 0;
        intptr_t out = cb.Files.Open(cb.Files.User, path.c_str(),
                                     cabOpenBinary | cabOpenCreate | cabOpenReadWrite, 0644, &err);
        if (out < 0) Fail(fcieCabFile, err);
        try {
            Write(out, meta.data(), meta.size(), fcieCabFile);
            std::vector<uint8_t> chunk;
            for (size_t u = p.first; !p.empty && u <= p.last; ++u) {
                if (!l.len[u]) continue;
                const uint64_t partFrom = PartFrom(l, p, u), partTo = PartTo(l, p, u);
                const bool whole = partFrom == 0 && partTo == l.len[u];
                // A whole block goes as it stands, header and all; a part gets a
                // header of its own (no uncompressed size before the block's last part).
                const uint64_t from = units[u].tempOffset + (whole ? 0 : DataHeaderSize() + partFrom);
                const size_t n = static_cast<size_t>(whole ? units[u].bytes : partTo - partFrom);
                chunk.resize(n);
                if (cb.Files.Seek(cb.Files.User, temp, static_cast<int64_t>(from), 0, &err) !=
                        static_cast<int64_t>(from) ||
                    err)
                    Fail(fcieTempFile, err);
                size_t got = 0;
                while (got < n) {
                    const uint32_t r = cb.Files.Read(cb.Files.User, temp, chunk.data() + got,
                                                     static_cast<uint32_t>(n - got), &err);
                    if (r == 0 || r > n - got) Fail(fcieTempFile, err);
                    got += r;
                }
                if (!whole) {
                    std::vector<uint8_t> head;
                    Put32(head, 0);
                    Put16(head, static_cast<uint16_t>(n));
                    Put16(head, static_cast<uint16_t>(partTo == l.len[u] ? units[u].end - units[u].start : 0));
                    const uint32_t sum = CabChecksum(head.data() + 4, 4, CabChecksum(chunk.data(), n, 0));
                    head[0] = static_cast<uint8_t>(sum);
                    head[1] = static_cast<uint8_t>(sum >> 8);
                    head[2] = static_cast<uint8_t>(sum >> 16);
                    head[3] = static_cast<uint8_t>(sum >> 24);
                    head.resize(head.size() + cab.cbReserveCFData, 0);
                    Write(out, head.data(), head.size(), fcieCabFile);
                }
                Write(out, chunk.data(), n, fcieCabFile);
            }
        } catch (...) {
            cb.Files.Close(cb.Files.User, out, &err);
            if (cb.Files.Delete) cb.Files.Delete(cb.Files.User, path.c_str(), &err);
            throw;
        }
        if (cb.Files.Close(cb.Files.User, out, &err) != 0 || err) {
            if (cb.Files.Delete) cb.Files.Delete(cb.Files.User, path.c_str(), &err);
            Fail(fcieCabFile, err);
        }
    }

    void WriteCabinet(TFciGetNextCabinet getNext) {
        const bool reserve = cab.cbReserveCFHeader || cab.cbReserveCFFolder || cab.cbReserveCFData;
        if (cab.cbReserveCFHeader > 60000 || cab.cbReserveCFFolder > 255 || cab.cbReserveCFData > 255)
            Fail(fcieCabFormatLimit);
        if (files.size() > 0xFFFF) Fail(fcieCabFormatLimit);

        // Where each unit's packed bytes lie, and each file.
        TLayout l;
        for (const TUnit& u : units) {
            l.at.push_back(l.total);
            l.len.push_back(u.block ? u.bytes - DataHeaderSize() : 0);
            l.total += l.len.back();
        }
        std::vector<std::pair<size_t, size_t>> ofFolder(folders.size(), {0, 0});
        for (size_t u = units.size(); u-- > 0;) ofFolder[units[u].folder].first = u;
        for (size_t u = 0; u < units.size(); ++u) ofFolder[units[u].folder].second = u + 1;
        l.places.resize(files.size());
        if (!units.empty())
            for (size_t i = 0; i < files.size(); ++i) {
                const TCabFileRecord& f = files[i];
                l.places[i].first = UnitAt(ofFolder, f.folder, f.folderOffset);
                l.places[i].last = f.size ? UnitAt(ofFolder, f.folder, uint64_t(f.folderOffset) + f.size - 1)
                                          : l.places[i].first;
            }
        // A cut between two blocks of one folder would leave the folder going on
        // without a block cut in two, which readers of sets count on: such a cut
        // moves one byte back, into the block before.
        auto fixCut = [&](uint64_t cut) {
            for (size_t u = 0; u + 1 < units.size(); ++u)
                if (l.len[u] && l.at[u] + l.len[u] == cut) {
                    size_t next = u + 1;
                    while (next < units.size() && !l.len[next] && units[next].folder == units[u].folder) ++next;
                    if (next < units.size() && units[next].folder == units[u].folder) return cut - 1;
                    break;
                }
            return cut;
        };

        // A folder cut more than once is joined by readers through the files
        // that go on across its first cut: each later cut must be crossed by all
        // of them too (one large file over several cabinets). Any other cut in
        // such a folder moves back to the folder's start.
        std::map<uint32_t, std::vector<size_t>> firstCutFiles; // by folder: files across its first cut
        auto cutUnit = [&](uint64_t cut, size_t& unit) {
            for (size_t u = 0; u < units.size(); ++u)
                if (l.len[u] && l.at[u] < cut && cut < l.at[u] + l.len[u]) {
                    unit = u;
                    return true;
                }
            return false; // between blocks: between folders
        };
        auto acrossCut = [&](size_t unit) {
            std::vector<size_t> across;
            for (size_t i = 0; i < files.size(); ++i)
                if (files[i].folder == units[unit].folder && l.places[i].first <= unit && l.places[i].last >= unit)
                    across.push_back(i);
            return across;
        };
        auto joinableCut = [&](uint64_t cut) {
            size_t unit = 0;
            if (!cutUnit(cut, unit)) return cut;
            auto first = firstCutFiles.find(units[unit].folder);
            if (first == firstCutFiles.end()) return cut;
            bool joinable = !first->second.empty();
            for (size_t i : first->second) joinable = joinable && l.places[i].last >= unit;
            if (joinable) return cut;
            size_t start = unit;
            while (start > 0 && units[start - 1].folder == units[unit].folder) --start;
            return l.at[start];
        };
        auto noteCut = [&](uint64_t cut) {
            size_t unit = 0;
            if (cutUnit(cut, unit)) firstCutFiles.emplace(units[unit].folder, acrossCut(unit));
        };

        const uint64_t limit = std::min<uint64_t>(cab.cb, 0xFFFFFFFFu);
        std::vector<std::string> written; // the cabinets of the set already written
        try {
            TPiece piece;
            uint16_t index = static_cast<uint16_t>(cab.iCab > 0 ? cab.iCab - 1 : 0);
            for (;;) {
                const std::string path = std::string(cab.szCabPath) + cab.szCab;
                piece.to = l.total;
                piece.next = false;
                if (PieceSize(l, piece, reserve) <= limit) {
                    WritePiece(l, piece, reserve, index, path);
                    break;
                }
                // A further cabinet: the caller names it first, since this one records its name.
                TCabParameters following = cab;
                following.iCab = cab.iCab + 1;
                following.szCabName[0] = 0; // the recorded name holds for the first cabinet only
                if (!getNext || !getNext(user, &following, static_cast<uint32_t>(limit))) Fail(fcieUserAbort);
                following.szCab[sizeof following.szCab - 1] = 0;
                following.szCabPath[sizeof following.szCabPath - 1] = 0;
                following.szDisk[sizeof following.szDisk - 1] = 0;
                piece.next = true;
                piece.nextCab = following.szCab;
                piece.nextDisk = following.szDisk;
                // The most packed bytes that fit, then a cut the set can be joined at.
                uint64_t lo = piece.from, hi = l.total;
                while (lo < hi) {
                    const uint64_t mid = lo + (hi - lo + 1) / 2;
                    piece.to = mid;
                    if (PieceSize(l, piece, reserve) <= limit)
                        lo = mid;
                    else
                        hi = mid - 1;
                }
                lo = fixCut(lo);
                lo = joinableCut(lo);
                if (lo <= piece.from) Fail(fcieCabFormatLimit);
                noteCut(lo);
                piece.to = lo;
                WritePiece(l, piece, reserve, index, path);
                written.push_back(path);

                TPiece nextPiece;
                nextPiece.from = lo;
                nextPiece.prev = true;
                nextPiece.prevCab = cab.szCabName[0] ? cab.szCabName : cab.szCab;
                nextPiece.prevDisk = cab.szDisk;
                piece = nextPiece;
                cab = following;
                ++index;
            }
        } catch (...) {
            int err = 0;
            if (cb.Files.Delete)
                for (const std::string& path : written) cb.Files.Delete(cb.Files.User, path.c_str(), &err);
            throw;
        }
    }

    template <class F> bool Guard(F&& body) {
        if (error) *error = TCabErrorRecord{};
        try {
            body();
            return true;
        } catch (const FciFailure& f) {
            if (error) *error = TCabErrorRecord{f.oper, f.type, true};
        } catch (const std::bad_alloc&) {
            if (error) *error = TCabErrorRecord{fcieAllocFail, 0, true};
        } catch (...) {
            if (error) *error = TCabErrorRecord{fcieMciFail, 0, true};
        }
        return false;
    }
};

TFciContext* FciCreate(TCabErrorRecord* error, const TFciCallbacks& callbacks, const TCabParameters& cab,
                       void* user) {
    if (error) *error = TCabErrorRecord{};
    const TCabFileCallbacks& f = callbacks.Files;
    if (!f.Open || !f.Read || !f.Write || !f.Close || !f.Seek || !callbacks.GetTempFile) {
        if (error) *error = TCabErrorRecord{fcieAllocFail, 0, true};
        return nullptr;
    }
    auto* c = new (std::nothrow) TFciContext;
    if (!c) {
        if (error) *error = TCabErrorRecord{fcieAllocFail, 0, true};
        return nullptr;
    }
    c->error = error;
    c->cb = callbacks;
    c->cab = cab;
    c->cab.szCab[sizeof c->cab.szCab - 1] = c->cab.szCabPath[sizeof c->cab.szCabPath - 1] = 0;
    c->cab.szDisk[sizeof c->cab.szDisk - 1] = 0;
    c->cab.szCabName[sizeof c->cab.szCabName - 1] = 0;
    c->user = user;
    return c;
}

bool FciAddFile(TFciContext* context, const char* sourceFile, const char* fileName, bool /*execute*/,
                TFciGetNextCabinet /*getNextCabinet*/, TFciStatus status, TFciGetOpenInfo getOpenInfo,
                uint16_t typeCompress) {
    if (!context || !sourceFile || !fileName || !getOpenInfo) return false;
    TFciContext& c = *context;
    return c.Guard([&] {
        const unsigned kind = typeCompress & 0x0F;
        const unsigned bits = (typeCompress >> 8) & 0x1F;
        if (kind == 2 || kind > 3 || (kind == 3 && (bits < 15 || bits > 21))) Fail(fcieBadComprType);
        const uint16_t type = kind == 3 ? static_cast<uint16_t>(3 | bits << 8) : static_cast<uint16_t>(kind);
        TCabFileRecord rec;
        rec.name = fileName;
        if (rec.name.empty() || rec.name.size() > 255) Fail(fcieCabFormatLimit);
        bool wide = false;
        for (char& ch : rec.name) {
            if (ch == '/') ch = '\\';
            if (static_cast<unsigned char>(ch) >= 0x80) wide = true;
        }
        // Folders stay well below the cabinet size, so that a set can mostly be cut
        // between folders (see WriteCabinet).
        const uint64_t threshold = std::min<uint64_t>(c.cab.cbFolderThresh, c.cab.cb / 4);
        if (c.folderOpen && (c.folderType != type || c.folderBytes >= threshold))
            c.FlushFolder(status);
        int err = 0;
        intptr_t h = getOpenInfo(c.user, sourceFile, &rec.date, &rec.time, &rec.attribs, &err);
        if (h == -1) Fail(fcieOpenSrc, err);
        rec.attribs = static_cast<uint16_t>((rec.attribs & 0x67) | (wide ? kAttrNameIsUtf8 : 0));
        struct CloseSource {
            TFciContext& c;
            intptr_t h;
            ~CloseSource() {
                int e = 0;
                c.cb.Files.Close(c.cb.Files.User, h, &e);
            }
        } closer{c, h};
        if (!c.folderOpen) c.StartFolder(type);
        rec.folderOffset = static_cast<uint32_t>(c.folderBytes);
        if (c.folderBytes > 0xFFFFFFFFu) Fail(fcieCabFormatLimit);
        uint64_t size = 0;
        for (;;) {
            size_t room = kFrameSize - c.frame.size();
            size_t at = c.frame.size();
            c.frame.resize(kFrameSize);
            uint32_t got =
                c.cb.Files.Read(c.cb.Files.User, h, c.frame.data() + at, static_cast<uint32_t>(room), &err);
            if (got > room) got = 0;
            c.frame.resize(at + got);
            if (got == 0) {
                if (err) Fail(fcieReadSrc, err);
                break;
            }
            size += got;
            c.folderBytes += got;
            if (size > 0xFFFFFFFFu || c.folderBytes > 0xFFFFFFFFu) Fail(fcieCabFormatLimit);
            if (c.frame.size() == kFrameSize) c.EmitBlock(status);
        }
        rec.size = static_cast<uint32_t>(size);
        rec.folder = static_cast<uint16_t>(c.folders.size());
        if (c.files.size() >= 0xFFFF) Fail(fcieCabFormatLimit);
        c.files.push_back(rec);
        if (c.cb.FilePlaced)
            c.cb.FilePlaced(c.user, &c.cab, c.files.back().name.c_str(), static_cast<int64_t>(size), false);
    });
}

bool FciFlushFolder(TFciContext* context, TFciGetNextCabinet /*getNextCabinet*/, TFciStatus status) {
    if (!context) return false;
    return context->Guard([&] { context->FlushFolder(status); });
}

bool FciFlushCabinet(TFciContext* context, bool /*getNextCab*/, TFciGetNextCabinet getNextCabinet,
                     TFciStatus status) {
    if (!context) return false;
    TFciContext& c = *context;
    bool ok = c.Guard([&] {
        c.FlushFolder(status);
        c.WriteCabinet(getNextCabinet);
    });
    // Whatever happened, the next cabinet starts empty.
    c.CloseTemp();
    c.dataBytes = 0;
    c.folders.clear();
    c.files.clear();
    c.units.clear();
    c.folderOpen = false;
    c.cab.iCab++;
    return ok;
}

bool FciDestroy(TFciContext* context) {
    if (!context) return false;
    context->CloseTemp();
    delete context;
    return true;
}

} // namespace mv::cab
