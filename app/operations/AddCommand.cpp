#include "app/operations/AddCommand.h"

#include "app/common/DiskChanger.h"
#include "app/common/LangStr.h"
#include "app/common/MessageBox.h"
#include "app/common/SfxPlaceholders.h"
#include "app/common/Sounds.h"
#include "app/common/StrUtils.h"
#include "app/session/ArchiveOpener.h"
#include "app/session/MainWindowView.h"
#include "app/session/VendorBinding.h"
#include "app/operations/ArchiveOperations.h"
#include "app/settings/Options.h"
#include "archive/framework/ArcErrors.h"
#include "archive/framework/ArcFileAttr.h"
#include "archive/framework/ArcType.h"
#include "archive/framework/StoredNames.h"
#include "vendorzip/VendorZip.h"
#include "archive/lister/ArcLister.h"
#include "archive/writers/CompBase.h"
#include "archive/writers/WriterFactory.h"
#include "platform/DriveInfo.h"
#include "platform/FileOps.h"
#include "platform/FileSystem.h"
#include "zipwriter/ZipEngine.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <set>

namespace mv {

std::string AddKindExtension(TAddArchiveKind kind) {
    switch (kind) {
    case TAddArchiveKind::akZip:
        return ".zip";
    case TAddArchiveKind::akLha:
        return ".lha";
    case TAddArchiveKind::akBh:
        return ".bh";
    case TAddArchiveKind::akCab:
        return ".cab";
    case TAddArchiveKind::akGZip:
        return ".gz";
    case TAddArchiveKind::akTar:
        return ".tar";
    case TAddArchiveKind::akJar:
        return ".jar";
    }
    return ".zip";
}

namespace {

// The stored names ("/" between folders) of a ZIP archive's directory; false when it
// cannot be read.
bool ReadZipEntryNames(const std::string& archive, std::set<std::string>& names) {
    try {
        TUnzipEngine reader;
        reader.SetZipName(archive);
        const int count = reader.Count();
        for (int i = 0; i < count; ++i) {
            std::string name = reader.Entry(i).FullName();
            std::replace(name.begin(), name.end(), '\\', '/');
            names.insert(name);
        }
        reader.CloseZip();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::string AddUpper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string Slashed(std::string text) {
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

std::string AddWithSeparator(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder.push_back('/');
    return folder;
}

// The extension of a path's file-name part, upper case, with its dot.
std::string UpperExtension(const std::string& path) {
    const std::string name = platform::NameOf(path);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? std::string() : AddUpper(name.substr(dot));
}

// The name of a gzipped tar without its ".tar.gz" or ".tgz".
std::string WithoutGzippedTarExtension(const std::string& archive) {
    const std::string name = AddUpper(archive);
    const size_t tail = name.size() > 7 && name.compare(name.size() - 7, 7, ".TAR.GZ") == 0 ? 7 : 4;
    return archive.substr(0, archive.size() - tail);
}

TAddArchiveKind KindByExtension(const std::string& archive) {
    if (GzippedTarName(archive)) return TAddArchiveKind::akTar;
    const std::string ext = UpperExtension(archive);
    if (ext == ".BH") return TAddArchiveKind::akBh;
    if (ext == ".CAB") return TAddArchiveKind::akCab;
    if (ext == ".LHA" || ext == ".LZH") return TAddArchiveKind::akLha;
    if (ext == ".TAR") return TAddArchiveKind::akTar;
    if (ext == ".JAR") return TAddArchiveKind::akJar;
    if (ext == ".GZ" || ext == ".TGZ") return TAddArchiveKind::akGZip;
    return TAddArchiveKind::akZip;
}

// A cabinet that belongs to a set (its header names a previous or a next one):
// the writer writes single cabinets and does not update these.
bool CabinetInSet(const std::string& archive) {
    try {
        auto file = platform::Fs().Open(archive, platform::OpenMode::Read);
        uint8_t h[36] = {};
        if (file->Read(h, sizeof h) != sizeof h || std::memcmp(h, "MSCF", 4) != 0) return false;
        const unsigned flags = h[30] | h[31] << 8;
        return (flags & 0x3) != 0;
    } catch (const std::exception&) {
        return false;
    }
}

// An existing archive that no writer can update: a gzipped tar (written whole),
// a cabinet of a set.
bool CannotUpdate(const std::string& archive, TArcType type) {
    if (!platform::Exists(archive)) return false;
    if (GzippedTarName(archive)) return true;
    return type == TArcType::atCab && CabinetInSet(archive);
}

// An existing archive is written by the writer of the type it was found to be, so
// that an archive is never rewritten in another format than its own.
bool KindByType(TArcType type, TAddArchiveKind& kind) {
    switch (type) {
    case TArcType::atZip:
    case TArcType::atZipExe:
        kind = TAddArchiveKind::akZip;
        return true;
    case TArcType::atLha:
    case TArcType::atLzh:
        kind = TAddArchiveKind::akLha;
        return true;
    case TArcType::atBh:
        kind = TAddArchiveKind::akBh;
        return true;
    case TArcType::atCab:
        kind = TAddArchiveKind::akCab;
        return true;
    case TArcType::atGZip:
        kind = TAddArchiveKind::akGZip;
        return true;
    case TArcType::atTar:
        kind = TAddArchiveKind::akTar;
        return true;
    case TArcType::atJar:
        kind = TAddArchiveKind::akJar;
        return true;
    default:
        return false;
    }
}

const char* WriterNameOf(TAddArchiveKind kind) {
    switch (kind) {
    case TAddArchiveKind::akLha:
        return "lha";
    case TAddArchiveKind::akBh:
        return "bh";
    case TAddArchiveKind::akCab:
        return "cab";
    case TAddArchiveKind::akGZip:
        return "gzip";
    case TAddArchiveKind::akTar:
        return "tar";
    case TAddArchiveKind::akJar:
        return "jar";
    case TAddArchiveKind::akZip:
        break;
    }
    return nullptr;
}

// The method of the writers by its name, in the order of TCompressMethod.
TCompressMethod MethodByName(const std::string& text) {
    const std::string names[] = {LoadLangStr(74), LoadLangStr(75), "Fuse",     "Frozen1",  "Frozen5", "MsZip",
                                 "Lzx",           "Quantum",       "UUEncode", "XXEncode", "Tarred",  "GzipTar"};
    for (size_t i = 0; i < std::size(names); ++i)
        if (names[i] == text) return static_cast<TCompressMethod>(i);
    return TCompressMethod::cmStore;
}

// Compression level of the ZIP engines by the method list's index.
int ZipLevel(int index) {
    static const int levels[] = {0, 1, 6, 9};
    return index >= 0 && index < 4 ? levels[index] : 6;
}

// The part size as typed: its digits, separators left out.
int64_t PartSizeOf(const std::string& text) {
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') continue;
        if (value > (INT64_MAX - 9) / 10) return 0;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

bool AddTypeExtension(const std::string& archive) {
    if (GzippedTarName(archive)) return true;
    const std::string ext = UpperExtension(archive);
    for (const char* known : {".ZIP", ".LHA", ".LZH", ".BH", ".CAB", ".GZ", ".TAR", ".JAR"})
        if (ext == known) return true;
    return false;
}

std::string ArchiveNameOfKind(const std::string& archive, TAddArchiveKind kind) {
    if (GzippedTarName(archive))
        return kind == TAddArchiveKind::akTar ? archive
                                              : ReplaceExt(WithoutGzippedTarExtension(archive), AddKindExtension(kind));
    const std::string ext = UpperExtension(archive);
    if (ext == AddUpper(AddKindExtension(kind)) || (kind == TAddArchiveKind::akLha && ext == ".LZH")) return archive;
    return ReplaceExt(archive, AddKindExtension(kind));
}

bool GzippedTarName(const std::string& archive) {
    const std::string name = AddUpper(platform::NameOf(archive));
    auto ends = [&](const std::string& tail) {
        return name.size() > tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
    };
    return ends(".TGZ") || ends(".TAR.GZ");
}

TStoredDirNames StoredDirNamesOf(TAddPathMode mode) {
    switch (mode) {
    case TAddPathMode::apNone:
        return TStoredDirNames::sdNone;
    case TAddPathMode::apFull:
        return TStoredDirNames::sdAbsoluteNoDrv;
    case TAddPathMode::apRelative:
        break;
    }
    return TStoredDirNames::sdRelative;
}

std::string AddStoredName(const std::string& source, TAddPathMode mode, const std::string& prefix,
                          const std::vector<std::string>& specs, const std::vector<std::string>& roots) {
    const std::string root = mode == TAddPathMode::apRelative ? SpecRootOf(source, specs, roots) : std::string();
    return StoredEntryName(Slashed(source), StoredDirNamesOf(mode), prefix, root);
}

TEnginePlan PlanZipEngine(bool removable, bool newArchive, bool selfExtracting, const std::string& multiDisk,
                          const std::string& partSizeText) {
    TEnginePlan plan;
    const bool split = multiDisk == LoadLangStr(614);
    if (split || selfExtracting) {
        plan.Engine = TAddEngine::aeVendor;
        plan.PartSize = split && !selfExtracting ? PartSizeOf(partSizeText) : 0;
        return plan;
    }
    plan.Engine = TAddEngine::aeZipEngine;
    if (removable && newArchive) {
        if (multiDisk == LoadLangStr(372))
            plan.Span = true;
        else if (multiDisk == LoadLangStr(612))
            plan.NeedsPreview = true;
    }
    return plan;
}

TAddCommand::TAddCommand(TMainWindowView& view, TArchiveOpener& opener, TArchiveOperations& operations,
                         TOptions& options)
    : FView(view), FOpener(opener), FOperations(operations), FOptions(options) {}

bool TAddCommand::AddFiles(bool newArchive, const std::vector<std::string>* list) {
    if (FOperations.Busy()) return false;
    FLastPlan = {};
    FLastDeleted.clear();
    FOpener.Vendor().OverwriteAnswer = 0;
    std::string archive = FOpener.ArchiveFile();
    const TArcType openType = FOpener.ArcType();

    // An archive that cannot be updated is refused before the user fills the dialog.
    if (!newArchive && !list && CannotUpdate(archive, openType)) {
        FView.ShowMessage(LoadLangStr(48), mkInformation, mbOKOnly);
        return false;
    }
    // A ZIP split into parts is read, never written: said plainly, before the dialog.
    if (!newArchive && !list && openType == TArcType::atZip && IsSplitZipSet(archive)) {
        FView.ShowMessage(LoadLangStr(SplitSetNotUpdatedText), mkInformation, mbOKOnly);
        return false;
    }

    TAddSetup setup;
    setup.Archive = archive;
    setup.NewArchive = newArchive;
    setup.ShowDestination = list != nullptr;
    if (list)
        for (const std::string& item : *list)
            if (!platform::Trim(item).empty()) setup.Items.push_back(item);
    switch (FOptions.PastaAdicionar) {
    case pfCurrentOrArchive:
        setup.StartFolder = platform::DirectoryOf(archive);
        break;
    case pfLastUsed:
        setup.StartFolder = FOptions.UltimaPastaAdicionar;
        break;
    default:
        setup.StartFolder = FOptions.PastaAdicionarFixa;
        break;
    }
    // Nothing used or set yet (the first add): the archive's own folder.
    if (platform::Trim(setup.StartFolder).empty()) setup.StartFolder = platform::DirectoryOf(archive);
    setup.Kind = KindByExtension(archive);
    if (!newArchive && !GzippedTarName(archive)) KindByType(openType, setup.Kind);
    setup.SelfExtracting = openType == TArcType::atZipExe;
    setup.ArgumentCount = ArgumentCount;

    TAddChoice choice;
    const bool ok = AddDialog && AddDialog(setup, choice);
    if (!ok) return false;

    bool written = false;
    try {
        if (list) {
            archive = choice.Archive;
            newArchive = !platform::Exists(archive);
        }
        if (!choice.CurrentFolder.empty()) FOptions.UltimaPastaAdicionar = choice.CurrentFolder;
        TAddArchiveKind kind = choice.Kind;
        if (newArchive) {
            // a new archive keeps the name typed when its extension is one of the
            // type's, else it takes the type's; an existing one keeps its name. A name
            // of a gzipped tar is the tar writer's, gzipped, when Tar is chosen.
            if (GzippedTarName(archive) && kind == TAddArchiveKind::akTar)
                choice.MethodText = "GzipTar";
            else if (!setup.SelfExtracting)
                archive = ArchiveNameOfKind(archive, kind);
        } else {
            FOpener.Lister().SetArchiveFile("");
            FOpener.Lister().SetArchiveFile(archive);
            if (GzippedTarName(archive)) {
                // a tar.gz is the tar writer's, gzipped
                kind = TAddArchiveKind::akTar;
                choice.MethodText = "GzipTar";
            } else {
                KindByType(FOpener.ArcType(), kind);
            }
        }
        choice.Kind = kind;
        choice.Archive = archive;
        if (WriterNameOf(kind))
            written = WriteThroughComponent(choice);
        else
            written = WriteZip(choice, newArchive);
        // GZip names each file it writes after its source: the window shows the
        // first one written, not the name typed (which was never written).
        if (kind == TAddArchiveKind::akGZip && !platform::Exists(archive))
            for (const TFoundFile& f : choice.Found) {
                const std::string gz = AddWithSeparator(platform::DirectoryOf(archive)) + platform::NameOf(f.Name) + ".gz";
                if (platform::Exists(gz)) {
                    archive = gz;
                    break;
                }
            }
        // GZip holds one file and no folders: the files it did not write (those
        // of sub-folders) are named, with the way to keep a folder whole.
        if (kind == TAddArchiveKind::akGZip && written) {
            std::vector<std::string> left;
            for (const TFoundFile& f : choice.Found) {
                const std::string gz = AddWithSeparator(platform::DirectoryOf(archive)) + platform::NameOf(f.Name) + ".gz";
                if (!platform::Exists(gz)) left.push_back("/" + f.Name);
            }
            if (!left.empty()) {
                std::string text = LoadLangStr(4941);
                for (size_t i = 0; i < left.size() && i < 20; ++i) text += "\n" + left[i];
                if (left.size() > 20) text += "\n...";
                FView.ShowMessage(text, mkWarning, mbOKOnly);
            }
        }
    } catch (const std::exception& e) {
        FView.ShowProgressWindow(false);
        FView.ShowMessage(e.what(), mkError, mbOKOnly);
    }
    Refresh(archive);
    return written;
}

bool TAddCommand::WriteThroughComponent(const TAddChoice& choice) {
    std::unique_ptr<TCompBase> writer = MakeWriter(WriterNameOf(choice.Kind));
    if (!writer) return false;
    FOpener.Lister().SetArchiveFile("");
    FOpener.Lister().SetArchiveFile(choice.Archive);
    FView.SetProgressMessage(LoadLangStr(59));
    writer->SetSwitch(choice.Action);
    writer->SetArchiveFile(choice.Archive);
    TArcFileAttr& attr = writer->FileAttribute();
    attr.SetftArchive(choice.AttrArchive);
    attr.SetftReadOnly(choice.AttrReadOnly);
    attr.SetftHidden(choice.AttrHidden);
    attr.SetftSysFile(choice.AttrSystem);
    attr.SetftVolumeID(false);
    writer->SetRecurseDirs(choice.AnyRecursive);
    if (choice.Kind == TAddArchiveKind::akGZip || choice.Kind == TAddArchiveKind::akJar ||
        choice.Kind == TAddArchiveKind::akBh) {
        writer->SetCompressMethod(TCompressMethod::cmDeflate);
        static const TDeflateType types[] = {TDeflateType::dtDeflateS, TDeflateType::dtDeflateN,
                                             TDeflateType::dtDeflateX};
        writer->SetDeflateType(types[std::clamp(choice.MethodIndex, 0, 2)]);
    } else {
        writer->SetCompressMethod(MethodByName(choice.MethodText));
    }
    // The stored names by the dialog's path choice, from the folder the user
    // browsed for each line; the writer names each file once.
    writer->SetStoredDirNames(StoredDirNamesOf(choice.PathMode));
    if (choice.Kind != TAddArchiveKind::akGZip) writer->SetStoredPrefix(choice.Prefix);
    // Only the types that encrypt take the password (the dialog offers it for them alone).
    if (choice.Kind == TAddArchiveKind::akBh || choice.Kind == TAddArchiveKind::akJar)
        writer->SetPassword(choice.Password);
    writer->FileSpecList() = choice.FileSpecs;
    writer->SpecRootList() = choice.SpecRoots;
    if (choice.FileSpecs.empty()) return false;
    bool ok = false;
    FOperations.RunBusy([&] { ok = FOperations.RunWriter(*writer); });
    FView.ShowProgressWindow(false);
    // A file that could not be read was reported; the others are in the archive.
    ok = ok || writer->Replaced();
    if (writer->Replaced() && choice.Action == TSwitch::swMove) {
        // the writer deleted the files it stored; folders they emptied go as well
        for (const TFoundFile& f : choice.Found)
            if (!platform::Exists("/" + f.Name)) FLastDeleted.push_back("/" + f.Name);
        RemoveEmptiedFolders(choice);
    }
    return ok;
}

bool TAddCommand::WriteZip(const TAddChoice& choice, bool newArchive) {
    const std::string& archive = choice.Archive;
    const uint32_t instance = FOpener.VzInstance();
    TVendorZipBinding& vendor = FOpener.Vendor();
    ResetVendorZip(instance, archive, FOperations.TempFolder);
    FOpener.Lister().SetArchiveFile("");
    FOpener.Lister().SetArchiveFile(archive);
    vendor.SpanningActive = false;
    const bool removable = platform::DriveKindOf(platform::DirectoryOf(archive)) == platform::DriveKind::Removable;
    const bool selfExtracting = FOpener.ArcType() == TArcType::atZipExe;
    TEnginePlan plan = PlanZipEngine(removable, newArchive, selfExtracting, choice.MultiDisk, choice.PartSizeText);
    const int level = ZipLevel(choice.MethodIndex);
    if (plan.Engine == TAddEngine::aeVendor) {
        vendor.SpanningActive = plan.PartSize > 0;
        VzSetSplitSize(instance, static_cast<int32_t>(std::min<int64_t>(plan.PartSize, INT32_MAX)));
        VzSetExcludedFileAttributes(instance, 24 + (choice.AttrHidden ? 0 : 2) + (choice.AttrSystem ? 0 : 4) +
                                                  (choice.AttrReadOnly ? 0 : 1));
        VzSetCompressionLevel(instance, level);
        VzSetEncryptionPasswordA(instance, choice.Password.c_str());
    }
    FView.SetBusyCursor(true);
    FView.SetProgressPercent(0);
    FView.SetProgressCaption(archive);
    FView.SetProgressMessage(LoadLangStr(617));
    FView.ShowProgressWindow(true);
    if (plan.NeedsPreview) {
        // "Automatic": a span when the files would not fit on the disk in the drive
        const std::string folder = platform::DirectoryOf(archive);
        const uint64_t free = FreeBytes ? FreeBytes(folder) : platform::DriveFreeBytes(folder);
        plan.Span = free < static_cast<uint64_t>(std::max<int64_t>(choice.TotalBytes, 0));
    }
    if (plan.Span) vendor.SpanningActive = true;
    FLastPlan = plan;

    const TAddPathMode mode = choice.PathMode;
    const std::string prefix = choice.Prefix;
    const std::vector<std::string>& specs = choice.FileSpecs;
    const std::vector<std::string>& roots = choice.SpecRoots;
    // The sources and the names they were stored under, for Move.
    std::vector<std::pair<std::string, std::string>> stored;
    int code = 0;
    TDiskChanger changer(6910, 6911);
    if (plan.Engine == TAddEngine::aeVendor) {
        vendor.StoredNameHookActive = true;
        vendor.AddStoredName = [&](const std::string& source) {
            std::string name = AddStoredName(source, mode, prefix, specs, roots);
            stored.emplace_back(source, name);
            return name;
        };
        FOperations.RunBusy([&] {
            code = FOperations.VendorZipAddOrRemove(&choice.FileSpecs, nullptr, choice.AnyRecursive, true, false,
                                                   false);
        });
        vendor.StoredNameHookActive = false;
        vendor.AddStoredName = nullptr;
    } else {
        FOperations.PrepareZipEngine();
        // The next disk of a span: asked for in the program's language, never taken for
        // the disk just written, and made ready (the archive's folder made on it).
        changer.Ask = [&](const std::string& text) {
            return AskBesideProgress(FView, [&] {
                       return AskNextDisk ? AskNextDisk(text, archive) : FOperations.Prompts().AskNextVolume(text, archive);
                   }) == 1;
        };
        TZipAddHooks hooks(FOperations.ZipEngine(), level, choice.Password,
                           [&](const std::string& source) { return AddStoredName(source, mode, prefix, specs, roots); },
                           stored, [&](int disk, const std::string& part) { return changer.NextDisk(disk, part, part); });
        hooks.AskBeforeReplacing(FOperations.ZipReplaceQuestion(archive));
        const std::vector<std::string> lines = WithFolderLines(choice.FileSpecs, choice.AnyRecursive);
        FOperations.RunBusy(
            [&] { code = FOperations.RunZipEngine(&lines, nullptr, choice.AnyRecursive, 0, plan.Span, true); });
    }
    FView.ShowProgressWindow(false);
    FView.SetBusyCursor(false);
    // Files the engine left out (a stored name another file of the run has, a
    // file that could not be read) are told by name: the run did not store all.
    const std::vector<std::string> skipped =
        plan.Engine == TAddEngine::aeVendor ? std::vector<std::string>{} : FOperations.ZipEngine().Skipped();
    if (code == 0 && !skipped.empty()) {
        std::string text = ArcErrorMessage(arcerr::Discarded) + ":";
        for (size_t i = 0; i < skipped.size() && i < 20; ++i) text += "\n" + skipped[i];
        if (skipped.size() > 20) text += "\n...";
        FView.ShowMessage(text, mkError, mbOKOnly);
    }
    changer.Finish(code == 0);
    // What stays on the disks of a span that did not complete: parts on the disks
    // before the one in the drive (its part went with the run), and any file set
    // aside from a disk that could not go back.
    std::string onDisks;
    if (code != 0 && changer.DisksKeepingParts() > 0) {
        const int kept = changer.DisksKeepingParts();
        onDisks = LoadLangStr(kept == 1 ? 6917 : 6914);
        const size_t at = onDisks.find("%d");
        if (at != std::string::npos) onDisks.replace(at, 2, std::to_string(kept));
    }
    for (const std::string& note : changer.KeptNotes()) onDisks += (onDisks.empty() ? "" : "\n\n") + note;
    if (code == 0 && !onDisks.empty()) FView.ShowMessage(onDisks, mkInformation, mbOKOnly);
    if (code != 0) {
        const bool cancelled = changer.Cancelled() || code == vzr::Aborted || code == vzr::DiskAbandoned ||
                               (code == 1054 && FOperations.CancelPressed());
        if (cancelled) {
            // The user's cancel, at a disk question or the Cancel button: the one cancel
            // box, naming what stays on the disks.
            FView.ShowMessage(LoadLangStr(4412) + (onDisks.empty() ? "" : "\n\n" + onDisks), mkInformation,
                              mbOKOnly);
        } else if (code == 1054 && changer.Failure().empty()) {
            // Cancel answered to the zip writer's replace question needs no box.
            if (!onDisks.empty()) FView.ShowMessage(onDisks, mkInformation, mbOKOnly);
        } else {
            std::string text = changer.Failure();
            if (text.empty()) {
                text = ZipRunResultText(code, archive, LoadLangStr(79));
                // A failure without a text of its own (a write error, a full disk) is still told.
                if (text.empty()) text = LoadLangStr(3100) + " (" + LoadLangStr(79) + ")";
            }
            if (!onDisks.empty()) text += "\n\n" + onDisks;
            FView.ShowMessage(text, mkError, mbOKOnly);
        }
        if (!platform::Exists(archive)) FOpener.Lister().SetArchiveFile("");
        return false;
    }
    if (choice.Action == TSwitch::swMove) DeleteMovedSources(choice, stored);
    return true;
}

void TAddCommand::DeleteMovedSources(const TAddChoice& choice,
                                     const std::vector<std::pair<std::string, std::string>>& stored) {
    // Only what the archive is read back to hold goes; an archive that cannot be
    // read back keeps every source.
    std::set<std::string> names;
    if (!ReadZipEntryNames(choice.Archive, names)) return;
    // A name claimed by two sources (the engine kept one of them) tells not which
    // one the archive holds: both stay.
    std::map<std::string, int> claims;
    for (const auto& [source, name] : stored) ++claims[Slashed(name)];
    for (auto it = stored.rbegin(); it != stored.rend(); ++it) {
        const auto& [source, name] = *it;
        if (!names.count(Slashed(name)) || claims[Slashed(name)] > 1) continue;
        if (!source.empty() && source.back() == '/') continue; // a folder's entry: its files go

        try {
            platform::Fs().RemoveFile(source);
            FLastDeleted.push_back(source);
        } catch (const std::exception&) {
            // a source that cannot be deleted stays where it is
        }
    }
    RemoveEmptiedFolders(choice);
}

void TAddCommand::RemoveEmptiedFolders(const TAddChoice& choice) {
    // The folders that held a moved file, up to the folder of a recursive
    // specification that covers them, deepest first, each when it is empty now.
    if (!choice.AnyRecursive) return;
    std::vector<std::string> roots;
    for (const std::string& spec : choice.FileSpecs) {
        const std::string mask = platform::NameOf(spec);
        if (mask.find_first_of("*?") != std::string::npos) roots.push_back(AddWithSeparator(platform::DirectoryOf(spec)));
    }
    std::set<std::string> folders;
    for (const std::string& file : FLastDeleted) {
        std::string folder = AddWithSeparator(platform::DirectoryOf(file));
        for (const std::string& root : roots) {
            if (folder.compare(0, root.size(), root) != 0) continue;
            for (std::string f = folder; f.size() >= root.size() && f.size() > 1;
                 f = AddWithSeparator(platform::DirectoryOf(f.substr(0, f.size() - 1))))
                folders.insert(f);
        }
    }
    std::vector<std::string> ordered(folders.begin(), folders.end());
    std::sort(ordered.begin(), ordered.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    for (const std::string& f : ordered) platform::RemoveFolderIfEmpty(f.substr(0, f.size() - 1));
}

void TAddCommand::Refresh(const std::string& archive) {
    if (OnArchiveUsed && !archive.empty() && platform::Exists(archive)) OnArchiveUsed(archive);
    FOpener.Lister().SetArchiveFile("");
    if (!archive.empty() && platform::Exists(archive)) FOpener.Lister().SetArchiveFile(archive);
    FOpener.List();
    FOpener.EnableMenus();
}

bool TAddCommand::NewArchive(const std::string& path) {
    if (FOperations.Busy() || platform::Trim(path).empty()) return false;
    FOpener.CloseArchive();
    FOpener.Lister().SetArchiveFile(platform::Trim(path));
    return AddFiles(true);
}

bool RunAddCommand(TAddCommand& command, const std::string& archive, const std::vector<std::string>& items) {
    command.Opener().Lister().SetArchiveFile(archive);
    return command.AddFiles(!platform::Exists(archive), &items);
}

} // namespace mv
