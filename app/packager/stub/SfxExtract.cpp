/*
 * Writes the container's members below Folder and builds the failure texts that the installer
 * reports. TSfxFailureTexts takes the damaged and not-written templates and a '|'-separated reason
 * list from the settings, filling any missing tail from the English reasons, so that every reason
 * index used here resolves. TSfxExtraction::Run walks the entries in order: folders are created
 * and their stored modes deferred to the end; files are written under a per-process temporary name
 * and renamed into place; the lists of created and replaced paths and the failure reports grow as
 * it goes. Overwrite questions, progress and cancel go through the ui. A full disk or a cancel
 * stops the walk at once, while other failures are recorded and the walk goes on.
 */
#include "app/packager/stub/SfxExtract.h"

#include "app/packager/stub/SfxText.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace mv::sfx {

namespace {

// The reasons, in the order of the installer's list: the kinds of damage, then
// disk full, permission denied, read-only file system, a folder in the way.
const char* const EnglishReasons[] = {"its check sum does not match",
                                      "the installer ends before this file does",
                                      "its data is corrupt",
                                      "unknown compression method",
                                      "wrong password",
                                      "disk full",
                                      "permission denied",
                                      "read-only file system",
                                      "a folder of that name is in the way"};
// Indexes into FReasons, matching the positions in EnglishReasons.
constexpr size_t ReasonDiskFull = 5, ReasonPermission = 6, ReasonReadOnly = 7, ReasonFolder = 8;

// The user's confirmed Cancel in the middle of a member.
struct ECancelled {};

bool DiskFull(int code) {
    // A used-up quota is handled like a full disk: both stop the run.
    return code == ENOSPC || code == EDQUOT;
}

// A DOS date-time packs year-1980 in bits 25-31, the month in 21-24, the day in 16-20, the hour in
// 11-15, the minute in 5-10 and seconds/2 in 0-4. tm_year counts from 1900, so a year field of 45
// gives 125, which is 2025.
int64_t DosToUnix(uint32_t dos) {
    std::tm t {};
    t.tm_year = static_cast<int>((dos >> 25) & 0x7F) + 80;
    t.tm_mon = static_cast<int>((dos >> 21) & 0x0F) - 1;
    t.tm_mday = static_cast<int>((dos >> 16) & 0x1F);
    t.tm_hour = static_cast<int>((dos >> 11) & 0x1F);
    t.tm_min = static_cast<int>((dos >> 5) & 0x3F);
    t.tm_sec = static_cast<int>((dos & 0x1F) * 2);
    // The fields are taken as local time, and mktime decides whether daylight saving applies.
    t.tm_isdst = -1;
    const time_t r = mktime(&t);
    // A date mktime cannot represent falls back to the current time.
    return r == static_cast<time_t>(-1) ? std::time(nullptr) : r;
}

} // namespace

TSfxFailureTexts::TSfxFailureTexts(const TSfxContainer& c)
    : FDamaged(c.Setting("string.5")), FWriteFailed(c.Setting("string.7")) {
    if (FDamaged.empty()) FDamaged = "The installer is damaged: the file %f cannot be extracted (%r). Nothing was installed.";
    if (FWriteFailed.empty()) FWriteFailed = "The file %f could not be written (%r).";
    std::string list = c.Setting("string.6");
    // Splits on '|': "a||b" gives three reasons with an empty middle one, a trailing bar gives a
    // trailing empty reason, and an empty setting gives none.
    for (size_t start = 0; !list.empty() && start <= list.size();) {
        size_t bar = list.find('|', start);
        if (bar == std::string::npos) bar = list.size();
        FReasons.push_back(list.substr(start, bar - start));
        start = bar + 1;
    }
    // Only the missing tail is filled: a list of 3 keeps its own 3 and takes English 3 to 8. Empty
    // entries given in the list stay empty.
    for (size_t i = FReasons.size(); i < std::size(EnglishReasons); ++i) FReasons.push_back(EnglishReasons[i]);
}

std::string TSfxFailureTexts::Damaged(const EContainerError& e) const {
    // The damage kind indexes the list directly, so the damage kinds occupy its first entries.
    const std::string reason = FReasons[static_cast<size_t>(e.Kind)];
    return ExpandMessageCodes(FDamaged, {{'f', e.Member.empty() ? "?" : e.Member}, {'r', reason}});
}

