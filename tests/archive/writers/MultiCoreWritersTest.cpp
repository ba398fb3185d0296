// Compression on several threads through the writers: the GZip and ZIP writers
// write the same bytes with 1, 2 or 8 threads,
// peers accept the result, and a cancel in the middle of a large member leaves
// the old archive as it was. The files of a run are compressed ahead on the
// workers: the archive and the events (all on the calling thread, in the same
// order) are the same whatever the number of threads, a cancel between files
// keeps the old archive, and a file that changes before its turn is stored as
// it stands at its turn.
#include "archive/codecs/DeflatePieces.h"
#include "archive/writers/GZipWriter.h"
#include "archive/writers/ZipWriter.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace mv;
using namespace mvtest;

namespace {

// A file of several compression pieces: text with random stretches.
std::vector<uint8_t> BigFile() {
    std::vector<uint8_t> d;
    // Appends pieces until the length passes three compression pieces plus 5000 bytes; every
    // fourth seed (4, 8, …) adds a 200000-byte random stretch and the rest add 300000 bytes of
    // text.
    for (uint32_t seed = 1; d.size() < 3 * kDeflatePieceSize + 5000; ++seed) {
        auto t = seed % 4 == 0 ? RandomBytes(200000, seed) : TextBytes(300000, seed);
        d.insert(d.end(), t.begin(), t.end());
    }
    // The last append overshoots, so the file is cut to exactly three full pieces and 5000 bytes
    // of a fourth, whatever kDeflatePieceSize is.
    d.resize(3 * kDeflatePieceSize + 5000);
    return d;
}

// Source files with a fixed modification time, so that archives made at
// different moments hold the same bytes.
void MakeSources(const fs::path& dir) {
    fs::create_directories(dir / "sub");
    WriteFileBytes(dir / "big.txt", BigFile());
    WriteFileBytes(dir / "small.txt", TextBytes(5000, 9));
    WriteFileBytes(dir / "sub" / "mid.bin", RandomBytes(100000, 8));
    // One time, 72 hours back, is used for every entry so that repeated runs store identical
    // timestamps.
    const auto when = fs::file_time_type::clock::now() - std::chrono::hours(72);
    // This runs after every file is written, because creating files inside sub changes that
    // folder's time; the recursive walk also resets sub itself.
    for (auto& e : fs::recursive_directory_iterator(dir)) fs::last_write_time(e.path(), when);
}

// A run of many files: text, random, empty, already compressed, exactly one
// piece, one piece and a byte, two pieces and a bit; with fixed times.
void MakeRun(const fs::path& dir,
             fs::file_time_type when = fs::file_time_type::clock::now() - std::chrono::hours(72)) {
    fs::create_directories(dir / "a" / "b");
    // The 14 rounds spread over three folders by i % 3: for example, i = 13 gives 13 % 3 = 1, so
    // t13.txt (3000 + 9000·13 = 120000 bytes) and r13.bin (1000 + 700·13 = 10100 bytes) go to
    // dir/a.
    for (int i = 0; i < 14; ++i) {
        const fs::path sub = i % 3 == 0 ? dir : i % 3 == 1 ? dir / "a" : dir / "a" / "b";
        const uint32_t seed = 100 + static_cast<uint32_t>(i);
        WriteFileBytes(sub / ("t" + std::to_string(i) + ".txt"), TextBytes(3000 + 9000 * static_cast<size_t>(i), seed));
        WriteFileBytes(sub / ("r" + std::to_string(i) + ".bin"), RandomBytes(1000 + 700 * static_cast<size_t>(i), seed));
    }
    WriteFileBytes(dir / "empty.txt", {});
    WriteFileBytes(dir / "packed.zip", RandomBytes(5000, 3));
    auto big = BigFile();
    // Cuts taken from BigFile's start sit on the piece boundaries: exactly one piece, one piece
    // and a byte, and two pieces and 777 bytes.
    WriteFileBytes(dir / "a" / "one.txt", std::vector<uint8_t>(big.begin(), big.begin() + kDeflatePieceSize));
    WriteFileBytes(dir / "a" / "oneplus.txt", std::vector<uint8_t>(big.begin(), big.begin() + kDeflatePieceSize + 1));
    WriteFileBytes(dir / "a" / "b" / "two.txt",
                   std::vector<uint8_t>(big.begin(), big.begin() + 2 * kDeflatePieceSize + 777));
    // As in MakeSources, times are set after all writes so the folders keep them too; `when` is a
    // parameter so a caller rebuilding the tree can repeat the same instant.
    for (auto& e : fs::recursive_directory_iterator(dir)) fs::last_write_time(e.path(), when);
}

// Zips `dir` with the events written down as they fire (each with a note of
// whether it came on the calling thread); `onBegin` may act on each file's turn.
struct TLoggedZip {
    std::vector<uint8_t> bytes;
    // Events in firing order, each as "begin name count", "progress file all" or "end name
    // ok|failed", with an " (other thread)" suffix when not on the calling thread.
    std::vector<std::string> events;
    // LastError after Compress; bytes stays empty when no archive file exists afterwards.
    int error = 0;
};
TLoggedZip ZipLogged(const fs::path& dir, const fs::path& archive,
                     const std::function<void(TZip&, const std::string&, int)>& onBegin = {}) {
    TLoggedZip r;
    const auto caller = std::this_thread::get_id();
    // Compares against the id taken before Compress, so any callback fired by a worker is marked
    // in its event text.
    auto where = [&] { return std::this_thread::get_id() == caller ? "" : " (other thread)"; };
    TZip zip;
    zip.SetArchiveFile(archive.string());
    zip.SetRecurseDirs(true);
    // A fixed level keeps archives from different runs comparable byte for byte.
    zip.SetDeflateLevel(6);
    zip.FileSpecList().push_back((dir / "*").string());
    zip.OnBegin = [&](TObject*, const std::string& name, int count, bool&) {
        r.events.push_back("begin " + name + " " + std::to_string(count) + where());
        // The hook gets the TZip itself so it can cancel, and is called after the event is logged,
        // so the begin that triggers a cancel still appears.
        if (onBegin) onBegin(zip, name, count);
    };
    zip.OnProgress = [&](TObject*, uint8_t file, uint8_t all) {
        r.events.push_back("progress " + std::to_string(file) + " " + std::to_string(all) + where());
    };
    zip.OnEnd = [&](TObject*, const std::string& name, bool pass) {
        r.events.push_back("end " + name + (pass ? " ok" : " failed") + where());
    };
    zip.Compress();
    r.error = zip.LastError();
    // Read only if present, so a failed run leaves bytes empty rather than throwing.
    if (fs::exists(archive)) r.bytes = ReadFileBytes(archive);
    return r;
}

struct TThreads {
    // Sets the thread count for the writers and undoes it with 0 on destruction, so an ASSERT that
    // returns early does not leave the override for later tests.
    explicit TThreads(unsigned n) { OverrideCompressionThreads(n); }
    ~TThreads() { OverrideCompressionThreads(0); }
};

} // namespace

