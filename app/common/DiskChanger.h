#pragma once
// One way to change the disk while a set is written over removable disks, for every
// road that writes one (the window's spanned ZIP, the backups, the installers): ask
// for the next disk in the user's language, recognise it (never the disk just
// written), leave the disk free while asking, and make the new disk ready (the
// target's folder made, the disk cleared when the road clears disks, an old file of
// the target's name set aside and put back when the set is not completed).
#include "platform/DiskChange.h"

#include <functional>
#include <string>
#include <vector>

namespace mv {

class TDiskChanger {
public:
    // The question is the text headText, the disk's number and the text tailText
    // ("Please insert disk #", "2", " of the installer.").
    TDiskChanger(int headText, int tailText);
    ~TDiskChanger();
    TDiskChanger(const TDiskChanger&) = delete;
    TDiskChanger& operator=(const TDiskChanger&) = delete;

    // The question with its text; true when the user says the disk is in. Unset, no
    // disk can be asked for (the set ends there).
    std::function<bool(const std::string& text)> Ask;
    // Before each question: the road closes whatever it holds open on the disk.
    std::function<void()> Release;
    // Clears the disk that will hold target, for a road that clears new disks;
    // answers whether it did (a disk it may not clear is left as it is).
    std::function<bool(const std::string& target)> Clear;
    // The question that asks for a disk of the set back once the set ended unfinished
    // (so that the file it held before the run goes back on it); unset, Ask asks it.
    std::function<bool(const std::string& text)> AskBack;
    // Told the status line's text of what is done to the new disk.
    std::function<void(const std::string& text)> OnStatus;
    // A disk that is never changed is not asked for forever.
    int MaxQuestions = 20;
    // Said before the question again when the disk in the drive holds an earlier
    // part of the set (put back in by mistake): it is never made ready, which would
    // set that part aside.
    int EarlierText = 6916;

    // The question for disk number, as Ask gets it.
    std::string Question(int number) const;
    // The part written (and closed) lies on the disk in the drive: asks for disk
    // `number` until another disk is in, leaving the disk free while asking, then
    // makes it ready for target. False when the user cancelled (Cancelled()) or no
    // other disk could be made ready (Failure() says why).
    bool NextDisk(int number, const std::string& written, const std::string& target);
    // Sets an old file of target's name aside on the first disk of a set (nothing is
    // written there before). False (Failure() says why) when it cannot be kept.
    bool SetAsideOld(const std::string& target);
    // The set ended. Complete, the first disk's old file goes (the set replaces it);
    // a file of the set's name that a later disk held (the user's, not of this set)
    // is kept, since its name now holds a part. Otherwise each old file comes back
    // (with its time) onto its own disk, asked for back when another is in: the part
    // this set wrote there, unchanged, gives way to it. A disk is its own when its
    // ids differ from every other's, or, where ids cannot tell (none, or cloned),
    // when the part this set wrote there is still in place. A copy that cannot come
    // back stays in the program's data folder (KeptCopies() names it, KeptNotes()
    // says it in the user's language).
    void Finish(bool complete);

    // Copies source onto the disks under target's name, the first part onto the disk
    // in the drive (an old file of that name set aside first): each disk takes what
    // it can hold (a write refused for want of room ends its part there, whatever the
    // free space said), then the next disk is asked for. The first part must hold at
    // least firstPart bytes. Not completed, the part on the disk in the drive goes
    // (only from the disk it was written on) and Finish puts the old file back.
    // Parts get the permission bits mode. False: cancelled, or Failure() says why.
    bool CopyOntoDisks(const std::string& source, const std::string& target, int64_t firstPart, uint32_t mode,
                       const std::function<void(int percent)>& progress);

    bool Cancelled() const { return FCancelled; }
    const std::string& Failure() const { return FFailure; }
    const std::vector<std::string>& KeptCopies() const { return FKeptCopies; }
    // Each kept copy in a sentence that says which disk held it and where it is now.
    const std::vector<std::string>& KeptNotes() const { return FKeptNotes; }
    // How many disks keep a part of an unfinished set: those written, less the disk in
    // the drive when the set ended on it (its part goes with the run).
    int DisksKeepingParts() const;
    // The number of the disk in the drive (1 for the first).
    int Disk() const { return FDisk; }
    // The disks written so far, each marked by its part, in order.
    const std::vector<platform::DiskMark>& WrittenDisks() const { return FWritten; }

private:
    struct TAside {
        std::string Copy;        // the kept copy
        std::string Original;    // where it was
        int64_t ModTime = 0;
        platform::DiskMark Disk; // the disk it came from (by its ids)
        int Number = 0;          // that disk's place in the set
    };
    bool Prepare(const std::string& target);
    std::string AsideFolder();
    // Whether the disk in the drive is the one the copy came from, with nothing of the
    // user's under its name (the part this set wrote there may be).
    bool OwnDiskIn(const TAside& aside) const;
    // Removes a copy that is of no more use.
    static void DropCopy(const TAside& aside);
    // Puts the copy back on its disk, the set's unchanged part there removed first.
    bool PutBack(const TAside& aside);
    // Nothing of the set fits on the disk in the drive (an old file of the target's
    // name counted as room, as it is set aside).
    static bool NoRoomFor(const std::string& target);

    int FHead;
    int FTail;
    bool FCancelled = false;
    std::string FFailure;
    std::vector<TAside> FAside;
    std::string FAsideFolder;
    std::vector<std::string> FKeptCopies;
    std::vector<std::string> FKeptNotes;
    std::vector<platform::DiskMark> FWritten;
    int FDisk = 1;
    // At the cancel, the disk in the drive was the one just written (its part goes).
    bool FLastInDrive = true;
};

} // namespace mv
