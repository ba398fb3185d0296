/*
 * Carries out one file action chosen by FAction (copy, move, delete or rename) from FFileSource to
 * FFileDestination. Execute runs a chain of checks that stops at the first false one, and each
 * failing check reports through OnError with a numeric code. Copy streams the source in
 * FBufferSize chunks into an AtomicWriter and makes the destination only on Commit, raising
 * OnProgress and ProcessMessages as a percentage grows. OnCreateDirectory and OnOverwrite let the
 * caller allow what the flags do not.
 */
#include "controls/toolkit/files/CopyFile.h"

#include "platform/FileSystem.h"

#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

namespace mv {

namespace {

// The folder part of a name, "" for a bare name.
std::string CopyFolderPart(const std::string& path) {
    const size_t slash = path.rfind('/');
    // "/x" gives "/" (the root is kept), "a/b/c" gives "a/b".
    return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
}

std::string CopyNamePart(const std::string& path) {
    const size_t slash = path.rfind('/');
    // A name ending in '/' gives "", which CheckDestination rejects.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// True when both names lead to one file: the same text, or (both existing) the
// same file reached through a link or another spelling of its folder.
bool SameFile(const std::string& a, const std::string& b) {
    if (a == b) return true;
    std::error_code ec;
    // With the error_code overload, a missing file yields false rather than throwing, so two
    // different names of files that do not exist count as different.
    return std::filesystem::equivalent(a, b, ec) && !ec;
}

} // namespace

void TCopyFile::DoError(const std::string& fileName, int code) {
    if (OnError) OnError(this, fileName, code);
}

void TCopyFile::DoProgress() {
    if (OnProgress) OnProgress(this);
    // Runs after every progress step so that the caller's interface stays live during a long copy.
    if (ProcessMessages) ProcessMessages();
}

bool TCopyFile::CheckNotSame() {
    if (!SameFile(FFileSource, FFileDestination)) return true;
    DoError(FFileDestination, 3);
    return false;
}

bool TCopyFile::CheckSource() {
    platform::FileInfo info;
    // The source must exist and must not be a folder; otherwise the error code is 0.
    if (platform::Fs().StatTarget(FFileSource, info) && !info.IsDirectory) return true;
    DoError(FFileSource, 0);
    return false;
}

// There are no drive letters here: the root of an absolute destination is "/",
// that of a relative one the current folder.
bool TCopyFile::CheckDrive() {
    // For example, "/tmp/x" checks "/" and "out/x" checks ".".
    const std::string root = !FFileDestination.empty() && FFileDestination[0] == '/' ? "/" : ".";
    if (platform::IsDirectory(root)) return true;
    DoError(root, 1);
    return false;
}

bool TCopyFile::CheckFolder() {
    const std::string folder = CopyFolderPart(FFileDestination);
    // A bare name has an empty folder part and needs no folder.
    if (folder.empty() || platform::IsDirectory(folder)) return true;
    bool allow = FCreateDirectory;
    // The event is asked only when FCreateDirectory is off; a refusal returns false without
    // reporting an error.
    if (!allow && OnCreateDirectory) OnCreateDirectory(this, folder, allow);
    if (!allow) return false;
    // Every missing level, from the top down.
    std::vector<std::string> missing;
    // For folder "a/b/c" where only "a" exists, missing becomes ["a/b/c", "a/b"], and those are
    // created in reverse order: "a/b", then "a/b/c".
    for (std::string p = folder; !p.empty() && p != "/" && !platform::Exists(p); p = CopyFolderPart(p))
        missing.push_back(p);
    // Creation errors are swallowed here; the IsDirectory test below decides, and reports code 2.
    try {
        for (auto it = missing.rbegin(); it != missing.rend(); ++it) platform::Fs().CreateDirectory(*it);
    } catch (const platform::FileError&) {
    }
    if (platform::IsDirectory(folder)) return true;
    DoError(folder, 2);
    return false;
}

bool TCopyFile::CheckDestination(bool askOverwrite) {
    const std::string name = CopyNamePart(FFileDestination);
    if (name.empty() || name == ".") {
        DoError(FFileDestination, 3);
        return false;
    }
    platform::FileInfo info;
    if (!platform::Fs().Stat(FFileDestination, info)) return true;
    // Move and rename pass false, so an existing destination always fails with code 7. For a copy,
    // FOverwrite allows it; otherwise OnOverwrite decides.
    if (askOverwrite) {
        bool allow = FOverwrite;
        if (!allow && OnOverwrite) {
            OnOverwrite(this, FFileDestination, allow);
            if (allow) return true;
            DoError(FFileDestination, 7);
            return false;
        }
        if (allow) return true;
    }
    DoError(FFileDestination, 7);
    return false;
}

bool TCopyFile::CheckSameFolder() {
    if (CopyFolderPart(FFileSource) == CopyFolderPart(FFileDestination)) return true;
    DoError(FFileDestination, 3);
    return false;
}

bool TCopyFile::Copy(bool copyAttributes, bool copyDate) {
    platform::FileInfo info;
    std::unique_ptr<platform::File> in;
    int64_t size = 0;
    try {
        if (!platform::Fs().StatTarget(FFileSource, info)) throw platform::FileError(ENOENT, FFileSource, "");
        in = platform::Fs().Open(FFileSource, platform::OpenMode::Read);
        size = in->Size();
    } catch (const platform::FileError&) {
        DoError(FFileSource, 4);
        return false;
    }
    // The +2 counts the writer's opening step and the last partial chunk, and it keeps the divisor
    // nonzero for an empty file. For example, size 10000 with a 4096 buffer gives 100 / (2 + 2) =
    // 25 per step. The clamps below cap the progress at 100.
    const int64_t step = 100 / (size / FBufferSize + 2);
    FProgress = 0;
    DoProgress();

    std::unique_ptr<platform::AtomicWriter> out;
    try {
        out = std::make_unique<platform::AtomicWriter>(FFileDestination);
    } catch (const platform::FileError&) {
        DoError(FFileDestination, 5);
        return false;
    }
    FProgress = static_cast<int>(std::min<int64_t>(100, FProgress + step));
    DoProgress();
    std::vector<uint8_t> buffer(static_cast<size_t>(FBufferSize));
    int64_t total = 0;
    try {
        for (;;) {
            const size_t got = in->Read(buffer.data(), buffer.size());
            if (got > 0) {
                out->Output().Write(buffer.data(), got);
                total += static_cast<int64_t>(got);
                FProgress = static_cast<int>(std::min<int64_t>(100, FProgress + step));
                DoProgress();
            }
            // A short read marks the end of the file; a size that is an exact multiple of the
            // buffer ends with one read of zero bytes.
            if (got < buffer.size()) break;
        }
    } catch (const platform::FileError&) {
        // a failed read or write: the count below tells
    }
    FProgress = 100;
    DoProgress();
    in.reset();
    // A read or write error caught above leaves total short, so the copy fails with code 6 before
    // Commit.
    if (total != size) {
        DoError(FFileDestination, 6);
        return false;
    }
    try {
        out->Commit();
    } catch (const platform::FileError&) {
        DoError(FFileDestination, 6);
        return false;
    }
    try {
        if (copyDate) platform::Fs().SetModTime(FFileDestination, info.ModTime);
        // The 07777 mask keeps the permission, setuid, setgid and sticky bits and drops the
        // file-type bits.
        if (copyAttributes) platform::Fs().SetPermissions(FFileDestination, info.Mode & 07777);
    } catch (const platform::FileError&) {
        // the data is in place; a date or mode that cannot be set is no failure of the copy
    }
    return true;
}

bool TCopyFile::Execute() {
    switch (FAction) {
    case TFileAction::faCopy:
        return CheckNotSame() && CheckSource() && CheckDrive() && CheckFolder() && CheckDestination(true) &&
               Copy(FAttributes, FDateTime);
    case TFileAction::faMove:
        if (!(CheckNotSame() && CheckSource() && CheckDrive() && CheckFolder() && CheckDestination(false)))
            return false;
        // A failed copy leaves no destination behind (it is written beside it first).
        if (!Copy(true, true)) return false;
        try {
            platform::Fs().RemoveFile(FFileSource);
            return true;
        } catch (const platform::FileError&) {
            // A failed removal after a good copy returns false with no OnError code.
            return false;
        }
    case TFileAction::faDelete:
        if (!CheckSource()) return false;
        try {
            platform::Fs().RemoveFile(FFileSource);
            return true;
        } catch (const platform::FileError&) {
            DoError(FFileSource, 9);
            return false;
        }
    case TFileAction::faRename:
        // A rename must stay in the source's folder (code 3 otherwise); a failed rename reports
        // code 8.
        if (!(CheckNotSame() && CheckSource() && CheckDrive() && CheckFolder() && CheckDestination(false) &&
              CheckSameFolder()))
            return false;
        try {
            platform::Fs().Rename(FFileSource, FFileDestination);
            return true;
        } catch (const platform::FileError&) {
            DoError(FFileDestination, 8);
            return false;
        }
    }
    return false;
}

} // namespace mv