TEST(MultiCoreWriters, GZipSameBytesForAnyThreadCount) {
    MV_REQUIRE_TOOL("gzip");
    TempDir t;
    MakeSources(t / "src");
    std::vector<uint8_t> first;
    // The first pass, with one thread, is checked against gzip and 7z; later passes only have to
    // match its bytes.
    for (unsigned threads : {1u, 2u, 8u}) {
        SCOPED_TRACE(threads);
        TThreads use(threads);
        // Clearing out makes the file read below come from this pass alone.
        fs::remove_all(t / "out");
        fs::create_directories(t / "out");
        TGZip gz;
        gz.SetArchiveFile((t / "out" / "x.gz").string());
        gz.FileSpecList().push_back((t / "src" / "big.txt").string());
        gz.Compress();
        ASSERT_EQ(gz.LastError(), 0);
        // The member is written as the source name plus .gz in the folder of the given x.gz, so
        // that is the path read back.
        const fs::path out = t / "out" / "big.txt.gz";
        auto bytes = ReadFileBytes(out);
        if (first.empty()) {
            first = bytes;
            auto r = mvtest::Run("gzip -t " + Quote(out.string()));
            EXPECT_EQ(r.exitCode, 0) << r.output;
            r = mvtest::Run("gzip -dc " + Quote(out.string()) + " > " + Quote((t / "back").string()));
            EXPECT_EQ(r.exitCode, 0) << r.output;
            EXPECT_TRUE(ReadFileBytes(t / "back") == ReadFileBytes(t / "src" / "big.txt"));
            if (RequireTool("7z")) {
                r = mvtest::Run("7z t " + Quote(out.string()));
                EXPECT_EQ(r.exitCode, 0) << r.output;
            }
        } else {
            EXPECT_TRUE(bytes == first);
        }
    }
}

