/*
 * A shared harness for the benchmark sections. Sections are kept in one static list, and `main`
 * runs each of them, or only the one named on the command line, passing the quick flag on to it.
 * The helpers build input corpora from system files and from a fixed generator. They time work by
 * the median wall time, by the best CPU time of the calling thread or by shell commands, and they
 * format table rows. `CodecInputs` builds its inputs once for each value of the quick flag and
 * then returns the same vectors.
 */
#include "Bench.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <time.h>

namespace mvbench {

// A function-local static is built on first use, so a registrar in another file's static
// initialisation can add a section before `main` runs.
std::vector<Section>& Sections() {
    static std::vector<Section> sections;
    return sections;
}

// The value at index size/2 of the sorted times: with 5 reps that is the third, and with 4 reps
// the upper of the two middle ones. `reps` must be at least 1, since `t[0]` is read.
double MedianSeconds(int reps, const std::function<void()>& fn) {
    std::vector<double> t;
    for (int i = 0; i < reps; ++i) {
        auto a = std::chrono::steady_clock::now();
        fn();
        auto b = std::chrono::steady_clock::now();
        t.push_back(std::chrono::duration<double>(b - a).count());
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

// Paths are read in sorted order until `out` holds `limit` bytes, and the last file read may
// overshoot before the final trim. An empty suffix takes every regular file, and an iterator error
// ends the walk, keeping what was found so far.
static void AppendFiles(std::vector<uint8_t>& out, const std::filesystem::path& dir, size_t limit,
                        const std::string& suffix) {
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file(ec) && (suffix.empty() || it->path().string().ends_with(suffix)))
            files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
        if (out.size() >= limit) break;
        std::ifstream in(f, std::ios::binary);
        out.insert(out.end(), std::istreambuf_iterator<char>(in), {});
    }
    if (out.size() > limit) out.resize(limit);
}

std::vector<Corpus> StandardCorpora(bool quick) {
    // 1 MiB in quick mode, 16 MiB otherwise.
    size_t size = quick ? (1u << 20) : (16u << 20);
    std::vector<Corpus> out;
    Corpus text{"text", {}};
    AppendFiles(text.data, "/usr/share/common-licenses", size, "");
    // Appends a copy of the text's own prefix until it reaches `size`: 300 KiB grows to 600 KiB,
    // then by 424 KiB to 1024 KiB.
    while (!text.data.empty() && text.data.size() < size)
        text.data.insert(text.data.end(), text.data.begin(),
                         text.data.begin() + std::min(text.data.size(), size - text.data.size()));
    out.push_back(std::move(text));
    Corpus src{"headers", {}};
    AppendFiles(src.data, "/usr/include", size, ".h");
    out.push_back(std::move(src));
    Corpus rnd{"random", std::vector<uint8_t>(size)};
    // An xorshift generator with a fixed seed, so the random corpus is the same on every run.
    uint32_t x = 12345;
    for (auto& b : rnd.data) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x);
    }
    out.push_back(std::move(rnd));
    out.push_back({"zeros", std::vector<uint8_t>(size)});
    // Drops corpora whose directories gave nothing, so every corpus returned is non-empty, which
    // the modulo in `InterleavedCorpora` relies on.
    out.erase(std::remove_if(out.begin(), out.end(), [](const Corpus& c) { return c.data.empty(); }),
              out.end());
    return out;
}

std::vector<uint8_t> InterleavedCorpora(bool quick) {
    auto corpora = StandardCorpora(quick);
    const size_t want = quick ? (4u << 20) : (64u << 20);
    const size_t piece = 256 * 1024;
    std::vector<uint8_t> out;
    size_t at = 0;
    while (out.size() < want && !corpora.empty()) {
        for (auto& c : corpora) {
            // Every corpus is read at the same running offset, wrapped by its own size. For
            // example, with 1 MiB corpora and `at` = 1 MiB, each one starts again at 0.
            size_t from = at % c.data.size();
            // `k` falls below `piece` when a corpus's size is not a multiple of 256 KiB.
            size_t k = std::min(piece, c.data.size() - from);
            out.insert(out.end(), c.data.begin() + long(from), c.data.begin() + long(from + k));
        }
        at += piece;
    }
    // Each round adds a piece from every corpus, so the last round may overshoot `want`.
    out.resize(std::min(out.size(), want));
    return out;
}

