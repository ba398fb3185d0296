#include "app/packager/stub/SfxRun.h"

#include "app/packager/stub/SfxContainer.h"
#include "app/packager/stub/SfxDesktop.h"
#include "app/packager/stub/SfxExtract.h"
#include "app/packager/stub/SfxUi.h"
#include "archive/framework/ZipRecords.h"
#include "platform/FileSystem.h"
#include "platform/ProgramFile.h"
#include "platform/TextTools.h"
#include "platform/XdgFolders.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <iostream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace mv::sfx {

namespace {

// The installer's questions, in their order: the introduction, the licence, the
// password, the check of the payload, the folder; then the extraction and what
// follows it (desktop entries, associations, readme, the program to run).
class TRun {
public:
    TRun(const TSfxOptions& options, TSfxContainer& c, TSfxUi& ui)
        : options(options), c(c), ui(ui), texts(c), x(c, ui, texts) {}

    int Run() {
        title = c.Setting("string.1");
        if (title.empty()) title = "Installer";
        ui.Title = title;
        ui.OkLabel = Button(0);
        ui.CancelLabel = Button(1);
        selfFolder = platform::DirectoryOf(options.Self);
        x.Title = title;
        x.Button = [this](int i) { return Button(i); };
        x.ConfirmCancel = [this] { return ConfirmCancel(); };

        // A file cut short is reported before any question: nothing could be installed.
        if (const EContainerError* fault = c.Fault()) {
            // Cut before its first member: there is no file to name but the installer.
            ui.Failure(title,
                       fault->Member.empty() ? ExpandMessageCodes(CutShortTexts[Language()], {{'f', options.Self}})
                                             : texts.Damaged(*fault),
                       Button(0));
            return 1;
        }
        // So is a damaged member: every one that can be read without asking (the
        // plain ones, and the encrypted ones when the password is stored) is
        // decoded before the first question.
        const std::string storedPassword = c.Setting("password");
        try {
            x.CheckAll(storedPassword, true, !storedPassword.empty());
        } catch (const EContainerError& e) {
            ui.Failure(title, texts.Damaged(e), Button(0));
            return 1;
        }
        const std::string intro = c.Setting("message.3");
        if (!intro.empty()) {
            const std::vector<std::string> buttons = {Button(9), Button(10)};
            const int pick = IsLongText(intro) ? ui.ChooseDocument(title, intro, buttons, 1, 0)
                                               : ui.Choose(title, intro, buttons, 1, 0);
            if (pick == 1) return 2;
        }
        const std::string licence = c.Setting("message.4");
        if (!licence.empty() &&
            ui.ChooseDocument(title, licence, {Button(11), Button(12)}, 1, 0, LicenceQuestion()) == 1)
            return 3;

        if (int r = ChoosePassword()) return r;
        try {
            if (storedPassword.empty()) x.CheckAll(password, false, true);
        } catch (const EContainerError& e) {
            ui.Failure(title, texts.Damaged(e), Button(0));
            return 1;
        }
        if (int r = ChooseFolder()) return r;
        x.Folder = folder;
        x.Password = password;
        if (const int r = x.Run()) {
            if (r == 3) return DiskFull();
            RemoveEmptyCreatedFolders(); // cancelled: the folders it made and left empty go
            return r;
        }
        if (!x.Failures.empty()) {
            std::string text = ExpandMessageCodes(c.Setting("message.1"), {{'d', folder}, {'e', std::to_string(x.LastError)}});
            for (const auto& f : x.Failures) text += (text.empty() ? "" : "\n") + f;
            ui.Failure(title, text, Button(0));
            return 1;
        }
        const std::string group = platform::Trim(c.Setting("group"));
        TSfxDesktop desktop(DesktopId(group.empty() ? title : group));
        const auto resolve = [this](const std::string& text) { return InstalledPath(text); };
        // The icon is only for the desktop entries: without any it is not saved.
        const bool entries = (!group.empty() && !platform::Trim(c.Setting("group.items")).empty()) ||
                             !platform::Trim(c.Setting("assoc")).empty();
        if (entries) desktop.SaveIcon(c.Setting("icon"));
        if (!group.empty()) desktop.MakeGroup(group, c.Setting("group.items"), resolve);
        desktop.MakeAssociations(c.Setting("assoc"), resolve);
        const std::string done = c.Setting("message.0");
        if (!done.empty()) ui.Choose(title, ExpandMessageCodes(done, {{'d', folder}}), {Button(0)}, 0, 0);
        ShowReadme();
        return RunAfter();
    }

private:
    // The language of the texts the stub carries itself.
    size_t Language() const { return static_cast<size_t>(InstallerLanguage(c.Setting("string.9"))); }