TEST(MultiCoreWriters, ZipSameBytesForAnyThreadCount) {
    MV_REQUIRE_TOOL("unzip");
    TempDir t;
    MakeSources(t / "src");
    std::vector<uint8_t> first;
    for (unsigned threads : {1u, 2u, 8u}) {
        SCOPED_TRACE(threads);
        TThreads use(threads);
        // Each thread count writes its own new archive, so no pass updates the archive of the one
        // before.
        const fs::path archive = t / ("a" + std::to_string(threads) + ".zip");
        TZip zip;
        zip.SetArchiveFile(archive.string());
        zip.SetRecurseDirs(true);
        zip.FileSpecList().push_back((t / "src" / "*").string());
        zip.Compress();
        ASSERT_EQ(zip.LastError(), 0);
        auto bytes = ReadFileBytes(archive);
        if (first.empty()) {
            first = bytes;
            auto r = mvtest::Run("unzip -t " + Quote(archive.string()));
            EXPECT_EQ(r.exitCode, 0) << r.output;
            // unzip -p writes big.txt to stdout; the shell redirect puts it in back for a byte
            // comparison with the source.
            r = mvtest::Run("unzip -p " + Quote(archive.string()) + " big.txt > " + Quote((t / "back").string()));
            EXPECT_TRUE(ReadFileBytes(t / "back") == ReadFileBytes(t / "src" / "big.txt"));
            if (RequireTool("7z")) {
                r = mvtest::Run("7z t " + Quote(archive.string()));
                EXPECT_EQ(r.exitCode, 0) << r.output;
            }
        } else {
            EXPECT_TRUE(bytes == first);
        }
    }
}

TEST(MultiCoreWriters, CancelInALargeMemberKeepsTheOldArchive) {
    TempDir t;
    MakeSources(t / "src");
    const fs::path archive = t / "old.zip";
    {
        TZip zip;
        zip.SetArchiveFile(archive.string());
        zip.FileSpecList().push_back((t / "src" / "small.txt").string());
        zip.Compress();
        ASSERT_EQ(zip.LastError(), 0);
    }
    const auto old = ReadFileBytes(archive);
    for (unsigned threads : {1u, 8u}) {
        SCOPED_TRACE(threads);
        TThreads use(threads);
        TZip zip;
        zip.SetArchiveFile(archive.string());
        zip.FileSpecList().push_back((t / "src" / "big.txt").string());
        int calls = 0;
        zip.OnProgress = [&](TObject*, uint8_t, uint8_t) {
            // Cancels on the third progress event, part way through big.txt, which spans several
            // pieces.
            if (++calls == 3) zip.SetCancel(true);
        };
        zip.Compress();
        // The same code the cancel between files expects; the archive bytes must still equal old
        // on both thread counts.
        EXPECT_EQ(zip.LastError(), 25400);
        EXPECT_TRUE(ReadFileBytes(archive) == old);
    }
}

TEST(MultiCoreWriters, FilesOfARunSameArchiveAndEventsForAnyThreadCount) {
    MV_REQUIRE_TOOL("unzip");
    TempDir t;
    MakeRun(t / "src");
    TLoggedZip first;
    for (unsigned threads : {1u, 2u, 3u, 8u}) {
        SCOPED_TRACE(threads);
        TThreads use(threads);
        const fs::path archive = t / ("a" + std::to_string(threads) + ".zip");
        TLoggedZip got = ZipLogged(t / "src", archive);
        ASSERT_EQ(got.error, 0);
        // The one-thread pass runs first and becomes the reference for events and bytes.
        if (threads == 1) {
            first = got;
            auto r = mvtest::Run("unzip -tq " + Quote(archive.string()));
            EXPECT_EQ(r.exitCode, 0) << r.output;
            fs::create_directories(t / "back");
            r = mvtest::Run("unzip -q " + Quote(archive.string()) + " -d " + Quote((t / "back").string()));
            EXPECT_EQ(r.exitCode, 0) << r.output;
            size_t files = 0;
            for (auto& e : fs::recursive_directory_iterator(t / "src")) {
                if (!e.is_regular_file()) continue;
                ++files;
                EXPECT_TRUE(ReadFileBytes(t / "back" / fs::relative(e.path(), t / "src")) == ReadFileBytes(e.path()))
                    << e.path();
            }
            // 14 rounds of two files each make 28, plus empty.txt, packed.zip, one.txt,
            // oneplus.txt and two.txt, giving 33.
            EXPECT_EQ(files, 33u);
            for (const auto& e : got.events) EXPECT_EQ(e.find("other thread"), std::string::npos) << e;
        } else {
            EXPECT_TRUE(got.bytes == first.bytes);
            // The events must equal the one-thread list, which has no " (other thread)" suffix, so
            // with workers every event must also fire on the calling thread, in the same order.
            EXPECT_EQ(got.events, first.events);
        }
    }
}

