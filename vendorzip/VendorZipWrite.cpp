// The writing operations of the vendor zip library on the zip writer
// component: VzZip (a new archive, an update, parts of a set on one disk or
// over removable disks), VzPreviewFiles and VzRemoveFiles. The files to add
// are chosen here, once, by the library's own rules (masks, subfolders,
// excluded names and attributes, stored names); the component then gets them
// as plain paths and writes the archive beside the old one, so that a failed or
// aborted run leaves the old archive as it was.
#include "archive/framework/SharedRoutines.h"
#include "archive/framework/ZipRecords.h"
#include "vendorzip/VendorZipInstance.h"
#include "platform/FileSystem.h"
#include "zipwriter/ZipEngine.h"

#include <cstring>
#include <limits>
#include <map>
#include <set>

namespace mv {

namespace {

// Files larger than this, 2147483647 bytes, are skipped by SelectSources as DoesNotFit; folders
// are exempt since their size is taken as 0.
constexpr uint64_t WriteMax32 = static_cast<uint64_t>(std::numeric_limits<int32_t>::max());

// A path as a stored name: "." and ".." components and the leading "/" dropped.
std::string CleanStoredPath(const std::string& path) {
    // Splits on '/' and keeps only non-empty parts other than "." and "..", so ".." is dropped,
    // not resolved: "/a/./b/../c/" gives "a/b/c". The loop runs while at <= size so the text after
    // the last slash is handled too; an empty path gives "".
    std::string out;
    size_t at = 0;
    while (at <= path.size()) {
        size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(at, end - at);
        if (!part.empty() && part != "." && part != "..") out += (out.empty() ? "" : "/") + part;
        at = end + 1;
    }
    return out;
}

// A lone "/" is kept whole, since size must stay above 1: "a//" gives "a", "/" stays "/".
std::string WithoutFinalSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// Asks about the volume of the target's folder, or "." when the target names none; a failed query
// counts as not removable.
bool OnRemovableDrive(const std::string& target) {
    platform::VolumeInfo info;
    int error = 0;
    std::string folder = platform::DirectoryOf(target);
    if (folder.empty()) folder = ".";
    return platform::Fs().GetVolumeInfo(folder, info, error) && info.Kind == platform::DriveKind::Removable;
}

// The name of part n (1-based) of a set whose last part is `zipName`: ".z01", ".z02", ...
std::string PartName(const std::string& zipName, int n) {
    // Two digits at least: part 5 is ".z05", part 100 ".z100"; the last part keeps its own name,
    // as SplitZip renames it.
    char ext[16];
    std::snprintf(ext, sizeof ext, ".z%02d", n);
    return ChangeFileExt(zipName, ext);
}

} // namespace

// Folder keys in seenPaths carry a trailing "/" so a folder and a file of the same bare path are
// told apart; seenStored rejects a second source with the same stored name, e.g. "a/x" and "b/x"
// both stored as "x" without paths, the first one winning.
void TVendorZip::SelectSources(std::vector<TVzSource>& sources) {
    sources.clear();
    std::set<std::string> seenPaths, seenStored;
    const std::vector<std::string> excludes = VzLines(FFilesToExclude);
    const std::string self = CleanStoredPath(FZipFilename);
    auto consider = [&](const std::string& path, bool folder) {
        const std::string bare = WithoutFinalSlash(path);
        if (!seenPaths.insert(bare + (folder ? "/" : "")).second) return;
        platform::FileInfo info;
        if (!platform::Fs().StatTarget(bare, info)) {
            FireSkipping(bare, vzr::CannotOpen);
            FSkippedForFailure = true;
            return;
        }
        // A folder that exists becomes an entry only when paths are kept and the directory
        // attribute is not excluded; the stat check comes first so a missing folder is still
        // reported as CannotOpen.
        if (folder && (!FPreservePaths || (FExcludedFileAttributes & platform::faDirectory))) return;
        if (!folder && !info.IsRegular) return FireSkipping(bare, vzr::SkipSpecialFile);
        // The same cleaned form alone is not enough: the first characters must match too, so
        // "/tmp/a.zip" is not taken for the archive "tmp/a.zip".
        if (!folder && CleanStoredPath(bare) == self && bare.front() == FZipFilename.front())
            return FireSkipping(bare, vzr::SkipArchiveItself);
        for (const auto& mask : excludes) {
            const std::string subject = mask.find('/') != std::string::npos ? bare : platform::NameOf(bare);
            if (WildcardMatch(mask, subject, false)) return FireSkipping(bare, vzr::SkipExcluded);
        }
        // Only the read-only, hidden and system bits of the excluded attributes are tested here;
        // the directory bit was handled for folders above.
        const uint8_t attributes = platform::DosAttributes(platform::NameOf(bare), info.Mode);
        if (attributes & FExcludedFileAttributes &
            (platform::faReadOnly | platform::faHidden | platform::faSysFile))
            return FireSkipping(bare, vzr::SkipAttribute);
        std::string stored = FPreservePaths ? CleanStoredPath(bare) : platform::NameOf(bare);
        if (folder) stored += "/";
        // Sizes and names that do not fit are failures, not exclusions, so FSkippedForFailure is
        // set; both the stored name and the source path must stay shorter than VzNameSize.
        if ((!folder && info.Size > WriteMax32) || stored.size() >= VzNameSize || bare.size() >= VzNameSize) {
            FireSkipping(bare, vzr::DoesNotFit);
            FSkippedForFailure = true;
            return;
        }
        if (!seenStored.insert(stored).second) {
            FireSkipping(bare, vzr::DuplicateName);
            FDuplicate = true;
            return;
        }
        // Folder paths get their "/" back, and ZipTo looks sources up by exactly this Path when
        // the engine reports a name.
        sources.push_back({folder ? bare + "/" : bare, stored, folder ? 0 : info.Size, folder});
    };
    // A search from the current folder starts at "./" and that prefix is stripped from each found
    // name, so these names agree with those given without a folder; a name ending in '/' is a
    // folder.
    auto walk = [&](const std::string& folder, const std::string& mask) {
        const std::string start = folder.empty() ? std::string("./") : WithoutFinalSlash(folder) + "/";
        TDirSearch search(start, FProcessSubfolders, mask);
        std::string name;
        uint64_t size = 0;
        while (search.NextFile(name, size)) {
            if (folder.empty() && name.rfind("./", 0) == 0) name.erase(0, 2);
            const bool isFolder = !name.empty() && name.back() == '/';
            consider(name, isFolder);
        }
    };
    // Each line is an existing folder (itself, then all it holds), an existing path of another
    // kind, a wildcard name searched in its folder, or a failure; abort is checked only between
    // lines.
    for (const std::string& line : VzLines(FFilesToProcess)) {
        platform::FileInfo info;
        const std::string path = WithoutFinalSlash(line);
        if (platform::Fs().StatTarget(path, info) && info.IsDirectory) {
            if (FPreservePaths && !(FExcludedFileAttributes & platform::faDirectory)) consider(path, true);
            walk(path, "*");
        } else if (platform::Fs().StatTarget(path, info)) {
            consider(path, false);
        } else if (HasWildcards(platform::NameOf(path))) {
            walk(platform::DirectoryOf(path), platform::NameOf(path));
        } else {
            FireSkipping(path, vzr::CannotOpen);
            FSkippedForFailure = true;
        }
        if (FAbort) return;
    }
}

// The estimate starts from one end record and adds, per source, its size, a local header, a
// central record and the stored name twice, once for each header: a 1000-byte "a.txt" adds 1000 +
// ZipLocalHeaderSize + ZipCentralRecordSize + 10.
int16_t TVendorZip::Preview() {
    std::vector<TVzSource> sources;
    SelectSources(sources);
    if (FAbort) return FCancelCode = vzr::Aborted;
    int64_t total = 0, output = ZipEndRecordSize;
    for (const auto& s : sources) {
        total += static_cast<int64_t>(s.Size);
        // What the files take stored: an upper bound of what they take compressed.
        output +=
            static_cast<int64_t>(s.Size + ZipLocalHeaderSize + ZipCentralRecordSize + 2 * s.Stored.size());
    }
    FireTotals(total, output);
    if (FAbort) return FCancelCode = vzr::Aborted;
    // Totals are fired even when nothing was selected; only then is NothingToDo returned.
    if (sources.empty()) return vzr::NothingToDo;
    return Outcome();
}

// A stub module takes precedence over splitting, and splitting over spanning; spanning is used
// only when asked for and the target's folder is on a removable drive.
int16_t TVendorZip::Zip() {
    if (FZipFilename.empty()) return vzr::ZipWriteError;
    std::vector<TVzSource> sources;
    SelectSources(sources);
    if (FAbort) return FCancelCode = vzr::Aborted;
    if (sources.empty()) return vzr::NothingToDo;
    if (!FSfx.BinaryModule.empty()) return WriteSelfExtractor(sources);
    if (FSplitSize > 0) return SplitZip(sources);
    const int16_t r = ZipTo(FZipFilename, sources, 0, FSpanMultipleDisks && OnRemovableDrive(FZipFilename));
    return r ? r : Outcome();
}

int16_t TVendorZip::ZipTo(const std::string& target, const std::vector<TVzSource>& sources, int64_t splitSize,
                          bool span) {
    TZipEngine z;
    z.OnInCompleteZip = [](TObject*, TIncompleteZipMode& m) { m = TIncompleteZipMode::izAssumeNotAZip; };
    try {
        z.SetZipName(target);
        // Count() forces the existing target to be read; a set of parts or disks is refused, since
        // these calls only replace entries in a single-file archive.
        if (platform::Exists(target) && z.Count() >= 0 &&
            (z.GetMultiMode() != TMultiMode::mmNone || z.NumberOfDisks() > 1 || z.EndCentral().ThisDisk != 0))
            return vzr::MultiVolumeUpdate;
    } catch (const ENotAZipFile&) {
        return vzr::NotAZip;
    } catch (const EIncompleteZip&) {
        return vzr::NotAZip;
    } catch (const EBadZipFile&) {
        return vzr::ArchiveCorrupt;
    } catch (const EZipEngineError&) {
        return vzr::ZipReadError;
    }
    z.SetPackLevel(FCompressionLevel);
    z.SetStorePaths(FPreservePaths);
    // Recursion is off because SelectSources already listed every file and folder, so the engine
    // must add just these paths.
    z.SetRecurse(false);
    z.SetZipAction(TZipAction::zaReplace);
    z.SetPassword(FEncryptionPassword);
    if (splitSize > 0) {
        z.SetMultiMode(TMultiMode::mmBlocks);
        z.MultiZipInfo().SetBlockSize(splitSize);
        z.MultiZipInfo().SetFirstBlockSize(splitSize);
        z.MultiZipInfo().SetSaveZipInfoOnFirstDisk(false);
    } else if (span) {
        z.SetMultiMode(TMultiMode::mmSpan);
        // An answer of 0 or an abort clears the disk name handed back and records why, unless an
        // earlier cause was already recorded.
        z.OnGetNextDisk = [&](TObject*, int next, std::string& name) {
            TVzInsertDiskBlock b;
            b.DiskNumber = static_cast<uint32_t>(next);
            Fire(vzev::InsertDisk, b);
            if (b.Answer == 0 || FAbort) {
                name.clear();
                if (!FCancelCode) FCancelCode = FAbort ? vzr::Aborted : vzr::DiskAbandoned;
            }
        };
    }
    // The engine's callbacks get only a path; this map recovers the source's stored name and size,
    // and its pointers stay valid while `sources` outlives the call.
    std::map<std::string, const TVzSource*> byPath;
    std::vector<std::string> paths;
    for (const auto& s : sources) {
        byPath.emplace(s.Path, &s);
        paths.push_back(s.Path);
    }
    z.SetFilesList(paths);

    int64_t doneBefore = 0, currentSize = 0, output = 0;
    int filePercent = 0, totalPercent = 0;
    // Any cause recorded first, such as DiskAbandoned, is kept; the engine is then told to stop.
    auto abortRun = [&]() {
        if (!FCancelCode) FCancelCode = vzr::Aborted;
        z.CancelOperation();
    };
    z.OnStartZipInfo = [&](TObject*, int, int64_t totalBytes, TEndCentral&, bool& stop) {
        FireTotals(totalBytes, 0);
        if (FAbort) {
            stop = true;
            abortRun();
        }
    };
    z.OnStartZip = [&](TObject*, const std::string& name, TZipHeaderInfo& h, bool& skip) {
        auto it = byPath.find(name);
        const TVzSource* s = it == byPath.end() ? nullptr : it->second;
        // A name the map does not hold keeps the header's own name and counts as 0 bytes for
        // progress.
        std::string stored = s ? s->Stored : h.FullName();
        const std::string source = WithoutFinalSlash(s ? s->Path : name);
        if (FReceiver) {
            TVzStoredNameBlock b;
            PutVzName(b.Name, stored);
            PutVzName(b.SourcePath, source);
            Fire(vzev::StoredName, b);
            stored = BackslashToSlash(std::string(b.Name, strnlen(b.Name, VzNameSize)));
        }
        // The unix permission bits go above the DOS attributes, with a unix maker, so
        // that extraction gives the files their modes back (the execute bits above all).
        platform::FileInfo modeInfo;
        if (platform::Fs().StatTarget(source, modeInfo)) {
            // A high byte of 3 marks the maker as unix; a mode of 0100755 puts 0x81ED in the upper
            // half of the external attributes while the lower DOS half is kept.
            h.VersionMadeBy = static_cast<uint16_t>((3u << 8) | (h.VersionMadeBy & 0xFFu));
            h.ExternalAttributes = (modeInfo.Mode << 16) | (h.ExternalAttributes & 0xFFFFu);
        }
        // The possibly renamed name is cleaned again; one that cleans to nothing, such as "../",
        // is skipped as excluded.
        const bool folder = !stored.empty() && stored.back() == '/';
        const std::string clean = CleanStoredPath(stored) + (folder ? "/" : "");
        if (clean.empty() || clean == "/") {
            FireSkipping(source, vzr::SkipExcluded);
            skip = true;
            return;
        }
        // A folder keeps its whole clean name as directory and gets an empty file name: "a/b/"
        // gives "a/b/" and ""; "a/b.txt" gives "a" and "b.txt"; "x" gives "" and "x".
        const size_t slash = folder ? clean.size() : clean.rfind('/');
        h.SetDirectory(slash == std::string::npos ? std::string() : clean.substr(0, slash));
        h.SetFileName(slash == std::string::npos ? clean : clean.substr(std::min(slash + 1, clean.size())));
        currentSize = s ? static_cast<int64_t>(s->Size) : 0;
        filePercent = 0;
        FireFileBegin(source, currentSize, static_cast<int16_t>(totalPercent));
        if (FAbort) {
            skip = true;
            abortRun();
        }
    };
    z.OnFilePercentDone = [&](TObject*, int p) { filePercent = p; };
    z.OnTotalPercentDone = [&](TObject*, int p) {
        totalPercent = p;
        // Bytes done are finished files plus the current file's share: 1000 done, a 400-byte file
        // at 50% gives 1200.
        FireProgress(doneBefore + currentSize * filePercent / 100, static_cast<int16_t>(p), output);
        if (FAbort) abortRun();
    };
    z.OnEndZip = [&](TObject*, const std::string&, int64_t uncompressed, int64_t, int64_t zipSize) {
        doneBefore += uncompressed;
        currentSize = 0;
        output = zipSize;
        FireProgress(doneBefore, static_cast<int16_t>(totalPercent), output);
        if (FAbort) abortRun();
    };
    z.OnSkippingFile = [&](TObject*, int reason, const std::string& name, int, bool&) {
        // Reason 1 is taken as a duplicate name; every other reason as a file that could not be
        // opened.
        if (reason == 1) {
            FireSkipping(name, vzr::DuplicateName);
            FDuplicate = true;
        } else {
            FireSkipping(name, vzr::CannotOpen);
            FSkippedForFailure = true;
        }
        if (FAbort) abortRun();
    };
    try {
        z.Zip();
    } catch (const EUserCanceled&) {
        if (!FCancelCode) FCancelCode = vzr::Aborted;
        return FCancelCode;
    } catch (const ENotAZipFile&) {
        return vzr::NotAZip;
    } catch (const EIncompleteZip&) {
        return vzr::NotAZip;
    } catch (const EBadZipFile&) {
        return vzr::ArchiveCorrupt;
    } catch (const EZipEngineError&) {
        // When a callback stopped the run, its recorded cause is returned instead of a write
        // error.
        return FCancelCode ? FCancelCode : vzr::ZipWriteError;
    } catch (const platform::FileError&) {
        return vzr::ZipWriteError;
    }
    // A cause recorded without an exception, such as an abandoned disk, still fails the run.
    if (FCancelCode) return FCancelCode;
    return vzr::Ok;
}

int16_t TVendorZip::SplitZip(const std::vector<TVzSource>& sources) {
    // Parts below 65536 bytes are refused, and an existing target is refused because sets are not
    // updated.
    if (FSplitSize < 65536) return vzr::BadSplitSize;
    if (platform::Exists(FZipFilename)) return vzr::MultiVolumeUpdate;
    std::string folder = platform::DirectoryOf(FZipFilename);
    if (folder.empty()) folder = ".";
    std::string stage;
    try {
        stage = platform::Fs().CreateTempDirectory(folder, ".mvsplit");
    } catch (const platform::FileError&) {
        return vzr::TempFileError;
    }
    // The parts are written as numbered blocks in a folder of their own beside
    // the target, then take their places as name.z01, name.z02, ... name.zip.
    const std::string staged =
        platform::JoinPath(stage, platform::NameOf(ChangeFileExt(FZipFilename, ".zip")));
    // Parts are looked for as .001, .002, ... up to .999 beside the staged file, stopping at the
    // first gap; with none found, the staged file is the only part. Three parts become name.z01,
    // name.z02 and name.zip.
    int16_t r = ZipTo(staged, sources, FSplitSize, false);
    try {
        if (!r) {
            std::vector<std::string> parts;
            for (int n = 1; n <= 999; ++n) {
                char ext[16];
                std::snprintf(ext, sizeof ext, ".%03d", n);
                const std::string part = ChangeFileExt(staged, ext);
                if (!platform::Exists(part)) break;
                parts.push_back(part);
            }
            if (parts.empty()) parts.push_back(staged);
            for (size_t i = 0; i + 1 < parts.size(); ++i)
                platform::Fs().Rename(parts[i], PartName(FZipFilename, static_cast<int>(i) + 1));
            platform::Fs().Rename(parts.back(), FZipFilename);
            // Parts of an earlier, longer set with this name would be taken for this one.
            for (int n = static_cast<int>(parts.size()); n <= 999; ++n) {
                const std::string stale = PartName(FZipFilename, n);
                if (!platform::Exists(stale)) break;
                platform::Fs().RemoveFile(stale);
            }
        }
    } catch (const platform::FileError&) {
        r = vzr::ZipWriteError;
    }
    // The stage folder is removed on success and failure alike, along with any parts left in it.
    platform::RemoveTree(stage);
    return r ? r : Outcome();
}

int16_t TVendorZip::Remove() {
    std::vector<std::string> masks = VzLines(FFilesToProcess);
    if (masks.empty()) return vzr::NothingToDo;
    if (!platform::Exists(FZipFilename)) return vzr::ZipReadError;
    // Masks are compared in slash form; exclude masks, read as they stand, keep a matching entry
    // instead of deleting it.
    for (auto& m : masks) m = BackslashToSlash(m);
    const std::vector<std::string> excludes = VzLines(FFilesToExclude);
    TZipEngine z;
    z.OnInCompleteZip = [](TObject*, TIncompleteZipMode& m) { m = TIncompleteZipMode::izAssumeNotAZip; };
    try {
        z.SetZipName(FZipFilename);
        if (z.Count() == 0) return vzr::NothingToDo;
        if (z.GetMultiMode() != TMultiMode::mmNone || z.NumberOfDisks() > 1 || z.EndCentral().ThisDisk != 0)
            return vzr::MultiVolume;
        z.SetFilesList(masks);
        z.OnDeleteEntry = [&](TObject*, const std::string& name, bool& skip) {
            for (const auto& mask : excludes) {
                const std::string subject =
                    mask.find('/') != std::string::npos ? name : platform::NameOf(name);
                if (WildcardMatch(mask, subject, false)) {
                    skip = true;
                    return;
                }
            }
            FireName(vzev::Removing, name);
            if (FAbort) {
                skip = true;
                if (!FCancelCode) FCancelCode = vzr::Aborted;
                z.CancelOperation();
            }
        };
        z.DeleteEntries();
    } catch (const EUserCanceled&) {
        // A cancel does not return here: the run falls through to Outcome() with the cancel code
        // recorded.
        if (!FCancelCode) FCancelCode = vzr::Aborted;
    } catch (const ENotAZipFile&) {
        return vzr::NotAZip;
    } catch (const EIncompleteZip&) {
        return vzr::NotAZip;
    } catch (const EBadZipFile&) {
        return vzr::ArchiveCorrupt;
    } catch (const EZipEngineError&) {
        return FCancelCode ? FCancelCode : vzr::ZipWriteError;
    } catch (const platform::FileError&) {
        return vzr::ZipWriteError;
    }
    return Outcome();
}

} // namespace mv
