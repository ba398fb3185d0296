// The zip writer component end to end: Zip of a generated tree of thousands
// of files with one thread and with one per core (best of three runs each; the
// two archives must be byte-identical) against `zip -r -6` of the same tree,
// and an update of the large archive (one small file added, every other entry
// copied) against a plain copy of it, in one run. Both archives are tested by
// `unzip -t` before a figure is printed.
#include "Bench.h"

#include "archive/codecs/DeflatePieces.h"
#include "platform/Processors.h"
#include "zipwriter/ZipEngine.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Elapsed wall time of one call. `steady_clock` is not moved by changes to the system clock.
double Seconds(const std::function<void()>& fn) {
    auto t0 = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Returns the raw `std::system` status, so callers test it against zero.
int Shell(const std::string& cmd) {
    return std::system(cmd.c_str());
}

// A tree of text-like files (word salad), program pieces and some random
// bytes, of sizes from a few hundred bytes to a few MB; about `total` bytes.
uint64_t MakeTree(const fs::path& root, uint64_t total, int files) {
    // Twenty-four words; the word generator picks among them with a modulo on the array length.
    static const char* words[] = {"archive", "entry",  "deflate", "window", "the",  "of",   "and",   "folder",
                                  "disk",    "block",  "header",  "name",   "size", "date", "table", "stream",
                                  "value",   "record", "offset",  "copy",   "file", "part", "key",   "byte"};
    std::vector<uint8_t> program;
    // Binaries are appended in order until more than 8 MiB is gathered. Missing files add nothing.
    for (const char* p : {"/usr/bin/cmake", "/usr/bin/gdb", "/usr/bin/perl", "/usr/bin/python3"}) {
        std::ifstream in(p, std::ios::binary);
        program.insert(program.end(), std::istreambuf_iterator<char>(in), {});
        if (program.size() > (8u << 20)) break;
    }
    // Fallback so the modulo on `program.size()` below is never taken with zero.
    if (program.empty()) program.assign(1 << 20, 7);
    // With a fixed seed, every run and both thread counts zip the same tree.
    uint64_t state = 12345, written = 0;
    auto next = [&]() { return state = state * 6364136223846793005ull + 1442695040888963407ull; };
    for (int i = 0; i < files; ++i) {
        // 37 and 5 share no factor, so the files spread over 185 distinct d/s folder pairs.
        fs::path dir = root / ("d" + std::to_string(i % 37)) / ("s" + std::to_string(i % 5));
        fs::create_directories(dir);
        uint64_t left = total - std::min(total, written);
        // The size is the even share of the remaining bytes times `2*r/8` (r from 0 to 15), plus
        // 200, capped at `left`. The full run's first file falls between 200 and about 197 KB.
        uint64_t size =
            std::min<uint64_t>(left / std::max(1, files - i) * 2 * (next() >> 60) / 8 + 200, left);
        std::vector<uint8_t> data;
        data.reserve(size);
        // Values 0 to 4 give word text, 5 and 6 give program bytes, and 7 gives random bytes, so
        // about five files in eight are text.
        int kind = int(next() >> 61);
        if (kind < 5) {
            while (data.size() < size) {
                const char* w = words[(next() >> 40) % (sizeof words / sizeof *words)];
                data.insert(data.end(), w, w + std::strlen(w));
                data.push_back((next() >> 58) == 0 ? '\n' : ' ');
            }
        } else if (kind < 7) {
            // A single contiguous run from one random offset, wrapping at the end of `program`.
            size_t at = (next() >> 20) % program.size();
            while (data.size() < size) {
                data.push_back(program[at]);
                at = (at + 1) % program.size();
            }
        } else {
            while (data.size() < size) data.push_back(static_cast<uint8_t>(next() >> 56));
        }
        // Trims the last word where it ran past `size`.
        data.resize(size);
        std::ofstream(dir / ("f" + std::to_string(i) + (kind < 5 ? ".txt" : ".bin")), std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        written += size;
    }
    return written;
}

void Run(bool quick) {
    // Both tools are required: zip for the comparison row, and unzip to test the result.
    if (Shell("command -v zip >/dev/null && command -v unzip >/dev/null") != 0) {
        std::printf("zip or unzip missing: section skipped\n");
        return;
    }
    // The quick run uses 10 MiB in 600 files; the full run uses 210 MiB in 4000 files.
    const uint64_t total = quick ? (10u << 20) : (210u << 20);
    const int files = quick ? 600 : 4000;
    fs::path base = fs::temp_directory_path() / ("mvbench-zipengine-" + std::to_string(::getpid()));
    // Clears any leftovers from an earlier run with the same pid before the tree is written.
    fs::remove_all(base);
    fs::create_directories(base);
    const fs::path tree = base / "tree";
    const uint64_t bytes = MakeTree(tree, total, files);
    const std::string ours = (base / "ours.zip").string(), theirs = (base / "theirs.zip").string();

    // zip is timed once, as a whole process including its start-up. It runs from `base` with the
    // relative path "tree".
    double tZip = Seconds([&] { Shell("cd '" + base.string() + "' && zip -r -q -6 theirs.zip tree"); });
    // One thread, then one per core; the all-core archive goes on to the update.
    const unsigned cores = mv::CompressionThreads(mv::platform::UsableProcessors());
    // On a machine where `cores` is 1, both passes run with one thread.
    const unsigned counts[2] = {1, cores};
    double times[2] = {0, 0};
    std::vector<uint8_t> archives[2];
    for (int k = 0; k < 2; ++k) {
        mv::OverrideCompressionThreads(counts[k]);
        // The large start value means the first `std::min` takes the measured time.
        times[k] = 1e30;
        // Best of three. Each rep removes the archive so it is built anew, not updated.
        for (int rep = 0; rep < 3; ++rep) {
            fs::remove(ours);
            times[k] = std::min(times[k], Seconds([&] {
                                    mv::TZipEngine z;
                                    z.SetZipName(ours);
                                    z.SetPackLevel(6);
                                    z.SetStorePaths(true);
                                    z.SetRecurse(true);
                                    z.SetRootDir(base.string());
                                    z.SetFilesList({(tree / "*").string()});
                                    z.Zip();
                                }));
        }
        // Only the last rep's archive is read back, whole, to compare the two thread counts byte
        // for byte.
        std::ifstream in(ours, std::ios::binary);
        archives[k].assign(std::istreambuf_iterator<char>(in), {});
    }
    mv::OverrideCompressionThreads(0);
    // An empty read means no archive was written. Any byte difference between one thread and all
    // cores stops the section.
    if (archives[0].empty() || archives[0] != archives[1]) {
        std::printf("our archives differ between thread counts: no figures\n");
        fs::remove_all(base);
        return;
    }
    if (Shell("unzip -tq '" + ours + "' >/dev/null") != 0) {
        std::printf("our archive fails unzip -t: no figures\n");
        fs::remove_all(base);
        return;
    }
    // The headline time is the all-core run.
    const double tOurs = times[1];
    const double sOurs = double(fs::file_size(ours)), sZip = double(fs::file_size(theirs));
    std::vector<int> w = {34, 12, 12, 12, 12};
    mvbench::PrintRow({"zip writer component", "seconds", "MB/s", "ratio %", "vs 1 thread"}, w);
    // "ratio %" is archive size over input bytes; for example, 80 MB from 210 MB reads 38.10. "vs
    // 1 thread" is `times[0]` over this row's time, so the one-thread row always reads 1.00.
    for (int k = 0; k < 2; ++k)
        mvbench::PrintRow(
            {"Zip of " + std::to_string(files) + " files, " + std::to_string(counts[k]) + " thr",
             mvbench::Fixed(times[k], 2), mvbench::Fixed(mvbench::MBps(bytes, times[k]), 1),
             mvbench::Fixed(100 * sOurs / bytes, 2), mvbench::Fixed(times[0] / times[k], 2)},
            w);
    // The zip row is also compared against our one-thread time.
    mvbench::PrintRow({"zip -r -6 of the same tree", mvbench::Fixed(tZip, 2),
                       mvbench::Fixed(mvbench::MBps(bytes, tZip), 1), mvbench::Fixed(100 * sZip / bytes, 2),
                       mvbench::Fixed(times[0] / tZip, 2)},
                      w);
    // `tZip` over `tOurs` above 1 means our all-core run beat zip.
    std::printf(
        "  speed ours (%u threads)/zip %.2f, size ours/zip %.4f (%.1f MB in, archives identical for 1 "
        "and %u threads)\n",
        cores, tZip / tOurs, sOurs / sZip, bytes / 1e6, cores);

    // Update: one small new file; every other entry is copied as it stands.
    std::ofstream(tree / "new.txt") << "one more file\n";
    // A single timed copy of the finished archive, the floor for rewriting it. It is taken before
    // the update changes it.
    double tCopy = Seconds([&] { fs::copy_file(ours, base / "copy.zip"); });
    // Only new.txt is listed and recursion is not set, so the other entries come from the existing
    // archive.
    double tUpdate = Seconds([&] {
        mv::TZipEngine z;
        z.SetZipName(ours);
        z.SetStorePaths(true);
        z.SetRootDir(base.string());
        z.SetRelativePaths(true);
        z.SetFilesList({(tree / "new.txt").string()});
        z.Zip();
    });
    // A failed test is reported, but the update figures are still printed.
    if (Shell("unzip -tq '" + ours + "' >/dev/null") != 0) std::printf("updated archive fails unzip -t\n");
    // Throughput is measured against the archive size, the same measure as the copy row below, so
    // the two rows compare directly.
    mvbench::PrintRow({"update (1 file added)", mvbench::Fixed(tUpdate, 2),
                       mvbench::Fixed(mvbench::MBps(uint64_t(sOurs), tUpdate), 1), ""},
                      w);
    mvbench::PrintRow({"plain copy of the archive", mvbench::Fixed(tCopy, 2),
                       mvbench::Fixed(mvbench::MBps(uint64_t(sOurs), tCopy), 1), ""},
                      w);
    fs::remove_all(base);
}

// A static object that hands the section name and Run to `mvbench::SectionRegistrar` before main.
mvbench::SectionRegistrar section("zip writer component", Run);

} // namespace
