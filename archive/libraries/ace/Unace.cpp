// Our ACE library (see Unace.h): the block walk with header CRCs, volume sets,
// members split over volumes, decryption and member output through our own
// decompressors.
#include "archive/libraries/ace/Unace.h"

#include "archive/formats/ace/AceFormat.h"
#include "archive/framework/Crc.h"
#include "archive/libraries/VolumeFile.h"
#include "archive/libraries/ace/AceCrypt.h"
#include "archive/libraries/ace/AceDecode.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace mv::unace {

namespace {

// ---------------------------------------------------------------- files

using libraries::VolumeFile;

// Failures raised inside the member input and output, turned into result codes.
struct AceFailure {
    // The ACE_* result code returned by the public call that catches it.
    int code;
};

// One block, checked, and where its data begins.
struct Block : TAceBlock {
    uint64_t dataStart = 0; // first byte after the header
};

// Reads the block at pos. ACE_SUCCESS, ACE_END_ARCHIVE (nothing left),
// ACE_ERR_READ (a header cut by the end of the file) or ACE_ERR_HEADER.
int ReadBlock(const VolumeFile& f, uint64_t pos, Block& b) {
    // The size under 3 is rejected before the header buffer is allocated; a failed read, a
    // malformed block or a header CRC mismatch all give ACE_ERR_HEADER.
    if (pos >= f.Size()) return ACE_END_ARCHIVE;
    uint8_t head[AceBlockHeadSize];
    if (f.Size() - pos < sizeof head) return ACE_ERR_READ;
    if (f.ReadAt(pos, head, sizeof head) != sizeof head) return ACE_ERR_HEADER;
    const uint32_t size = AceHeaderSizeOf(head);
    if (size < 3) return ACE_ERR_HEADER;
    // Compared as bytes left after the fixed head, so pos + size is never formed and cannot wrap.
    if (f.Size() - pos - sizeof head < size) return ACE_ERR_READ;
    std::vector<uint8_t> h(size);
    if (f.ReadAt(pos + AceBlockHeadSize, h.data(), size) != size) return ACE_ERR_HEADER;
    if (!ReadAceBlock(head, h.data(), size, b) || !b.CrcOk) return ACE_ERR_HEADER;
    b.dataStart = pos + AceBlockHeadSize + size;
    return ACE_SUCCESS;
}

// Fills a header record from a file block; false when the block is malformed.
bool ParseFileHeader(const Block& b, ACEHeaderData& hd) {
    TAceFile f;
    if (!ReadAceFile(b, f)) return false;
    hd.Flags = f.Flags;
    hd.PackSize = f.PackSize;
    hd.UnpSize = f.UnpSize;
    hd.FileTime = f.FileTime;
    hd.FileAttr = f.Attr;
    hd.FileCRC = f.Crc;
    hd.Type = f.Method;
    hd.Quality = f.Quality;
    hd.FileName = f.Name;
    return true;
}

// One volume's share of a member's packed data: the volume path, where the data starts in it and
// how many bytes it holds.
struct Part {
    std::string volume;
    uint64_t offset = 0;
    uint64_t size = 0;
};

} // namespace

struct AceArchive {
    VolumeFile file;
    // Position of the next block in the volume now open; OpenVolume sets it past the main header.
    uint64_t nextPos = 0;
    // Number from the open volume's main header; NextVolume requires the next volume to carry
    // exactly this plus 1.
    int volumeNum = 0;
    uint32_t hostOS = 0;
    bool solid = false;
    bool multiVolume = false;
    ACEProcessDataProc dataProc;
    ACEChangeVolProc volProc;
    std::string password;
    bool havePassword = false;
    int openMode = ACE_OM_EXTRACT;

    AceDecoder decoder;
    bool solidBroken = false; // a member of the solid stream failed: later ones cannot be trusted
    // A member was refused for its password and may be retried; ACEReadHeader then abandons it
    // instead of skipping it.
    bool failedPending = false;

    // The member of the last header.
    bool have = false;
    bool processed = true;
    ACEHeaderData hd;
    // CRC from the header of the last part found; FindContinuation replaces it, so Process
    // compares the output with the final part's CRC.
    uint32_t lastCrc = 0;
    uint32_t lastFlags = 0; // flags of the last part found
    std::vector<Part> parts;

    int OpenVolume(const std::string& path, int expectedNum);
    int NextVolume();
    int FindContinuation();
    void SkipRest();
    int Process(int operation);
};

