/*
 * Helpers shared by the tests: temporary folders that are removed with their contents, whole-file
 * reads and writes, repeatable pseudo-random and word-like test data, shell commands run with
 * their output captured, and the corpus manifest parsed into entries. The paths of fixtures,
 * corpus, sources, build tree and mvarc come from build-time macros, and the corpus folder can be
 * overridden by MV_CORPUS_DIR. Run and Quote underlie the tool checks, the peer listings and
 * MvarcFileNames.
 */
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace mvtest {

namespace {

// The stop signals as a user's program starts with them. A test program started
// from a shell that ignores SIGINT (a background job's does) would pass the
// ignoring on to every process it forks, and the code under test leaves an ignored
// signal ignored: the tests that stop a run with SIGINT would wait for ever. Set
// before any test runs, so that the first stop handler the code installs in this
// process (once per process) finds the defaults.
[[maybe_unused]] const bool stopSignalsAtDefaults = [] {
    for (int sig : {SIGINT, SIGTERM}) {
        struct sigaction now {};
        // With SA_SIGINFO set, the handler lives in sa_sigaction, so sa_handler is only read when
        // that flag is clear.
        if (::sigaction(sig, nullptr, &now) == 0 && !(now.sa_flags & SA_SIGINFO) && now.sa_handler == SIG_IGN)
            std::signal(sig, SIG_DFL);
    }
    return true;
}();

} // namespace

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp.
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/mvtest-XXXXXX";
    // mkdtemp rewrites the XXXXXX in place, so it needs a writable, NUL-terminated buffer rather
    // than the string's own storage.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    path = buf.data();
}

TempDir::~TempDir() {
    std::error_code ec;
    // Make everything writable first so read-only fixtures can be removed.
    for (auto it = fs::recursive_directory_iterator(path, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        // Adding owner rights lets remove_all enter and delete folders a test made read-only;
        // every error is collected in ec, so the destructor never throws.
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(path, ec);
}

std::vector<uint8_t> ReadFileBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + p.string());
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteFileBytes(const fs::path& p, const std::vector<uint8_t>& data) {
    if (p.has_parent_path()) fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    if (!out) throw std::runtime_error("cannot write " + p.string());
}

void WriteFileText(const fs::path& p, const std::string& text) {
    WriteFileBytes(p, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
    std::vector<uint8_t> out(n);
    // A xorshift state of zero would stay zero for ever, so seed 0 is replaced by a fixed nonzero
    // start.
    uint32_t x = seed ? seed : 0x9e3779b9u;
    for (auto& b : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // Each byte is the top eight bits of the 32-bit state after one xorshift step with shifts
        // 13, 17 and 5, so a given seed always gives the same bytes.
        b = static_cast<uint8_t>(x >> 24);
    }
    return out;
}

std::vector<uint8_t> TextBytes(size_t n, uint32_t seed) {
    static const char* words[] = {"archive", "the", "of", "Morvelan", "data", "and", "file", "zip",
                                  "compress", "a", "disk", "entry", "header", "to", "in", "window"};
    std::vector<uint8_t> out;
    out.reserve(n + 16);
    auto r = RandomBytes(n / 2 + 16, seed);
    size_t i = 0;
    while (out.size() < n) {
        // The low four bits pick one of the 16 words; the random bytes are indexed modulo their
        // count, so they wrap when n is large.
        const char* w = words[r[i++ % r.size()] & 15];
        out.insert(out.end(), w, w + std::char_traits<char>::length(w));
        // A newline follows a word when the next byte's low three bits are zero, about one word in
        // eight.
        out.push_back((r[i % r.size()] & 7) == 0 ? '\n' : ' ');
    }
    // The last word usually overshoots n; here it is cut, so the size is exactly n.
    out.resize(n);
    return out;
}

RunResult Run(const std::string& commandLine, const fs::path& cwd) {
    // Errors are merged into the same captured output.
    std::string cmd = commandLine + " 2>&1";
    if (!cwd.empty()) cmd = "cd " + Quote(cwd.string()) + " && " + cmd;
    RunResult r;
    FILE* pipe = popen(cmd.c_str(), "r");
    if (!pipe) return r;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0) r.output.append(buf.data(), n);
    int status = pclose(pipe);
    // A command ended by a signal reports -1, as does one whose status is not a normal exit.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        // Inside single quotes nothing is special but the quote itself, which is closed, escaped
        // and reopened: it's becomes 'it'\''s'.
        if (c == '\'') q += "'\\''";
        else q += c;
    }
    return q + "'";
}

