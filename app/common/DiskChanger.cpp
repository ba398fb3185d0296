#include "app/common/DiskChanger.h"

#include "app/common/LangStr.h"
#include "platform/DriveInfo.h"
#include "platform/FileOps.h"
#include "platform/FileSystem.h"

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
        FDisk = number;
        if (Prepare(target)) return true;
        text = FFailure + "\n\n" + Question(number);
    }
    if (FFailure.empty()) FFailure = LoadLangStr(6913);
    return false;
}

void TDiskChanger::Finish(bool complete) {
    std::vector<TAside> left;
    for (TAside& aside : FAside) {
        bool settled = complete;
        if (!complete) {
            // Back only onto the disk it came from, and only where nothing of the user's
            // would be replaced: the name is free, the part the set wrote there is gone.
            platform::FileInfo there;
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