    // The destination had no room for a member: what this run made is removed
    // (the files, then the folders), the files it had replaced are named, as they
    // cannot be had back, and the run ends as failed.
    int DiskFull() {
        RemoveCreated();
        std::string text = ExpandMessageCodes(DiskFullTexts[Language()], {{'f', x.FullAt}, {'d', folder}});
        if (!x.ReplacedFiles.empty()) {
            text += "\n" + std::string(ReplacedStayTexts[Language()]);
            for (const auto& f : x.ReplacedFiles) text += "\n" + f;
        }
        ui.Failure(title, text, Button(0));
        return 1;
    }

    // The folders this run made (the destination too), when nothing is left in them.
    void RemoveEmptyCreatedFolders() {
        for (auto it = x.CreatedFolders.rbegin(); it != x.CreatedFolders.rend(); ++it) rmdir(it->c_str());
    }

    std::string Button(int i) {
        static const char* const fallback[] = {"OK",  "Cancel", "Abort", "Skip",     "Skip all", "Yes",     "No",
                                               "All", "None",   "Continue", "Exit", "Agree",    "Disagree"};
        const std::string b = c.Setting("button." + std::to_string(i));
        return b.empty() ? fallback[i] : b;
    }

    // What the licence's question asks once the licence has been shown apart
    // from its buttons (kdialog's text box, a terminal's pager).
    std::string LicenceQuestion() {
        const std::string text = c.Setting("string.8");
        return text.empty() ? "Do you accept the terms of the licence shown?" : text;
    }

    // A file named without the destination's code is one of the set just installed
    // when the destination holds it: the desktop entries are run from anywhere, and the
    // installer may have been started anywhere, so it is named in full.
    std::string InstalledPath(const std::string& text) {
        const std::string path = ResolvePath(text);
        if (path.empty() || path[0] == '/') return path;
        const std::string inFolder = platform::JoinPath(folder, path);
        return platform::Exists(inFolder) ? inFolder : path;
    }

