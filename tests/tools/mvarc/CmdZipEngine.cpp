// mvarc zadd / zdelete / zlist: the zip writer component (TZipEngine) from the
// command line.
// Also reached by "mvarc add -E" and "mvarc delete -E".
//   zadd ARCHIVE [-l LEVEL] [-p PW] [-r] [-u|-f|-o] [-s SPLITSIZE] [-m] FILES...
//     -l pack level 0..9 (default 6); -p password; -r recurse into folders;
//     -u update (default: replace), -f freshen; -s block files of SPLITSIZE bytes;
//     -m move (delete the sources after success). A folder argument adds its files.
//   zdelete ARCHIVE SPECS...   (names or masks of entries)
//   zlist ARCHIVE              (one stored name per line, as the component reads them)
// For the tests' stops, zadd and zdelete also take:
//   --kill-at N      SIGKILL in the component's N-th event (progress, an entry
//                    written or deleted), counted from 1;
//   --kill-output B  SIGKILL in the first event (pumps of messages too) at which
//                    the new archive holds B bytes or more (its size is told first);
//   --kill-complete  SIGKILL in the first event at which the new archive is
//                    complete (ends with its end record) but not yet in place.
// The process dies in the middle of the component's own work, at a point fixed
// by the run's bytes and not by the machine's speed.
#include "Command.h"

#include "archive/framework/ArcErrors.h"
#include "archive/framework/TextUtils.h"
#include "platform/FileSystem.h"
#include "zipwriter/ZipEngine.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>

namespace {

struct KillSwitch {
    long at = 0;           // --kill-at
    long long bytes = 0;   // --kill-output
    bool complete = false; // --kill-complete
    long seen = 0;
    std::string archive;   // the archive's own file, open for reading, is no output
    std::set<std::string> inherited; // descriptors open before the run (a test runner's log): no output

    bool On() const { return at || bytes || complete; }
    // Takes the switch's own options out of args.
    void Take(std::vector<std::string>& args) {
        std::vector<std::string> rest;
        for (size_t i = 0; i < args.size(); ++i) {
            if (args[i] == "--kill-at" && i + 1 < args.size())
                at = std::stol(args[++i]);
            else if (args[i] == "--kill-output" && i + 1 < args.size())
                bytes = std::stoll(args[++i]);
            else if (args[i] == "--kill-complete")
                complete = true;
            else
                rest.push_back(args[i]);
        }
        args.swap(rest);
    }
    // The file this process writes the new archive to (the largest regular file
    // it holds open for writing): its size, and whether it ends with the ZIP
    // end record, that is, whether it is complete.
    void Output(long long& size, bool& whole) const {
        size = 0;
        whole = false;
        std::error_code ec;
        for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
            if (inherited.count(fd.path().filename().string())) continue;
            std::ifstream info("/proc/self/fdinfo/" + fd.path().filename().string());
            std::string key, flags;
            while (info >> key && key != "flags:") {
            }
            if (!(info >> flags) || (std::stoul(flags, nullptr, 8) & 3) == 0) continue; // read-only
            const std::string target = std::filesystem::read_symlink(fd.path(), ec).string();
            if (ec || target == archive || !std::filesystem::is_regular_file(fd.path(), ec)) continue;
            const auto n = static_cast<long long>(std::filesystem::file_size(fd.path(), ec));
            if (ec || n < size) continue;
            size = n;
            std::ifstream in(fd.path(), std::ios::binary);
            char tail[22] = {};
            whole = n >= 22 && in.seekg(n - 22) && in.read(tail, 22) && tail[0] == 'P' && tail[1] == 'K' &&
                    tail[2] == 5 && tail[3] == 6;
        }
    }
    // An event of the component; counted is false for the pumps of messages,
    // whose number depends on the machine's speed.
    void Event(bool counted) {
        if (counted && at && ++seen == at) raise(SIGKILL);
        if (!bytes && !complete) return;
        long long size = 0;
        bool whole = false;
        Output(size, whole);
        if ((bytes && size >= bytes) || (complete && whole)) {
            std::cerr << "killed at " << size << " bytes\n";
            raise(SIGKILL);
        }
    }
    void Bind(mv::TZipEngine& z, const std::string& name) {
        if (!On()) return;
        archive = std::filesystem::absolute(name).lexically_normal().string();
        std::error_code ec;
        for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", ec))
            inherited.insert(fd.path().filename().string());
        z.Ui.ProcessMessages = [this] { Event(false); };
        z.OnFilePercentDone = [this](mv::TObject*, int) { Event(true); };
        z.OnTotalPercentDone = [this](mv::TObject*, int) { Event(true); };
        z.OnEndZip = [this](mv::TObject*, const std::string&, int64_t, int64_t, int64_t) { Event(true); };
    }
};

int Fail(const std::exception& e) {
    std::cerr << "mvarc: " << e.what() << "\n";
    return 1;
}

