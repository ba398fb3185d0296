/*
 * Runs a text search over the files under a folder. Execute resets the totals and the set of
 * searched paths, configures the archive search engine from a request, and walks the folder (or
 * each chosen name) with a tree scanner, handing each file found to SearchFile. The engine's
 * callbacks, wired once in the constructor, feed the status line, the byte and file totals, the
 * elapsed time and password prompts back through the OnStatus, AskPassword and ProcessMessages
 * hooks. OnHit receives each matching file with its matching members. Cancel may be called from
 * inside those hooks; it stops the scanner and the engine, and each loop checks FCancelled.
 */
#include "app/search/SearchRun.h"

#include "app/common/LangStr.h"
#include "app/session/ArchiveList.h"
#include "archive/framework/ArcFileAttr.h"
#include "archive/search/ArcSearch.h"
#include "controls/toolkit/files/TreeScanner.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <cmath>

namespace mv {

namespace {

// Text ids passed to LoadLangStr: Execute shows sStarting, the file-change hook shows
// sSearchingIn, and SearchSummaryText uses the other three.
constexpr int32_t sStarting = 176, sFilesInspected = 177, sTotalKbytes = 178, sTime = 179, sSearchingIn = 180;

// Folds only ASCII a-z, so the extension comparison works byte by byte on any name; other bytes,
// UTF-8 sequences among them, stay as they are.
std::string UpperAscii(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// Appends '/' only when it is missing, so a name can be concatenated directly: "" becomes "/",
// "C:/data" becomes "C:/data/", and "C:/data/" comes back unchanged.
std::string SearchWithSeparator(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder.push_back('/');
    return folder;
}

} // namespace

// Compares the text from the last dot, upper-cased, against the list: "backup.tar.gz" gives ".GZ"
// and matches, "notes.txt" gives ".TXT" and doesn't, and a name without a dot is rejected.
bool HasArchiveExtension(const std::string& fileName) {
    static const char* const extensions[] = {".ZIP", ".CAB", ".ZOO", ".ARJ", ".EXE", ".ARC", ".LHA",
                                             ".LZH", ".BH",  ".GZ",  ".JAR", ".TAR", ".RAR"};
    const std::string name = platform::NameOf(fileName);
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    const std::string ext = UpperAscii(name.substr(dot));
    return std::any_of(std::begin(extensions), std::end(extensions), [&](const char* e) { return ext == e; });
}

std::string SearchSummaryText(const TSearchTotals& totals) {
    // A negative elapsed time shows as 0, and seconds round to the nearest whole. Bytes become
    // kilobytes by integer division, so 1023 bytes give 0, which FormatThousands turns into an
    // empty text.
    const int64_t seconds = std::llround(std::max(0.0, totals.Seconds));
    return LoadLangStr(sFilesInspected) + std::to_string(totals.FilesInspected) + "\n" + LoadLangStr(sTotalKbytes) +
           FormatThousands(totals.Bytes / 1024) + "\n\n" + LoadLangStr(sTime) + std::to_string(seconds) + "s";
}

// Sets the engine up once for the object's lifetime: every attribute kind is accepted, so hidden,
// read-only and system files are searched too, and both offsets are set to 0.
TSearchRun::TSearchRun() : FSearch(std::make_unique<TArcSearch>()) {
    FSearch->SetSearchType(TArcSearchType::stAllFiles);
    FSearch->SetOffsetBegin(0);
    FSearch->SetOffsetEnd(0);
    TArcFileAttr& attr = FSearch->FileAttribute();
    attr.SetftArchive(true);
    attr.SetftReadOnly(true);
    attr.SetftHidden(true);
    attr.SetftSysFile(true);
    attr.SetftVolumeID(true);

    // Runs for each member the engine moves to; it shows the archive and member, then pumps
    // messages so that a Cancel click can arrive during a long archive.
    FSearch->OnFileChange = [this](TObject*, const std::string& member, const std::string&) {
        if (OnStatus) OnStatus(LoadLangStr(sSearchingIn) + FSearch->ArchiveFile() + " --> " + member);
        if (ProcessMessages) ProcessMessages();
    };
    // A file is counted only when the engine reports at least one file. The larger of the
    // scanner's size (set in SearchFile) and the engine's byte count is added, so the total never
    // counts less than the size on disk.
    FSearch->OnFinish = [this](TObject*, int files, int, int64_t bytes) {
        if (files <= 0) return;
        FTotals.Bytes += std::max(FCurrentSize, bytes);
        ++FTotals.FilesInspected;
    };
    FSearch->OnElapsedTime = [this](TObject*, float seconds) { FTotals.Seconds += seconds; };
    // Once cancelled, or with no prompt hook, the engine is told not to retry. Otherwise the
    // hook's answer decides the retry, and the password is replaced only when the user confirmed.
    FSearch->OnGetPassword = [this](TObject*, const std::string& member, std::string& password, bool& tryAgain) {
        if (FCancelled || !AskPassword) {
            tryAgain = false;
            return;
        }
        std::string typed;
        tryAgain = AskPassword(member, typed);
        if (tryAgain) password = typed;
    };
    // A multi-volume archive is searched as far as the volume at hand.
    FSearch->OnNextVolume = [](TObject*, std::string&, const std::string&, bool, bool& cancel) { cancel = true; };
    // Damaged or unreadable files are passed over without a word.
    FSearch->OnError = [](TObject*, const std::string&, const std::string&, const std::string&, int) {};
}

TSearchRun::~TSearchRun() = default;

std::string TSearchRun::SearchText() const {
    return FSearch->SearchText();
}

// May be called from a hook while Execute runs: the flag stops SearchFile and Walk at their next
// check, FScanner is set only during Walk's Scan, and the engine is cancelled only while a run is
// active.
void TSearchRun::Cancel() {
    FCancelled = true;
    if (FScanner) FScanner->ContinueScan = false;
    if (FRunning) FSearch->SetCancel(true);
}

// Skips when cancelled, skips non-archives when archivesOnly is set, and skips any path already
// searched in this run. Execute clears the set, so a file reached by several walks is searched
// once per run.
void TSearchRun::SearchFile(const std::string& path, int64_t size, bool archivesOnly) {
    if (FCancelled) return;
    if (archivesOnly && !HasArchiveExtension(path)) return;
    if (!FSearched.insert(path).second) return;
    // Read by the OnFinish hook during Search, so it must be set before the call.
    FCurrentSize = size;
    bool found = false;
    try {
        FSearch->SetArchiveFile(path);
        found = FSearch->Search();
    } catch (const std::exception&) {
        found = false; // a file that cannot be searched is passed over, as the engine's errors are
    }
    // A hit that completes after a cancel is not reported.
    if (FCancelled || !found) return;
    TSearchHit hit;
    hit.File = path;
    hit.Members.assign(FSearch->FoundFiles().begin(), FSearch->FoundFiles().end());
    if (OnHit) OnHit(hit);
}

// One scan of folder with mask. FScanner points at the local scanner only while Scan runs, so that
// Cancel can stop it.
void TSearchRun::Walk(const std::string& folder, const std::string& mask, bool recursive, bool archivesOnly) {
    if (FCancelled) return;
    TTreeScanner scanner;
    scanner.SetInitialDirectory(folder);
    scanner.SetFileMask(mask);
    scanner.SetRecursive(recursive);
    scanner.ProcessMessages = [this] {
        if (ProcessMessages) ProcessMessages();
    };
    scanner.OnFileFound = [this, archivesOnly](TTreeScanner* s) {
        // The walk only stops at the next folder: the rest of this one is skipped here.
        if (FCancelled) {
            s->ContinueScan = false;
            return;
        }
        // Each file is searched as soon as the scanner reports it, with its size for the totals,
        // and messages are pumped between files.
        SearchFile(s->FileFound(), s->FileSize(), archivesOnly);
        if (ProcessMessages) ProcessMessages();
    };
    FScanner = &scanner;
    scanner.Scan();
    FScanner = nullptr;
}

// Everything from the previous run is reset before the folder is checked. A request with an empty
// or missing folder therefore leaves zeroed totals, starts nothing and leaves FRunning false, so
// Cancel won't touch the engine.
void TSearchRun::Execute(const TSearchRequest& request) {
    FTotals = {};
    FSearched.clear();
    FCancelled = false;
    FSearch->SetFileSpec({"*.*"});
    // Mode is clamped to 0..4 before the cast, so an out-of-range index picks the nearest end.
    FSearch->SetSearchMode(static_cast<TArcSearchMode>(std::clamp(request.Mode, 0, 4)));
    FSearch->SetSearchCase(request.CaseSensitive ? TArcSearchCase::scSensitive : TArcSearchCase::scInsensitive);
    FSearch->SetSearchType(request.ArchivesOnly ? TArcSearchType::stArcsOnly : TArcSearchType::stAllFiles);
    FSearch->SetSearchText(request.Text);
    if (request.Folder.empty() || !platform::IsDirectory(request.Folder)) return;

    FRunning = true;
    // Clears a cancel left in the engine by an earlier run.
    FSearch->SetCancel(false);
    if (OnStatus) OnStatus(LoadLangStr(sStarting));
    const std::string folder = SearchWithSeparator(request.Folder);
    // With no names chosen, the whole folder is walked with every file matching.
    if (request.Names.empty()) {
        Walk(folder, "*.*", request.Subfolders, request.ArchivesOnly);
    } else {
        for (size_t i = 0; i < request.Names.size() && !FCancelled; ++i) {
            // NameIsFolder may be shorter than Names; a name without a flag is used as a file
            // mask.
            const bool isFolder = i < request.NameIsFolder.size() && request.NameIsFolder[i];
            // A chosen folder is searched as a whole; a chosen file by its name, here and
            // (with subfolders) in the folders below.
            if (isFolder) Walk(SearchWithSeparator(folder + request.Names[i]), "*.*", request.Subfolders, request.ArchivesOnly);
            else Walk(folder, request.Names[i], request.Subfolders, request.ArchivesOnly);
        }
    }
    FRunning = false;
}

} // namespace mv