    std::string ResolvePath(const std::string& text) {
        std::string withDest;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '%' && i + 1 < text.size() && (text[i + 1] == 'd' || text[i + 1] == 'D')) {
                withDest += folder;
                ++i;
            } else if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%') {
                withDest += "%%";
                ++i;
            } else {
                withDest += text[i];
            }
        }
        std::string out = ExpandFolderCodes(withDest, selfFolder);
        while (out.find("//") != std::string::npos) out.replace(out.find("//"), 2, "/");
        return out;
    }

    bool ConfirmCancel() {
        const std::string text = c.Setting("message.9");
        if (text.empty()) return true;
        return ui.Choose(title, text, {Button(5), Button(6)}, 0, 0) == 0;
    }

    int ChooseFolder() {
        const std::string stored = c.Setting("folder");
        folder = options.Target.empty() ? ExpandFolderCodes(stored.empty() ? "%e" : stored, selfFolder)
                                        : options.Target;
        const std::string prompt = c.Setting("message.5");
        const bool prompting = !prompt.empty() && options.Target.empty();
        // An installer read from several disks never proposes its own disk: it is
        // full of the installer's parts, and taken out once the install is over.
        if (prompting && options.Spanned && OnInstallersDisk(folder)) folder = platform::HomeDir();
        for (;;) {
            if (prompting) {
                const std::string label = c.Setting("string.2");
                if (!ui.AskText(title, label.empty() ? prompt : prompt + "\n" + label, folder, false, true)) {
                    if (ConfirmCancel()) return 2;
                    continue;
                }
                folder = ExpandFolderCodes(folder, selfFolder);
            }
            if (folder.empty()) folder = ".";
            if (folder[0] != '/') {
                char cwd[PATH_MAX];
                if (!options.StartFolder.empty()) folder = platform::JoinPath(options.StartFolder, folder);
                else if (getcwd(cwd, sizeof cwd)) folder = platform::JoinPath(cwd, folder);
            }
            while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
            platform::FileInfo info;
            if (platform::Fs().StatTarget(folder, info)) {
                if (info.IsDirectory) return 0;
                return FolderFailed(ENOTDIR);
            }
            // A file where a folder of the path should be: no folder can be made there.
            if (const std::string above = ExistingAbove(folder);
                !above.empty() && !(platform::Fs().StatTarget(above, info) && info.IsDirectory))
                return FolderFailed(ENOTDIR);
            const std::string ask = c.Setting("message.10");
            if (!ask.empty() &&
                ui.Choose(title, ExpandMessageCodes(ask, {{'d', folder}}), {Button(5), Button(6)}, 1, 0) == 1) {
                if (prompting) continue;
                return 2;
            }
            // Record each level this run makes, so that install mode removes only those.
            std::vector<std::string> missing;
            for (std::string p = folder; p.size() > 1 && !platform::Exists(p); p = platform::DirectoryOf(p))
                missing.push_back(p);
            try {
                MakeFolders(folder);
            } catch (const platform::FileError& e) {
                return FolderFailed(e.Code());
            }
            x.CreatedFolders.insert(x.CreatedFolders.end(), missing.rbegin(), missing.rend());
            return 0;
        }
    }

    // The nearest of the path's folders above it that exists ("" when none does).
    static std::string ExistingAbove(const std::string& path) {
        for (std::string p = platform::DirectoryOf(path); !p.empty(); p = platform::DirectoryOf(p)) {
            if (platform::Exists(p)) return p;
            if (p == "/" || p == ".") break;
        }
        return {};
    }

    // True when the folder is below the installer's folder, or on the file system
    // the installer's first part is on when that is not the home folder's (a disk
    // of its own).
    bool OnInstallersDisk(const std::string& path) const {
        std::string below = selfFolder;
        while (below.size() > 1 && below.back() == '/') below.pop_back();
        if (!below.empty() && (path == below || path.rfind(below + "/", 0) == 0)) return true;
        struct stat self {}, there {}, home {};
        const std::string existing = platform::Exists(path) ? path : ExistingAbove(path);
        return !existing.empty() && ::stat(selfFolder.c_str(), &self) == 0 && ::stat(existing.c_str(), &there) == 0 &&
               self.st_dev == there.st_dev &&
               !(::stat(platform::HomeDir().c_str(), &home) == 0 && home.st_dev == self.st_dev);
    }

    // The folder could not be made (or a file stands there): message 2 and the reason.
    int FolderFailed(int code) {
        std::string text = c.Setting("message.2");
        if (text.empty()) text = "The folder %d could not be created.";
        ui.Failure(title, ExpandMessageCodes(text, {{'d', folder}}) + " (" + texts.SystemReason(code) + ")", Button(0));
        return 1;
    }

    // Asks until a password opens the first encrypted member (any other damage
    // of that member is left to the check that follows).
    int ChoosePassword() {
        password = c.Setting("password");
        if (!password.empty() || !c.AnyEncrypted()) return 0;
        const TSfxEntry* first = nullptr;
        for (const auto& e : c.Entries())
            if (e.Encrypted()) {
                first = &e;
                break;
            }
        // --quiet asks nothing: a password it was not given ends the run, saying so.
        if (options.Quiet) {
            ui.Failure(title, QuietPasswordTexts[Language()], Button(0));
            return 1;
        }
        std::string prompt = c.Setting("message.6");
        if (prompt.empty()) prompt = "Password:";
        for (;;) {
            std::string typed;
            if (!ui.AskText(title, prompt, typed, true, false)) {
                if (ConfirmCancel()) return 2;
                continue;
            }
            try {
                c.Check(*first, typed);
            } catch (const EContainerError& e) {
                // Said before the password is asked again, so that the question
                // coming back is not taken for a window that did not close.
                if (e.Kind == TDamage::dmPassword) {
                    std::string wrong = c.Setting("string.9");
                    if (wrong.empty()) wrong = "The password is wrong. Type it again.";
                    ui.Failure(title, wrong, Button(0));
                    continue;
                }
            }
            password = typed;
            return 0;
        }
    }

    void ShowReadme() {
        const std::string readme = platform::Trim(c.Setting("readme"));
        if (readme.empty() || options.Quiet) return;
        const std::string path = InstalledPath(readme);
        if (ui.Graphical() && !FindProgram("xdg-open").empty()) RunProgram({"xdg-open", path});
        else ui.ShowFile(title, path);
    }

    int RunAfter() {
        const std::string run = c.Setting("run");
        if (platform::Trim(run).empty()) return 0;
        const size_t bar = run.find('|');
        const std::string app = InstalledPath(platform::Trim(run.substr(0, bar)));
        // Only a program is run (an ELF binary, a "#!" script): a document, even one
        // whose executable bit is set, goes to the desktop's opener.
        std::vector<std::string> argv;
        if (platform::IsProgramFile(app)) {
            argv.push_back(app);
            if (bar != std::string::npos)
                for (auto& a : SplitArguments(ResolvePath(platform::Trim(run.substr(bar + 1))))) argv.push_back(a);
        } else {
            argv = {"xdg-open", app};
        }
        const bool install = c.Setting("install") == "1";
        if (install) {
            RunProgram(argv, nullptr, folder);
            RemoveCreated();
            return 0;
        }
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            setsid();
            if (fork() != 0) _exit(0);
            if (chdir(folder.c_str()) != 0) _exit(127);
            platform::ExecProgram(argv);
            _exit(127);
        }
        if (pid > 0) waitpid(pid, nullptr, 0);
        return 0;
    }

    // Install mode: removes the files and folders this run made, and nothing else.
    void RemoveCreated() {
        for (const auto& f : x.CreatedFolders) chmod(f.c_str(), 0700); // a read-only folder of ours gives its files up
        for (const auto& f : x.CreatedFiles) unlink(f.c_str());
        for (auto it = x.CreatedFolders.rbegin(); it != x.CreatedFolders.rend(); ++it) rmdir(it->c_str());
    }

    const TSfxOptions& options;
    TSfxContainer& c;
    TSfxUi& ui;
    TSfxFailureTexts texts;
    TSfxExtraction x;
    std::string title, selfFolder, folder, password;
};

