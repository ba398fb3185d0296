/*
 * Base services of archive components: a throttled message pump, file and exclude specifications,
 * volume names and volume requests, outputs opened by write mode, the temporary folder, error
 * reporting and progress percentages. Every report goes through ReportedCode, so a cancel of the
 * active component overrides any error number, and RaiseError and DoError both store it in
 * FLastError. NextVolume builds the next name with GetNextVolumeName, asks for it with
 * RequestVolume, which moves FVolumeNumber on, and only then swaps the open archive stream. Output
 * streams must be opened with OpenOutputFile and released with CloseOutputFile under the same
 * FWriteMode.
 */
#include "archive/framework/ZipCommon.h"

#include "archive/framework/ArcFileList.h"
#include "archive/framework/ArcTimer.h"
#include "archive/framework/DiskManager.h"
#include "archive/framework/SharedRoutines.h"
#include "archive/framework/TextUtils.h"
#include "resources/ArcErrorTexts.h"
#include "platform/FileOps.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace mv {

namespace {
// A function-local static, so the hook exists before its first use whatever the order of static
// initialisation. Every component shares this one pump.
std::function<void()>& PumpHook() {
    static std::function<void()> pump;
    return pump;
}
} // namespace

void SetProcessMessagesHook(std::function<void()> pump) {
    PumpHook() = std::move(pump);
}

namespace {
// When the pump last ran; a run's start clears it.
std::chrono::steady_clock::time_point& LastPump() {
    // It starts at the clock's epoch, so the first call after start-up always pumps.
    static std::chrono::steady_clock::time_point last{};
    return last;
}
} // namespace

void ProcessMessages() {
    auto& pump = PumpHook();
    if (!pump) return;
    // at most one pump every 50 ms: the pump is far slower than a header step
    auto now = std::chrono::steady_clock::now();
    // Calls within 50 ms of the last pump return without pumping and keep LastPump unchanged.
    if (now - LastPump() < std::chrono::milliseconds(50)) return;
    LastPump() = now;
    pump();
}

void PumpAtNextStep() {
    // The epoch is far enough back that the next ProcessMessages passes the 50 ms test.
    LastPump() = {};
}

TZipCommon::TZipCommon() {
    // The default progress path is DefaultProgress, which pumps messages and then fires
    // OnProgress; a component can replace ProgressProc.
    ProgressProc = [this] { DefaultProgress(); };
}

TZipCommon::~TZipCommon() {
    // Clearing the shared pointer keeps ReportedCode from calling Cancel() on a destroyed
    // component.
    if (ActiveArchiveComponent == this) ActiveArchiveComponent = nullptr;
}

void TZipCommon::SetFileSpec(std::vector<std::string> v) {
    NormalizeSpecList(v);
    FFileSpec = std::move(v);
}

void TZipCommon::SetExcludeSpec(std::vector<std::string> v) {
    NormalizeSpecList(v);
    FExcludeSpec = std::move(v);
}

void TZipCommon::SetCancel(bool value) {
    FCancel = value;
    // The pump runs straight away so the new cancel state can be acted on, still subject to the 50
    // ms limit.
    ProcessMessages();
}

void TZipCommon::SetFileName(const std::string& name) {
    FEntry.FileName = name;
}

std::string TZipCommon::GetNextVolumeName(const std::string& name, int n) {
    // A negative number or an empty name gives "", which RequestVolume then reports as
    // InvalidName.
    if (n < 0 || name.empty()) return {};
    size_t slash = name.find_last_of('/');
    std::string folder = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
    std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
    // the base name keeps every dot but the extension's ("my.backup.arj" -> "my.backup")
    size_t dot = file.find_last_of('.');
    // A name without a dot keeps all of it: "backup" with n = 3 gives "backup.?03", the letter
    // being FVolumeLetter.
    if (dot != std::string::npos) file.resize(dot);
    if (FArcType == TArcType::atRar || FArcType == TArcType::atRarExe) {
        // each time the number comes round to a new hundred the letter moves on
        // (x.rar: letter "q", volume 0 is x.r00, volume 100 x.s00); past "z" comes "0"
        n %= 100;
        // Every call with n a multiple of 100, 0 included, advances the letter; this also holds
        // across calls, so the letter is state. After the modulo, n is at most 99 and RAR names
        // never take the third form.
        if (n == 0) FVolumeLetter = FVolumeLetter >= 'z' ? '0' : char(FVolumeLetter + 1);
    }
    std::string ext;
    // Examples with letter L: n = 7 gives ".L07", n = 42 gives ".L42", and for other types n = 123
    // gives ".123".
    if (n <= 9)
        ext = std::string(".") + FVolumeLetter + "0" + std::to_string(n);
    else if (n <= 99)
        ext = std::string(".") + FVolumeLetter + std::to_string(n);
    else
        ext = '.' + std::to_string(n); // a char: a literal here makes GCC 12 warn of a false overlap
    return folder + file + ext;
}