std::string TSfxFailureTexts::SystemReason(int code) const {
    // EPERM and EACCES both map to the permission reason; any other code gets the system's own
    // text.
    if (code == ENOSPC || code == EDQUOT) return FReasons[ReasonDiskFull];
    if (code == EACCES || code == EPERM) return FReasons[ReasonPermission];
    if (code == EROFS) return FReasons[ReasonReadOnly];
    if (code == EISDIR) return FReasons[ReasonFolder];
    return platform::ErrorText(code);
}

std::string TSfxFailureTexts::FolderInTheWay() const {
    return FReasons[ReasonFolder];
}

std::string TSfxFailureTexts::NotWritten(const std::string& member, int code) const {
    return ExpandMessageCodes(FWriteFailed, {{'f', member}, {'r', SystemReason(code)}});
}

void TSfxExtraction::CheckAll(const std::string& password, bool plain, bool encrypted) {
    // Folders are skipped, and the flags pick plain and/or encrypted members; the first damaged
    // member throws and ends the check.
    for (const auto& e : c.Entries())
        if (!e.IsFolder() && (e.Encrypted() ? encrypted : plain)) c.Check(e, password);
}

void TSfxExtraction::Fail(int code, const std::string& report) {
    // LastError is overwritten each time, so only the last failure's code is kept.
    LastError = code;
    Failures.push_back(report);
}

// Records each level of relative that is not yet on disk, once and top-down, before it is made:
// with "a" present, "a/b" records only Folder/a/b.
void TSfxExtraction::NoteMissingFolders(const std::string& relative) {
    std::string p;
    std::istringstream in(relative);
    for (std::string part; std::getline(in, part, '/');) {
        if (part.empty()) continue;
        p = p.empty() ? part : p + "/" + part;
        const std::string full = Folder + "/" + p;
        if (!platform::Exists(full) && std::find(CreatedFolders.begin(), CreatedFolders.end(), full) == CreatedFolders.end())
            CreatedFolders.push_back(full);
    }
}