// An installer spread over several disks: the first disk holds the stub, the
// settings and the start of the archive, each further disk the next part under
// the same name; the last part ends with the archive's end record. A program
// run from a removable disk keeps that disk busy, so the stub first copies its
// own code into a folder of its own in the temporary folder and runs from there
// (told the first part's path, that folder and the folder it was started in
// through the environment); that copy asks for each next disk, joins the parts
// into one installer in its folder, installs from it and removes the folder.
constexpr const char* SpannedFirstPart = "MORVELAN_SFX_SPANNED";
constexpr const char* SpannedWork = "MORVELAN_SFX_WORK";
constexpr const char* SpannedStart = "MORVELAN_SFX_START"; // the folder the installer was started in
constexpr int DiskAttempts = 20;

// Appends count bytes of a file (all of it when count < 0) to out.
void AppendFile(const std::string& path, int64_t count, platform::File& out) {
    auto in = platform::Fs().Open(path, platform::OpenMode::Read);
    std::vector<uint8_t> buffer(1 << 16);
    for (int64_t left = count < 0 ? in->Size() : count; left > 0;) {
        const size_t n = in->Read(buffer.data(), static_cast<size_t>(std::min<int64_t>(left, int64_t(buffer.size()))));
        if (n == 0) throw EContainerError("a part of the installer cannot be read: " + path);
        out.Write(buffer.data(), n);
        left -= static_cast<int64_t>(n);
    }
}

// The first bytes of a file ("" when it cannot be read): a part is told from the
// one before it by them (a disk left in the drive would be read twice).
std::string HeadOf(const std::string& path) {
    try {
        auto in = platform::Fs().Open(path, platform::OpenMode::Read);
        std::string head(4096, '\0');
        head.resize(in->Read(head.data(), head.size()));
        return head;
    } catch (const platform::FileError&) {
        return {};
    }
}

// True when the part ends with the installer's end record and its locator;
// endAt is then where the record begins in the part.
bool IsLastPart(const std::string& path, TZipEndRecord* record = nullptr, int64_t* endAt = nullptr) {
    auto in = platform::Fs().Open(path, platform::OpenMode::Read);
    const int64_t size = in->Size();
    const size_t n = static_cast<size_t>(std::min<int64_t>(size, ZipEndRecordSize + 100));
    std::vector<uint8_t> tail(n);
    in->Seek(size - static_cast<int64_t>(n));
    if (n && in->Read(tail.data(), n) != n) return false;
    for (size_t p = n >= ZipEndRecordSize ? n - ZipEndRecordSize + 1 : 0; p-- > 0;) {
        TZipEndRecord end;
        if (ReadZipEndRecord(tail.data() + p, n - p, end) == TZipRecordStatus::zrOk &&
            p + ZipEndRecordSize + end.CommentLength == n && end.CommentLength >= 7 &&
            std::memcmp(tail.data() + p + ZipEndRecordSize, "MVSFX1 ", 7) == 0) {
            if (record) *record = end;
            if (endAt) *endAt = size - static_cast<int64_t>(n) + static_cast<int64_t>(p);
            return true;
        }
    }
    return false;
}