int AceArchive::OpenVolume(const std::string& path, int expectedNum) {
    // A failed open tells an existing file from a missing one; the main header must be the first
    // block, and any other failure there, the AddSize flag included, is ACE_ERR_UNSUPPORTED. An
    // expectedNum of -1 accepts any number.
    if (!file.Open(path)) return VolumeFile::Exists(path) ? ACE_ERR_OPEN : ACE_ERR_NOT_FOUND;
    Block b;
    TAceMain main;
    int r = ReadBlock(file, 0, b);
    if (r == ACE_ERR_READ) return r; // a main header cut by the end of the file
    if (r != ACE_SUCCESS || !ReadAceMain(b, main) || (b.Flags & AceFlagAddSize)) return ACE_ERR_UNSUPPORTED;
    const int num = main.VolumeNumber;
    if (expectedNum >= 0 && num != expectedNum) return ACE_ERR_NOT_FOUND;
    volumeNum = num;
    hostOS = main.Host;
    // Solid stays set once any volume says so, while multiVolume follows each newly opened volume.
    solid = solid || (main.Flags & AceFlagSolid) != 0;
    multiVolume = (main.Flags & AceFlagMultiVolume) != 0;
    nextPos = b.dataStart;
    return ACE_SUCCESS;
}

std::string AceNextVolumeName(const std::string& name) {
    // An extension "ace" gives "c00", "c00" gives "c01", "C09" gives "C10" and "c99" gives "c100";
    // a name without extension, or whose last dot is in a directory, gets ".c00" appended, and
    // "c5" or "cab" gives "c00". Case follows the extension's first letter.
    const size_t slash = name.find_last_of('/');
    const size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return name + ".c00";
    const std::string ext = name.substr(dot + 1);
    const bool upper = !ext.empty() && ext[0] >= 'A' && ext[0] <= 'Z';
    int next = 0;
    if (ext.size() >= 3 && (ext[0] == 'c' || ext[0] == 'C') &&
        std::all_of(ext.begin() + 1, ext.end(), [](char c) { return c >= '0' && c <= '9'; }))
        next = std::stoi(ext.substr(1, 6)) + 1;
    std::string num = std::to_string(next);
    if (num.size() < 2) num = "0" + num;
    return name.substr(0, dot + 1) + (upper ? "C" : "c") + num;
}

int AceArchive::NextVolume() {
    // The name goes into a fixed buffer so the volume callback can replace it on ACE_VOL_ASK; up
    // to 4 names are tried, and a 0 reply to a question or to the notice ends the search with
    // ACE_ERR_NOT_FOUND.
    const std::string proposed = AceNextVolumeName(file.Name());
    const int expected = volumeNum + 1;
    char buf[kVolumeNameSize];
    std::memset(buf, 0, sizeof(buf));
    std::strncpy(buf, proposed.c_str(), sizeof(buf) - 1);
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (VolumeFile::Exists(buf)) {
            int r = OpenVolume(buf, expected);
            if (r != ACE_SUCCESS) return r;
            if (volProc && volProc(buf, ACE_VOL_NOTIFY) == 0) return ACE_ERR_NOT_FOUND;
            return ACE_SUCCESS;
        }
        if (!volProc || volProc(buf, ACE_VOL_ASK) == 0) return ACE_ERR_NOT_FOUND;
        // Whatever the callback wrote, the buffer ends with a zero again before the next Exists
        // test.
        buf[sizeof(buf) - 1] = 0;
    }
    return ACE_ERR_NOT_FOUND;
}

// The next part of the current member: the first file block of the next volume.
int AceArchive::FindContinuation() {
    // Walks the next volume's blocks after its main header to the first file block, skipping
    // others by AddSize; that block must be marked continued and carry the same name, and becomes
    // a new Part whose flags and CRC now stand for the member. Running out of blocks is
    // ACE_ERR_READ.
    int r = NextVolume();
    if (r != ACE_SUCCESS) return r;
    for (;;) {
        Block b;
        r = ReadBlock(file, nextPos, b);
        if (r != ACE_SUCCESS) return r == ACE_END_ARCHIVE ? ACE_ERR_READ : r;
        if (b.IsFile()) {
            ACEHeaderData part;
            if (!ParseFileHeader(b, part) || !(part.Flags & ACE_FLAG_CONTINUED) ||
                part.FileName != hd.FileName)
                return ACE_ERR_HEADER;
            parts.push_back({file.Name(), b.dataStart, part.PackSize});
            lastFlags = part.Flags;
            lastCrc = part.FileCRC;
            nextPos = b.dataStart + part.PackSize;
            return ACE_SUCCESS;
        }
        nextPos = b.dataStart + b.AddSize;
    }
}