bool HaveTool(const std::string& name) {
    return Run("command -v " + Quote(name) + " >/dev/null").exitCode == 0;
}

std::set<std::string> PeerZipNames(const std::string& zip) {
    const auto r = Run("unzip -Z1 " + Quote(zip));
    std::set<std::string> names;
    std::istringstream in(r.output);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) names.insert(line);
    return names;
}

bool RequireTool(const std::string& name) {
    if (HaveTool(name)) return true;
    // ADD_FAILURE fails the test but lets it go on; the false return tells the caller to stop.
    ADD_FAILURE() << "peer tool " << name << " is not installed (scripts/deps.sh installs it)";
    return false;
}

fs::path CorpusDir() {
    if (const char* env = std::getenv("MV_CORPUS_DIR"); env && *env) return env;
    return MV_CORPUS_DIR;
}

static std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> cols;
    std::string cur;
    for (char c : line) {
        if (c == '\t') {
            cols.push_back(cur);
            cur.clear();
        } else if (c != '\r') {
            cur += c;
        }
    }
    cols.push_back(cur);
    return cols;
}

std::vector<CorpusEntry> ReadManifest() {
    std::ifstream in(CorpusDir() / "MANIFEST.tsv");
    if (!in) throw std::runtime_error("corpus manifest not found under " + CorpusDir().string());
    std::vector<CorpusEntry> out;
    std::string line;
    std::getline(in, line); // column titles
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        auto c = SplitTabs(line);
        // Rows with fewer than twelve columns are skipped; columns 3 to 5 and 8 are not read.
        if (c.size() < 12) continue;
        CorpusEntry e;
        e.path = c[0];
        e.format = c[1];
        e.features = c[2];
        e.password = c[6];
        e.size = std::stoull(c[7]);
        std::stringstream ls(c[9]);
        std::string item;
        while (std::getline(ls, item, ';')) {
            while (!item.empty() && item.front() == ' ') item.erase(item.begin());
            if (item.empty()) continue;
            auto p2 = item.rfind('|');
            // The item is split at its last two bars, so a name may itself hold '|': "a|b|12|1f"
            // gives name "a|b", size 12 and CRC 0x1f; an item with a single bar is skipped.
            auto p1 = p2 == std::string::npos ? p2 : item.rfind('|', p2 - 1);
            if (p1 == std::string::npos) continue;
            CorpusEntry::Member m;
            m.name = item.substr(0, p1);
            try { // items such as "name|symlink|target" carry no size and CRC
                m.size = std::stoull(item.substr(p1 + 1, p2 - p1 - 1));
                m.crc = static_cast<uint32_t>(std::stoul(item.substr(p2 + 1), nullptr, 16));
            } catch (const std::exception&) {
                continue;
            }
            e.listing.push_back(m);
        }
        e.verifiedBy = c[10];
        e.extraction = c[11];
        out.push_back(std::move(e));
    }
    return out;
}

fs::path FixtureDir() { return MV_FIXTURE_DIR; }
fs::path SourceDir() { return MV_SOURCE_DIR; }
std::string MvarcPath() { return MVARC_PATH; }

std::vector<std::string> MvarcFileNames(const fs::path& archive) {
    const auto r = Run(Quote(MvarcPath()) + " list " + Quote(archive.string()));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    std::vector<std::string> names;
    std::istringstream in(r.output);
    for (std::string line; std::getline(in, line);) {
        const std::string name = line.substr(0, line.find('\t'));
        // Only tab-separated lines count; the "total" line and folders (names ending in '/') are
        // left out.
        if (name != "total" && !name.empty() && name.back() != '/' && line.find('\t') != std::string::npos)
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}
fs::path BuildDir() { return MV_BUILD_TREE; }

uint32_t ReferenceCrc32(const uint8_t* data, size_t n) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        // This is the reflected CRC-32 with polynomial 0xEDB88320, one bit at a time: 0u - (crc &
        // 1) is all ones when the low bit is set, so the polynomial is XORed in only then.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

} // namespace mvtest