// Regular files of at least `minSize` bytes under `dir` (recursively or not),
// sorted by name, appended until `out` holds `limit` bytes.
static void AppendTree(std::vector<uint8_t>& out, const std::filesystem::path& dir, size_t limit,
                       const std::string& suffix, bool recursive, uintmax_t minSize) {
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    // Skipping unreadable directories keeps one denied folder from ending the whole walk.
    const auto opts = std::filesystem::directory_options::skip_permission_denied;
    auto take = [&](const std::filesystem::directory_entry& e) {
        if (e.is_regular_file(ec) && !e.is_symlink(ec) && e.file_size(ec) >= minSize &&
            (suffix.empty() || e.path().string().ends_with(suffix)))
            files.push_back(e.path());
    };
    if (recursive) {
        for (auto it = std::filesystem::recursive_directory_iterator(dir, opts, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            take(*it);
    } else {
        for (auto it = std::filesystem::directory_iterator(dir, opts, ec);
             !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
            take(*it);
    }
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
        if (out.size() >= limit) break;
        std::ifstream in(f, std::ios::binary);
        out.insert(out.end(), std::istreambuf_iterator<char>(in), {});
    }
    if (out.size() > limit) out.resize(limit);
}

// Repeats `data` until it holds `size` bytes.
static void FillTo(std::vector<uint8_t>& data, size_t size) {
    while (!data.empty() && data.size() < size)
        data.insert(data.end(), data.begin(), data.begin() + long(std::min(data.size(), size - data.size())));
}

const std::vector<Corpus>& CodecInputs(bool quick) {
    static std::vector<Corpus> cache[2];
    auto& inputs = cache[quick ? 1 : 0];
    if (!inputs.empty()) return inputs;
    const size_t size = quick ? (512u << 10) : (32u << 20);
    std::vector<uint8_t> text, binary;
    // Headers come first, and licenses fill whatever room remains under `size`.
    AppendTree(text, "/usr/include", size, ".h", true, 0);
    AppendTree(text, "/usr/share/common-licenses", size, "", true, 0);
    FillTo(text, size);
    // Only the top level of each directory is read, and only files of at least 64 KiB.
    for (const char* dir : {"/usr/lib/x86_64-linux-gnu", "/usr/bin", "/usr/lib"})
        AppendTree(binary, dir, size, "", false, 65536);
    FillTo(binary, size);
    std::vector<uint8_t> mixed;
    mixed.reserve(size);
    const size_t stretch = quick ? (64u << 10) : (512u << 10);
    uint32_t x = 12345;
    // The stretches cycle through text, binary, random and zeros, and `from` advances one stretch
    // per cycle. In quick mode, 64 KiB stretches in 512 KiB give two cycles, and at i = 5 the
    // binary is read from 64 KiB.
    for (size_t i = 0; mixed.size() < size; ++i) {
        const size_t from = (i / 4 * stretch) % size;
        const size_t n = std::min(stretch, size - mixed.size());
        switch (i % 4) {
        case 0: mixed.insert(mixed.end(), text.begin() + long(from), text.begin() + long(from + n)); break;
        case 1: mixed.insert(mixed.end(), binary.begin() + long(from), binary.begin() + long(from + n)); break;
        case 2:
            for (size_t k = 0; k < n; ++k) {
                x ^= x << 13;
                x ^= x >> 17;
                x ^= x << 5;
                mixed.push_back(static_cast<uint8_t>(x));
            }
            break;
        default: mixed.insert(mixed.end(), n, 0); break;
        }
    }
    inputs.push_back({"text", std::move(text)});
    inputs.push_back({"binary", std::move(binary)});
    inputs.push_back({"mixed", std::move(mixed)});
    return inputs;
}

// Processor time of the calling thread, in seconds.
static double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Each round runs every function once in turn, so all of them meet similar machine conditions. The
// minimum CPU time of the calling thread is kept for each, so work done on other threads is not
// counted.
std::vector<double> TakingTurns(int rounds, const std::vector<std::function<void()>>& fns) {
    std::vector<double> best(fns.size(), 0);
    for (int r = 0; r < rounds; ++r)
        for (size_t i = 0; i < fns.size(); ++i) {
            const double a = ThreadSeconds();
            fns[i]();
            const double t = ThreadSeconds() - a;
            if (r == 0 || t < best[i]) best[i] = t;
        }
    return best;
}

double TimeCommand(const std::string& command, int reps) {
    bool ok = true;
    // After a failed run, `ok` short-circuits, so later reps time no command, and the result is
    // -1.
    double t = MedianSeconds(reps, [&] { ok = ok && std::system(command.c_str()) == 0; });
    return ok ? t : -1;
}

void PrintRow(const std::vector<std::string>& cells, const std::vector<int>& widths) {
    for (size_t i = 0; i < cells.size(); ++i) {
        int w = i < widths.size() ? widths[i] : 12;
        // The first column is left-aligned and the rest right-aligned. Cells beyond `widths` get a
        // width of 12.
        std::printf(i == 0 ? "%-*s" : "%*s", w, cells[i].c_str());
    }
    std::printf("\n");
}

std::string Fixed(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

} // namespace mvbench

int main(int argc, char** argv) {
    bool quick = false;
    std::string only;
    // Any argument other than `--quick` names the single section to run, and the last such
    // argument wins.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0)
            quick = true;
        else
            only = argv[i];
    }
    for (const auto& s : mvbench::Sections()) {
        if (!only.empty() && s.name != only) continue;
        std::cout << "\n== " << s.name << (quick ? " (quick)" : "") << "\n";
        s.run(quick);
    }
    return 0;
}
