/*
 * Joins the vendor zip library to the main window's list and progress window, the self-extractor
 * wizard's fields and the backup runner's fields, choosing the target of each event by Receiver().
 * HandleEvent casts each event's block to the type its number names and hands it to one handler.
 * Handlers that answer the library write into that block (a stored name, a password, Retry,
 * Replace, Answer) or set the abort flag. BeginRun clears the per-run flags and warnings before an
 * operation, while the remembered password and the overwrite answer carry from one event to the
 * next. The free functions reset an instance, build its file lists and turn result codes into
 * texts.
 */
#include "app/session/VendorBinding.h"

#include "app/common/LangStr.h"
#include "resources/ArcErrorNumbers.h"
#include "app/session/ArchiveRows.h"
#include "archive/framework/SharedRoutines.h"
#include "vendorzip/VendorZip.h"
#include "zipwriter/ZipEngineTypes.h"

#include "platform/DiskChange.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <cstring>

namespace mv {

namespace {

// Writes text into a 260-byte name field, NUL-padded; a text that does not fit
// with its NUL leaves the field as it was (never cut into another name).
bool PutNameField(char* field, const std::string& text) {
    // The terminating NUL needs its own byte, so a text of 259 characters is the longest that
    // fits.
    if (text.size() >= VzNameSize) return false;
    // Clearing the whole field first leaves no bytes of a longer earlier name after the new text.
    std::memset(field, 0, VzNameSize);
    std::memcpy(field, text.data(), text.size());
    return true;
}

TDateTime FromSystemTime(const TVzSystemTime& t) {
    // A year of 0 marks an unset time and gives 0, so two unset times compare equal in
    // OnReplacingFile.
    return t.wYear ? EncodeDateTime(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond) : 0;
}

// The string-table text of a vendor result code; 0 for none.
int TextNumber(int code) {
    // Codes 1 to 12 share one text. A code missing from the table gives 0, and VendorErrorText
    // then falls back to its generic text with the number.
    if (code >= 1 && code <= 12) return 97;
    switch (code) {
    case 13:
        return 308;
    case 14:
        return 96;
    case 102:
    case 113:
    case 114:
        return 317;
    case 103:
        return 92;
    case 104:
        return 316;
    case 106:
        return 94;
    case 107:
        return 90;
    case 109:
    case 110:
    case 111:
    case 119:
        return 95;
    case 112:
        return 335;
    case 320:
        return 606;
    case 500:
        return 294;
    case 502:
        return 297;
    case 503:
    case 505:
    case 507:
    case 508:
        return 307;
    case 504:
    case 506:
        return 303;
    case 510:
    case 515:
        return 311;
    case 511:
        return 298;
    case 512:
    case 513:
        return 601;
    case 514:
        return 312;
    case 516:
        return 305;
    case 517:
    case 518:
    case 528:
        return 295;
    case 519:
        return 296;
    case 527:
        return 293;
    case 999:
        return 320;
    case 532:
        return arcerr::Discarded;
    case 533:
        return 4417;
    case 534:
        return 4410;
    case 535:
        return 6900;
    default:
        return 0;
    }
}

} // namespace

// The zip writer component's own codes (1050 to 1054) read their texts from its table;
// 1055, the runner's full disk, is told as a full disk is everywhere.
std::string VendorErrorText(int code, const std::string& context) {
    // These codes, and any code of 0 or below, give an empty text, so nothing is appended or shown
    // for them.
    if (code <= 0 || code == 118 || code == 509 || code == 526) return {};
    std::string text;
    if (code == 1050 || code == 1052)
        text = ZipEngineText(183);
    else if (code == 1051)
        text = ZipEngineText(182);
    else if (code == 1054)
        text = ZipEngineText(181);
    else if (code == 1055)
        text = LoadLangStr(4411); // the disk written to is full, as extraction tells it
    else if (const int n = TextNumber(code))
        text = LoadLangStr(n);
    else
        text = LoadLangStr(321) + "  #" + std::to_string(code);
    // The context is added only to a non-empty text: code 103 with context "a.zip" reads text 92
    // followed by " (a.zip)". An unknown code 700 reads text 321, then "  #700".
    if (!text.empty() && !context.empty()) text += " (" + context + ")";
    return text;
}


// Every setting is put back to a fixed value, and only the zip name and temp folder come from the
// caller. A previous operation's password, file lists, split size or self-extractor settings
// therefore never reach the next one. The abort flag is cleared last.
void ResetVendorZip(uint32_t h, const std::string& zipName, const std::string& tempFolder) {
    VzSetCompressionLevel(h, 6);
    VzSetExtraHeaders(h, 0);
    VzSetEncryptionPasswordA(h, "");
    VzSetFilesToProcessA(h, "");
    VzSetFilesToExcludeA(h, "");
    VzSetPreservePaths(h, 1);
    VzSetProcessSubfolders(h, 1);
    VzSetUnzipToFolderA(h, "");
    VzSetZipFilenameA(h, zipName.c_str());
    VzSetSpanMultipleDisks(h, 1);
    VzSetSfxInstallMode(h, 0);
    VzSetSfxDefaultPasswordA(h, "");
    VzSetSfxProgramGroupA(h, "");
    VzSetSfxProgramGroupItemsA(h, "");
    VzSetSfxExtensionsToAssociateA(h, "");
    VzSetSfxBinaryModuleA(h, "");
    VzSetSplitSize(h, 0);
    VzSetExcludedFileAttributes(h, 24);
    VzSetUseTempFile(h, 1);
    VzSetTempFolderA(h, tempFolder.c_str());
    VzSetAbort(h, 0);
}

// Each item is followed by CRLF, so {"a.txt", "b.txt"} becomes "a.txt\r\nb.txt\r\n". A null list
// sets an empty text. `process` chooses the list of files to process over the list to exclude.
void SetXzFileList(uint32_t instance, const std::vector<std::string>* list, bool process) {
    std::string text;
    if (list)
        for (const std::string& item : *list) text += item + "\r\n";
    if (process)
        VzSetFilesToProcessA(instance, text.c_str());
    else
        VzSetFilesToExcludeA(instance, text.c_str());
}

int16_t BoolToXz(bool b) {
    return b ? 1 : 0;
}

std::string VzNameToStr(const char* field) {
    // The length is bounded by the field's size; a field with no NUL in its 260 bytes reads as an
    // empty name rather than reading past it.
    const size_t n = strnlen(field, VzNameSize);
    return n == VzNameSize ? std::string() : std::string(field, n);
}

// ---- event handlers ------------------------------------------------------------------

TVendorZipBinding::TVendorZipBinding(TArchiveList& list, TMainWindowView& view) : FList(list), FView(view) {}

// The extraction folder starts empty, with folders kept, until the caller sets them for an
// extraction.
void TVendorZipBinding::BeginRun() {
    ExtractFolder.clear();
    ExtractKeepsFolders = true;
    DiskFull = false;
    DiskRefused = false;
    RunWarnings.clear();
}

void TVendorZipBinding::HandleEvent(uint32_t instance, uint32_t event, void* block) {
    // Events not listed here are ignored. The cast each case makes must match the block type the
    // library sends with that event.
    switch (event) {
    case vzev::Listing:
        OnListingFile(block);
        break;
    case vzev::Processing:
        OnProcessingFile(block);
        break;
    case vzev::StoredName:
        OnStoredName(block);
        break;
    case vzev::Skipping: {
        const auto& b = *static_cast<const TVzSkippingBlock*>(block);
        OnSkippingOrWarning(VzNameToStr(b.Name), b.Reason);
        break;
    }
    case vzev::Warning: {
        const auto& b = *static_cast<const TVzWarningBlock*>(block);
        OnSkippingOrWarning(VzNameToStr(b.Name), b.Code);
        break;
    }
    case vzev::Removing:
        OnRemovingFile(block);
        break;
    case vzev::FileBegin:
        OnFileBegin(instance, block);
        break;
    case vzev::Progress:
        OnFileProgress(block);
        break;
    case vzev::Totals:
        OnGlobalStatus(block);
        break;
    case vzev::BadPassword:
        OnInvalidPassword(instance, block);
        break;
    case vzev::Replacing:
        OnReplacingFile(instance, block);
        break;
    case vzev::InsertDisk:
        OnInsertDisk(instance, block);
        break;
    default:
        break;
    }
}

void TVendorZipBinding::ShowNameParts(const std::string& name) {
    std::string folder, file;
    // SplitStoredName turns "/" into "\": "docs/a.txt" shows folder "docs\" and file "a.txt".
    SplitStoredName(name, folder, file);
    FView.SetProgressFolder(folder);
    FView.SetProgressFile(file);
}

void TVendorZipBinding::OnListingFile(const void* block) {
    const auto& b = *static_cast<const TVzListingBlock*>(block);
    // Folder entries are rows of the window (as in the other types' lists, so that
    // an empty folder can be seen and deleted); the others take files only.
    if (b.NotShown == 1 && Receiver() != VzReceiverMainWindow) return;
    switch (Receiver()) {
    case VzReceiverMainWindow: {
        // One row filled again for every entry: its texts keep their storage.
        static thread_local TArchiveRow row;
        RowFromVendorListing(b, row);
        FList.AddRow(row);
        break;
    }
    case VzReceiverRunner:
        if (Runner) {
            // Negative sizes count as 0, so they never lower the runner's totals.
            Runner->PackedTotal += b.PackedSize > 0 ? b.PackedSize : 0;
            Runner->SizeTotal += b.FileSize > 0 ? b.FileSize : 0;
            ++Runner->FileCount;
            Runner->BackedUpNames.push_back(VzNameToStr(b.Name));
        }
        break;
    default:
        break;
    }
}

void TVendorZipBinding::OnProcessingFile(const void* block) {
    if (Receiver() != VzReceiverMainWindow) return;
    ShowNameParts(VzNameToStr(static_cast<const TVzNameBlock*>(block)->Name));
}

void TVendorZipBinding::OnStoredName(void* block) {
    if (!StoredNameHookActive) return;
    auto& b = *static_cast<TVzStoredNameBlock*>(block);
    if (Receiver() == VzReceiverMainWindow && AddStoredName) {
        // The callback's name for the source path replaces the stored name. A result of 260
        // characters or more leaves the library's own name in place.
        PutNameField(b.Name, AddStoredName(VzNameToStr(b.SourcePath)));
        return;
    }
    if (Receiver() != VzReceiverWizard || !Wizard) return;
    // The stored name loses the working folder's part after its root.
    const std::string& folder = Wizard->WorkingFolder;
    // With WorkingFolder "C:\src\" (7 characters), 6 are dropped, and "C:\src\a.txt" is stored as
    // "\a.txt". A name no longer than that is left as it is.
    const size_t drop = folder.empty() ? 0 : folder.size() - 1;
    std::string name = VzNameToStr(b.Name);
    if (drop >= name.size()) return;
    name.erase(0, drop);
    PutNameField(b.Name, name);
}

void TVendorZipBinding::OnSkippingOrWarning(const std::string& name, int code) {
    // Only codes above 12, other than 14, count as warnings. The main window keeps them with the
    // entry's name, and the runner counts them and adds a "name  -  text" line.
    if (Receiver() == VzReceiverMainWindow && code > 12 && code != 14) RunWarnings.emplace_back(name, code);
    if (Receiver() != VzReceiverRunner || !Runner) return;
    if (code > 12 && code != 14) {
        ++Runner->Warnings;
        Runner->WarningLines.push_back(name + "  -  " + VendorErrorText(code));
    }
}

void TVendorZipBinding::OnRemovingFile(const void* block) {
    if (Receiver() != VzReceiverMainWindow) return;
    // The caption and message are set on every removed entry, and ProcessMessages lets repaints
    // and Cancel run between entries.
    FView.SetProgressCaption(LoadLangStr(101) + (ArchiveName ? ArchiveName() : std::string()));
    ShowNameParts(VzNameToStr(static_cast<const TVzNameBlock*>(block)->Name));
    FView.SetProgressMessage(LoadLangStr(103));
    FView.ProcessMessages();
}

void TVendorZipBinding::OnFileBegin(uint32_t instance, const void* block) {
    const auto& b = *static_cast<const TVzFileBeginBlock*>(block);
    const std::string name = VzNameToStr(b.Name);
    const int op = VzGetCurrentOperation(instance);
    if (Receiver() == VzReceiverMainWindow) {
        ShowNameParts(name);
        const std::string archive = ArchiveName ? ArchiveName() : std::string();
        // Only adding, extracting and removing change the caption; any other operation keeps the
        // one already shown. While spanning a plain zip, adding shows text 104 instead of 53.
        if (op == vzop::Adding) {
            FView.SetProgressCaption(LoadLangStr(52) + archive);
            const bool sfx = ArchiveIsSelfExtracting && ArchiveIsSelfExtracting();
            FView.SetProgressMessage(LoadLangStr(SpanningActive && !sfx ? 104 : 53));
        } else if (op == vzop::Extracting) {
            FView.SetProgressCaption(LoadLangStr(49) + archive);
            const bool mv = ArchiveIsMultiVolume && ArchiveIsMultiVolume();
            FView.SetProgressMessage(LoadLangStr(mv ? 108 : 50));
        } else if (op == vzop::Removing) {
            FView.SetProgressCaption(LoadLangStr(54) + archive);
            FView.SetProgressMessage(LoadLangStr(55));
        }
        FView.ProcessMessages();
    } else if (Receiver() == VzReceiverRunner && Runner && !Runner->Cancelled) {
        // Only a file's first block rewrites the runner's status and fields; the size is in whole
        // kilobytes, so 5000 bytes shows "4K".
        if (b.Continuing == 0) {
            Runner->StatusLabel = LoadLangStr(op == vzop::Testing ? 100 : 53);
            std::string folder, file;
            SplitStoredName(name, folder, file);
            Runner->OrigemEdit = folder;
            Runner->ArquivoEdit = file + " (" + std::to_string(b.FileSize / 1024) + "K,   0%)";
        }
        // Everything after the first comma is rebuilt with the new percent: "a.txt (4K,   0%)" at
        // 37 becomes "a.txt (4K, 37%)".
        const size_t comma = Runner->ArquivoEdit.find(',');
        if (comma != std::string::npos)
            Runner->ArquivoEdit =
                Runner->ArquivoEdit.substr(0, comma + 1) + " " + std::to_string(b.Percent) + "%)";
    }
}

void TVendorZipBinding::OnFileProgress(const void* block) {
    const auto& b = *static_cast<const TVzProgressBlock*>(block);
    switch (Receiver()) {
    case VzReceiverMainWindow:
        FView.SetProgressPercent(b.Percent);
        // At or past the progress window's maximum, the message switches to text 56.
        if (b.Percent >= FView.ProgressMaximum()) FView.SetProgressMessage(LoadLangStr(56));
        break;
    case VzReceiverWizard:
        if (Wizard) Wizard->ProgressBar1 = b.Percent;
        break;
    case VzReceiverRunner:
        if (Runner) {
            Runner->ProgressBar1 = b.Percent;
            if (VzGetCurrentOperation(b.Handle) == vzop::Adding) {
                // With FreeKilobytes 1000 and 512000 output bytes, outputKb is 500, and the free
                // space shown is 500 Kb. Reaching the free space only sets DiskFull; nothing here
                // stops the library.
                const int64_t outputKb = b.OutputBytes / 1024;
                Runner->TUnidadeLbl = FormatThousands(Runner->FreeKilobytes - outputKb) + " Kb";
                Runner->TBackupLbl = FormatThousands(outputKb) + " Kb,  " + std::to_string(b.Ratio) + "%";
                Runner->TArqLbl = FormatThousands(b.SourceBytesDone / 1024) + " Kb";
                if (outputKb >= Runner->FreeKilobytes) DiskFull = true;
            }
        }
        break;
    default:
        break;
    }
    // Repaints and Cancel run on every progress event, whoever receives it.
    FView.ProcessMessages();
}

void TVendorZipBinding::OnGlobalStatus(const void* block) {
    const auto& b = *static_cast<const TVzTotalsBlock*>(block);
    if (Receiver() == VzReceiverMainWindow) {
        VzTotalBytes = b.TotalOutputBytes;
    } else if (Receiver() == VzReceiverRunner && Runner && VzGetCurrentOperation(b.Handle) == vzop::Adding) {
        // While adding, the library's totals replace the sums the runner built from listing
        // events.
        Runner->PackedTotal = b.TotalOutputBytes;
        Runner->SizeTotal = b.TotalBytes;
    }
    FView.ProcessMessages();
}

void TVendorZipBinding::OnInvalidPassword(uint32_t instance, void* block) {
    auto& b = *static_cast<TVzBadPasswordBlock*>(block);
    const std::string entry = VzNameToStr(b.Name);
    // The first failure on an entry silently retries the last accepted password. Only a second
    // failure on the same entry asks the user.
    if (entry != FLastPasswordEntry) {
        // A new entry: try the password that opened the last one, without asking.
        FLastPasswordEntry = entry;
        // The cut to 259 characters makes PutNameField always succeed, so a long password is sent
        // shortened rather than not at all.
        PutNameField(b.NewPassword, FLastPassword.substr(0, VzNameSize - 1));
        b.Retry = 1;
        return;
    }
    std::string typed;
    const int answer = FView.AskPassword(entry, typed);
    if (answer == 1) {
        FLastPassword = typed;
        PutNameField(b.NewPassword, typed.substr(0, VzNameSize - 1));
        b.Retry = 1;
    } else if (answer == 5) {
        // Skipping clears Retry but does not abort, so the library moves on to the next entry; any
        // answer but 1 or 5 aborts the run.
        b.Retry = 0;
    } else {
        b.Retry = 0;
        VzSetAbort(instance, 1);
    }
}

void TVendorZipBinding::OnReplacingFile(uint32_t instance, void* block) {
    // For the runner the block is left as the library filled it, and no question is asked.
    if (Receiver() == VzReceiverRunner) return;
    auto& b = *static_cast<TVzReplacingBlock*>(block);
    b.Replace = 0;
    const TDateTime oldTime = FromSystemTime(b.ExistingTime), newTime = FromSystemTime(b.NewTime);
    // With Replace already 0, a file of the same size and time is kept without asking.
    if (b.ExistingSize == b.NewSize && oldTime == newTime) return;
    // The remembered answer decides: none yet (0), yes (6) or no (7) ask again for each file; yes
    // to all (5) replaces every following file; cancel (2) aborts again.
    switch (OverwriteAnswer) {
    case 0:
    case 6:
    case 7: {
        const std::string name = VzNameToStr(b.Name);
        std::string folder, file;
        SplitStoredName(name, folder, file);
        // The file on disk: in the extraction's folder, below it in the entry's own.
        std::string path = ExtractKeepsFolders ? name : file;
        // With ExtractFolder "/tmp/out" and entry "docs/a.txt", the path is "/tmp/out/docs/a.txt"
        // when folders are kept and "/tmp/out/a.txt" when they are not.
        if (!ExtractFolder.empty())
            path = ExtractFolder + (ExtractFolder.back() == '/' ? "" : "/") + path;
        OverwriteAnswer = FView.AskOverwrite(LoadLangStr(88) + "\"" + file + "\"", ReplaceQuestionFolder(path),
                                             ReplaceQuestionSize(b.ExistingSize), ReplaceQuestionDate(oldTime),
                                             ReplaceQuestionSize(b.NewSize), ReplaceQuestionDate(newTime));
        if (OverwriteAnswer == 2) VzSetAbort(instance, 1);
        // Yes and yes to all replace this file too; no and cancel keep it.
        b.Replace = (OverwriteAnswer == 7 || OverwriteAnswer == 2) ? 0 : 1;
        break;
    }
    case 5:
        b.Replace = 1;
        break;
    case 2:
        VzSetAbort(instance, 1);
        break;
    default:
        break;
    }
}

// A disk of a set spanned over removable disks: the last one (0) or disk n of the
// archive the receiver works on. Writing, the disk just filled still in the drive
// (its part there unchanged) is asked for again; reading, the library itself
// knows each disk by its part. A refused disk stops the library.
void TVendorZipBinding::OnInsertDisk(uint32_t instance, void* block) {
    auto& b = *static_cast<TVzInsertDiskBlock*>(block);
    // The answer starts as accepted, so a runner, or a wizard without fields, returns without a
    // prompt and the library goes on.
    b.Answer = 1;
    std::string target;
    if (Receiver() == VzReceiverMainWindow)
        target = ArchiveName ? ArchiveName() : std::string();
    else if (Receiver() == VzReceiverWizard && Wizard)
        target = Wizard->DestinoEdit;
    else
        return;
    const bool writing = VzGetCurrentOperation(instance) == vzop::Adding;
    // The window's own words: the set is a Zip archive (an installer when the wizard
    // writes one), never a backup.
    const int tail = writing && Receiver() == VzReceiverWizard ? 6912 : 6911;
    // Disk 0 uses text 6915 alone; disk n reads text 6910, the number, then the tail chosen above.
    const std::string text = b.DiskNumber == 0 ? LoadLangStr(6915)
                                               : LoadLangStr(6910) + std::to_string(b.DiskNumber) + LoadLangStr(tail);
    // What identifies the part in the drive: its size and time.
    auto partNow = [&target] {
        platform::FileInfo info;
        if (!platform::Fs().Stat(target, info)) return std::string();
        return std::to_string(info.Size) + ":" + std::to_string(info.ModTime);
    };
    for (;;) {
        const std::string before = writing ? partNow() : std::string();
        // Reading, an emptied drive is said as such (the question comes again until
        // the disk is in).
        const std::string shown =
            !writing && platform::NoMediumFor(target) ? LoadLangStr(6940) + "\n\n" + text : text;
        // With no AskNewDisk callback, or any answer but 1, the disk counts as refused, and the
        // library is told both through Answer and through abort.
        if (!AskNewDisk || AskNewDisk(shown, target) != 1) {
            DiskRefused = true;
            VzSetAbort(instance, 1);
            b.Answer = 0;
            return;
        }
        // While writing, the part is read before and after the question. If it still has the same
        // size and time, the filled disk was not changed, and the question comes again. A part
        // that cannot be read, or any read, is accepted after the first yes.
        if (!writing || before.empty() || partNow() != before) return;
    }
}

} // namespace mv
