#include "app/operations/ArchiveOperations.h"

#include "app/common/LangStr.h"
#include "app/common/MessageBox.h"
#include "app/common/Sounds.h"
#include "app/common/StrUtils.h"
#include "app/session/ArchiveRows.h"
#include "app/session/VendorBinding.h"
#include "app/operations/OperationMessages.h"
#include "app/settings/Options.h"
#include "archive/framework/ArcErrors.h"
#include "archive/framework/ArcFileAttr.h"
#include "archive/framework/ArcMain.h"
#include "archive/framework/SharedRoutines.h"
#include "archive/framework/StoredNames.h"
#include "archive/framework/ZipCommon.h"
#include "archive/framework/ZipRecords.h"
#include "archive/framework/Bytes.h"
#include "vendorzip/VendorZip.h"
#include "archive/lister/ArcLister.h"
#include "archive/readers/ReaderFactory.h"
#include "archive/readers/UnBase.h"
#include "archive/writers/CompBase.h"
#include "archive/writers/WriterFactory.h"
#include "platform/FileOps.h"
#include "platform/FileSystem.h"
#include "zipwriter/BufferStream.h"
#include "zipwriter/ZipEngine.h"
#include "zipwriter/ZipHeader.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <map>

namespace mv {

namespace {

// The message box's answer Yes.
constexpr int OperationAnswerYes = 6;

bool IsZipFamily(TArcType t) {
    return t == TArcType::atZip || t == TArcType::atZipExe || t == TArcType::atZipMV;
}

// The types the extract command hands to a reader of the archive components.
bool HasReader(TArcType t) {
    switch (t) {
    case TArcType::atACE:
    case TArcType::atArc:
    case TArcType::atArcExe:
    case TArcType::atArj:
    case TArcType::atArjExe:
    case TArcType::atBh:
    case TArcType::atBhExe:
    case TArcType::atCab:
    case TArcType::atGZip:
    case TArcType::atJar:
    case TArcType::atLha:
    case TArcType::atLhaExe:
    case TArcType::atLzh:
    case TArcType::atLzhExe:
    case TArcType::atRar:
    case TArcType::atRarExe:
    case TArcType::atTar:
    case TArcType::atZoo:
        return true;
    default:
        return false;
    }
}

// The writer of a type that can be written by the archive components.
const char* WriterName(TArcType t) {
    switch (t) {
    case TArcType::atBh:
        return "bh";
    case TArcType::atCab:
        return "cab";
    case TArcType::atGZip:
        return "gzip";
    case TArcType::atJar:
        return "jar";
    case TArcType::atLha:
    case TArcType::atLzh:
        return "lha";
    case TArcType::atTar:
        return "tar";
    default:
        return nullptr;
    }
}

std::string LocalMinutesSeconds() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    char text[8];
    std::snprintf(text, sizeof text, "%02d%02d", parts.tm_min, parts.tm_sec);
    return text;
}

// A stored name in both separators: the engines compare names as their format
// stores them, and the list shows them with "\".
void AddNameForms(std::vector<std::string>& lines, const std::string& name) {
    std::string slashed = name;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    lines.push_back(name);
    if (slashed != name) lines.push_back(slashed);
}

std::string OperationSlashed(std::string name) {
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

// Some entry's name holds "*" or "?", which a mask would read as wildcards.
bool AnyWildcardName(const TArchiveList& list) {
    for (const TArchiveRow& row : list.Rows())
        if (row.StoredName().find_first_of("*?") != std::string::npos) return true;
    return false;
}

// Whether the names, as the engines read them, take an entry that is not among
// them. The engines' one rule decides (EntryNameMatch): a name with "*" or "?" is
// a mask ("a*" takes "abc"), an entry's own "*" and "?" are ordinary characters
// ("abc" never takes "a*"), and a plain name takes its own entry alone, to the
// letter ("Pod/one.pod" never takes "pod/one.pod"), in either separator form.
bool NamesReachOtherEntries(const std::vector<std::string>& names, const TArchiveList& list) {
    auto backslashed = [](std::string n) {
        std::replace(n.begin(), n.end(), '/', '\\');
        return n;
    };
    std::set<std::string> chosen;
    for (const std::string& n : names) chosen.insert(backslashed(n));
    for (const TArchiveRow& row : list.Rows()) {
        const std::string entry = backslashed(row.StoredName());
        if (chosen.count(entry)) continue;
        for (const std::string& n : chosen)
            if (EntryNameMatch(n, entry, false)) return true;
    }
    return false;
}

std::string Backslashed(std::string name) {
    std::replace(name.begin(), name.end(), '/', '\\');
    return name;
}


} // namespace

// The entries a deletion (or the opening of a folder row) takes: each name, and for the row of a folder
// entry every entry listed below that folder. folders gets the names (of those
// taken) that are folder entries.
std::vector<std::string> WithFolderContents(const std::vector<std::string>& names, const TArchiveList& list,
                                            std::set<std::string>& folders) {
    std::set<std::string> chosen;
    for (const std::string& n : names) chosen.insert(Backslashed(n));
    std::vector<std::string> prefixes;
    for (const TArchiveRow& row : list.Rows())
        if (row.Folder && chosen.count(Backslashed(row.StoredName()))) {
            folders.insert(row.StoredName());
            prefixes.push_back(Backslashed(row.StoredName()) + "\\");
        }
    std::vector<std::string> taken = names;
    if (prefixes.empty()) return taken;
    for (const TArchiveRow& row : list.Rows()) {
        const std::string name = row.StoredName();
        const std::string key = Backslashed(name);
        if (chosen.count(key)) continue;
        for (const std::string& prefix : prefixes)
            if (key.compare(0, prefix.size(), prefix) == 0) {
                chosen.insert(key);
                taken.push_back(name);
                if (row.Folder) folders.insert(name);
                break;
            }
    }
    return taken;
}

bool IsSplitZipSet(const std::string& archive) {
    platform::FileInfo info;
    if (platform::Trim(archive).empty() || !platform::Fs().Stat(archive, info) || !info.IsRegular)
        return false;
    try {
        auto file = platform::Fs().Open(archive, platform::OpenMode::Read);
        const int64_t size = file->Size();
        if (size < int64_t(ZipEndRecordSize)) return false;
        const int64_t window = std::min<int64_t>(size, int64_t(ZipMaxEndWindow));
        std::vector<uint8_t> tail(static_cast<size_t>(window));
        file->Seek(size - window);
        if (file->Read(tail.data(), tail.size()) != tail.size()) return false;
        const int64_t pick = FindZipEndRecordInTail(tail.data(), tail.size());
        TZipEndRecord end;
        return pick >= 0 &&
               ReadZipEndRecord(&tail[size_t(pick)], size_t(window - pick), end) !=
                   TZipRecordStatus::zrBadSignature &&
               end.ThisDisk > 0;
    } catch (const std::exception&) {
        return false;
    }
}

void SetEngineMessagePump(std::function<void()> pump) {
    SetProcessMessagesHook(std::move(pump));
}

// Busy from construction to destruction, whatever way the operation ends.
class TArchiveOperations::TBusyScope {
public:
    explicit TBusyScope(TArchiveOperations& ops) : ops(ops) { ops.BeginBusy(); }
    ~TBusyScope() { ops.EndBusy(); }
    TBusyScope(const TBusyScope&) = delete;
    TBusyScope& operator=(const TBusyScope&) = delete;

private:
    TArchiveOperations& ops;
};

TArchiveOperations::TArchiveOperations(TMainWindowView& view, TArchiveOpener& opener, TArchiveList& list,
                                       TOperationPrompts& prompts)
    : FView(view), FOpener(opener), FList(list), FPrompts(prompts),
      FZipEngine(std::make_unique<TZipEngineRunner>()) {
    MinutesSeconds = LocalMinutesSeconds;
    // A missing volume met while listing is asked for like one met while extracting.
    FOpener.Lister().OnNextVolume = [this](TObject*, std::string& name, const std::string& id, bool exists,
                                           bool& cancel) { NextVolume(name, id, exists, cancel); };
    FZipEngine->OnStartFile = [this](const std::string& name) {
        if (FOpener.Lister().Tag() != VzReceiverMainWindow) return;
        std::string folder, file;
        SplitStoredName(name, folder, file);
        FView.SetProgressFolder(folder);
        FView.SetProgressFile(file);
        FView.SetProgressCaption(LoadLangStr(52) + FOpener.ArchiveFile());
        FView.SetProgressMessage(LoadLangStr(53));
    };
    FZipEngine->ProcessMessages = [this] { FView.ProcessMessages(); };
    // The disks of a spanned set the vendor library asks for, with the new-disk prompt.
    FOpener.Vendor().AskNewDisk = [this](const std::string& text, const std::string& file) {
        return AskBesideProgress(FView, [&] { return FPrompts.AskNextVolume(text, file); });
    };
    FZipEngine->OnTotalPercent = [this](int percent) {
        if (FOpener.Lister().Tag() != VzReceiverMainWindow) return;
        FView.SetProgressPercent(percent);
        if (percent >= FView.ProgressMaximum()) FView.SetProgressMessage(LoadLangStr(56));
    };
}

TArchiveOperations::~TArchiveOperations() {
    FOpener.Lister().OnNextVolume = nullptr;
    FOpener.Vendor().AskNewDisk = nullptr;
}

// ---- busy state -------------------------------------------------------------------------

void TArchiveOperations::BeginBusy() {
    FBusy = true;
    FCancelled = false;
    FCancelPressed = false;
    FLastPercent = 0;
    FView.SetBusyCursor(true);
    if (OnBusyChanged) OnBusyChanged(true);
}

void TArchiveOperations::EndBusy() {
    FBusy = false;
    FView.SetBusyCursor(false);
    if (OnBusyChanged) OnBusyChanged(false);
}

void TArchiveOperations::ShowError(const std::string& text) {
    if (text.empty()) return;
    FView.ShowMessage(text, mkError, mbOKOnly);
    FErrorShown = true;
}

void TArchiveOperations::ShowCancelled() {
    FView.ShowMessage(LoadLangStr(4412), mkInformation, mbOKOnly);
}

void TArchiveOperations::CancelarBtnClick() {
    if (!FBusy) return;
    FCancelled = true;
    FCancelPressed = true;
    VzSetAbort(FOpener.VzInstance(), 1);
    if (ActiveArchiveComponent) ActiveArchiveComponent->SetCancel(true);
    FZipEngine->Cancel();
    FView.ProcessMessages();
    FView.SetProgressMessage(LoadLangStr(105));
}

// ---- temporary folders ------------------------------------------------------------------

std::string TArchiveOperations::NewTempFolder() {
    const std::string parent = NormaliseTempFolder(TempFolder);
    try {
        std::string folder =
            platform::Fs().CreateTempDirectory(parent, "QX" + (MinutesSeconds ? MinutesSeconds() : "") + "-");
        if (folder.empty()) return {};
        if (folder.back() != '/') folder.push_back('/');
        TempCleanupList.push_back(folder);
        return folder;
    } catch (const std::exception& e) {
        ShowError(e.what());
        return {};
    }
}

void TArchiveOperations::RemoveTempFiles() {
    for (auto it = TempCleanupList.rbegin(); it != TempCleanupList.rend(); ++it) {
        const std::string entry = platform::Trim(*it);
        if (entry.empty()) continue;
        try {
            if (entry.back() == '/')
                platform::DeleteFolder(entry, true);
            else
                platform::RemoveFileIfExists(entry);
        } catch (const std::exception&) {
            // best effort: what cannot go stays, and the rest of the shut-down goes on
        }
    }
    TempCleanupList.clear();
}

// ---- extraction -------------------------------------------------------------------------

std::vector<std::string> TArchiveOperations::SelectedEntryNames() const {
    std::vector<std::string> names;
    for (int item : FView.SelectedItems()) {
        const int row = FList.RowIndexOf(item);
        if (row >= 0 && row < FList.RowCount()) names.push_back(FList.Rows()[size_t(row)].StoredName());
    }
    return names;
}

bool TArchiveOperations::ExtractCommand(const std::string& proposedFolder, bool storedFolders,
                                        std::string* chosenFolder) {
    if (FBusy || platform::Trim(FOpener.ArchiveFile()).empty() || !ExtractDialog) return false;
    TExtractChoice choice;
    choice.Folder = proposedFolder;
    choice.Selected = !FView.SelectedItems().empty();
    choice.StoredFolders = storedFolders;
    if (!ExtractDialog(choice)) return false;
    if (chosenFolder) *chosenFolder = choice.Folder;
    // A CAB archive is one compressed stream: picking entries out of it costs more
    // than taking them all, which the user is told first.
    if (choice.Selected && FOpener.ArcType() == TArcType::atCab &&
        FView.ShowMessage(LoadLangStr(69) + "\n\n" + LoadLangStr(70), mkWarning, mbYesNo) != OperationAnswerYes)
        return false;
    const std::vector<std::string> specs =
        choice.Selected ? SelectedEntryNames() : std::vector<std::string>{choice.Mask.empty() ? "*" : choice.Mask};
    std::string temp;
    const bool ok =
        ExtractArchive(specs, choice.Folder, choice.StoredFolders, temp, choice.OverwriteMode, choice.Selected);
    FOpener.DisplayTotals(false);
    return ok;
}

bool TArchiveOperations::ReaderForArchive() {
    const TArcType type = FOpener.ArcType();
    if (IsZipFamily(type) || HasReader(type)) return true;
    FView.ShowMessage(LoadLangStr(423), mkWarning, mbOKOnly);
    return false;
}

bool TArchiveOperations::ExtractArchive(const std::vector<std::string>& specs, const std::string& target,
                                        bool storedFolders, std::string& tempFolder, int overwriteMode,
                                        bool literalNames) {
    if (FBusy) return false;
    int& answer = FOpener.Vendor().OverwriteAnswer;
    if (!ReaderForArchive()) {
        answer = 7;
        return false;
    }
    std::string folder = target;
    if (folder.empty()) {
        folder = NewTempFolder();
        if (folder.empty()) {
            answer = 7;
            return false;
        }
        tempFolder = folder;
    }
    answer = overwriteMode;
    bool ok = false;
    {
        TBusyScope busy(*this);
        FErrorShown = false;
        // The vendor library matches names as masks; entries chosen by name from an
        // archive whose names hold wildcards go through the ZIP reader, which takes
        // them literally.
        const bool literalZip = literalNames && AnyWildcardName(FList);
        ok = IsZipFamily(FOpener.ArcType()) && !literalZip
                 ? ExtractThroughVendor(specs, folder, storedFolders)
                 : ExtractThroughReader(specs, folder, storedFolders, literalNames);
    }
    answer = 7;
    return ok;
}

bool TArchiveOperations::ExtractThroughVendor(const std::vector<std::string>& specs, const std::string& target,
                                              bool storedFolders) {
    const uint32_t h = FOpener.VzInstance();
    ResetVendorZip(h, FOpener.ArchiveFile(), NormaliseTempFolder(TempFolder));
    FOpener.Vendor().BeginRun();
    FOpener.Vendor().ExtractFolder = target;
    FOpener.Vendor().ExtractKeepsFolders = storedFolders;
    VzSetUnzipToFolderA(h, target.c_str());
    VzSetPreservePaths(h, BoolToXz(storedFolders));
    SetXzFileList(h, &specs, true);
    const bool shown = FOpener.Lister().Tag() == VzReceiverMainWindow;
    if (shown) {
        // Named at once: the window must not show the last operation's archive.
        FView.SetProgressCaption(LoadLangStr(49) + platform::NameOf(FOpener.ArchiveFile()));
        FView.SetProgressPercent(0);
        FView.SetProgressFolder("");
        FView.SetProgressFile("");
        FView.SetProgressMessage("");
        FView.ShowProgressWindow(true);
    }
    const int code = VzUnzip(h);
    FView.ShowProgressWindow(false);
    std::string text;
    if (FOpener.Vendor().DiskRefused) {
        // A disk of the set refused at its prompt: the run ends as the user's cancel.
        text = LoadLangStr(4412);
        ShowCancelled();
    } else if (!VendorErrorText(code).empty()) {
        // The result code alone says little: the box names the entries, the folder
        // that refused them and why.
        uint8_t kind = mkError;
        // The smallest entry that could not be written: a disk with less room than
        // that is full, though the failed file was removed again.
        int64_t needed = 0;
        for (const auto& [name, warning] : FOpener.Vendor().RunWarnings) {
            if (warning != vzr::WriteFailed) continue;
            const std::string key = OperationSlashed(name);
            for (const TArchiveRow& row : FList.Rows())
                if (OperationSlashed(row.StoredName()) == key && row.Size > 0 && (needed == 0 || row.Size < needed))
                    needed = row.Size;
        }
        text = ExtractResultText(code, FOpener.Vendor().RunWarnings, target, ProbeTarget(target, needed), FCancelled,
                                 LoadLangStr(42), kind);
        if (kind == mkError)
            ShowError(text);
        else
            FView.ShowMessage(text, kind, mbOKOnly);
    }
    FOpener.DisplayTotals(false);
    return text.empty();
}

bool TArchiveOperations::ExtractThroughReader(const std::vector<std::string>& specs, const std::string& target,
                                              bool storedFolders, bool literalNames) {
    const TArcType type = FOpener.ArcType();
    std::unique_ptr<TUnBase> reader = NewReader(IsZipFamily(type) ? TArcType::atZip : type);
    if (!reader) {
        FView.ShowMessage(LoadLangStr(423), mkWarning, mbOKOnly);
        return false;
    }
    if (type == TArcType::atJar) reader->SetZipCmntBufSize(FOpener.Lister().ZipCmntBufSize());
    reader->SetArchiveFile(FOpener.ArchiveFile());
    reader->SetUseStoredDirs(storedFolders);
    reader->SetExtractDir(target);

    // Where each entry goes, by the reader's own rule: the entries chosen by name,
    // and every entry's unpacked size for the overwrite prompt.
    FLiteral = literalNames;
    FChosenOutputs.clear();
    FOutputSizes.clear();
    for (const TArchiveRow& row : FList.Rows()) {
        reader->SetFileName(row.StoredName());
        if (!reader->FileName().empty()) FOutputSizes.emplace_back(reader->FileName(), row.Size);
    }
    std::vector<std::string>& lines = reader->FileSpecList();
    lines.clear();
    for (const std::string& spec : specs) {
        if (literalNames) {
            reader->SetFileName(spec);
            if (!reader->FileName().empty()) FChosenOutputs.insert(reader->FileName());
            AddNameForms(lines, spec);
        } else if (!platform::Trim(spec).empty()) {
            lines.push_back(spec);
        }
    }
    // A single name would let the walk stop at its first match by mask, which may be
    // another entry ("a?c" for "abc"): the walk goes on to the entry itself.
    if (literalNames && lines.size() == 1) lines.push_back(lines[0]);
    reader->SetFileName("");
    BindReader(*reader);

    // A target that refused the reader's files is named with the reason, told by the
    // error of the create that failed (which holds for root too).
    const auto refusal = [&]() -> std::string {
        const int error = reader->OutputErrno();
        if (error == EROFS) return LoadLangStr(6900) + "\n   " + target;
        return error == EACCES || error == EPERM ? LoadLangStr(4410) + "\n   " + target : "";
    };
    // One box after the run: the failure that ended it, the damaged members and the
    // entries skipped for their names, with a hint when the archive is damaged.
    FDamagedMembers.clear();
    FSkippedNames.clear();
    bool raised = false;
    bool damagedArchive = false;
    std::string error;
    try {
        reader->Extract();
    } catch (const E_RAISE& e) {
        raised = true;
        if (!refusal().empty()) {
            error = refusal();
        } else if (!(FCancelled && e.ErrorCode() == arcerr::UserAbort)) {
            error = e.what();
            damagedArchive = IsDamageError(e.ErrorCode());
        }
    } catch (const std::exception& e) {
        raised = true;
        error = refusal().empty() ? std::string(e.what()) : refusal();
    }
    // Errors that ended the walk quietly reach the user too, unless a box said so already.
    const int last = reader->LastError();
    if (!raised && last && !FErrorShown && !(FCancelled && last == arcerr::UserAbort)) {
        if (!refusal().empty()) {
            error = refusal();
        } else if (!(last == arcerr::InvalidName && !FSkippedNames.empty()) &&
                   !(last == arcerr::CrcError && !FDamagedMembers.empty())) {
            // Skipped names and damaged members are named below, in their own words.
            error = ArcErrorMessage(last);
            damagedArchive = IsDamageError(last);
        }
    }
    // A member cut short by a volume the user did not give is no damage.
    damagedArchive = (damagedArchive || !FDamagedMembers.empty()) && !FCancelled;
    const std::string text = ReaderResultText(error, damagedArchive, FDamagedMembers, FSkippedNames);
    if (!text.empty())
        ShowError(text);
    else if (FCancelPressed)
        ShowCancelled(); // the reader stopped quietly when its Cancel was set
    FDamagedMembers.clear();
    FSkippedNames.clear();
    const bool ok = !raised && !FErrorShown && reader->FailedCount() == 0 && !FCancelled;
    reader.reset();
    FLiteral = false;
    FChosenOutputs.clear();
    FOutputSizes.clear();
    return ok;
}

void TArchiveOperations::BindReader(TUnBase& reader) {
    reader.OnActivate = [this](TObject*) {
        if (FOpener.Lister().Tag() != VzReceiverMainWindow) return;
        FView.SetProgressCaption(LoadLangStr(49) + platform::NameOf(FOpener.ArchiveFile()));
        FView.SetProgressPercent(0);
        FView.SetProgressFolder("");
        FView.SetProgressFile("");
        FView.SetProgressMessage("");
        FView.ShowProgressWindow(true);
        FView.SetBusyCursor(true);
    };
    reader.OnDeactivate = [this](TObject*) {
        if (FOpener.Lister().Tag() != VzReceiverMainWindow) return;
        FView.ShowProgressWindow(false);
        FOpener.DisplayTotals(false);
        FView.SetBusyCursor(false);
    };
    reader.OnBegin = [this](TObject*, const std::string& fn, int, bool& extract) {
        if (FLiteral && !FChosenOutputs.count(fn)) {
            extract = false;
            return;
        }
        if (FOpener.Lister().Tag() != VzReceiverMainWindow) return;
        FView.SetProgressCaption(LoadLangStr(49) + platform::NameOf(FOpener.ArchiveFile()));
        FView.SetProgressFile(platform::NameOf(fn));
        FView.SetProgressFolder(platform::DirectoryOf(fn));
        FView.SetProgressMessage(LoadLangStr(50));
        FView.ProcessMessages();
    };
    reader.OnEnd = [this](TObject*, const std::string& fn, bool crcPass) {
        if (!crcPass) FDamagedMembers.push_back(fn);
    };
    reader.OnProgress = [this](TObject*, uint8_t, uint8_t byArchive) {
        if (FOpener.Lister().Tag() == VzReceiverMainWindow) FView.SetProgressPercent(byArchive);
    };
    reader.OnFileExists = [this, &reader](TObject*, const std::string& fn, TDateTime date, TOverwriteMode& mode) {
        ReaderFileExists(reader, fn, date, mode);
    };
    reader.OnGetPassword = [this](TObject*, const std::string& fn, std::string& password, bool& tryAgain) {
        AskPassword(fn, password, tryAgain);
    };
    reader.OnNextVolume = [this](TObject*, std::string& name, const std::string& id, bool exists, bool& cancel) {
        NextVolume(name, id, exists, cancel);
    };
    // The component's errors reach the user through what its operation raises; the
    // entries it skips for their names are gathered to be named after the run.
    reader.OnError = [this](TObject*, const std::string& fn, const std::string& msgEx, const std::string&, int code) {
        if (code == arcerr::InvalidName && msgEx.empty() && !fn.empty()) FSkippedNames.push_back(fn);
    };
}

// ---- prompts ----------------------------------------------------------------------------

std::string TArchiveOperations::OverwriteTitle(int textNumber, const std::string& path) const {
    return LoadLangStr(textNumber) + "\"" + platform::NameOf(path) + "\"";
}

bool TArchiveOperations::AskReplace(int textNumber, const std::string& path, int64_t oldSize, TDateTime oldDate,
                                    int64_t newSize, TDateTime newDate, bool& cancel) {
    int& answer = FOpener.Vendor().OverwriteAnswer;
    cancel = false;
    if (answer == 5) return true;
    if (answer == 2) {
        cancel = true;
        return false;
    }
    answer = FView.AskOverwrite(OverwriteTitle(textNumber, path), ReplaceQuestionFolder(path), ReplaceQuestionSize(oldSize),
                                ReplaceQuestionDate(oldDate), ReplaceQuestionSize(newSize),
                                ReplaceQuestionDate(newDate));
    if (answer == 2) cancel = true;
    return answer != 7 && answer != 2;
}

void TArchiveOperations::ReaderFileExists(TUnBase& reader, const std::string& path, TDateTime date,
                                          TOverwriteMode& mode) {
    if (FLiteral && !FChosenOutputs.count(path)) {
        mode = TOverwriteMode::omSkip;
        return;
    }
    // The very file that is there (its name taken literally, never as a mask).
    platform::FileInfo info;
    int64_t oldSize = 0;
    TDateTime oldDate = 0;
    if (platform::Fs().Stat(path, info)) {
        oldSize = static_cast<int64_t>(info.Size);
        oldDate = UnixTimeToDateTime(info.ModTime);
    }
    int64_t newSize = 0;
    for (const auto& [output, size] : FOutputSizes)
        if (output == path) {
            newSize = size;
            break;
        }
    bool cancel = false;
    mode = AskReplace(88, path, oldSize, oldDate, newSize, date, cancel) ? TOverwriteMode::omOverwrite
                                                                         : TOverwriteMode::omSkip;
    if (cancel) {
        FCancelled = true;
        reader.SetCancel(true);
    }
}

void TArchiveOperations::AskPassword(const std::string& name, std::string& password, bool& tryAgain) {
    std::string typed;
    const int result = FView.AskPassword(name, typed);
    tryAgain = false;
    if (result == 1) {
        tryAgain = true;
        password = typed;
    } else if (result != 5) {
        FCancelled = true;
        if (ActiveArchiveComponent) ActiveArchiveComponent->SetCancel(true);
    }
}

void TArchiveOperations::NextVolume(std::string& volumeName, const std::string& volumeID, bool exists,
                                    bool& cancel) {
    cancel = false;
    if (exists) return;
    const std::string message = LoadLangStr(106) + volumeName + "   " + LoadLangStr(107) + volumeID;
    // OK keeps the volume's path: the component looks for it again and asks
    // again while it is not there.
    if (AskBesideProgress(FView, [&] { return FPrompts.AskNextVolume(message, FOpener.ArchiveFile()); }) != 1) {
        cancel = true;
        FCancelled = true;
    }
}

// ---- writing ----------------------------------------------------------------------------

bool TArchiveOperations::CompressorForArchive() {
    FSelectedCompressor.reset();
    const TArcType type = FOpener.ArcType();
    if (!IsCompressibleArcType(type)) {
        FView.ShowMessage(LoadLangStr(48), mkInformation, mbOKOnly);
        return false;
    }
    const char* name = WriterName(type);
    if (!name) return false;
    FSelectedCompressor = MakeWriter(name);
    if (!FSelectedCompressor) return false;
    FSelectedCompressor->SetArchiveFile(FOpener.ArchiveFile());
    return true;
}

void TArchiveOperations::BindWriter(TCompBase& writer) {
    writer.OnActivate = [this](TObject*) {
        if (FOpener.Lister().Tag() == VzReceiverMainWindow) {
            FView.SetProgressPercent(0);
            FView.SetProgressFolder("");
            FView.SetProgressFile("");
            FView.SetProgressMessage(LoadLangStr(617));
            FView.ShowProgressWindow(true);
        }
        FView.SetBusyCursor(true);
    };
    writer.OnDeactivate = [this](TObject*) {
        FView.SetBusyCursor(false);
        if (FOpener.Lister().Tag() != VzReceiverMainWindow) return;
        FView.ShowProgressWindow(false);
        FOpener.DisplayTotals(false);
    };
    writer.OnBegin = [this, &writer](TObject*, const std::string& fn, int, bool&) {
        if (writer.Switch() == TSwitch::swDelete) {
            FView.SetProgressCaption(LoadLangStr(54) + platform::NameOf(FOpener.ArchiveFile()));
            FView.SetProgressMessage(LoadLangStr(55));
        } else {
            FView.SetProgressCaption(LoadLangStr(52) + FOpener.ArchiveFile());
            FView.SetProgressMessage(LoadLangStr(53));
        }
        std::string folder, file;
        SplitStoredName(fn, folder, file);
        FView.SetProgressFolder(folder);
        FView.SetProgressFile(file);
        FView.ProcessMessages();
    };
    writer.OnEnd = [this](TObject*, const std::string&, bool) {
        if (FLastPercent < FView.ProgressMaximum()) return;
        FView.SetProgressFolder("");
        FView.SetProgressFile("");
        FView.SetProgressMessage(LoadLangStr(56));
    };
    writer.OnRecurseDir = [this](TObject*, const std::string& folder) {
        FView.SetProgressMessage(LoadLangStr(59));
        FView.SetProgressFolder(folder);
    };
    writer.OnProgress = [this](TObject*, uint8_t, uint8_t byArchive) {
        FLastPercent = byArchive;
        if (FOpener.Lister().Tag() == VzReceiverMainWindow) FView.SetProgressPercent(byArchive);
    };
    writer.OnReplaceFile = [this, &writer](TObject*, const std::string&, const std::string& fn, TDateTime oldDate,
                                           TDateTime newDate, int64_t oldSize, int64_t newSize, int, int,
                                           bool& replace) {
        bool cancel = false;
        replace = AskReplace(60, fn, oldSize, oldDate, newSize, newDate, cancel);
        if (cancel) {
            FCancelled = true;
            writer.SetCancel(true);
        }
    };
    writer.OnNonWriteableArchive = [this](TObject*, const std::string& archive, bool& writeToFile) {
        writeToFile = FView.ShowMessage(archive + " " + LoadLangStr(57) + "\n\n" + LoadLangStr(58), mkQuestion,
                                        mbYesNo) == OperationAnswerYes;
    };
    writer.OnGetPassword = [this](TObject*, const std::string& fn, std::string& password, bool& tryAgain) {
        AskPassword(fn, password, tryAgain);
    };
    writer.OnError = [](TObject*, const std::string&, const std::string&, const std::string&, int) {};
}

void TArchiveOperations::PrepareZipEngine() {
    FZipEngine->Prepare(FOpener.ArchiveFile(), NormaliseTempFolder(TempFolder));
}

int TArchiveOperations::RunZipEngine(const std::vector<std::string>* list,
                                     const std::vector<std::string>* exclusions, bool recurse, int mode,
                                     bool multiDisk, bool storePaths) {
    return FZipEngine->Run(list, exclusions, recurse, mode, multiDisk, storePaths);
}

std::function<bool(const std::string&, const TZipHeaderInfo&)>
TArchiveOperations::ZipReplaceQuestion(const std::string& archive) {
    // The old entries' sizes and dates by their names as the engine matches them
    // (to the letter: "Pod/one.pod" and "pod/one.pod" are two entries); an archive
    // that cannot be read has none to replace.
    struct TOld {
        int64_t Size;
        uint32_t DosDate;
    };
    auto old = std::make_shared<std::map<std::string, TOld>>();
    if (platform::Exists(archive)) {
        try {
            TUnzipEngine reader;
            reader.SetZipName(archive);
            const int count = reader.Count();
            for (int i = 0; i < count; ++i) {
                const TZipHeaderInfo& entry = reader.Entry(i);
                (*old)[OperationSlashed(entry.FullName())] = {entry.UncompressedSize, entry.DateTime};
            }
            reader.CloseZip();
        } catch (const std::exception&) {
            old->clear();
        }
    }
    FOpener.Vendor().OverwriteAnswer = 0;
    return [this, old](const std::string& entry, const TZipHeaderInfo& header) {
        // Only a name among the old entries is a replacement to ask about.
        const auto it = old->find(OperationSlashed(entry));
        if (it == old->end()) return true;
        const TOld before = it->second;
        bool cancel = false;
        const bool replace =
            AskReplace(60, entry, before.Size, DosDateTimeToDateTime(before.DosDate), header.UncompressedSize,
                       DosDateTimeToDateTime(header.DateTime), cancel);
        if (cancel) {
            FCancelled = true;
            FZipEngine->Cancel();
        }
        return replace;
    };
}

int TArchiveOperations::VendorZipAddOrRemove(const std::vector<std::string>* process,
                                             const std::vector<std::string>* exclude, bool subfolders,
                                             bool preservePaths, bool spanDisks, bool remove) {
    const uint32_t h = FOpener.VzInstance();
    VzSetZipFilenameA(h, FOpener.ArchiveFile().c_str());
    SetXzFileList(h, process, true);
    SetXzFileList(h, exclude, false);
    VzSetProcessSubfolders(h, BoolToXz(subfolders));
    VzSetPreservePaths(h, BoolToXz(preservePaths));
    VzSetSpanMultipleDisks(h, BoolToXz(spanDisks));
    VzSetZipOpenedFiles(h, 1);
    return remove ? VzRemoveFiles(h) : VzZip(h);
}

bool TArchiveOperations::AddToArchive(const std::vector<std::string>& specs, bool recurse, bool forceZipWriter,
                                      TSwitch mode, TStoredDirNames storedDirNames) {
    if (FBusy) return false;
    if (RefuseSplitSet()) return false;
    // A set spanned over removable disks is not updated either (its Add is disabled and
    // its Delete refused with the same words); a drop must not reach the zip writer.
    if (FOpener.ArcType() == TArcType::atZipMV) {
        FView.ShowMessage(LoadLangStr(311), mkInformation, mbOKOnly);
        return false;
    }
    const bool zipWriter = forceZipWriter || IsZipFamily(FOpener.ArcType());
    if (!zipWriter && !CompressorForArchive()) return false;
    TBusyScope busy(*this);
    FErrorShown = false;
    // Each item is stored as the add dialog stores it: relative to the folder it
    // was picked from, a folder under its own name.
    std::vector<std::string> roots;
    for (const std::string& spec : specs) roots.push_back(BrowsedFolderOf(spec));
    if (zipWriter) {
        // An archive whose entries are encrypted gets its new files encrypted with
        // the password the user types now (a drop never takes the one typed for
        // another add); without one, they go in unencrypted only when the user agrees.
        std::string password;
        bool encrypted = false;
        for (const TArchiveRow& row : FList.Rows())
            if (row.Encrypted) {
                encrypted = true;
                break;
            }
        if (encrypted) {
            const int answer = FView.AskPassword(platform::NameOf(FOpener.ArchiveFile()), password);
            if (answer != 1) password.clear();
            if (password.empty() && FView.ShowMessage(LoadLangStr(4942), mkQuestion, mbYesNo) != OperationAnswerYes) return false;
        }
        PrepareZipEngine();
        auto rule = [specs, roots, storedDirNames](const std::string& source) {
            return StoredEntryName(source, storedDirNames, {}, SpecRootOf(source, specs, roots));
        };
        std::vector<std::pair<std::string, std::string>> stored;
        TZipAddHooks hooks(*FZipEngine, 6, password, rule, stored, nullptr);
        hooks.AskBeforeReplacing(ZipReplaceQuestion(FOpener.ArchiveFile()));
        const std::vector<std::string> lines = WithFolderLines(specs, recurse);
        FCancelled = false;
        const int code = RunZipEngine(&lines, nullptr, recurse, 0, false, storedDirNames != TStoredDirNames::sdNone);
        // Cancel answered to the overwrite question needs no box of its own.
        if (FCancelled && code == 1054) {
            if (FCancelPressed) ShowCancelled();
        } else {
            ShowError(ZipRunResultText(code, FOpener.ArchiveFile()));
        }
        return code == 0;
    }
    TCompBase& writer = *FSelectedCompressor;
    writer.SetSwitch(mode);
    TArcFileAttr& attr = writer.FileAttribute();
    attr.SetftArchive(true);
    attr.SetftReadOnly(true);
    attr.SetftHidden(true);
    attr.SetftSysFile(true);
    attr.SetftVolumeID(true);
    writer.SetRecurseDirs(recurse);
    writer.SetStoredDirNames(storedDirNames);
    writer.SetPassword({});
    writer.FileSpecList() = specs;
    writer.SpecRootList() = roots;
    const bool ok = RunWriter(writer);
    FSelectedCompressor.reset();
    return ok;
}

bool TArchiveOperations::RunWriter(TCompBase& writer) {
    FErrorShown = false;
    FCancelled = false;
    BindWriter(writer);
    writer.SetTempDir(NormaliseTempFolder(TempFolder));
    writer.ClearLastError();
    writer.Compress();
    const int last = writer.LastError();
    if (FCancelled && last == arcerr::UserAbort) {
        if (FCancelPressed) ShowCancelled();
    } else if (last) {
        ShowError(WriterResultText(last, writer.ArchiveFile()));
    }
    return last == 0;
}

bool TArchiveOperations::RunBusy(const std::function<void()>& work) {
    if (FBusy) return false;
    TBusyScope busy(*this);
    work();
    return true;
}

bool TArchiveOperations::RefuseSplitSet() {
    if (FOpener.ArcType() != TArcType::atZip || !IsSplitZipSet(FOpener.ArchiveFile())) return false;
    FView.ShowMessage(LoadLangStr(SplitSetNotUpdatedText), mkInformation, mbOKOnly);
    return true;
}

bool TArchiveOperations::DeleteFromArchive(const std::vector<std::string>& selected) {
    if (FBusy) return false;
    if (RefuseSplitSet()) return false;
    // A folder goes with everything in it; the question then says how many entries.
    std::set<std::string> folders;
    const std::vector<std::string> names = WithFolderContents(selected, FList, folders);
    // A folder entry is named with and without the separator at its end: the
    // writers compare it as their formats store it.
    std::vector<std::string> lines;
    for (const std::string& n : names) {
        AddNameForms(lines, n);
        if (folders.count(n)) AddNameForms(lines, n + "\\");
    }
    if (names.empty()) {
        FView.ShowMessage(LoadLangStr(41), mkInformation, mbOKOnly);
        return false;
    }
    const TArcType type = FOpener.ArcType();
    const bool zipWriter = type == TArcType::atZip || type == TArcType::atZipExe;
    if (!zipWriter && !CompressorForArchive()) return false;
    // A chosen name that the engines read as a mask would also take an entry that
    // was not chosen ("a*" and "abc"): then nothing is deleted. A plain name takes
    // its own entry alone, and a listed row always is spelled so.
    if (NamesReachOtherEntries(names, FList)) {
        FSelectedCompressor.reset();
        FView.ShowMessage(LoadLangStr(2961), mkInformation, mbOKOnly);
        return false;
    }
    std::string question = LoadLangStr(40);
    if (!folders.empty()) {
        question = LoadLangStr(4940);
        if (const size_t at = question.find("%s"); at != std::string::npos)
            question.replace(at, 2, FormatThousands(static_cast<int64_t>(names.size())));
    }
    if (FView.ShowMessage(question, mkQuestion, mbYesNo) != OperationAnswerYes) {
        FSelectedCompressor.reset();
        return false;
    }
    bool ok = false;
    {
        TBusyScope busy(*this);
        FErrorShown = false;
        if (zipWriter) {
            FView.SetProgressPercent(0);
            FView.SetProgressCaption(LoadLangStr(54) + platform::NameOf(FOpener.ArchiveFile()));
            FView.SetProgressMessage(LoadLangStr(55));
            FView.ShowProgressWindow(true);
            PrepareZipEngine();
            const int code = RunZipEngine(&lines, nullptr, false, 2, false, true);
            FView.ShowProgressWindow(false);
            if (FCancelled && code == 1054)
                ShowCancelled();
            else
                ShowError(ZipRunResultText(code, FOpener.ArchiveFile()));
            ok = code == 0;
        } else {
            TCompBase& writer = *FSelectedCompressor;
            writer.FileSpecList() = lines;
            writer.SetSwitch(TSwitch::swDelete);
            BindWriter(writer);
            writer.OnDeactivate = nullptr;
            writer.SetTempDir(NormaliseTempFolder(TempFolder));
            writer.ClearLastError();
            writer.Compress();
            FView.ShowProgressWindow(false);
            const int last = writer.LastError();
            if (FCancelled && last == arcerr::UserAbort)
                ShowCancelled();
            else if (last)
                ShowError(ArcErrorMessage(last));
            ok = last == 0;
            if (ok) PlaySoundRes("LIXO");
        }
        FSelectedCompressor.reset();
    }
    // The archive is detected and listed again.
    const std::string archive = FOpener.ArchiveFile();
    FOpener.Lister().SetArchiveFile("");
    FOpener.Lister().SetArchiveFile(archive);
    FOpener.List();
    FOpener.EnableMenus();
    return ok;
}

// ---- the zip writer component ----------------------------------------------------------

TZipEngineRunner::TZipEngineRunner() : FEngine(std::make_unique<TZipEngine>()) {
    FEngine->OnStartZip = [this](TObject*, const std::string& name, TZipHeaderInfo&, bool&) {
        if (OnStartFile) OnStartFile(name);
    };
    FEngine->OnTotalPercentDone = [this](TObject*, int percent) {
        if (OnTotalPercent) OnTotalPercent(percent);
    };
    FEngine->Ui.ProcessMessages = [this] {
        if (ProcessMessages) ProcessMessages();
    };
    FEngine->OnSkippingFile = [this](TObject*, TSkipReason, const std::string& name, int, bool& retry) {
        retry = false;
        FSkipped.push_back(name);
    };
}

TZipEngineRunner::~TZipEngineRunner() = default;

void TZipEngineRunner::Prepare(const std::string& zipName, const std::string& tempPath) {
    FEngine->SetZipName(platform::Trim(zipName));
    FEngine->SetSourceShareMode(64);
    FEngine->MultiZipInfo().SetCheckDiskLabels(false);
    FEngine->SetZipAction(TZipAction::zaReplace);
    FEngine->FilesList().clear();
    FEngine->ExcludeList().clear();
    FEngine->SetTempPath(tempPath);
    FSkipped.clear();
    // Every run starts without a password: only the add that asks for one sets it.
    FEngine->SetPassword({});
    // Folders met while adding recursively get entries, so that empty ones survive.
    FEngine->SetAddDirEntriesOnRecurse(true);
}

std::string ZipRunResultText(int code, const std::string& archive, const std::string& context) {
    if (code == ZipRunDiskFull) return WriterResultText(arcerr::DiskFull, archive);
    return VendorErrorText(code, context);
}

int TZipEngineRunner::Run(const std::vector<std::string>* list, const std::vector<std::string>* exclusions,
                          bool recurse, int mode, bool multiDisk, bool storePaths) {
    if (list) FEngine->SetFilesList(*list);
    if (exclusions) FEngine->SetExcludeList(*exclusions);
    FEngine->SetRecurse(recurse);
    FEngine->SetStorePaths(storePaths);
    FEngine->MultiZipInfo().SetMultiMode(multiDisk ? TMultiMode::mmSpan : TMultiMode::mmNone);
    try {
        if (mode == 0)
            FEngine->Zip();
        else if (mode == 2)
            FEngine->DeleteEntries();
    } catch (const EBadZipFile&) {
        return 1050;
    } catch (const EIncompleteZip&) {
        return 1051;
    } catch (const ENotAZipFile&) {
        return 1052;
    } catch (const EUserCanceled&) {
        return 1054;
    } catch (const ENotEnoughRoom&) {
        return ZipRunDiskFull;
    } catch (const std::exception&) {
        return -50;
    }
    return 0;
}

void TZipEngineRunner::Cancel() {
    FEngine->CancelOperation();
}

struct TZipAddHooks::TSaved {
    TStartZipEvent StartZip;
    TProcuraPath FindPath;
    TUpdateEvent Update;
    TGetNextDisk GetNextDisk;
    // The engine is about to replace an old entry with the next file it starts.
    bool Replacing = false;
    std::function<bool(const std::string&, const TZipHeaderInfo&)> AskReplace;
};

TZipAddHooks::TZipAddHooks(TZipEngineRunner& runner, int level, const std::string& password,
                           std::function<std::string(const std::string& source)> rule,
                           std::vector<std::pair<std::string, std::string>>& stored,
                           std::function<bool(int disk, const std::string& part)> nextDisk)
    : FRunner(runner), FSaved(std::make_unique<TSaved>()) {
    TZipEngine& engine = runner.Engine();
    engine.SetPackLevel(level);
    engine.SetPassword(password);
    FSaved->StartZip = engine.OnStartZip;
    FSaved->FindPath = engine.OnProcuraPath;
    FSaved->Update = engine.OnUpdate;
    FSaved->GetNextDisk = engine.OnGetNextDisk;
    if (nextDisk)
        engine.OnGetNextDisk = [nextDisk](TObject*, int disk, std::string& name) {
            if (!nextDisk(disk, name)) name.clear();
        };
    // Each source is named once: the engine asks for the name of a file when it
    // looks for the old entry it replaces and again when it writes the file.
    auto names = std::make_shared<std::map<std::string, std::string>>();
    auto named = [rule, names](const std::string& source) {
        auto it = names->find(source);
        if (it == names->end()) it = names->emplace(source, rule(source)).first;
        return it->second;
    };
    TStartZipEvent previous = FSaved->StartZip;
    TSaved* saved = FSaved.get();
    engine.OnStartZip = [named, previous, saved, &stored](TObject* sender, const std::string& name,
                                                         TZipHeaderInfo& header, bool& skip) {
        const bool replacing = saved->Replacing;
        saved->Replacing = false;
        const std::string storedName = named(name);
        std::string folder = platform::DirectoryOf(storedName);
        if (!folder.empty() && folder.back() != '/') folder.push_back('/');
        header.SetDirectory(folder);
        if (previous) previous(sender, name, header, skip);
        // A file that would replace an old entry is stored only when the user says so;
        // skipped, the engine keeps the old entry as it is.
        if (!skip && replacing && saved->AskReplace && !header.FileName().empty() &&
            !saved->AskReplace(header.FullName(), header))
            skip = true;
        if (!skip) stored.emplace_back(name, header.FullName());
    };
    TUpdateEvent previousUpdate = FSaved->Update;
    // Action 0: the next file replaces an old entry. Action 1 (an old entry stays,
    // kept up to date or after No) is no replacement: the next file may be a new one.
    engine.OnUpdate = [saved, previousUpdate](TObject* sender, TUpdateAction action, int index) {
        saved->Replacing = action == 0;
        if (previousUpdate) previousUpdate(sender, action, index);
    };
    // The old entry an added file replaces is the one of its stored name.
    engine.OnProcuraPath = [named](TObject*, const std::string& name, std::string& candidate) {
        candidate = named(name);
    };
}

TZipAddHooks::~TZipAddHooks() {
    TZipEngine& engine = FRunner.Engine();
    engine.OnStartZip = FSaved->StartZip;
    engine.OnProcuraPath = FSaved->FindPath;
    engine.OnUpdate = FSaved->Update;
    engine.OnGetNextDisk = FSaved->GetNextDisk;
}

void TZipAddHooks::AskBeforeReplacing(std::function<bool(const std::string&, const TZipHeaderInfo&)> ask) {
    FSaved->AskReplace = std::move(ask);
}

std::vector<std::string> WithFolderLines(const std::vector<std::string>& specs, bool recurse) {
    std::vector<std::string> lines;
    for (const std::string& spec : specs) {
        const std::string name = platform::NameOf(spec);
        if (recurse && name.find_first_of("*?") != std::string::npos) {
            std::string folder = platform::DirectoryOf(spec);
            if (!folder.empty() && folder.back() != '/') folder.push_back('/');
            if (folder.size() > 1) lines.push_back(folder);
        }
        lines.push_back(spec);
    }
    return lines;
}

} // namespace mv