void AceArchive::SkipRest() {
    // Follows the member's remaining parts so nextPos ends after its last part; a failure clears
    // lastFlags to end the loop and moves nextPos to the end of the open volume, so the next
    // header read finds that volume finished.
    while (have && (lastFlags & ACE_FLAG_CONTINUES))
        if (FindContinuation() != ACE_SUCCESS) {
            lastFlags = 0;
            nextPos = file.Size();
        }
}

namespace {

// The member's packed data, part after part across volumes.
class MemberInput : public CodecInput {
public:
    explicit MemberInput(AceArchive& a) : FArc(a) {}
    // Each call returns at most the rest of the current part, reopening its own file only when the
    // volume name differs. When all parts are read and the last continues, FindContinuation
    // appends a part, also moving the archive onto that volume, and the loop steps to it; 0 means
    // the data is complete.
    size_t Read(uint8_t* buf, size_t n) override {
        for (;;) {
            if (FCur < FArc.parts.size()) {
                const Part& p = FArc.parts[FCur];
                if (FPos < p.size) {
                    if (FIn.Name() != p.volume && !FIn.Open(p.volume)) throw AceFailure{ACE_ERR_OPEN};
                    const size_t k = size_t(std::min<uint64_t>(n, p.size - FPos));
                    const size_t got = FIn.ReadAt(p.offset + FPos, buf, k);
                    if (got != k) throw AceFailure{ACE_ERR_READ};
                    FPos += k;
                    return k;
                }
                if (FCur + 1 < FArc.parts.size()) {
                    ++FCur;
                    FPos = 0;
                    continue;
                }
            }
            if (!(FArc.lastFlags & ACE_FLAG_CONTINUES)) return 0;
            const int r = FArc.FindContinuation();
            if (r != ACE_SUCCESS) throw AceFailure{r};
        }
    }

private:
    AceArchive& FArc;
    VolumeFile FIn;
    size_t FCur = 0;
    uint64_t FPos = 0;
};

// Decrypts whole 8-byte blocks of the member's data as they are read.
class DecryptInput : public CodecInput {
public:
    DecryptInput(CodecInput& in, const std::string& password) : FIn(in) { FCipher.SetPassword(password); }
    size_t Read(uint8_t* buf, size_t n) override {
        // Refills the 32 KiB buffer completely, or until the input ends, before decrypting, so
        // each decryption sees whole 8-byte blocks: 40000 bytes come as 32768 and then 7232, both
        // multiples of 8; a remainder that is not counts as a password failure.
        if (FPos == FLen) {
            FPos = 0;
            FLen = 0;
            while (FLen < sizeof(FBuf)) {
                size_t r = FIn.Read(FBuf + FLen, sizeof(FBuf) - FLen);
                if (r == 0) break;
                FLen += r;
            }
            if (FLen % 8 != 0) throw AceFailure{ACE_ERR_PASSWORD}; // encrypted data comes in whole blocks
            FCipher.Decrypt(FBuf, FLen);
            if (FLen == 0) return 0;
        }
        const size_t k = std::min(n, FLen - FPos);
        std::memcpy(buf, FBuf + FPos, k);
        FPos += k;
        return k;
    }

private:
    CodecInput& FIn;
    AceCipher FCipher;
    uint8_t FBuf[1 << 15];
    size_t FPos = 0, FLen = 0;
};

// The member's output: the CRC and the data callback, which takes the bytes where they go.
class MemberOutput : public CodecOutput {
public:
    MemberOutput(const ACEProcessDataProc* proc, uint64_t limit) : FProc(proc), FLimit(limit) {}
    void Write(const uint8_t* buf, size_t n) override {
        // FDone never exceeds FLimit, so the subtraction cannot wrap and no member yields more
        // than UnpSize bytes.
        if (n > FLimit - FDone) throw ECodecError(kErrAceCorrupt, "output beyond the member's size");
        FDone += n;
        UpdateCRC32(buf, n, FCrc);
        // Without a callback (a skipped solid member) the bytes only feed the CRC; otherwise they
        // go out in pieces of at most 1 MiB, as the callback takes an int length, and a 0 reply
        // aborts.
        if (FProc && *FProc) {
            size_t done = 0;
            while (done < n) {
                const int k = int(std::min<size_t>(n - done, 1 << 20));
                if ((*FProc)(const_cast<uint8_t*>(buf + done), k) == 0) throw AceFailure{ACE_ERR_ABORT};
                done += size_t(k);
            }
        }
    }
    uint32_t Crc() const { return FCrc; }
    uint64_t Done() const { return FDone; }

private:
    const ACEProcessDataProc* FProc;
    uint64_t FLimit;
    uint64_t FDone = 0;
    uint32_t FCrc = CrcSeed;
};

} // namespace