// True when the last part, put after joinedSize bytes, ends the installer where
// its end record says its central directory ends: a disk skipped (a later disk
// put in) leaves the join short of it.
bool EndsTheInstaller(const std::string& part, int64_t joinedSize) {
    TZipEndRecord end;
    int64_t endAt = 0;
    if (!IsLastPart(part, &end, &endAt)) return false;
    return int64_t(end.CentralOffset) + int64_t(end.CentralSize) == joinedSize + endAt;
}

// True when the folder is gone or holds nothing: an empty drive's mount point.
bool EmptyDrive(const std::string& folder) {
    DIR* d = ::opendir(folder.c_str());
    if (!d) return true;
    bool empty = true;
    for (const dirent* e; empty && (e = ::readdir(d)) != nullptr;)
        empty = std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0;
    ::closedir(d);
    return empty;
}

std::string ButtonOf(const TSfxContainer& c, int i, const char* fallback) {
    const std::string b = c.Setting("button." + std::to_string(i));
    return b.empty() ? fallback : b;
}

// The device (file system) a path is on; 0 when it cannot be told.
dev_t DeviceOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_dev : 0;
}

// A new folder for the copy in the temporary folder, or, when that is on the
// installer's own disk (a TMPDIR set there), in the first of /tmp, /var/tmp and
// the home folder that is not: the copy's program and the joined installer must
// not hold the disk that is to be changed. The copy's TMPDIR is then that place,
// so that the scratch files of its dialogs are made there too.
std::string MakeWorkFolder(const std::string& self) {
    std::string work = platform::Fs().CreateTempDirectory("", "mvsfx-");
    const dev_t disk = DeviceOf(platform::DirectoryOf(self));
    if (disk == 0 || DeviceOf(work) != disk) return work;
    for (const std::string& parent : {std::string("/tmp"), std::string("/var/tmp"), Env("HOME")}) {
        const dev_t there = parent.empty() ? 0 : DeviceOf(parent);
        if (there == 0 || there == disk) continue;
        try {
            const std::string away = platform::Fs().CreateTempDirectory(parent, "mvsfx-");
            platform::RemoveTree(work);
            ::setenv("TMPDIR", parent.c_str(), 1);
            return away;
        } catch (const platform::FileError&) {
        }
    }
    return work; // nowhere else to go: a disk that is the only file system at hand
}

// Runs the stub's code again from a copy in a new folder of the temporary folder;
// answers only when that cannot be done.
int RunFromTemporaryCopy(const TSfxOptions& options, const TSfxContainer& c) {
    std::string work;
    try {
        work = MakeWorkFolder(options.Self);
        const std::string copy = platform::JoinPath(work, "setup");
        {
            auto out = platform::Fs().Open(copy, platform::OpenMode::CreateTruncate);
            AppendFile(options.Self, c.SettingsAt(), *out);
            out->Close();
        }
        platform::Fs().SetPermissions(copy, 0700);
        std::vector<std::string> args = {copy};
        if (options.Quiet) args.push_back("--quiet");
        if (!options.Target.empty()) {
            // The copy runs in its own folder (a working folder on the disk would
            // hold it too): a relative target is taken from here first.
            std::string target = options.Target;
            char here[PATH_MAX];
            if (target[0] != '/' && ::getcwd(here, sizeof here)) target = platform::JoinPath(here, target);
            args.push_back("--target");
            args.push_back(target);
        }
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::setenv(SpannedFirstPart, options.Self.c_str(), 1);
        ::setenv(SpannedWork, work.c_str(), 1);
        char start[PATH_MAX];
        if (::getcwd(start, sizeof start)) ::setenv(SpannedStart, start, 1);
        if (::chdir(work.c_str()) != 0) throw platform::FileError(errno, work, "cannot enter");
        ::execv(copy.c_str(), argv.data());
        std::cerr << options.Self << ": cannot run from " << copy << ": " << std::strerror(errno) << "\n";
    } catch (const platform::FileError& e) {
        std::cerr << options.Self << ": " << e.what() << "\n";
    }
    if (!work.empty()) platform::RemoveTree(work);
    return 1;
}