int RunZAdd(const std::vector<std::string>& given) {
    std::vector<std::string> args = given;
    KillSwitch kill;
    kill.Take(args);
    if (args.empty()) {
        std::cerr << "usage: mvarc zadd ARCHIVE [-l LEVEL] [-p PW] [-r] [-u|-f] [-s SIZE] [-m] FILES...\n";
        return 2;
    }
    mv::TZipEngine z;
    z.SetStorePaths(true);
    z.SetZipAction(mv::TZipAction::zaReplace);
    z.SetAddDirEntriesOnRecurse(true);
    std::vector<std::string> files;
    std::string archive;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto next = [&]() -> std::string { return i + 1 < args.size() ? args[++i] : std::string(); };
        if (a == "-l")
            z.SetPackLevel(std::stoi(next()));
        else if (a == "-p")
            z.SetPassword(next());
        else if (a == "-r")
            z.SetRecurse(true);
        else if (a == "-u")
            z.SetZipAction(mv::TZipAction::zaUpdate);
        else if (a == "-f")
            z.SetZipAction(mv::TZipAction::zaFreshen);
        else if (a == "-m")
            z.SetDispose(true);
        else if (a == "-s") {
            long long size = std::stoll(next());
            z.MultiZipInfo().SetBlockSize(size);
            z.MultiZipInfo().SetFirstBlockSize(size);
            z.SetMultiMode(mv::TMultiMode::mmBlocks);
        } else if (a == "-t")
            next(); // the archive type: always ZIP here
        else if (archive.empty())
            archive = a;
        else
            files.push_back(a);
    }
    if (archive.empty()) {
        std::cerr << "usage: mvarc zadd ARCHIVE [-l LEVEL] [-p PW] [-r] [-u|-f] [-s SIZE] [-m] FILES...\n";
        return 2;
    }
    z.SetZipName(archive);
    std::vector<std::string> lines;
    for (const auto& f : files) {
        if (mv::platform::IsDirectory(f)) {
            std::string d = f.back() == '/' ? f : f + "/";
            lines.push_back(d); // its folder entry
            lines.push_back(d + "*");
        } else {
            lines.push_back(f);
        }
    }
    z.SetFilesList(lines);
    kill.Bind(z, archive);
    // A file named that is missing or skipped fails the command.
    int failed = 0;
    z.OnNoSuchFile = [&failed](mv::TObject*, const std::string& n) {
        ++failed;
        std::cerr << "mvarc: no such file: " << n << "\n";
    };
    z.OnSkippingFile = [&failed](mv::TObject*, int reason, const std::string& n, int, bool&) {
        ++failed;
        if (reason == mv::SkipInvalidName)
            std::cerr << "mvarc: error " << mv::arcerr::InvalidName << ": "
                      << mv::ArcErrorMessage(mv::arcerr::InvalidName) << ": " << mv::EscapeControlChars(n) << "\n";
        else
            std::cerr << "mvarc: skipped (" << reason << "): " << n << "\n";
    };
    try {
        int n = z.Zip();
        std::cout << n << " files added to " << z.ZipName() << "\n";
    } catch (const std::exception& e) {
        return Fail(e);
    }
    return failed ? 1 : 0;
}

int RunZDelete(const std::vector<std::string>& given) {
    std::vector<std::string> args = given;
    KillSwitch kill;
    kill.Take(args);
    if (args.size() < 2) {
        std::cerr << "usage: mvarc zdelete ARCHIVE SPECS...\n";
        return 2;
    }
    mv::TZipEngine z;
    z.SetZipName(args[0]);
    std::vector<std::string> specs(args.begin() + 1, args.end());
    // Names as mvarc delete takes them: the stored names, "/" between folders.
    z.SetFilesList(specs);
    int deleted = 0;
    kill.Bind(z, args[0]);
    z.OnDeleteEntry = [&](mv::TObject*, const std::string&, bool&) {
        ++deleted;
        if (kill.On()) kill.Event(true);
    };
    bool failed = false;
    z.OnNoSuchFile = [&failed](mv::TObject*, const std::string& n) {
        failed = true;
        std::cerr << "mvarc: no entry named " << n << "\n";
    };
    z.OnSkippingFile = [&failed](mv::TObject*, int reason, const std::string& n, int, bool&) {
        failed = true;
        std::cerr << "mvarc: " << n << " left alone (reason " << reason << ")\n";
    };
    try {
        z.DeleteEntries();
        std::cout << deleted << " entries deleted from " << z.ZipName() << "\n";
    } catch (const std::exception& e) {
        return Fail(e);
    }
    return failed ? 1 : 0;
}

int RunZList(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        std::cerr << "usage: mvarc zlist ARCHIVE\n";
        return 2;
    }
    mv::TZipEngine z;
    z.SetZipName(args[0]);
    try {
        for (int i = 0; i < z.Count(); ++i) std::cout << z.Entry(i).FullName() << "\n";
    } catch (const std::exception& e) {
        return Fail(e);
    }
    return 0;
}

mvarc::CommandRegistrar addRegistrar("zadd", RunZAdd,
                                     "zadd ARCHIVE [-l LEVEL] [-p PW] [-r] [-u|-f] [-s SIZE] [-m] FILES...");
mvarc::CommandRegistrar deleteRegistrar("zdelete", RunZDelete, "zdelete ARCHIVE SPECS...");
mvarc::CommandRegistrar listRegistrar("zlist", RunZList, "zlist ARCHIVE");

} // namespace
