#include "app/common/DiskChanger.h"

#include "app/common/LangStr.h"
#include "platform/AppPaths.h"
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

// Ids that tell one medium from another: some id known. Sticks without udev links
// show none; cloned ones show the same ids, which only the parts written tell apart.
bool IdsTell(const platform::DiskMark& a, const platform::DiskMark& b) {
    if (!a.Readable || !b.Readable) return false;
    const platform::VolumeInfo& x = a.Volume;
    const platform::VolumeInfo& y = b.Volume;
    return (x.Serial != 0 && y.Serial != 0 && x.Serial != y.Serial) ||
           (!x.Uuid.empty() && !y.Uuid.empty() && x.Uuid != y.Uuid) ||
           (!x.Identity.empty() && !y.Identity.empty() && x.Identity != y.Identity);
}

// A text with its "%d" given the disk's number.
std::string WithDisk(int text, int number) {
    std::string s = LoadLangStr(text);
    const size_t at = s.find("%d");
    if (at != std::string::npos) s.replace(at, 2, std::to_string(number));
    return s;
}

// Less than this is no room for any part of a set (a record alone is larger).
constexpr uint64_t MinimumRoom = 4096;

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

// Copies set aside live in the program's data folder, on the user's own disk: they
// must outlast a restart (the temporary folder is emptied at boot) when the user
// cannot have them back on their disk at once.
std::string TDiskChanger::AsideFolder() {
    if (FAsideFolder.empty()) {
        const std::string kept = platform::JoinPath(platform::DataDir(), "kept");
        platform::ForceDirectories(kept);
        FAsideFolder = Fs().CreateTempDirectory(kept, "disk-");
    }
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

int TDiskChanger::DisksKeepingParts() const {
    const int written = static_cast<int>(FWritten.size());
    if (FCancelled) return FLastInDrive ? std::max(written - 1, 0) : written;
    return FDisk - 1;
}

bool TDiskChanger::NoRoomFor(const std::string& target) {
    const std::string folder = platform::DirectoryOf(target);
    uint64_t room = platform::DriveFreeBytes(folder.empty() ? "." : folder);
    if (room == 0 && !folder.empty()) {
        // A folder not made yet on the new disk: its disk's room.
        std::string probe = folder;
        while (room == 0 && !probe.empty() && probe != "/" && !platform::IsDirectory(probe)) {
            probe = platform::DirectoryOf(probe);
            if (!probe.empty()) room = platform::DriveFreeBytes(probe);
        }
    }
    platform::FileInfo old;
    if (Fs().Stat(target, old) && old.IsRegular) room += old.Size;
    return room < MinimumRoom;
}

bool TDiskChanger::NextDisk(int number, const std::string& written, const std::string& target) {
    FFailure.clear();
    const platform::DiskMark was = platform::MarkDisk(written);
    if (FWritten.size() < static_cast<size_t>(FDisk)) FWritten.push_back(was);
    std::string text = Question(number);
    for (int asked = 0; asked < MaxQuestions; ++asked) {
        if (Release) Release();
        platform::LeaveFileSystemOf(target);
        // The status line says what the run waits for, not what it did last.
        if (OnStatus) OnStatus(Question(number));
        if (!Ask || !Ask(text)) {
            FCancelled = true;
            FLastInDrive = platform::IsMarkedDisk(was);
            return false;
        }
        // The disk just written is still in: nothing on it is touched, and the question
        // comes again with why.
        if (platform::IsMarkedDisk(was)) {
            text = LoadLangStr(6913) + "\n\n" + Question(number);
            continue;
        }
        // No disk in the drive: its mount point is then a plain folder of the system's
        // disk (or nothing at all), and the rest of the set would go there.
        if (!platform::MediumInDriveOf(was, target)) {
            text = LoadLangStr(6940) + "\n\n" + Question(number);
            continue;
        }
        // Nor is a disk written earlier in the set, put back in by mistake.
        bool earlier = false;
        for (const platform::DiskMark& disk : FWritten) earlier = earlier || platform::IsMarkedDisk(disk);
        if (earlier) {
            text = LoadLangStr(EarlierText) + "\n\n" + Question(number);
            continue;
        }
        // A disk without room for any part of the set is not taken: another is asked for.
        if (!Clear && NoRoomFor(target)) {
            text = LoadLangStr(6945) + "\n\n" + Question(number);
            continue;
        }
        FDisk = number;
        if (Prepare(target)) {
            if (!NoRoomFor(target)) return true;
            FFailure = LoadLangStr(6945);
        }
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

bool TDiskChanger::OwnDiskIn(const TAside& aside) const {
    const size_t number = static_cast<size_t>(aside.Number);
    const bool partWritten = number >= 1 && number <= FWritten.size() && FWritten[number - 1].PartThere &&
                             FWritten[number - 1].Part == aside.Original;
    // The part this set wrote there, still as written: that disk, whatever its ids.
    if (partWritten && platform::IsMarkedDisk(FWritten[number - 1])) return true;
    if (!platform::IsMarkedDisk(IdsOf(aside.Disk))) return false;
    // Ids alone say so where they tell this disk from every other disk of the set, or
    // where no other disk came in since (the run ended on that disk, still in the
    // drive when the user cancelled: a disk changed before the cancel is another one,
    // though no part of the set went onto it).
    bool told = aside.Disk.Readable;
    for (size_t i = 0; i < FWritten.size(); ++i)
        if (i + 1 != number) told = told && IdsTell(FWritten[i], aside.Disk);
    if (FWritten.size() <= number) told = told && FDisk == aside.Number && (!partWritten || FLastInDrive);
    if (!told && (partWritten || FDisk != aside.Number)) return false;
    // Never over a file of the user's.
    platform::FileInfo there;
    return !Fs().Stat(aside.Original, there);
}

bool TDiskChanger::PutBack(const TAside& aside) {
    try {
        const size_t number = static_cast<size_t>(aside.Number);
        if (number >= 1 && number <= FWritten.size() && FWritten[number - 1].PartThere &&
            FWritten[number - 1].Part == aside.Original && platform::IsMarkedDisk(FWritten[number - 1]))
            Fs().RemoveFile(aside.Original);
        platform::FileInfo there;
        if (Fs().Stat(aside.Original, there)) return false;
        const std::string folder = platform::DirectoryOf(aside.Original);
        if (!folder.empty() && !platform::IsDirectory(folder)) platform::ForceDirectories(folder);
        platform::ReplaceFile(aside.Copy, aside.Original);
        if (aside.ModTime != 0) Fs().SetModTime(aside.Original, aside.ModTime);
        return true;
    } catch (const platform::FileError&) {
        return false;
    }
}

void TDiskChanger::DropCopy(const TAside& aside) {
    // Each copy has a folder of its own in the aside folder.
    try {
        platform::RemoveTree(platform::DirectoryOf(aside.Copy));
    } catch (const platform::FileError&) {
    }
}

void TDiskChanger::Finish(bool complete) {
    std::vector<TAside> left;
    for (TAside& aside : FAside) {
        if (complete) {
            // The first disk's old file is what the set replaces. A later disk's file of
            // the same name was no part of this set: its name holds a part now, so the
            // copy stays, and the user is told where.
            if (aside.Number > 1) {
                FKeptCopies.push_back(aside.Copy);
                FKeptNotes.push_back(WithDisk(6942, aside.Number) + " " + aside.Copy);
                left.push_back(aside);
            } else {
                DropCopy(aside);
            }
            continue;
        }
        bool settled = OwnDiskIn(aside) && PutBack(aside);
        // Another disk in the drive: its own disk is asked for back until it is in or
        // the user declines.
        const auto& ask = AskBack ? AskBack : Ask;
        std::string text = WithDisk(6941, aside.Number);
        for (int asked = 0; !settled && ask && asked < MaxQuestions; ++asked) {
            if (Release) Release();
            platform::LeaveFileSystemOf(aside.Original);
            if (!ask(text)) break;
            settled = OwnDiskIn(aside) && PutBack(aside);
            text = LoadLangStr(6944) + "\n\n" + WithDisk(6941, aside.Number);
        }
        if (settled) DropCopy(aside);
        if (!settled) {
            FKeptCopies.push_back(aside.Copy);
            FKeptNotes.push_back(aside.Number == 1 ? LoadLangStr(4875) + " " + aside.Copy
                                                   : WithDisk(6943, aside.Number) + " " + aside.Copy);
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