TEST(MultiCoreWriters, CancelBetweenFilesOfARunKeepsTheOldArchive) {
    TempDir t;
    MakeRun(t / "src");
    const fs::path archive = t / "old.zip";
    // lone.txt sits outside src so the run's wildcard does not pick it up again.
    WriteFileBytes(t / "lone.txt", TextBytes(2000, 5));
    {
        TZip zip;
        zip.SetArchiveFile(archive.string());
        zip.FileSpecList().push_back((t / "lone.txt").string());
        zip.Compress();
        ASSERT_EQ(zip.LastError(), 0);
    }
    const auto old = ReadFileBytes(archive);
    std::vector<std::string> firstEvents;
    for (unsigned threads : {1u, 8u}) {
        SCOPED_TRACE(threads);
        TThreads use(threads);
        TLoggedZip got = ZipLogged(t / "src", archive, [](TZip& zip, const std::string&, int count) {
            // Cancels from inside the begin event whose count argument is 6.
            if (count == 6) zip.SetCancel(true);
        });
        EXPECT_EQ(got.error, 25400);
        EXPECT_TRUE(ReadFileBytes(archive) == old);
        // Nothing after the cancel: the same events with or without workers.
        if (threads == 1)
            firstEvents = got.events;
        else
            EXPECT_EQ(got.events, firstEvents);
        size_t left = 0;
        // A directory_iterator does not recurse, so src and its files are not counted, only loose
        // files in the temp folder.
        for (auto& e : fs::directory_iterator(t.Path())) left += e.is_regular_file() ? 1 : 0;
        EXPECT_EQ(left, 2u); // old.zip and lone.txt: no temporary file stays
    }
}

TEST(MultiCoreWriters, AFileChangedBeforeItsTurnIsStoredAsItStandsThen) {
    MV_REQUIRE_TOOL("unzip");
    TempDir t;
    std::vector<uint8_t> first;
    const auto when = fs::file_time_type::clock::now() - std::chrono::hours(72);
    for (unsigned threads : {1u, 8u}) {
        SCOPED_TRACE(threads);
        TThreads use(threads);
        // src is rebuilt with the same `when` each pass, so both thread counts start from
        // identical inputs.
        fs::remove_all(t / "src");
        MakeRun(t / "src", when);
        // Late files are rewritten in place (same size and time, other bytes)
        // as their turn begins: by then the workers have read them ahead, and
        // those bytes no longer hold.
        const std::vector<std::pair<std::string, fs::path>> changed = {
            {"two.txt", t / "src" / "a" / "b" / "two.txt"}, {"r13.bin", t / "src" / "a" / "r13.bin"}};
        auto mutate = [&](const fs::path& p) {
            auto d = ReadFileBytes(p);
            // Flips one byte in each 4096: r13.bin's 10100 bytes change at offsets 0, 4096 and
            // 8192.
            for (size_t i = 0; i < d.size(); i += 4096) d[i] ^= 0x5A;
            // Opening in|out writes over the file without truncating it, so the size stays the
            // same; the time is then put back, leaving only the contents different.
            std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
            f.write(reinterpret_cast<const char*>(d.data()), static_cast<std::streamsize>(d.size()));
            f.close();
            fs::last_write_time(p, when);
        };
        const fs::path archive = t / ("x" + std::to_string(threads) + ".zip");
        TLoggedZip got = ZipLogged(t / "src", archive, [&](TZip&, const std::string& name, int) {
            for (const auto& [n, p] : changed)
                if (name.ends_with(n)) mutate(p);
        });
        ASSERT_EQ(got.error, 0);
        for (const auto& [n, p] : changed) {
            // generic_string gives forward slashes, the form unzip takes for member names.
            const std::string member = fs::relative(p, t / "src").generic_string();
            auto r = mvtest::Run("unzip -p " + Quote(archive.string()) + " " + Quote(member) + " > " +
                                 Quote((t / "back").string()));
            EXPECT_EQ(r.exitCode, 0) << r.output;
            // Compared with the file as it is now, after the change made at its begin event.
            EXPECT_TRUE(ReadFileBytes(t / "back") == ReadFileBytes(p)) << member;
        }
        if (threads == 1)
            first = got.bytes;
        else
            EXPECT_TRUE(got.bytes == first);
    }
}