TDateTime TZipCommon::ConvertDate(uint32_t dosDateTime) {
    return DosDateTimeToDateTime(dosDateTime);
}

bool TZipCommon::OpenOutputFile(std::unique_ptr<TArcStream>& file, const std::string& name, int64_t size,
                                int64_t start) {
    switch (FWriteMode) {
    case rwFile: {
        try {
            std::string folder = platform::DirectoryOf(name);
            // Missing parent folders are made first, so a member in a new subfolder can be opened.
            if (!folder.empty()) ForceDirs(folder);
            file = std::make_unique<TArcFileStream>(
                platform::Fs().Open(name, platform::OpenMode::CreateTruncate));
            return true;
        } catch (const std::exception&) {
        }
        // a read-only file: clear the attribute once and try again
        platform::FileInfo info;
        // A second try is made only for an existing regular file with the read-only attribute; any
        // other failure answers false.
        if (!platform::Fs().Stat(name, info) || !info.IsRegular || !(info.Attributes & platform::faReadOnly))
            return false;
        try {
            platform::Fs().SetReadOnly(name, false);
            file = std::make_unique<TArcFileStream>(
                platform::Fs().Open(name, platform::OpenMode::CreateTruncate));
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }
    case rwUserStream:
        if (!FUserStream) return false;
        // The stream receives the name cut to its first 255 bytes, with the size and start as
        // given.
        FUserStream->BeginMember(name.substr(0, 255), size, start);
        return true;
    case rwCallStream:
        // a temporary file of our own, created exclusively, removed with its stream
        FTempStream = TTempFileStream::Create(TempDir(), "arc");
        // The failure is reported, not raised; the caller sees false.
        if (!FTempStream) DoError("TempFile", "", "0", arcerr::OpenError);
        return FTempStream != nullptr;
    case rwMemoryStream:
        // Nothing is opened here; the answer only says whether a memory stream is attached.
        return FMemoryStream != nullptr;
    default:
        return false;
    }
}

bool TZipCommon::CloseOutputFile(std::unique_ptr<TArcStream>& file) {
    switch (FWriteMode) {
    case rwFile: {
        bool ok = true;
        // Only file streams report the result of closing; other streams are dropped with true.
        if (auto* fs = dynamic_cast<TArcFileStream*>(file.get())) ok = fs->Close();
        file.reset();
        return ok;
    }
    case rwCallStream:
        FTempStream.reset(); // the temporary file goes with its stream
        return true;
    case rwUserStream:
    case rwMemoryStream:
        return true;
    default:
        return false;
    }
}

std::string TZipCommon::TempDir() const {
    // A set folder that has since vanished falls back to the system's folder, and FTempDir is not
    // touched.
    if (!FTempDir.empty() && platform::IsDirectory(FTempDir)) return FTempDir;
    return AppendBackslash(platform::Fs().TempDirectory());
}

void TZipCommon::SetTempDir(const std::string& v) {
    std::string dir = v;
    while (!dir.empty() && dir.back() == ' ') dir.pop_back();
    if (dir.empty()) {
        FTempDir = AppendBackslash(platform::Fs().TempDirectory());
        return;
    }
    dir = AppendBackslash(dir);
    if (!platform::IsDirectory(dir)) {
        bool create = false;
        if (OnConfirmCreateTempDir)
            OnConfirmCreateTempDir(this, dir, dir + "\n\n" + ArcErrorMessage(arcerr::CreateTempDir), create);
        if (create) {
            try {
                platform::ForceDirectories(RemoveTrailingBackslash(dir));
            } catch (const std::exception&) {
                create = false;
            }
        }
        // The folder is checked again after it is made, so a ForceDirectories that does not throw
        // yet makes nothing still falls back.
        if (!create || !platform::IsDirectory(dir)) dir = AppendBackslash(platform::Fs().TempDirectory());
    }
    FTempDir = dir;
}

std::string TZipCommon::MakeTempFileName() {
    try {
        // A new file is made under TempDir, and it is closed before its path is returned, so the
        // caller opens it again by name.
        auto f = platform::Fs().CreateTempFile(TempDir(), "arc");
        std::string path = f->Path();
        f->Close();
        return path;
    } catch (const std::exception&) {
        DoError("TempFile", "", "0", arcerr::OpenError);
        return {};
    }
}

std::string TZipCommon::ShownName(const std::string& name) {
    // Names from an archive may hold control characters: messages show them
    // escaped. A stored name (never absolute, unlike the paths of files on
    // disk) or a link target shows "/" between its folders, not the internal "\".
    std::string shown = name;
    // Paths that start with "/" are paths on disk and keep their backslashes; every other name
    // shows "/" between its folders.
    if (!shown.empty() && shown[0] != '/') std::replace(shown.begin(), shown.end(), '\\', '/');
    return EscapeControlChars(shown);
}

int TZipCommon::ReportedCode(int eCode) {
    // A cancel of the active component turns every report into UserAbort, whichever component
    // reports it.
    if (ActiveArchiveComponent && ActiveArchiveComponent->Cancel()) return arcerr::UserAbort;
    return eCode;
}

void TZipCommon::RaiseError(const std::string& fn, const std::string& msgEx, const std::string& volumeID,
                            int eCode) {
    // The timer is paused while OnError runs, so time spent in the handler is not counted, and it
    // is resumed before the throw.
    FTimer->Pause();
    eCode = ReportedCode(eCode);
    FLastError = eCode;
    const std::string name = ShownName(fn), extra = ShownName(msgEx);
    if (OnError) OnError(this, name, extra, volumeID, eCode);
    FTimer->Resume();
    throw E_RAISE(eCode, name, extra, volumeID);
}

void TZipCommon::DoError(const std::string& fn, const std::string& msgEx, const std::string& volumeID,
                         int eCode) {
    // FLastError is set even when no handler is attached.
    FLastError = ReportedCode(eCode);
    if (!OnError) return;
    FTimer->Pause();
    OnError(this, ShownName(fn), ShownName(msgEx), volumeID, ReportedCode(eCode));
    FTimer->Resume();
}

bool TZipCommon::RequestVolume(std::string& volumeName, const std::string& volumeID) {
    // a numeric volume id above 999 is refused
    bool numeric = !volumeID.empty() && volumeID.size() < 10;
    for (char c : volumeID)
        if (c < '0' || c > '9') numeric = false;
    if (numeric && std::stol(volumeID) > 999) {
        DoError(volumeName, "", volumeID, arcerr::TooManyVolumes);
        return false;
    }
    if (volumeName.empty()) {
        DoError(volumeName, "", volumeID, arcerr::InvalidName);
        return false;
    }
    if (!OnNextVolume) {
        // Without a handler, FReadPos is set to FVolumeSize and no volume is asked for.
        FReadPos = FVolumeSize;
        return false;
    }
    if (volumeName.find('/') == std::string::npos) volumeName = "./" + volumeName;
    // The handler is asked until the volume it names exists; a handler that
    // keeps answering "go on" without a file is asked at most 100 times.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Cancel starts true, so a handler must clear it to go on; exists tells it whether the
        // named volume is already there.
        bool cancel = true;
        bool exists = platform::Exists(volumeName);
        OnNextVolume(this, volumeName, volumeID, exists, cancel);
        if (cancel) return false;
        // Existence is tested again because the handler may rename volumeName or supply the file.
        if (platform::Exists(volumeName)) {
            // The volume number moves on only when a volume is found.
            ++FVolumeNumber;
            return true;
        }
    }
    return false;
}

