// Updating a large ZIP: one small file added to an archive of 10,000 entries
// (2,000 with --quick), and half of its entries deleted by name, by our two
// ZIP writers (the archive writer that `mvarc add`/`delete` drives, and the zip
// writer component) and by zip, beside a plain copy of the archive (in this
// process, and by cp as a process), in one run with rounds alternating. Our
// writers are timed in this process and as a whole process (this program
// again, asked through MVBENCH_ZIPUPDATE to do one operation and nothing
// else), zip as a process. Each result is checked with `unzip -t` and its
// entry count before any figure is printed.
#include "BenchZipUpdate.h"
#include "Bench.h"

#include "archive/writers/WriterFactory.h"
#include "platform/ProcessHeap.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

double Seconds(const std::function<void()>& fn) {
    auto t0 = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

bool Shell(const std::string& cmd) {
    return std::system(cmd.c_str()) == 0;
}

// The archive writer, as mvarc add / delete set it up: true when it ran without an error.
bool WriterRun(const std::string& archive, bool remove, const std::vector<std::string>& specs) {
    auto writer = mv::MakeWriter("zip");
    writer->SetArchiveFile(archive);
    bool ok = true;
    writer->OnError = [&ok](mv::TObject*, const std::string&, const std::string&, const std::string&, int) {
        ok = false;
    };
    if (remove) {
        writer->SetSwitch(mv::TSwitch::swDelete);
        writer->FileSpecList() = specs;
    } else {
        for (const auto& path : specs) {
            writer->FileSpecList().push_back(path);
            writer->SpecRootList().push_back(fs::path(path).parent_path().string() + "/");
        }
        writer->OnReplaceFile = [](mv::TObject*, const std::string&, const std::string&, mv::TDateTime,
                                   mv::TDateTime, int64_t, int64_t, int, int,
                                   bool& replace) { replace = true; };
    }
    writer->Compress();
    return ok;
}

std::vector<std::string> ReadLines(const fs::path& file) {
    std::vector<std::string> out;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(line);
    return out;
}

// Entries of an archive by zipinfo, -1 when it fails unzip -t.
long Entries(const std::string& archive) {
    if (!Shell("unzip -tq '" + archive + "' >/dev/null 2>&1")) return -1;
    FILE* p = ::popen(("zipinfo -1 '" + archive + "' 2>/dev/null | wc -l").c_str(), "r");
    if (!p) return -1;
    long n = -1;
    if (std::fscanf(p, "%ld", &n) != 1) n = -1;
    ::pclose(p);
    return n;
}

void Run(bool quick) {
    if (const char* op = std::getenv("MVBENCH_ZIPUPDATE")) {
        // The child of a whole-process row: "add|delete|zadd|zdelete ARCHIVE LISTFILE",
        // with the heap set up as mvarc sets up its own.
        mv::platform::PrepareHeapForLargeWork();
        std::istringstream words(op);
        std::string verb, archive, list;
        words >> verb >> archive >> list;
        const bool remove = verb == "delete" || verb == "zdelete";
        const auto specs = ReadLines(list);
        const bool ok = verb[0] == 'z' ? mvbench::EngineUpdate(archive, remove, specs)
                                       : WriterRun(archive, remove, specs);
        std::exit(ok ? 0 : 1);
    }
    if (!Shell("command -v zip >/dev/null && command -v unzip >/dev/null && command -v zipinfo >/dev/null")) {
        std::printf("zip, unzip or zipinfo missing: section skipped\n");
        return;
    }
    const int entries = quick ? 2000 : 10000;
    char tmpl[] = "/tmp/mvbench-zipupdate-XXXXXX";
    if (!::mkdtemp(tmpl)) return;
    const fs::path dir = tmpl;
    const std::string d = dir.string();
    // Small text files of 40 to 1,000 bytes in 100 folders, as a source tree holds them.
    uint32_t x = 2463534242u;
    std::ofstream half(dir / "half.txt");
    for (int i = 0; i < entries; ++i) {
        const std::string folder = "d" + std::to_string(i % 100);
        fs::create_directories(dir / "src" / folder);
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        std::string text;
        while (text.size() < 40 + x % 960) text += "line " + std::to_string(i) + " of the tree\n";
        const std::string name = folder + "/f" + std::to_string(i) + ".txt";
        std::ofstream(dir / "src" / name, std::ios::binary) << text;
        if (i % 2) half << name << "\n";
    }
    half.close();
    std::ofstream(dir / "new.txt") << "one more file\n";
    std::ofstream(dir / "new.lst") << (dir / "new.txt").string() << "\n";
    if (!Shell("cd " + d + "/src && zip -q -r -6 -X ../base.zip .")) {
        std::printf("zip failed: section skipped\n");
        fs::remove_all(dir);
        return;
    }
    const std::string base = d + "/base.zip", work = d + "/work.zip";
    const long baseEntries = Entries(base);
    const std::vector<std::string> added = {(dir / "new.txt").string()};
    const std::vector<std::string> halfNames = ReadLines(dir / "half.txt");
    std::string zipDeleteArgs;
    for (const auto& n : halfNames) zipDeleteArgs += " " + n;
    std::printf("input: %ld entries, %.1f MB; delete: %zu of them named\n\n", baseEntries,
                double(fs::file_size(base)) / 1e6, halfNames.size());

    // Whole processes: the command-line driver, built with the program's flags,
    // when the build made it; else this program again.
#ifdef MV_MVARC_PATH
    const std::string mvarc = MV_MVARC_PATH;
#else
    const std::string mvarc;
#endif
    char self[4096];
    const ssize_t selfLength = ::readlink("/proc/self/exe", self, sizeof self - 1);
    const std::string me = selfLength > 0 ? std::string(self, size_t(selfLength)) : std::string();
    auto child = [&](const std::string& verb, const std::string& list) {
        if (!mvarc.empty() && fs::exists(mvarc)) {
            const bool engine = verb[0] == 'z';
            const bool remove = verb.find("delete") != std::string::npos;
            return "cd " + d + (remove ? "/src" : "") + " && " + mvarc + (remove ? " delete " : " add ") +
                   (engine ? "-E " : "") + work + " " + (remove ? zipDeleteArgs : std::string("new.txt")) +
                   " >/dev/null";
        }
        return "env MVBENCH_ZIPUPDATE='" + verb + " " + work + " " + list + "' " + me +
               " zip-update >/dev/null";
    };

    struct Way {
        std::string label;
        bool remove;
        std::function<bool()> run; // on `work`, a fresh copy of the archive
        std::vector<double> times = {};
        long entries = -2; // after the first run
    };
    const std::string newList = d + "/new.lst", halfList = d + "/half.txt";
    std::vector<Way> ways = {
        {"plain copy of the archive", false, [] { return true; }},
        {"plain copy: cp (process)", false, [&] { return Shell("cd " + d + " && cp " + base + " " + work); }},
        {"add: zip (process)", false, [&] { return Shell("cd " + d + " && zip -q " + work + " new.txt"); }},
        {"add: ours, archive writer", false, [&] { return WriterRun(work, false, added); }},
        {"add: ours, archive writer (process)", false, [&] { return Shell(child("add", newList)); }},
        {"add: ours, zip writer component", false, [&] { return mvbench::EngineUpdate(work, false, added); }},
        {"add: ours, component (process)", false, [&] { return Shell(child("zadd", newList)); }},
        {"delete half: zip (process)", true,
         [&] { return Shell("cd " + d + "/src && zip -q -d " + work + zipDeleteArgs); }},
        {"delete half: ours, archive writer", true, [&] { return WriterRun(work, true, halfNames); }},
        {"delete half: ours, writer (process)", true, [&] { return Shell(child("delete", halfList)); }},
        {"delete half: ours, component", true, [&] { return mvbench::EngineUpdate(work, true, halfNames); }},
        {"delete half: ours, comp. (process)", true, [&] { return Shell(child("zdelete", halfList)); }},
    };
    const int rounds = quick ? 3 : 7;
    for (int round = 0; round < rounds; ++round) {
        for (auto& w : ways) {
            fs::remove(work);
            bool ok = true;
            double t;
            if (&w == &ways[0]) {
                t = Seconds([&] { fs::copy_file(base, work); });
            } else if (&w == &ways[1]) {
                t = Seconds([&] { ok = w.run(); });
            } else {
                fs::copy_file(base, work);
                t = Seconds([&] { ok = w.run(); });
            }
            w.times.push_back(ok ? t : -1);
            if (round == 0) w.entries = Entries(work);
        }
    }
    fs::remove_all(dir);

    auto median = [](std::vector<double> v) {
        if (std::find(v.begin(), v.end(), -1.0) != v.end()) return -1.0;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double tCopy = median(ways[0].times), tCp = median(ways[1].times), tZipAdd = median(ways[2].times),
                 tZipDelete = median(ways[7].times);
    std::vector<int> widths = {38, 10, 10, 12, 10, 8};
    mvbench::PrintRow({"", "seconds", "entries", "speed/zip", "vs copy", "vs cp"}, widths);
    for (const auto& w : ways) {
        const double t = median(w.times);
        const bool copy = &w == &ways[0] || &w == &ways[1];
        const long want = copy       ? baseEntries
                          : w.remove ? baseEntries - long(halfNames.size())
                                     : baseEntries + 1;
        const bool right = w.entries == want;
        const double peer = w.remove ? tZipDelete : tZipAdd;
        mvbench::PrintRow({w.label, t < 0 ? "failed" : mvbench::Fixed(t, 4),
                           right ? std::to_string(w.entries) : "WRONG " + std::to_string(w.entries),
                           t > 0 && peer > 0 && !copy ? mvbench::Fixed(peer / t, 2) : "",
                           t > 0 && tCopy > 0 ? mvbench::Fixed(t / tCopy, 1) : "",
                           t > 0 && tCp > 0 && w.label.find("process") != std::string::npos
                               ? mvbench::Fixed(t / tCp, 1)
                               : ""},
                          widths);
    }
    std::printf("\n(process rows: %s; vs cp: a process row's time over that of cp copying the archive)\n",
                !mvarc.empty() && fs::exists(mvarc) ? "mvarc add/delete [-E]" : "this program");
    std::printf(
        "(medians of %d rounds, ways alternating; speed/zip above 1 is faster than zip; aims: add >= 1.5, "
        "delete >= 1.0)\n",
        rounds);
}

mvbench::SectionRegistrar section("zip-update", Run);

} // namespace