// The next-disk question, taken from the first part's settings before the part
// is closed.
struct TDiskQuestion {
    std::string Title, Text;
    std::vector<std::string> Buttons;
    size_t Language = 0; // of the reasons said before the question again
};

TDiskQuestion DiskQuestionOf(const TSfxContainer& c) {
    TDiskQuestion q;
    q.Title = c.Setting("string.1");
    if (q.Title.empty()) q.Title = "Installer";
    q.Text = c.Setting("message.8");
    if (q.Text.empty()) q.Text = "Please insert disk #%n.";
    q.Buttons = {ButtonOf(c, 0, "OK"), ButtonOf(c, 1, "Cancel")};
    q.Language = static_cast<size_t>(InstallerLanguage(c.Setting("string.9")));
    return q;
}

// Lets go of the disks read so far (their file systems) before the user is asked
// to change the disk: anything the process holds there keeps it busy, so that it
// cannot be unmounted. Every descriptor open there is closed (the stub's own are
// all closed by then; the others came from whoever started the installer), and
// a working folder there moves to the home folder, or to "/" when the home
// folder is on that disk too. The dialog programs then asked to show the
// question start from here, holding nothing there either. The standard input,
// output and error stay as they are: they carry the terminal's answers and the
// installer's reports wherever their user sent them.
void LeaveDisks(const std::vector<dev_t>& disks) {
    const auto onDisk = [&disks](const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 && std::find(disks.begin(), disks.end(), st.st_dev) != disks.end();
    };
    std::vector<int> open;
    if (DIR* folder = ::opendir("/proc/self/fd")) {
        for (const dirent* e; (e = ::readdir(folder)) != nullptr;) {
            char* end = nullptr;
            const long fd = std::strtol(e->d_name, &end, 10);
            if (end != e->d_name && *end == 0 && fd > 2 && fd != ::dirfd(folder)) open.push_back(static_cast<int>(fd));
        }
        ::closedir(folder);
    } else {
        for (int fd = 3; fd < 1024; ++fd) open.push_back(fd);
    }
    for (const int fd : open) {
        struct stat st {};
        if (::fstat(fd, &st) == 0 && std::find(disks.begin(), disks.end(), st.st_dev) != disks.end()) ::close(fd);
    }
    if (onDisk(".")) {
        const std::string home = Env("HOME");
        const bool atHome = !home.empty() && home[0] == '/' && !onDisk(home) && ::chdir(home.c_str()) == 0;
        if (!atHome) {
            const int moved = ::chdir("/"); // the root is always there to go to
            (void)moved;
        }
    }
}

// The file system the part read last is on (its disk).
void NoteDisk(const std::string& part, std::vector<dev_t>& disks) {
    struct stat st {};
    if (::stat(part.c_str(), &st) == 0 && std::find(disks.begin(), disks.end(), st.st_dev) == disks.end())
        disks.push_back(st.st_dev);
}

// Appends the part in the drive to the joined file, opened for that only: nothing
// of the stub stays open while the next disk is asked for.
void AppendPart(const std::string& part, const std::string& joined, bool first) {
    auto out = platform::Fs().Open(joined, first ? platform::OpenMode::CreateTruncate : platform::OpenMode::ReadWrite);
    out->Seek(out->Size());
    AppendFile(part, -1, *out);
    out->Close();
}