int AceArchive::Process(int operation) {
    // Only once per header. A directory is attribute bit 0x10 with size 0; only members with data
    // are decoded.
    if (!have || processed) return ACE_ERR_HEADER;
    const bool encrypted = (hd.Flags & ACE_FLAG_ENCRYPTED) != 0;
    const bool isDir = (hd.FileAttr & 0x10) != 0 && hd.UnpSize == 0;
    const bool decodes = hd.UnpSize > 0 && !isDir;
    // Skipping decodes only where later members need this one's output (a solid stream).
    const bool canDecode = !encrypted || havePassword;
    if (operation == ACE_SKIP && !(solid && decodes && canDecode && openMode != ACE_OM_LIST)) {
        processed = true;
        SkipRest();
        // A member whose output later members need was passed over undecoded, so the stream is
        // marked broken.
        if (solid && decodes && openMode != ACE_OM_LIST) solidBroken = true;
        return ACE_SUCCESS;
    }
    if (!canDecode) {
        // The member stays current so it can be processed again after ACESetPassword.
        failedPending = true;
        return ACE_ERR_PASSWORD;
    }
    AceDecoder::Snapshot snap;
    // Only then can a wrong password leave garbage in a window that later members share, so only
    // then is it saved.
    const bool keepForRetry = encrypted && solid && decodes;
    int result = ACE_SUCCESS;
    try {
        if (keepForRetry) decoder.Save(snap);
        if (!solid) decoder.ResetWindow();
        MemberInput raw(*this);
        std::unique_ptr<DecryptInput> dec;
        CodecInput* in = &raw;
        if (encrypted) {
            dec = std::make_unique<DecryptInput>(raw, password);
            in = dec.get();
        }
        MemberOutput out(operation == ACE_SKIP ? nullptr : &dataProc, hd.UnpSize);
        if (decodes) {
            // Stored data is copied in 64 KiB pieces; in a solid archive it also joins the window.
            if (hd.Type == 0) {
                std::vector<uint8_t> buf(1 << 16);
                uint64_t left = hd.UnpSize;
                while (left > 0) {
                    const size_t want = size_t(std::min<uint64_t>(left, buf.size()));
                    size_t got = 0;
                    while (got < want) {
                        size_t r = in->Read(buf.data() + got, want - got);
                        if (r == 0) throw AceFailure{ACE_ERR_READ};
                        got += r;
                    }
                    if (solid) decoder.AppendToWindow(buf.data(), got);
                    out.Write(buf.data(), got);
                    left -= got;
                }
            } else if (solid && solidBroken) {
                result = ACE_ERR_CRC; // an earlier member of the solid stream is missing
            } else {
                decoder.Decode(hd.Type, *in, out, hd.UnpSize);
                if (out.Done() != hd.UnpSize) throw ECodecError(kErrAceCorrupt, "short output");
            }
        }
        // A CRC mismatch on encrypted data is taken as a wrong password.
        if (result == ACE_SUCCESS && out.Crc() != lastCrc)
            result = encrypted ? ACE_ERR_PASSWORD : ACE_ERR_CRC;
    } catch (const AceFailure& f) {
        result = f.code;
    } catch (const ECodecError& e) {
        if (e.Code() == kErrAceUnsupported)
            result = ACE_ERR_UNSUPPORTED;
        else
            result = encrypted ? ACE_ERR_PASSWORD : ACE_ERR_CRC;
    } catch (const std::bad_alloc&) {
        result = ACE_ERR_MEMORY;
    }
    // No SkipRest here: the position stays with this member, so another password reads it again
    // from its first part, with the window restored where it was saved.
    if (result == ACE_ERR_PASSWORD) {
        // The member stays ready for another password.
        if (keepForRetry) decoder.Restore(snap);
        failedPending = true;
        return result;
    }
    processed = true;
    failedPending = false;
    SkipRest();
    // Any failure of a decoded solid member breaks the stream for the compressed members after it.
    if (result != ACE_SUCCESS && solid && decodes) solidBroken = true;
    return result;
}