TEST(MultiCoreWriters, GZipOfManyFilesSameMembersForAnyThreadCount) {
    MV_REQUIRE_TOOL("gzip");
    TempDir t;
    MakeRun(t / "src");
    std::map<std::string, std::vector<uint8_t>> first;
    for (unsigned threads : {1u, 8u}) {
        SCOPED_TRACE(threads);
        TThreads use(threads);
        const fs::path out = t / ("out" + std::to_string(threads));
        fs::create_directories(out);
        TGZip gz;
        gz.SetArchiveFile((out / "x.gz").string());
        // No recursion is set, so only dir/a's own files count: the five rounds with i % 3 = 1
        // give ten, plus one.txt and oneplus.txt, making 12 separate .gz outputs.
        gz.FileSpecList().push_back((t / "src" / "a" / "*").string());
        gz.Compress();
        ASSERT_EQ(gz.LastError(), 0);
        std::map<std::string, std::vector<uint8_t>> got;
        for (auto& e : fs::directory_iterator(out)) got[e.path().filename().string()] = ReadFileBytes(e.path());
        EXPECT_EQ(got.size(), 12u);
        if (threads == 1) {
            first = got;
            // oneplus.txt crosses a piece boundary by one byte, and t13.txt is the largest text
            // file in a (120000 bytes).
            auto r = mvtest::Run("gzip -t " + Quote((out / "oneplus.txt.gz").string()) + " " +
                                 Quote((out / "t13.txt.gz").string()));
            EXPECT_EQ(r.exitCode, 0) << r.output;
        } else {
            EXPECT_TRUE(got == first);
        }
    }
}

TEST(MultiCoreWriters, OneProcessorGivenRunsOneWorker) {
    // As under taskset -c 0: the process may run on one processor only, so a
    // creation starts no workers; with the processors of the machine it does.
    TempDir t;
    MakeSources(t / "src");
    WriteFileBytes(t / "src" / "big2.txt", BigFile());
    // The most threads this process had while a ZIP was written, in a child
    // pinned to `processors` processors (0: as it is); -1 when it failed.
    auto mostThreads = [&](int processors) {
        // A child process is used so its affinity and its thread count in /proc are measured apart
        // from the test runner.
        const pid_t pid = fork();
        if (pid == 0) {
            if (processors > 0) {
                cpu_set_t mine, set;
                CPU_ZERO(&mine);
                CPU_ZERO(&set);
                sched_getaffinity(0, sizeof mine, &mine);
                // Keeps the first `processors` CPUs the process is already allowed, skipping ones
                // outside its mask.
                for (int c = 0, n = 0; c < CPU_SETSIZE && n < processors; ++c) {
                    if (!CPU_ISSET(c, &mine)) continue;
                    CPU_SET(c, &set);
                    ++n;
                }
                // 255 marks an affinity failure, which the parent maps to -1.
                if (sched_setaffinity(0, sizeof set, &set) != 0) _exit(255);
            }
            int most = 0;
            TZip zip;
            zip.SetArchiveFile((t / ("p" + std::to_string(processors) + ".zip")).string());
            zip.FileSpecList().push_back((t / "src" / "*").string());
            zip.SetRecurseDirs(true);
            zip.OnProgress = [&most](TObject*, uint8_t, uint8_t) {
                int n = 0;
                // Each entry of /proc/self/task is one thread of the process, sampled at every
                // progress event.
                for ([[maybe_unused]] auto& e : fs::directory_iterator("/proc/self/task")) ++n;
                most = std::max(most, n);
            };
            zip.Compress();
            // _exit runs no destructors of the child's copied objects, TempDir among them, and the
            // count is capped at 200 so it never reaches 254 or 255, the failure codes.
            _exit(zip.LastError() ? 254 : std::min(most, 200));
        }
        int status = 0;
        // -1 when fork or waitpid fails or the child did not exit normally.
        if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status) >= 254 ? -1 : WEXITSTATUS(status);
    };
    // Pinned to one processor, only the calling thread may ever be seen.
    EXPECT_EQ(mostThreads(1), 1);
    cpu_set_t mine;
    CPU_ZERO(&mine);
    sched_getaffinity(0, sizeof mine, &mine);
    if (CPU_COUNT(&mine) >= 2) {
        EXPECT_GT(mostThreads(2), 1); // the probe sees workers where there are some
        // Archives written by different children, with one worker and with several, must hold the
        // same bytes.
        EXPECT_EQ(ReadFileBytes(t / "p1.zip"), ReadFileBytes(t / "p2.zip"));
    }
}