// Joins the parts into joined: the first from its disk, then each next disk asked
// for by number until the last part is in. A disk that cannot be the next one is
// asked for again, saying why (as writing does): the disk just read, an earlier
// one, an empty drive, a disk without the part, a later disk. 0 when joined, 2
// when cancelled.
int JoinParts(const std::string& first, const std::string& joined, const TDiskQuestion& q, TSfxUi& ui) {
    std::vector<dev_t> disks;
    AppendPart(first, joined, true);
    NoteDisk(first, disks);
    std::vector<std::string> heads = {HeadOf(first)};
    int64_t joinedSize = platform::Fs().Open(joined, platform::OpenMode::Read)->Size();
    for (int disk = 2;; ++disk) {
        const std::string question = ExpandMessageCodes(q.Text, {{'n', std::to_string(disk)}});
        std::string reason;
        for (int attempt = 0;; ++attempt) {
            if (attempt >= DiskAttempts) return 2;
            LeaveDisks(disks);
            if (ui.Choose(q.Title, reason.empty() ? question : reason + "\n\n" + question, q.Buttons, 1, 0) == 1)
                return 2;
            const std::string head = HeadOf(first);
            if (head.empty()) {
                reason = EmptyDrive(platform::DirectoryOf(first))
                             ? NoDiskTexts[q.Language]
                             : ExpandMessageCodes(NotOnDiskTexts[q.Language], {{'f', platform::NameOf(first)}});
                continue;
            }
            if (head == heads.back()) {
                reason = SameDiskTexts[q.Language];
                continue;
            }
            if (std::find(heads.begin(), heads.end(), head) != heads.end()) {
                reason = EarlierDiskTexts[q.Language];
                continue;
            }
            if (IsLastPart(first) && !EndsTheInstaller(first, joinedSize)) {
                reason = LaterDiskTexts[q.Language];
                continue;
            }
            heads.push_back(head);
            break;
        }
        AppendPart(first, joined, false);
        joinedSize = platform::Fs().Open(joined, platform::OpenMode::Read)->Size();
        NoteDisk(first, disks);
        if (IsLastPart(first)) break;
    }
    return 0;
}

// What a run that may ask nothing says instead of asking for the second disk: in
// the installer's language, the disk and the file it would need.
void SayNextDiskCannotBeAsked(const TSfxContainer& c, const std::string& part) {
    const auto language = static_cast<size_t>(InstallerLanguage(c.Setting("string.9")));
    std::cerr << ExpandMessageCodes(QuietNextDiskTexts[language], {{'n', "2"}, {'f', part}}) << "\n";
}

} // namespace

int RunInstaller(const TSfxOptions& options) {
    try {
        // The copy run from the temporary folder reads the first part where it is.
        const std::string first = Env(SpannedFirstPart);
        const std::string work = Env(SpannedWork);
        const std::string start = Env(SpannedStart);
        ::unsetenv(SpannedFirstPart);
        ::unsetenv(SpannedWork);
        ::unsetenv(SpannedStart);
        TSfxOptions own = options;
        if (!first.empty()) {
            own.Self = first;
            own.StartFolder = start;
            own.Spanned = true;
        }
        struct TWorkFolder {
            std::string path;
            ~TWorkFolder() {
                try {
                    if (!path.empty()) platform::RemoveTree(path);
                } catch (...) {
                }
            }
        } workFolder{first.empty() ? std::string() : work};

        auto container = std::make_unique<TSfxContainer>(own.Self);
        std::unique_ptr<TSfxUi> ui;
        const std::string answers = Env("MORVELAN_SFX_ANSWERS");
        if (options.Quiet) ui = MakeQuietUi();
        else if (!answers.empty()) ui = MakeScriptedUi(answers);
        else if (!options.TerminalOnly && container->Setting("ui") != "terminal") ui = MakeDialogUi();
        if (!ui) ui = MakeTerminalUi();
        // A first part of an installer written over several disks: the rest is
        // asked for. Any other file cut short is reported as damaged.
        if (container->Fault() && container->Setting("span") == "1" && container->SettingsAt() > 0) {
            // --quiet asks nothing, the next disk included: said before anything is copied.
            if (options.Quiet) {
                SayNextDiskCannotBeAsked(*container, own.Self);
                return 1;
            }
            if (first.empty() || work.empty()) return RunFromTemporaryCopy(options, *container);
            const std::string joined = platform::JoinPath(work, "installer");
            // The first part is closed before the first question: only its texts are kept.
            const TDiskQuestion question = DiskQuestionOf(*container);
            container.reset();
            if (const int r = JoinParts(first, joined, question, *ui)) return r;
            container = std::make_unique<TSfxContainer>(joined);
        }
        TRun run(own, *container, *ui);
        return run.Run();
    } catch (const EContainerError& e) {
        std::cerr << options.Self << ": " << e.what() << "\n";
        return 1;
    } catch (const ENoAnswer&) {
        std::cerr << options.Self << ": a question has no answer\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << options.Self << ": " << e.what() << "\n";
        return 1;
    }
}

} // namespace mv::sfx