bool TZipCommon::NextVolume(std::unique_ptr<TArcStream>& file, std::string& volumeName) {
    if (!OnNextVolume) return false;
    // The name is built from the current FVolumeNumber, and RequestVolume then increments it, so
    // each call moves one volume on.
    volumeName = GetNextVolumeName(volumeName, FVolumeNumber);
    if (!RequestVolume(volumeName, std::to_string(FVolumeNumber))) return false;
    if (!CloseArchive(file)) RaiseError(volumeName, "", std::to_string(FVolumeNumber), arcerr::CloseError);
    if (!OpenArchiveRead(file, volumeName)) {
        // When the new volume cannot be opened, FArchiveFile is opened again before raising, so
        // file holds a stream again.
        OpenArchiveRead(file, FArchiveFile);
        RaiseError(volumeName, "", std::to_string(FVolumeNumber), arcerr::ReadError);
    }
    FCurrentVolume = volumeName;
    FArchiveSize = file->Size();
    return true;
}

bool TZipCommon::ReopenNextDisk(std::unique_ptr<TArcStream>& file) {
    if (!CloseArchive(file))
        RaiseError(FCurrentVolume, "", std::to_string(FVolumeNumber), arcerr::CloseError);
    if (!OpenArchiveRead(file, FArchiveFile)) RaiseError(FArchiveFile, "", "0", arcerr::ReadError);
    // On a new disk both the archive size and the volume size come from the stream just opened.
    FArchiveSize = FVolumeSize = file->Size();
    bool ok = FDiskManager->ReadDiskInfo();
    FCurrentVolume = FDiskManager->VolumeLabel();
    FVolumeNumber = static_cast<int>(FDiskManager->DiskNumber());
    return ok;
}

