#include "app/common/DiskChanger.h"

#include "app/common/LangStr.h"
#include "platform/DriveInfo.h"
#include "platform/FileOps.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <cerrno>

namespace mv {

using platform::Fs;

namespace {

// The disk by its ids alone (the file that marked it may be gone since).
platform::DiskMark IdsOf(platform::DiskMark mark) {
    mark.PartThere = false;
    return mark;
}

} // namespace

TDiskChanger::TDiskChanger(int headText, int tailText) : FHead(headText), FTail(tailText) {}

TDiskChanger::~TDiskChanger() {
    // Copies nobody asked back are never dropped silently: Finish names them.
    if (!FAsideFolder.empty() && FAside.empty()) {
        try {
            platform::RemoveTree(FAsideFolder);
        } catch (const platform::FileError&) {
        }
    }
}

std::string TDiskChanger::Question(int number) const {
    return LoadLangStr(FHead) + std::to_string(number) + LoadLangStr(FTail);
}

std::string TDiskChanger::AsideFolder() {
    if (FAsideFolder.empty()) FAsideFolder = Fs().CreateTempDirectory(Fs().TempDirectory(), "mvdisk");
    return FAsideFolder;
}

bool TDiskChanger::SetAsideOld(const std::string& target) {
    platform::FileInfo old;
    if (!Fs().Stat(target, old) || !old.IsRegular) return true;
    TAside aside;
    aside.Disk = platform::MarkDisk(target);
    aside.Original = target;
    aside.ModTime = old.ModTime;
    aside.Number = FDisk;
    try {
        const std::string folder = Fs().CreateTempDirectory(AsideFolder(), "disk");
        aside.Copy = platform::JoinPath(folder, platform::NameOf(target));
        if (OnStatus) OnStatus(LoadLangStr(333));
        platform::ReplaceFile(target, aside.Copy);
    } catch (const platform::FileError& e) {
        FFailure = e.what();
        return false;
    }
    FAside.push_back(aside);
    return true;
}

bool TDiskChanger::Prepare(const std::string& target) {
    FFailure.clear();
    const bool cleared = Clear && Clear(target);
    if (!cleared && !SetAsideOld(target)) return false;
    const std::string folder = platform::DirectoryOf(target);
    try {
        if (!folder.empty() && !platform::IsDirectory(folder)) platform::ForceDirectories(folder);
    } catch (const platform::FileError& e) {
        FFailure = LoadLangStr(335) + " " + folder + " (" + e.what() + ")";
        return false;
    }
    return true;
}

bool TDiskChanger::NextDisk(int number, const std::string& written, const std::string& target) {
    FFailure.clear();
    const platform::DiskMark was = platform::MarkDisk(written);
    if (FWritten.size() < static_cast<size_t>(FDisk)) FWritten.push_back(was);
    std::string text = Question(number);
    for (int asked = 0; asked < MaxQuestions; ++asked) {
        if (Release) Release();
        platform::LeaveFileSystemOf(target);
        if (!Ask || !Ask(text)) {
            FCancelled = true;
            return false;
        }
        // The disk just written is still in (or the drive cannot be read yet): nothing
        // on it is touched, and the question comes again with why.
        if (platform::IsMarkedDisk(was) || !platform::DriveAvailable(platform::DirectoryOf(target))) {
            text = LoadLangStr(6913) + "\n\n" + Question(number);
            continue;
        }
        // Nor is a disk written earlier in the set, put back in by mistake.
        bool earlier = false;
        for (const platform::DiskMark& disk : FWritten) earlier = earlier || platform::IsMarkedDisk(disk);
        if (earlier) {
            text = LoadLangStr(EarlierText) + "\n\n" + Question(number);
            continue;
        }
        FDisk = number;
        if (Prepare(target)) return true;
        text = FFailure + "\n\n" + Question(number);
    }
    if (FFailure.empty()) FFailure = LoadLangStr(6913);
    return false;
}

namespace {

bool NoRoom(const platform::FileError& e) {
    return e.Code() == ENOSPC || e.Code() == EDQUOT || e.Code() == EFBIG;
}

} // namespace

bool TDiskChanger::CopyOntoDisks(const std::string& source, const std::string& target, int64_t firstPart,
                                 uint32_t mode, const std::function<void(int percent)>& progress) {
    auto& fs = Fs();
    FFailure.clear();
    FCancelled = false;
    platform::FileInfo whole;
    if (!fs.Stat(source, whole)) {
        FFailure = source;
        return false;
    }
    const int64_t total = static_cast<int64_t>(whole.Size);
    if (!SetAsideOld(target)) return false;
    int64_t done = 0;
    bool complete = false;
    platform::DiskMark lastPart; // the part on the disk in the drive, as written
    bool partOpen = false;
    try {
        auto in = fs.Open(source, platform::OpenMode::Read);
        std::vector<uint8_t> buffer(1 << 16);
        for (int disk = 1;; ++disk) {
            int64_t part = 0;
            bool full = false;
            {
                partOpen = true;
                auto out = fs.Open(target, platform::OpenMode::CreateTruncate);
                while (done + part < total && !full) {
                    const size_t want = static_cast<size_t>(std::min<int64_t>(total - done - part, int64_t(buffer.size())));
                    in->Seek(done + part);
                    const size_t n = in->Read(buffer.data(), want);
                    if (n == 0) throw platform::FileError(EIO, source, "cannot read");
                    try {
                        out->Write(buffer.data(), n);
                        part += static_cast<int64_t>(n);
                    } catch (const platform::FileError& e) {
                        if (!NoRoom(e)) throw;
                        full = true;
                    }
                    if (progress) progress(static_cast<int>((done + part) * 100 / std::max<int64_t>(total, 1)));
                }
                try {
                    out->Close();
                } catch (const platform::FileError& e) {
                    if (!NoRoom(e)) throw;
                    full = true;
                }
            }
            // What the disk took is what its part holds: a refused write may have left
            // some of its bytes, which count.
            platform::FileInfo written;
            if (!fs.Stat(target, written)) throw platform::FileError(EIO, target, "cannot read back");
            part = std::min<int64_t>(static_cast<int64_t>(written.Size), total - done);
            if (static_cast<int64_t>(written.Size) != part) {
                auto cut = fs.Open(target, platform::OpenMode::ReadWrite);
                cut->SetSize(part);
                cut->Close();
            }
            if (mode) fs.SetPermissions(target, mode);
            partOpen = false;
            lastPart = platform::MarkDisk(target);
            done += part;
            if (done >= total) {
                complete = true;
                if (FWritten.size() < static_cast<size_t>(FDisk)) FWritten.push_back(lastPart);
                break;
            }
            if (disk == 1 && part < firstPart) {
                // The part that asks for the rest must be whole on the first disk.
                FFailure = LoadLangStr(6918);
                const size_t at = FFailure.find("%d");
                if (at != std::string::npos) FFailure.replace(at, 2, std::to_string((firstPart + 1023) / 1024));
                break;
            }
            if (part == 0) {
                FFailure = LoadLangStr(5053);
                break;
            }
            if (!NextDisk(disk + 1, target, target)) break;
        }
    } catch (const platform::FileError& e) {
        FFailure = NoRoom(e) ? LoadLangStr(5053) : e.what();
        if (partOpen) lastPart = platform::MarkDisk(target);
    }
    if (!complete && !lastPart.Part.empty() && platform::IsMarkedDisk(lastPart)) {
        try {
            fs.RemoveFile(target);
        } catch (const platform::FileError&) {
        }
    }
    Finish(complete);
    return complete;
}

void TDiskChanger::Finish(bool complete) {
    std::vector<TAside> left;
    for (TAside& aside : FAside) {
        bool settled = complete;
        if (!complete) {
            // Back only onto the disk it came from, and only where nothing of the user's
            // would be replaced: the name is free, the part the set wrote there is gone.
            platform::FileInfo there;
            // The part this set wrote on that disk, as it was written, is of no use in
            // a set that was not completed: the old file takes its place again.
            const size_t written = static_cast<size_t>(aside.Number);
            if (written >= 1 && written <= FWritten.size() && FWritten[written - 1].PartThere &&
                FWritten[written - 1].Part == aside.Original && platform::IsMarkedDisk(FWritten[written - 1])) {
                try {
                    Fs().RemoveFile(aside.Original);
                } catch (const platform::FileError&) {
                }
            }
            if (platform::IsMarkedDisk(IdsOf(aside.Disk)) && !Fs().Stat(aside.Original, there)) {
                try {
                    const std::string folder = platform::DirectoryOf(aside.Original);
                    if (!folder.empty() && !platform::IsDirectory(folder)) platform::ForceDirectories(folder);
                    platform::ReplaceFile(aside.Copy, aside.Original);
                    if (aside.ModTime != 0) Fs().SetModTime(aside.Original, aside.ModTime);
                    settled = true;
                } catch (const platform::FileError&) {
                }
            }
        }
        if (!settled) {
            FKeptCopies.push_back(aside.Copy);
            left.push_back(aside);
        }
    }
    FAside.clear();
    if (left.empty() && !FAsideFolder.empty()) {
        try {
            platform::RemoveTree(FAsideFolder);
        } catch (const platform::FileError&) {
        }
        FAsideFolder.clear();
    }
    if (!left.empty()) FAsideFolder.clear(); // the copies stay for the user
}

} // namespace mv