AceHandle ACEOpenArchive(ACEOpenArchiveData* data) {
    // A null data pointer gets no OpenResult. Callbacks and mode are copied before the first
    // volume opens; on success the caller owns the handle until ACECloseArchive.
    if (!data) return nullptr;
    try {
        auto a = std::make_unique<AceArchive>();
        a->dataProc = data->DataProc;
        a->volProc = data->VolumeProc;
        a->openMode = data->OpenMode;
        const int r = a->OpenVolume(data->ArcName, -1);
        data->OpenResult = r;
        if (r != ACE_SUCCESS) return nullptr;
        return a.release();
    } catch (const std::bad_alloc&) {
        data->OpenResult = ACE_ERR_MEMORY;
        return nullptr;
    }
}

int ACECloseArchive(AceHandle handle) {
    // Frees the archive with its open volume; delete does nothing on a null handle.
    delete handle;
    return ACE_SUCCESS;
}

int ACEReadHeader(AceHandle a, ACEHeaderData* header) {
    if (!a || !header) return ACE_ERR_HEADER;
    try {
        // A refused member is abandoned without decoding, which breaks a solid stream; any other
        // unprocessed one goes through Process(ACE_SKIP), which may still decode it for the solid
        // window.
        if (a->have && !a->processed) {
            // The caller moves on: an unprocessed member is skipped, a refused one abandoned.
            if (a->failedPending) {
                a->processed = true;
                a->SkipRest();
                if (a->solid) a->solidBroken = true;
            } else {
                a->Process(ACE_SKIP);
            }
        }
        a->failedPending = false;
        a->have = false;
        for (;;) {
            Block b;
            int r = ReadBlock(a->file, a->nextPos, b);
            // Only a multi-volume set whose computed next name exists goes on; the volume callback
            // is not asked here.
            if (r == ACE_END_ARCHIVE) {
                // The set goes on in the next volume when there is one.
                if (!a->multiVolume || !VolumeFile::Exists(AceNextVolumeName(a->file.Name())))
                    return ACE_END_ARCHIVE;
                r = a->NextVolume();
                if (r != ACE_SUCCESS) return r;
                continue;
            }
            if (r != ACE_SUCCESS) return r;
            if (b.AddSize > a->file.Size() || b.dataStart > a->file.Size() - b.AddSize) {
                // Data beyond the end of the volume: the header is still given, its data read fails.
                if (!(b.IsFile())) return ACE_ERR_READ;
            }
            const uint64_t next = b.dataStart + b.AddSize;
            if (b.IsFile()) {
                ACEHeaderData hd;
                if (!ParseFileHeader(b, hd)) return ACE_ERR_HEADER;
                // next below dataStart means the sum wrapped, and the position then goes to the
                // end of the volume.
                a->nextPos = next < b.dataStart ? a->file.Size() : next;
                if (hd.Flags & ACE_FLAG_CONTINUED) {
                    // The rest of a member of an earlier volume, passed over; when its
                    // data runs past the end of the volume, the volume is cut short.
                    if (next < b.dataStart || next > a->file.Size()) return ACE_ERR_READ;
                    continue;
                }
                hd.ArcName = a->file.Name();
                hd.HostOS = a->hostOS;
                a->hd = hd;
                a->lastCrc = hd.FileCRC;
                a->lastFlags = hd.Flags;
                // The part list restarts with this volume's part; more are appended while the data
                // is read or skipped.
                a->parts.assign(1, Part{a->file.Name(), b.dataStart, hd.PackSize});
                a->have = true;
                a->processed = false;
                *header = hd;
                return ACE_SUCCESS;
            }
            a->nextPos = next < b.dataStart ? a->file.Size() : next;
        }
    } catch (const std::bad_alloc&) {
        return ACE_ERR_MEMORY;
    }
}

int ACEProcessFile(AceHandle a, int operation) {
    if (!a) return ACE_ERR_HEADER;
    return a->Process(operation);
}

void ACESetPassword(AceHandle a, const char* password) {
    if (!a) return;
    // A null or empty password counts as none, so an encrypted member is refused until a non-empty
    // one is set.
    a->password = password ? password : "";
    a->havePassword = password && *password;
}

} // namespace mv::unace
