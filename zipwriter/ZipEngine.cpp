/*
 * Reads the directory of a zip archive into a list of entry records and serves entries, comments
 * and dates from it; it also implements TZipEngine's setting rules and its entry points Zip and
 * DeleteEntries, which both run ProcessFiles. OpenZip stats the archive, opens the stream once and
 * calls ReadZip only when no directory is held or the file's time or size changed, and the
 * accessors call it first, so each sees the file as it is now. ReadZip finds the end record (or
 * one in a .zfc companion), fetches other parts of a set through GetDisk, parses every central
 * record into FPhysical, and falls back to RebuildFromLocalHeaders according to the incomplete-zip
 * mode. FSorted is filled with FPhysical's records, so it is dropped before FPhysical wherever
 * both go, and FCurrentList points at one of the two.
 */
#include "zipwriter/ZipEngine.h"

#include "archive/framework/ArcErrors.h"
#include "archive/framework/ZipRecords.h"
#include "platform/LocalTime.h"
#include "zipwriter/WildMatch.h"

#include <algorithm>
#include <ctime>

namespace mv {

using platform::Fs;

namespace {
// The message of every EUserCanceled that GetDisk raises, whether the name came back empty or the
// disk requests ran out.
const char* const UserCanceledLoadingDisk = "User canceled loading new disk.";
} // namespace

// --- TUnzipEngine ---

TUnzipEngine::TUnzipEngine() {
    ZipEngineText(176); // registers the component's texts with the string tables
    // The default disk handler; a caller may replace OnGetNextDisk, and GetDisk only needs the
    // handler to leave a name or clear it.
    OnGetNextDisk = [this](TObject*, int nextDisk, std::string& name) { BuiltInDiskRequest(nextDisk, name); };
}

// FSorted holds FPhysical's records, so it goes first and no list outlives the records it refers
// to.
TUnzipEngine::~TUnzipEngine() {
    FSorted.reset();
    FPhysical.reset();
    FArchive.reset();
}

void TUnzipEngine::DropDirectory() {
    FSorted.reset();
    FPhysical.reset();
    // FCurrentList pointed into one of the lists just freed, so it must not be left dangling.
    FCurrentList = nullptr;
    FHaveDirectory = false;
}

void TUnzipEngine::SetZipName(const std::string& nameIn) {
    // File names on Linux differ by case: only the very same name is the same archive.
    if (nameIn == FZipName) return;
    // A name ending in "?" asks the user: the chooser opens in the folder of the name without its
    // "?", or in "/" when that folder is empty or missing; no chooser or no choice throws
    // EUserCanceled and leaves the old name in place.
    std::string name = nameIn;
    if (!name.empty() && name.back() == '?') {
        std::string folder = platform::DirectoryOf(name.substr(0, name.size() - 1));
        if (folder.empty() || !platform::IsDirectory(folder)) folder.assign(1, '/');
        std::string chosen =
            Ui.ChooseFile ? Ui.ChooseFile(ZipEngineText(176), ZipEngineText(177), folder) : "";
        if (chosen.empty()) throw EUserCanceled(ZipEngineText(186));
        name = chosen;
    }
    // A new name drops the directory, the date and size, the end record and the open stream, so
    // the next OpenZip reads the new file from scratch.
    FZipName = name;
    DropDirectory();
    FArchiveDate = 0;
    FArchiveSize = 0;
    FEndCentral.Clear();
    FArchive.reset();
    FRebuilt = false;
}

void TUnzipEngine::SetDestDir(const std::string& dir) {
    if (dir != "?") {
        FDestDir = dir;
    } else {
        // "?" opens the folder chooser, starting in the current destination when it exists and in
        // "." otherwise; cancelling throws and keeps the old destination.
        std::string start = platform::IsDirectory(FDestDir) ? FDestDir : ".";
        std::string chosen = Ui.ChooseFolder ? Ui.ChooseFolder(start) : "";
        if (chosen.empty()) throw EUserCanceled(ZipEngineText(178));
        FDestDir = chosen;
    }
    // A trailing "/" is removed except from the root itself: "/tmp/out/" becomes "/tmp/out", while
    // "/" stays "/".
    if (FDestDir.size() > 1 && FDestDir.back() == '/') FDestDir.pop_back();
}

void TUnzipEngine::SetRootDir(const std::string& dir) {
    FRootDir = dir;
    // A non-empty root always ends in "/", so "src" becomes "src/"; an empty root stays empty.
    if (!FRootDir.empty() && FRootDir.back() != '/') FRootDir += '/';
}

void TUnzipEngine::SetSortMode(TZipSortMode mode) {
    // Without a directory the mode is only stored; ReadZip applies it through
    // SortEntries(FSortMode) once the directory is read.
    if (FHaveDirectory) SortEntries(mode);
    FSortMode = mode;
}

void TUnzipEngine::Assign(const TUnzipEngine& s) {
    // SetZipName comes first because it drops the directory whenever the name differs; the
    // directory itself is not copied and is read again on demand.
    SetZipName(s.FZipName);
    FDestDir = s.FDestDir;
    FRootDir = s.FRootDir;
    FSortMode = s.FSortMode;
    FRecreateDirs = s.FRecreateDirs;
    FOverwriteMode = s.FOverwriteMode;
    FFilesList = s.FFilesList;
    FDoAll = s.FDoAll;
    FIncompleteZipMode = s.FIncompleteZipMode;
    FKeepZipOpen = s.FKeepZipOpen;
    FDoProcessMessages = s.FDoProcessMessages;
    FRetainAttributes = s.FRetainAttributes;
    FReplaceReadOnly = s.FReplaceReadOnly;
    OnStartUnZipInfo = s.OnStartUnZipInfo;
    OnStartUnZip = s.OnStartUnZip;
    OnEndUnZip = s.OnEndUnZip;
    OnPromptForOverwrite = s.OnPromptForOverwrite;
    OnBadPassword = s.OnBadPassword;
    OnBadCRC = s.OnBadCRC;
    OnUnZipComplete = s.OnUnZipComplete;
    OnGetNextBuffer = s.OnGetNextBuffer;
    OnFilePercentDone = s.OnFilePercentDone;
    OnTotalPercentDone = s.OnTotalPercentDone;
    OnGetNextDisk = s.OnGetNextDisk;
    OnInCompleteZip = s.OnInCompleteZip;
}

void TUnzipEngine::CheckIndex(int index) {
    // Opening and closing refreshes the directory when the file changed, so the bounds check uses
    // the current entry count.
    if (!FZipName.empty() && platform::Exists(FZipName)) {
        OpenZip();
        CloseZip();
    }
    // A missing list (no archive ever read) fails the same way as an index outside 0..Count()-1.
    if (!FCurrentList || index < 0 || index >= FCurrentList->Count())
        throw EListError(ZipEngineTextInt(179, index));
}

int TUnzipEngine::Count() {
    // Without an archive file on disk, the count of whatever list is still held is answered, and 0
    // when there is none.
    if (FZipName.empty() || !platform::Exists(FZipName)) return FCurrentList ? FCurrentList->Count() : 0;
    OpenZip();
    CloseZip();
    return FCurrentList ? FCurrentList->Count() : 0;
}

TZipHeaderInfo& TUnzipEngine::Entry(int index) {
    CheckIndex(index);
    return *FCurrentList->Item(index);
}

int64_t TUnzipEngine::GetDateTime(int index) {
    uint32_t dos = Entry(index).DateTime;
    platform::LocalDateTime t;
    // An invalid DOS date makes the split fail, and the current time is answered instead of a
    // converted date.
    if (!platform::SplitDosDateTime(CheckDosDateTime(dos), t))
        return static_cast<int64_t>(std::time(nullptr));
    return platform::UnixTimeOfDos(CheckDosDateTime(dos));
}

int64_t TUnzipEngine::GetUnCompressedSize(int index) {
    return Entry(index).UncompressedSize;
}

std::string TUnzipEngine::GetFileComment(int index) {
    return Entry(index).Comment();
}

void TUnzipEngine::SetFileComment(int index, const std::string& text) {
    TZipHeaderInfo& e = Entry(index);
    // Nothing changes when the text is equal and the comment was already loaded, or when both are
    // empty; otherwise Pending marks the archive as needing a write.
    if (e.Comment() == text && (e.CommentLoaded() || text.empty())) return;
    // An empty text is stored as no comment at all.
    e.SetComment(text.empty() ? std::nullopt : std::optional<std::string>(text));
    FEndCentral.Pending = true;
}

std::string TUnzipEngine::ZipComment() {
    if (!FZipName.empty() && platform::Exists(FZipName)) {
        OpenZip();
        CloseZip();
    }
    return FEndCentral.Comment ? *FEndCentral.Comment : std::string();
}

void TUnzipEngine::SetZipComment(const std::string& text) {
    // ZipComment reads the archive first, so the comparison is against the comment it currently
    // holds.
    if (ZipComment() == text) return;
    FEndCentral.SetComment(text);
    FEndCentral.Pending = true;
}

int64_t TUnzipEngine::FileModTime(const std::string& name) {
    platform::FileInfo info;
    // A file that cannot be stat'ed gives 0.
    return Fs().StatTarget(name, info) ? info.ModTime : 0;
}

void TUnzipEngine::OpenZip() {
    platform::FileInfo info;
    // A name that cannot be stat'ed is reported as not a zip file before any stream is opened.
    if (!Fs().StatTarget(FZipName, info)) throw ENotAZipFile(ZipEngineText(183) + " " + FZipName);
    // The stream is opened once and reused until CloseZip (without KeepZipOpen) or ClearZip
    // releases it.
    if (!FArchive)
        FArchive = std::make_unique<TLFNFileStream>(FZipName, FFlushFilesOnClose, TFileOpen::foRead);
    // The directory is read again whenever the file may have changed.
    if (!FHaveDirectory || info.ModTime != FArchiveDate || info.Size != FArchiveSize) ReadZip();
}

void TUnzipEngine::CloseZip() {
    // Only the stream is released; the directory stays, and OpenZip reopens the file when it is
    // needed again.
    if (!FKeepZipOpen) FArchive.reset();
}

// Returns the engine to having no archive: a single disk, no multi mode and an empty name.
void TUnzipEngine::ClearZip() {
    FArchive.reset();
    DropDirectory();
    FEndCentral.Clear();
    FRebuilt = false;
    FArchiveDate = 0;
    FArchiveSize = 0;
    FNumberOfDisks = 1;
    SetMultiMode(TMultiMode::mmNone);
    FZipName.clear();
}

void TUnzipEngine::SortEntries(TZipSortMode mode) {
    // The old sorted list is dropped before anything else, because it still refers to the records
    // of FPhysical.
    FSorted.reset();
    FSortMode = mode;
    if (!FPhysical) {
        FCurrentList = nullptr;
        return;
    }
    if (mode == TZipSortMode::ByNone) {
        FCurrentList = FPhysical.get();
        return;
    }
    // The sorted list accepts entries with equal sort keys and is filled from FPhysical in
    // physical order; FPhysical keeps the records.
    FSorted = std::make_unique<TSortedZip>(mode, false, TDuplicates::dupAccept);
    for (int i = 0; i < FPhysical->Count(); ++i) FSorted->Add(FPhysical->Get(i));
    FCurrentList = FSorted.get();
}

void TUnzipEngine::Pump(bool force) {
    if (!FDoProcessMessages) return;
    const uint64_t now = platform::TickCountMs();
    // The first call pumps when FLastPump is still 0, and later calls pump only once 50 ms have
    // passed, unless force is set.
    if (force || now - FLastPump >= 50) {
        FLastPump = now;
        if (Ui.ProcessMessages) Ui.ProcessMessages();
    }
    if (FCancel) {
        // The flag is cleared before throwing, so the cancellation ends this operation only and
        // not the next one.
        FCancel = false;
        throw EUserCanceled(ZipEngineText(181));
    }
}

void TUnzipEngine::BuiltInDiskRequest(int nextDisk, std::string& name) {
    if (GetMultiMode() == TMultiMode::mmSpan) {
        const std::string text = ZipEngineText(184) + std::to_string(nextDisk) + ZipEngineText(185);
        // For spanned disks the user confirms that the disk is inserted; no Confirm handler or a
        // Cancel clears the name, which makes GetDisk stop as cancelled.
        if (!Ui.Confirm || !Ui.Confirm("", text)) name.clear();
    } else {
        // For block files only the extension changes to the one of part nextDisk, and the folder
        // and base name are kept.
        name = ChangeFileExt(name, PartExtension(nextDisk));
    }
}

std::unique_ptr<TLFNFileStream> TUnzipEngine::GetDisk(int n, const std::function<bool(TLFNFileStream&)>& fits) {
    // The archive's own stream is closed first, so the current disk is not held open while another
    // one is asked for.
    FArchive.reset();
    constexpr int MaxDiskRequests = 10;
    std::string previous;
    for (int attempt = 0;; ++attempt) {
        std::string name = FZipName;
        if (OnGetNextDisk) OnGetNextDisk(this, n, name);
        if (name.empty()) throw EUserCanceled(UserCanceledLoadingDisk);
        const bool spanned = GetMultiMode() == TMultiMode::mmSpan;
        // Labels decide only on media that carry a label of a set: here labels
        // can rarely be written, and a disk without one is known by its file.
        bool labelled = false, labelOk = true;
        if (GetCheckDiskLabels() && spanned) {
            platform::VolumeInfo vol;
            int err = 0;
            const std::string dir = platform::DirectoryOf(name);
            if (Fs().GetVolumeInfo(dir.empty() ? "." : dir, vol, err) &&
                vol.Label.find("PKBACK# ") != std::string::npos) {
                labelled = true;
                // The disk number is the last three of the first eleven characters of the label,
                // and it is compared with ThreeDigits(n).
                const std::string label = vol.Label.substr(0, 11);
                labelOk = label.size() >= 3 && label.substr(label.size() - 3) == ThreeDigits(n);
            }
        }
        if (labelOk && platform::Exists(name)) {
            auto stream = std::make_unique<TLFNFileStream>(name, false, TFileOpen::foRead);
            bool known = true;
            // Block parts and labelled disks need no content check; only unlabelled spanned disks
            // are tested by their first bytes and by fits.
            if (spanned && !labelled) {
                if (n == 1) {
                    // The first disk of a set begins with the set's marker or a local header.
                    uint8_t sig[4] = {0, 0, 0, 0};
                    stream->Seek(0, soFromBeginning);
                    known = stream->Read(sig, 4) == 4 &&
                            (LE32(sig) == ZipSpanSignature || LE32(sig) == ZipLocalSignature);
                }
                if (known && fits) known = fits(*stream);
                // The stream is rewound after the checks, so the caller always starts reading at
                // byte 0.
                stream->Seek(0, soFromBeginning);
            }
            if (known) {
                // FCurrentDisk is zero-based, so part n becomes disk n-1; from here on FZipName
                // and FArchiveDate refer to the part just opened.
                FCurrentDisk = n - 1;
                FArchiveDate = FileModTime(name);
                FZipName = name;
                return stream;
            }
        }
        // The same answer twice for a part that is not there, or a wrong disk
        // again and again: no endless asking.
        if ((attempt > 0 && name == previous && !platform::Exists(name)) || attempt + 1 >= MaxDiskRequests)
            throw EUserCanceled(UserCanceledLoadingDisk);
        // The name is remembered so that the same answer given twice for a file that is not there
        // ends the loop at once instead of after ten requests.
        previous = name;
    }
}

namespace {
// Reads up to count bytes into out, appending.
size_t ReadAppend(TS_BufferStream& s, std::string& out, size_t count) {
    size_t done = 0;
    char buf[65536];
    while (done < count) {
        // Reads in 64 KiB pieces until count bytes are in or the stream returns nothing; the
        // caller compares the count returned with the count asked for to find a short read.
        size_t k = s.Read(buf, std::min(sizeof buf, count - done));
        if (k == 0) break;
        out.append(buf, k);
        done += k;
    }
    return done;
}
} // namespace

void TUnzipEngine::ReadZip() {
    TS_BufferStream& stream = *FArchive;
    platform::FileInfo info;
    // Date and size are recorded first, so OpenZip's change test compares against the file as it
    // was read.
    Fs().StatTarget(FZipName, info);
    FArchiveDate = info.ModTime;
    FArchiveSize = info.Size;
    DropDirectory();
    FRebuilt = false;
    FUsedZfc = false;
    FEndCentral.Clear();

    int64_t endPos = 0;
    TEndSearch found = FindEndCentral(FEndCentral, stream, endPos);
    std::unique_ptr<TLFNFileStream> zfc;
    if (found == TEndSearch::esNotFound) {
        // Without an end record in the archive, a companion file with the same name and the
        // extension ".zfc" may hold the directory and its end record.
        const std::string zfcName = ChangeFileExt(FZipName, ".zfc");
        if (platform::Exists(zfcName)) {
            zfc = std::make_unique<TLFNFileStream>(zfcName, false, TFileOpen::foRead);
            int64_t zpos;
            TEndCentral rec;
            if (FindEndCentral(rec, *zfc, zpos) == TEndSearch::esFound) {
                FEndCentral = rec;
                FUsedZfc = true;
                found = TEndSearch::esFound;
            } else {
                zfc.reset();
            }
        }
    }
    if (found == TEndSearch::esZip64) {
        FEndCentral.Clear();
        throw EBadZipFile(ArcErrorMessage(arcerr::Zip64NotSupported));
    }
    // Used when an end record was found but the directory is unreadable: only izAssumeBad tries a
    // rebuild, and any other mode chosen by the setting or the handler throws EBadZipFile.
    auto broken = [this, &stream]() {
        TIncompleteZipMode mode = FIncompleteZipMode;
        if (OnInCompleteZip) OnInCompleteZip(this, mode);
        if (mode != TIncompleteZipMode::izAssumeBad) throw EBadZipFile(ZipEngineText(183));
        if (!RebuildFromLocalHeaders(stream)) {
            ClearZip();
            throw EBadZipFile(ZipEngineText(183));
        }
    };
    if (found == TEndSearch::esNotFound) {
        TIncompleteZipMode mode = FIncompleteZipMode;
        if (OnInCompleteZip) OnInCompleteZip(this, mode);
        // With no end record at all, izAssumeNotAZip and izAssumeMulti end the read with their own
        // exceptions, and any other mode rebuilds the list from local headers.
        if (mode == TIncompleteZipMode::izAssumeNotAZip) throw ENotAZipFile(ZipEngineText(183));
        if (mode == TIncompleteZipMode::izAssumeMulti) throw EIncompleteZip(ZipEngineText(182));
        if (!RebuildFromLocalHeaders(stream)) {
            ClearZip();
            throw EBadZipFile(ZipEngineText(183));
        }
        FCurrentList = FPhysical.get();
        FHaveDirectory = true;
        SortEntries(FSortMode);
        return;
    }

    // A directory from the .zfc file counts as disk 0; otherwise the disk holding the end record
    // is the current one.
    FCurrentDisk = FUsedZfc ? 0 : FEndCentral.ThisDisk;
    // A nonzero disk number means the archive is the last part of a set: on a removable volume it
    // is a spanned set, otherwise a set of block files.
    if (FEndCentral.ThisDisk != 0) {
        platform::VolumeInfo vol;
        int err = 0;
        std::string dir = platform::DirectoryOf(FZipName);
        bool removable = Fs().GetVolumeInfo(dir.empty() ? "." : dir, vol, err) &&
                         vol.Kind == platform::DriveKind::Removable;
        SetMultiMode(removable ? TMultiMode::mmSpan : TMultiMode::mmBlocks);
    } else {
        SetMultiMode(TMultiMode::mmNone);
    }
    // The physical list owns the records and rejects duplicate entries with an error.
    FPhysical = std::make_unique<TSortedZip>(TZipSortMode::ByNone, true, TDuplicates::dupError);
    FCurrentList = FPhysical.get();

    std::string directory;
    if (FEndCentral.TotalEntries != 0) {
        if (FUsedZfc) {
            zfc->Seek(0, soFromBeginning);
            // The .zfc file holds the directory from its first byte, so CentralOffset is not used
            // there.
            ReadAppend(*zfc, directory, FEndCentral.CentralSize);
        } else {
            std::unique_ptr<TLFNFileStream> part;
            TS_BufferStream* source = &stream;
            if (GetMultiMode() != TMultiMode::mmNone && FEndCentral.StartDisk != FCurrentDisk) {
                // The disk where the directory begins holds a central record there.
                const uint32_t at = FEndCentral.CentralOffset;
                // GetDisk takes 1-based part numbers while StartDisk is zero-based; the disk fits
                // only when a central header signature lies at CentralOffset.
                part = GetDisk(FEndCentral.StartDisk + 1, [at](TLFNFileStream& s) {
                    uint8_t sig[4] = {0, 0, 0, 0};
                    s.Seek(at, soFromBeginning);
                    return s.Read(sig, 4) == 4 && LE32(sig) == ZipCentralSignature;
                });
                source = part.get();
            }
            source->Seek(FEndCentral.CentralOffset, soFromBeginning);
            ReadAppend(*source, directory, FEndCentral.CentralSize);
            // A directory that goes on over the next parts.
            while (directory.size() < FEndCentral.CentralSize && GetMultiMode() != TMultiMode::mmNone &&
                   FCurrentDisk < FEndCentral.ThisDisk) {
                // A later disk of the directory never begins as the first disk does.
                // The part read so far is closed before the next one is asked for:
                // open, it keeps the disk busy and the user could not change it.
                part.reset();
                // FCurrentDisk is the zero-based disk just read, so its successor is part
                // FCurrentDisk + 2: after disk 1 (part 2) comes part 3.
                part = GetDisk(FCurrentDisk + 2, [](TLFNFileStream& s) {
                    uint8_t sig[4] = {0, 0, 0, 0};
                    s.Seek(0, soFromBeginning);
                    return s.Read(sig, 4) != 4 || LE32(sig) != ZipSpanSignature;
                });
                // A part that yields no bytes ends the loop, and the short directory is then
                // caught by the signature test or by the record parsing.
                if (ReadAppend(*part, directory, FEndCentral.CentralSize - directory.size()) == 0) break;
            }
        }
        // A directory that is too short or does not start with a central header is handled as
        // broken, and so is one whose records fail to parse below.
        if (directory.size() < 4 ||
            LE32(reinterpret_cast<const uint8_t*>(directory.data())) != ZipCentralSignature) {
            broken();
            FHaveDirectory = true;
            SortEntries(FSortMode);
            return;
        }
    }
    size_t offset = 0;
    for (unsigned i = 0; i < FEndCentral.TotalEntries; ++i) {
        auto rec = std::make_unique<TZipHeaderInfo>();
        // Each call parses one record at offset and moves offset past it, so records are read one
        // after another through the buffer.
        if (!rec->ReadCentralFromBytes(directory, offset)) {
            broken();
            FHaveDirectory = true;
            SortEntries(FSortMode);
            return;
        }
        // The offset within the directory buffer becomes an offset in the archive by adding where
        // the directory starts.
        rec->CentralHeaderOffset += FEndCentral.CentralOffset;
        // Any of these all-ones values marks ZIP64 fields, which the reader refuses; the partly
        // built directory is dropped before throwing.
        if (rec->CompressedSize == 0xFFFFFFFF || rec->UncompressedSize == 0xFFFFFFFF ||
            rec->LocalHeaderOffset == 0xFFFFFFFF || rec->DiskNumberStart == 0xFFFF) {
            DropDirectory();
            throw EBadZipFile(ArcErrorMessage(arcerr::Zip64NotSupported));
        }
        // A list refuses a duplicate record (by throwing or ignoring it): the
        // record stays ours then and is freed, never leaked.
        FPhysical->Add(rec.get());
        if (FPhysical->LastInserted()) rec.release();
    }
    // The end record's disk is the last of the set, so ThisDisk 2 gives three disks; the current
    // disk is reset because GetDisk may have moved it.
    FNumberOfDisks = FEndCentral.ThisDisk + 1;
    FCurrentDisk = FUsedZfc ? 0 : FEndCentral.ThisDisk;
    FHaveDirectory = true;
    SortEntries(FSortMode);
}

bool TUnzipEngine::RebuildFromLocalHeaders(TS_BufferStream& stream) {
    FRebuilt = true;
    DropDirectory();
    const int64_t size = stream.Size();
    int64_t pos = 0;
    std::string lower = LowerCase(FZipName);
    // For a name ending in ".exe", compared without case, the search starts at byte 14000 instead
    // of 0.
    if (lower.size() > 4 && lower.substr(lower.size() - 4) == ".exe") pos = 14000;
    // Look for the first local header whose version-needed high byte is small.
    std::vector<uint8_t> buf(1 << 16);
    int64_t found = -1;
    uint64_t sinceCheck = 0;
    while (pos < size && found < 0) {
        stream.Seek(pos, soFromBeginning);
        size_t n = stream.Read(buf.data(), buf.size());
        if (n < 6) break;
        for (size_t i = 0; i + 6 <= n; ++i) {
            // The signature P, K, 3, 4 must be followed at offset 5 by a byte below 10 before it
            // counts as the first header.
            if (buf[i] == 'P' && buf[i + 1] == 'K' && buf[i + 2] == 3 && buf[i + 3] == 4 && buf[i + 5] < 10) {
                found = pos + static_cast<int64_t>(i);
                break;
            }
            if (++sinceCheck >= 10240) {
                sinceCheck = 0;
                Pump();
            }
        }
        // Windows overlap by five bytes: the last start tested is n-6, so a header cut by the
        // window end is found again in the next window.
        pos += static_cast<int64_t>(n) - 5;
    }
    if (found < 0) return false;
    // In a rebuild a duplicate record is ignored rather than treated as an error, so one repeated
    // name cannot stop the listing.
    FPhysical = std::make_unique<TSortedZip>(TZipSortMode::ByNone, true, TDuplicates::dupIgnore);
    FCurrentList = FPhysical.get();
    int64_t at = found;
    unsigned count = 0;
    // Walking ends at the end of the file, at the entry limit or at the first header that cannot
    // be read; the entries found so far are kept.
    while (at < size && count < ZipEngineMaxEntries) {
        stream.Seek(at, soFromBeginning);
        auto rec = std::make_unique<TZipHeaderInfo>();
        if (!rec->ReadLocalFromStream(stream)) break;
        // The next header follows the header and its data: a header of 46 bytes at 0 with 100
        // bytes of data puts the next one at 146.
        int64_t next = at + rec->LocalSize() + rec->CompressedSize;
        if (rec->HasDataDescriptor() && rec->CompressedSize == 0) {
            // The sizes follow the data: the entry ends before the next header.
            int64_t scan = at + rec->LocalSize();
            next = -1;
            while (scan < size && next < 0) {
                stream.Seek(scan, soFromBeginning);
                size_t n = stream.Read(buf.data(), buf.size());
                if (n < 4) break;
                // A local header (P, K, 3, 4) or a central header (P, K, 1, 2) ends the entry;
                // windows overlap by three bytes so a split signature is still seen.
                for (size_t i = 0; i + 4 <= n; ++i)
                    if (buf[i] == 'P' && buf[i + 1] == 'K' && (buf[i + 2] == 3 || buf[i + 2] == 1) &&
                        buf[i + 3] == buf[i + 2] + 1) {
                        next = scan + static_cast<int64_t>(i);
                        break;
                    }
                scan += static_cast<int64_t>(n) - 3;
                Pump();
            }
            if (next < 0) next = size;
        } else if (rec->HasDataDescriptor()) {
            // With known sizes, the 16-byte data descriptor after the data is skipped too.
            next += 16;
        }
        // A list refuses a duplicate record (by throwing or ignoring it): the
        // record stays ours then and is freed, never leaked.
        FPhysical->Add(rec.get());
        if (FPhysical->LastInserted()) rec.release();
        ++count;
        // A position that did not advance would repeat the same header forever, so the walk stops
        // instead.
        if (next <= at) break;
        at = next;
    }
    FEndCentral.Clear();
    // The end record is synthesized: the directory is taken to start where the walk stopped,
    // clamped to 32 bits, and the counts are those of the records read.
    FEndCentral.CentralOffset = static_cast<uint32_t>(std::min<int64_t>(at, 0xFFFFFFFF));
    FEndCentral.TotalEntries = static_cast<uint16_t>(count);
    FEndCentral.EntriesOnDisk = static_cast<uint16_t>(count);
    FCurrentDisk = 0;
    FNumberOfDisks = 1;
    return true;
}

// --- TZipEngine ---

TZipEngine::TZipEngine() : FDeflater(std::make_unique<TDeflateEncoder>()) {}

TZipEngine::~TZipEngine() = default;

void TZipEngine::SetZipName(const std::string& name) {
    if (name == FZipName) return;
    // While a run is busy the comment is not written here; FilesList is cleared so that
    // ProcessFiles adds nothing and only writes the pending comment.
    if (FEndCentral.Pending && !FZipName.empty() && !FBusy) {
        // A changed comment is written before another archive is taken up.
        FFilesList.clear();
        ProcessFiles();
        FEndCentral.Pending = false;
    }
    TUnzipEngine::SetZipName(name);
}

void TZipEngine::SetStorePaths(bool v) {
    FStorePaths = v;
    // Without paths neither the drive nor relative paths can be kept, so both are cleared.
    if (!v) {
        FStoreVolumes = false;
        FRelativePaths = false;
    }
}

void TZipEngine::SetRelativePaths(bool v) {
    FRelativePaths = v;
    // Relative paths need stored paths and recursion, so both are switched on.
    if (v) {
        FStorePaths = true;
        FRecurse = true;
    }
}

void TZipEngine::SetStoreVolumes(bool v) {
    FStoreVolumes = v;
    // Keeping the drive needs stored paths, so StorePaths is switched on.
    if (v) FStorePaths = true;
}

void TZipEngine::Assign(const TZipEngine& s) {
    // The base settings and events come first, including the archive name, and then the writer's
    // own settings are copied.
    TUnzipEngine::Assign(s);
    FPackLevel = s.FPackLevel;
    FRecurse = s.FRecurse;
    FDispose = s.FDispose;
    FStorePaths = s.FStorePaths;
    FRelativePaths = s.FRelativePaths;
    FStoreVolumes = s.FStoreVolumes;
    FZipAction = s.FZipAction;
    FMultiZipInfo.Assign(s.FMultiZipInfo);
    FStore83Names = s.FStore83Names;
    FTempPath = s.FTempPath;
    FSkipIfArchiveBitNotSet = s.FSkipIfArchiveBitNotSet;
    FResetArchiveBitOnZip = s.FResetArchiveBitOnZip;
    FExcludeList = s.FExcludeList;
    FNoCompressList = s.FNoCompressList;
    FAddDirEntriesOnRecurse = s.FAddDirEntriesOnRecurse;
    OnStartZipInfo = s.OnStartZipInfo;
    OnStartZip = s.OnStartZip;
    OnEndZip = s.OnEndZip;
    OnDisposeFile = s.OnDisposeFile;
    OnDeleteEntry = s.OnDeleteEntry;
    OnNoSuchFile = s.OnNoSuchFile;
    OnZipComplete = s.OnZipComplete;
    OnUpdate = s.OnUpdate;
    OnProcuraPath = s.OnProcuraPath;
    OnSkippingFile = s.OnSkippingFile;
}

void TZipEngine::Loaded() {
    TUnzipEngine::Loaded();
    // The spanning settings of MultiZipInfo are pushed into the base flags, so the reading side
    // sees the same mode and label check.
    SetCheckDiskLabels(FMultiZipInfo.CheckDiskLabels());
    SetMultiMode(FMultiZipInfo.MultiMode());
}

int TZipEngine::Zip() {
    // A delete run leaves FDeleteMode false on exit, and Zip sets it again anyway before
    // ProcessFiles runs.
    FDeleteMode = false;
    int n = ProcessFiles();
    // OnZipComplete gets the number that ProcessFiles answered, and the same number is returned.
    if (OnZipComplete) OnZipComplete(this, n);
    return n;
}

void TZipEngine::DeleteEntries() {
    FDeleteMode = true;
    try {
        ProcessFiles();
    } catch (...) {
        // The mode is reset on failure as well, so no later ProcessFiles call, such as the comment
        // write in SetZipName, runs as a delete.
        FDeleteMode = false;
        throw;
    }
    FDeleteMode = false;
}

} // namespace mv