bool TZipCommon::OpenArchiveRead(std::unique_ptr<TArcStream>& file, const std::string& name) {
    auto f = TArcFileStream::OpenRead(name);
    if (!f) return false;
    // Read in order, and written by nobody meanwhile: the headers and data of
    // small members come from one window read ahead.
    f->File().SetReadAhead(true);
    file = std::move(f);
    return true;
}

bool TZipCommon::CloseArchive(std::unique_ptr<TArcStream>& file) {
    bool ok = true;
    if (auto* fs = dynamic_cast<TArcFileStream*>(file.get())) ok = fs->Close();
    file.reset();
    return ok;
}

bool TZipCommon::IsFileSpecMatch(const std::string& name, bool namesOnly) const {
    // An empty specification list matches no name at all.
    if (FFileSpec.empty()) return false;
    bool matched = false;
    if (FNameChoiceActive) {
        matched = FNameChoice.Takes(name, namesOnly) == TNameChoice::tkTaken;
    } else {
        for (const auto& line : FFileSpec) {
            // "*.*" is taken as match-all before any pattern match is tried.
            if (line == "*.*" || EntryNameMatch(line, name, namesOnly)) {
                matched = true;
                break;
            }
        }
    }
    if (!matched) return false;
    for (const auto& line : FExcludeSpec) {
        // Exclusions always match whole names (namesOnly false), and an exclude line "*.*" refuses
        // every name.
        if (line == "*.*" || EntryNameMatch(line, name, false)) return false;
    }
    return true;
}

// Each exclude line goes through SetFileName, which derived classes override, so it is compared in
// the same form as the operation's names; FEntry.FileName is put back afterwards.
bool TZipCommon::IsExcluded(const std::string& name) {
    std::string saved = FEntry.FileName;
    bool excluded = false;
    for (const auto& line : FExcludeSpec) {
        SetFileName(line);
        if (WildcardMatch(FEntry.FileName, name, false)) {
            excluded = true;
            break;
        }
    }
    FEntry.FileName = saved;
    return excluded;
}

bool TZipCommon::IsMultiFileSpec(const std::vector<std::string>& list) const {
    // With several lines, the list counts as multiple when fewer files were found than lines
    // given; a single line counts only when it holds "*" ("?" is not checked).
    if (list.size() > 1)
        return static_cast<int64_t>(FFoundFiles->Count()) < static_cast<int64_t>(list.size());
    return list.size() == 1 && list[0].find('*') != std::string::npos;
}

uint8_t TZipCommon::Percent(int64_t part, int64_t total) {
    // A total below 1 gives 0, which also avoids dividing by zero.
    if (total < 1) return 0;
    // in floating point: part * 100 may not fit in 64 bits for hostile values
    double p = std::round(static_cast<double>(part) * 100.0 / static_cast<double>(total));
    // Values beyond the range are clamped: 1 of 3 gives 33, 5 of 4 gives 100, and a negative part
    // gives 0.
    if (p < 0) return 0;
    if (p > 100) return 100;
    return static_cast<uint8_t>(p);
}

void TZipCommon::DoProgress(int64_t done, int64_t total, int64_t operationTotal) {
    FProgressByFile = Percent(done, total);
    // The share of the archive is what is done out of operationTotal, that is operationTotal minus
    // FBytesLeft.
    FProgressByArchive = Percent(operationTotal - FBytesLeft, operationTotal);
    if (ProgressProc) ProgressProc();
}

void TZipCommon::DefaultProgress() {
    ProcessMessages();
    if (OnProgress) OnProgress(this, FProgressByFile, FProgressByArchive);
}

// These are the ZIP general-purpose flag bits 1 and 2 for deflate options: level 9 sets maximum
// (2), level 2 sets fast (4), level 1 sets super fast (6); any other level leaves the flags as
// normal.
uint16_t TZipCommon::DeflateFlagBits(uint16_t flags) const {
    switch (FDeflateLevel) {
    case 1:
        return flags | 6;
    case 2:
        return flags | 4;
    case 9:
        return flags | 2;
    default:
        return flags;
    }
}

} // namespace mv