int TSfxExtraction::Run() {
    uint64_t total = 0, done = 0;
    for (const auto& e : c.Entries()) total += e.Size;
    // A policy of 1 skips existing files and 0 asks (an empty setting also gives 0); any other
    // value overwrites.
    const int policy = std::atoi(c.Setting("existing").c_str());
    const std::string progressLabel = c.Setting("string.0");
    const std::string fileLabel = c.Setting("message.12");
    bool all = false, none = false;
    // umask can only be read by setting it, so it is restored at once; the mask is applied by hand
    // because modes are set explicitly later.
    const mode_t mask = umask(0);
    umask(mask);
    // With a total of 0, progress reads 100.
    const auto percent = [&] { return total ? static_cast<int>(done * 100 / total) : 100; };
    // The progress window opens with the copy, before any question it may raise.
    if (!progressLabel.empty())
        while (!ui.Progress(0, progressLabel, fileLabel, ""))
            if (ConfirmCancel()) return 2;
    for (const auto& e : c.Entries()) {
        const std::string safe = SafeEntryName(e.Name);
        // A name SafeEntryName rejects comes back empty and is reported as permission denied.
        if (safe.empty()) {
            Fail(109, texts.NotWritten(e.Name, EPERM));
            continue;
        }
        // Whether the folder is new is decided before it is created.
        const bool newFolder = e.IsFolder() && !platform::Exists(Folder + "/" + safe);
        NoteMissingFolders(e.IsFolder() ? safe : platform::DirectoryOf(safe));
        if (e.IsFolder()) {
            try {
                platform::Fs().CreateDirectoriesBeneath(Folder, safe);
                // A folder this run made takes its stored mode once its files are in
                // (a read-only folder must not keep them out); one that was there keeps its own.
                if (newFolder && (e.UnixMode() & 0777)) folderModes.emplace_back(Folder + "/" + safe, e.UnixMode() & 0777);
            } catch (const platform::FileError& x) {
                if (DiskFull(x.Code())) {
                    LastError = x.Code();
                    FullAt = safe;
                    ui.ProgressDone();
                    return 3;
                }
                Fail(112, texts.NotWritten(safe, x.Code()));
            }
            continue;
        }
        const std::string path = Folder + "/" + safe;
        platform::FileInfo info;
        const bool existed = platform::Fs().Stat(path, info);
        if (existed) {
            if (info.IsDirectory) {
                Fail(102, texts.NotWritten(safe, EISDIR));
                continue;
            }
            if (policy == 1 || none) continue;
            if (policy == 0 && !all) {
                const std::string text = ExpandMessageCodes(c.Setting("message.11"), {{'f', safe}, {'d', Folder}});
                // Picks 0 to 4 are Yes (overwrite this file), No (skip it), All (overwrite the
                // rest), None (skip the rest) and Cancel.
                const int pick = ui.Choose(Title, text, {Button(5), Button(6), Button(7), Button(8), Button(1)}, 4, 1);
                if (pick == 1) continue;
                if (pick == 3) {
                    none = true;
                    continue;
                }
                if (pick == 4) {
                    // A cancel the user does not confirm skips only this file.
                    if (ConfirmCancel()) return 2;
                    continue;
                }
                if (pick == 2) all = true;
            }
        }
        while (!ui.Progress(percent(), progressLabel, fileLabel, safe))
            if (ConfirmCancel()) return 2;
        // Inside the member the bar moves at each percent, and the window's Cancel
        // is looked at as often (at least once a mebibyte).
        int shown = percent();
        uint64_t polled = 0;
        // n is the number of bytes of this member written so far.
        const auto written = [&](uint64_t n) {
            // 100 is said once, when the copy is over.
            const int now = std::min(total ? static_cast<int>((done + n) * 100 / total) : 100, 99);
            // The ui is polled when the percent changes or after another MiB: with a 10 GiB total,
            // one percent is about 100 MiB, so the MiB rule governs.
            if (now == shown && n - polled < (1u << 20)) return;
            shown = now;
            polled = n;
            while (!ui.Progress(now, progressLabel, fileLabel, ""))
                if (ConfirmCancel()) throw ECancelled{};
        };
        bool cancelled = false;
        // The file is written whole under a temporary name in its folder, then takes
        // its place (a link standing there is replaced, never written through).
        const std::string part = platform::DirectoryOf(safe).empty()
                                     ? ".mv-sfx-part." + std::to_string(getpid())
                                     : platform::DirectoryOf(safe) + "/.mv-sfx-part." + std::to_string(getpid());
        bool partMade = false;
        try {
            auto out = platform::Fs().OpenBeneath(Folder, part, platform::OpenMode::CreateTruncate, true);
            partMade = true;
            c.Extract(e, Password, *out, written);
            out->Close();
            const uint32_t mode = e.UnixMode() & 0777;
            // A stored mode of 0 becomes 0666; with umask 022, that gives 0644, and a stored 0755
            // stays 0755.
            platform::Fs().SetPermissions(Folder + "/" + part, (mode ? mode : 0666) & ~mask);
            platform::Fs().SetModTime(Folder + "/" + part, DosToUnix(e.DosDateTime));
            // partMade is cleared only after the rename, so any throw before it leaves the
            // temporary file to be unlinked below.
            platform::Fs().Rename(Folder + "/" + part, path);
            partMade = false;
            (existed ? ReplacedFiles : CreatedFiles).push_back(path);
        } catch (const ECancelled&) {
            cancelled = true;
        } catch (const EContainerError& x) {
            // Damage in an encrypted member is reported with its own code, apart from plain ones.
            Fail(e.Encrypted() ? 106 : 107, texts.Damaged(x));
        } catch (const platform::FileError& x) {
            if (DiskFull(x.Code())) {
                LastError = x.Code();
                FullAt = safe;
            } else {
                Fail(102, texts.NotWritten(safe, x.Code()));
            }
        }
        // The temporary file is removed on every failure path, cancel and full disk included.
        if (partMade) unlink((Folder + "/" + part).c_str());
        if (cancelled || !FullAt.empty()) {
            ui.ProgressDone();
            return cancelled ? 2 : 3;
        }
        done += e.Size;
    }
    // Modes are set in the reverse of the order the folders were made, so a parent that loses
    // search permission does not block the folders below it; failures are ignored.
    for (auto it = folderModes.rbegin(); it != folderModes.rend(); ++it) {
        try {
            platform::Fs().SetPermissions(it->first, it->second & ~mask);
        } catch (const platform::FileError&) {
        }
    }
    // 100 is shown only here, once every member has been handled.
    if (!progressLabel.empty()) ui.Progress(100, progressLabel, fileLabel, "");
    ui.ProgressDone();
    return 0;
}

} // namespace mv::sfx
