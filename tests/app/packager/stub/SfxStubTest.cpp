// The installer's own rules (codes, arguments, names) and what it does with a
// container holding entries that would land outside the target.
#include "app/packager/stub/SfxContainer.h"
#include "app/packager/stub/SfxExtract.h"
#include "app/packager/stub/SfxRun.h"
#include "app/packager/stub/SfxUi.h"
#include "archive/framework/Crc.h"
#include "archive/framework/ZipRecords.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DesktopFixture.h"
#include "tests/support/FakeDialogs.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <optional>
#include <set>
#include <sstream>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace mv::sfx {
namespace fs = mvtest::fs;
namespace {

using mvtest::TempDir;

TEST(SfxStub, FolderCodes) {
    ::setenv("HOME", "/home/u", 1);
    ::setenv("XDG_DATA_HOME", "/home/u/.data", 1);
    ::setenv("TMPDIR", "/scratch", 1);
    struct Row {
        std::string in, out;
    };
    const Row rows[] = {
        {"%e", "/opt/inst"},           {"%e\\sub", "/opt/inst/sub"},     {"%t/x", "/scratch/x"},
        {"%s", "/home/u/.local/lib"},  {"%w", "/home/u/.data"},          {"%v\\Apps", "/home/u/Apps"},
        {"%p\\Tool", "/home/u/.local/opt/Tool"}, {"100%%", "100%"},     {"%q stays", "%q stays"},
        {"plain", "plain"},
    };
    for (const Row& r : rows) EXPECT_EQ(ExpandFolderCodes(r.in, "/opt/inst"), r.out) << r.in;
    const std::string random = ExpandFolderCodes("/tmp/%r", "");
    EXPECT_EQ(random.size(), 5u + 8u);
    EXPECT_NE(random, ExpandFolderCodes("/tmp/%r", ""));
    ::unsetenv("TMPDIR");
}

TEST(SfxStub, MessageCodes) {
    const std::map<char, std::string> v = {{'d', "/dest"}, {'f', "a.txt"}, {'e', "107"}, {'n', "2"}};
    EXPECT_EQ(ExpandMessageCodes("Error #%e in %f under %d, disk %n, 5%%", v),
              "Error #107 in a.txt under /dest, disk 2, 5%");
    EXPECT_EQ(ExpandMessageCodes("%s on %x", v), " on %x");
}

TEST(SfxStub, ArgumentsSplitLikeAShellWithoutOne) {
    EXPECT_EQ(SplitArguments("  -a  'b c' \"d \\\"e\\\"\" f\\ g $HOME;ls "),
              (std::vector<std::string>{"-a", "b c", "d \"e\"", "f g", "$HOME;ls"}));
    EXPECT_TRUE(SplitArguments("   ").empty());
    EXPECT_EQ(SplitArguments("''"), std::vector<std::string>{""});
}

TEST(SfxStub, EntryNamesAndDesktopIds) {
    struct Row {
        std::string stored, safe;
    };
    const Row rows[] = {{"a/b.txt", "a/b.txt"}, {"a\\b.txt", "a/b.txt"}, {"./a//b", "a/b"},
                        {"../x", ""},           {"/etc/x", ""},          {"a/../../x", ""},
                        {"C:\\x", ""},          {"dir/", "dir"}};
    for (const Row& r : rows) EXPECT_EQ(SafeEntryName(r.stored), r.safe) << r.stored;
    EXPECT_EQ(DesktopId("My Tools 2.0!"), "my-tools-2-0");
    EXPECT_EQ(DesktopId("***"), "installer");
}

// A container made by hand: the stub, the settings block and a stored zip
// whose names are given as they stand.
void WriteContainer(const fs::path& out, const std::vector<std::pair<std::string, std::string>>& entries,
                    const std::map<std::string, std::string>& settings, const char* stub = "VzSfx16.bin") {
    std::vector<uint8_t> file = mvtest::ReadFileBytes(fs::path(MV_SFX_STUB_DIR) / stub);
    std::vector<uint8_t> block = {'M', 'V', 'S', 'F', 'X', '1', 0};
    for (const auto& [k, v] : settings) {
        const std::string field = k + "=" + std::to_string(v.size()) + ":" + v + "\n";
        block.insert(block.end(), field.begin(), field.end());
    }
    const size_t blockAt = file.size();
    file.insert(file.end(), block.begin(), block.end());
    std::vector<uint8_t> central;
    for (const auto& [name, data] : entries) {
        TZipLocalHeader h;
        h.VersionNeeded = 10;
        h.Crc32 = Crc32Of(reinterpret_cast<const uint8_t*>(data.data()), data.size());
        h.CompressedSize = h.UncompressedSize = static_cast<uint32_t>(data.size());
        h.NameLength = static_cast<uint16_t>(name.size());
        h.DosDateTime = 0x5A210000;
        TZipCentralRecord c;
        c.VersionMadeBy = 0x0314;
        c.VersionNeeded = 10;
        c.Crc32 = h.Crc32;
        c.CompressedSize = c.UncompressedSize = h.UncompressedSize;
        c.NameLength = h.NameLength;
        c.DosDateTime = h.DosDateTime;
        // Folders (names ending in "/") are private to their owner's group.
        c.ExternalAttributes = (name.ends_with("/") ? 040750u : 0100644u) << 16;
        c.LocalHeaderOffset = static_cast<uint32_t>(file.size());
        uint8_t raw[ZipCentralRecordSize];
        WriteZipLocalHeader(h, raw);
        file.insert(file.end(), raw, raw + ZipLocalHeaderSize);
        file.insert(file.end(), name.begin(), name.end());
        file.insert(file.end(), data.begin(), data.end());
        WriteZipCentralRecord(c, raw);
        central.insert(central.end(), raw, raw + ZipCentralRecordSize);
        central.insert(central.end(), name.begin(), name.end());
    }
    char locator[80];
    std::snprintf(locator, sizeof locator, "MVSFX1 %zu %zu %08X", blockAt, block.size(),
                  Crc32Of(block.data(), block.size()));
    const std::string comment = locator;
    TZipEndRecord end;
    end.EntriesOnDisk = end.EntriesTotal = static_cast<uint16_t>(entries.size());
    end.CentralSize = static_cast<uint32_t>(central.size());
    end.CentralOffset = static_cast<uint32_t>(file.size());
    end.CommentLength = static_cast<uint16_t>(comment.size());
    file.insert(file.end(), central.begin(), central.end());
    uint8_t raw[ZipEndRecordSize];
    WriteZipEndRecord(end, raw);
    file.insert(file.end(), raw, raw + ZipEndRecordSize);
    file.insert(file.end(), comment.begin(), comment.end());
    mvtest::WriteFileBytes(out, file);
    fs::permissions(out, fs::perms::owner_all);
}

// The installer run on a pseudo-terminal as a person would, with these variables
// set: each time it waits for an answer ("> ", or "<until>] " of a prefilled
// line) Enter is pressed. What the terminal showed, the exit status, the answers.
struct TTerminalRun {
    std::string screen;
    int status = -1;
    size_t answered = 0;
};
// answer, when given, is asked what to type at each prompt (by its number, with
// the screen so far) instead of Enter alone; started, when given, is told the
// installer's process.
TTerminalRun RunOnTerminal(const fs::path& installer, const std::map<std::string, std::string>& env,
                           const std::string& until = {},
                           const std::function<std::string(size_t, const std::string&)>& answer = {},
                           pid_t* started = nullptr) {
    TTerminalRun run;
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0) return run;
    if (started) *started = pid;
    if (pid == 0) {
        ::unsetenv("DISPLAY");
        ::unsetenv("MORVELAN_SFX_ANSWERS");
        for (const auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
        const std::string self = installer.string();
        execl(self.c_str(), self.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        pollfd p {master, POLLIN, 0};
        if (std::chrono::steady_clock::now() > deadline) break;
        if (poll(&p, 1, 200) <= 0) continue;
        char buf[512];
        const ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) break; // the installer ended
        run.screen.append(buf, static_cast<size_t>(n));
        size_t prompts = 0;
        for (size_t at = 0; (at = run.screen.find("> ", at)) != std::string::npos; ++at) ++prompts;
        prompts += !until.empty() && run.screen.find(until + "] ") != std::string::npos;
        for (; run.answered < prompts; ++run.answered) {
            const std::string typed = answer ? answer(run.answered, run.screen) : std::string("\r");
            if (write(master, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size())) break;
        }
    }
    run.status = mvtest::WaitFor(pid, 10); // killed when stuck
    close(master);
    return run;
}

// "--help" prints how the installer is called and ends with 0, before anything is
// read or asked; an argument it does not know is named, with the same text, and
// ends with 1.
TEST(SfxStub, HelpPrintsTheUsage) {
    TempDir dir;
    for (const char* stub : {"VzSfx32.bin", "VzSfx16.bin"}) {
        SCOPED_TRACE(stub);
        WriteContainer(dir / "t.run", {{"a.txt", "data"}}, {{"string.1", "Setup"}, {"message.3", "Welcome"}}, stub);
        const std::string installer = mvtest::Quote((dir / "t.run").string());
        auto r = mvtest::Run("env -u DISPLAY -u WAYLAND_DISPLAY " + installer + " --help 2>/dev/null </dev/null");
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_NE(r.output.find("usage: "), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("--target DIR"), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("Welcome"), std::string::npos) << r.output;
        r = mvtest::Run("env -u DISPLAY -u WAYLAND_DISPLAY " + installer + " --nonsense </dev/null");
        EXPECT_EQ(r.exitCode, 1) << r.output;
        EXPECT_NE(r.output.find("unknown argument --nonsense"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("--target DIR"), std::string::npos) << r.output;
        EXPECT_FALSE(fs::exists(dir / "a.txt"));
    }
}

// The terminal installer driven through a pseudo-terminal as a person would: Enter
// alone at each question takes its default (on past the welcome, the licence
// agreed, the folder offered, its creation confirmed, the closing box), each
// question is asked once, and the files arrive.
TEST(SfxStub, EnterAtEachTerminalQuestionTakesTheDefault) {
    TempDir dir;
    const fs::path target = dir / "offered/folder";
    WriteContainer(dir / "t.run", {{"a.txt", "data"}},
                   {{"string.1", "Setup"}, {"message.3", "Welcome"}, {"message.4", "Licence terms"},
                    {"message.5", "Choose the folder"}, {"folder", target.string()},
                    {"message.10", "%d does not exist. Create it ?"}, {"message.0", "All done."}});
    const TTerminalRun run = RunOnTerminal(dir / "t.run", {}, target.string());
    const std::string& screen = run.screen;
    EXPECT_EQ(run.status, 0) << screen;
    EXPECT_EQ(run.answered, 5u) << screen;
    for (const char* once : {"Welcome", "Licence terms", "Create it ?", "All done."}) {
        const size_t first = screen.find(once);
        EXPECT_NE(first, std::string::npos) << once << "\n" << screen;
        EXPECT_EQ(screen.find(once, first + 1), std::string::npos) << once << " asked twice\n" << screen;
    }
    EXPECT_EQ(mvtest::ReadFileBytes(target / "a.txt").size(), 4u);
}

// A long licence on a terminal goes through the pager, whole, and only its
// question is printed after it: the text does not scroll past the question.
TEST(SfxStub, ALongLicenceOnATerminalGoesThroughThePager) {
    TempDir dir;
    std::string licence;
    for (int i = 1; i <= 120; ++i) licence += "Licence line " + std::to_string(i) + "\r\n";
    const fs::path pager = dir / "pager";
    mvtest::WriteFileText(pager, "#!/bin/sh\ncp \"$1\" " + mvtest::Quote((dir / "paged").string()) + "\n");
    fs::permissions(pager, fs::perms::owner_all);
    fs::create_directories(dir / "out");
    // The default folder is the installer's own: the target is given by running it from there.
    WriteContainer(dir / "out/t.run", {{"a.txt", "data"}},
                   {{"string.1", "Setup"}, {"message.4", licence}, {"string.8", "Agreed to the licence?"},
                    {"button.11", "&Agree"}, {"button.12", "&Disagree"}});
    const TTerminalRun run = RunOnTerminal(dir / "out/t.run", {{"PAGER", pager.string()}});
    EXPECT_EQ(run.status, 0) << run.screen;
    EXPECT_EQ(run.answered, 1u) << run.screen;
    EXPECT_EQ(run.screen.find("Licence line 60"), std::string::npos) << run.screen;
    EXPECT_NE(run.screen.find("Agreed to the licence?"), std::string::npos) << run.screen;
    const auto paged = mvtest::ReadFileBytes(dir / "paged");
    const std::string text(paged.begin(), paged.end());
    EXPECT_NE(text.find("Licence line 1\nLicence line 2\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Licence line 120\n"), std::string::npos) << text;
    EXPECT_EQ(mvtest::ReadFileBytes(dir / "out/a.txt").size(), 4u);
}

// A damaged member is reported before the first question (nothing is asked that
// could not lead to an installation), and nothing is written.
TEST(SfxStub, ADamagedMemberIsFoundBeforeTheFirstQuestion) {
    TempDir dir;
    WriteContainer(dir / "t.run", {{"a.txt", "data"}, {"b.txt", "more"}},
                   {{"string.1", "Setup"}, {"message.3", "Welcome"}, {"message.4", "Licence terms"}});
    auto bytes = mvtest::ReadFileBytes(dir / "t.run");
    const std::string all(bytes.begin(), bytes.end());
    const size_t at = all.find("b.txtmore");
    ASSERT_NE(at, std::string::npos);
    bytes[at + 5] ^= 0x20; // "More": its CRC no longer matches
    mvtest::WriteFileBytes(dir / "t.run", bytes);
    fs::permissions(dir / "t.run", fs::perms::owner_all);
    mvtest::WriteFileText(dir / "answers", "1\n1\n");
    fs::create_directories(dir / "out");
    const auto r = mvtest::Run("MORVELAN_SFX_ANSWERS=" + mvtest::Quote((dir / "answers").string()) + " " +
                               mvtest::Quote((dir / "t.run").string()) + " --target " +
                               mvtest::Quote((dir / "out").string()));
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("b.txt"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Welcome"), std::string::npos) << r.output;
    EXPECT_TRUE(fs::is_empty(dir / "out"));
}

// The installer's icon is written into the user's icons only for the desktop
// entries that show it.
TEST(SfxStub, TheIconIsSavedOnlyWithADesktopEntry) {
    TempDir dir;
    struct Row {
        const char* what;
        std::map<std::string, std::string> extra;
        bool icon;
    };
    const Row rows[] = {
        {"no entries", {}, false},
        {"a group without items", {{"group", "Tools"}}, false},
        {"a group item", {{"group", "Tools"}, {"group.items", "%d/a.txt|A"}}, true},
        {"an association", {{"assoc", "%d/a.txt|.mvq|Q file"}}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const fs::path work = dir / row.what;
        std::map<std::string, std::string> settings = {{"string.1", "Setup"}, {"icon", "ICONDATA"}};
        settings.insert(row.extra.begin(), row.extra.end());
        WriteContainer(work / "t.run", {{"a.txt", "data"}}, settings);
        fs::create_directories(work / "out");
        const auto r = mvtest::Run("HOME=" + mvtest::Quote((work / "home").string()) + " XDG_DATA_HOME=" +
                                   mvtest::Quote((work / "data").string()) + " XDG_CONFIG_HOME=" +
                                   mvtest::Quote((work / "config").string()) + " " +
                                   mvtest::Quote((work / "t.run").string()) + " --quiet --target " +
                                   mvtest::Quote((work / "out").string()));
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(fs::exists(work / "data/icons"), row.icon);
    }
}

// A window's answers for the extraction: the bar's values, and Cancel pressed
// once it reaches cancelAt.
class TRecordingUi : public TSfxUi {
public:
    int Choose(const std::string&, const std::string&, const std::vector<std::string>&, int, int d) override {
        return d;
    }
    bool AskText(const std::string&, const std::string&, std::string&, bool, bool) override { return true; }
    bool Progress(int percent, const std::string&, const std::string&, const std::string& file) override {
        if (file.empty()) Percents.push_back(percent);
        return percent < CancelAt;
    }
    void ShowFile(const std::string&, const std::string&) override {}
    std::vector<int> Percents;
    int CancelAt = 1000;
};

// The copy of a large member moves the bar by its bytes, and the window's Cancel
// is heeded inside the member: the copy stops there, the partial file is removed
// and nothing after it is written.
TEST(SfxStub, ProgressByBytesAndCancelInsideAMember) {
    TempDir dir;
    std::string big(2u << 20, 'x');
    for (size_t i = 0; i < big.size(); i += 4096) big[i] = static_cast<char>('a' + i / 4096 % 26);
    WriteContainer(dir / "t.run", {{"big.bin", big}, {"after.txt", "after"}}, {{"string.0", "Copying"}});
    for (const int cancelAt : {1000, 30}) {
        SCOPED_TRACE(cancelAt);
        const fs::path target = dir / ("out" + std::to_string(cancelAt));
        fs::create_directories(target);
        TSfxContainer c((dir / "t.run").string());
        TRecordingUi ui;
        ui.CancelAt = cancelAt;
        TSfxFailureTexts texts(c);
        TSfxExtraction x(c, ui, texts);
        x.Folder = target.string();
        x.Button = [](int) { return std::string("OK"); };
        x.ConfirmCancel = [] { return true; };
        const int r = x.Run();
        const auto inside = std::count_if(ui.Percents.begin(), ui.Percents.end(), [](int p) { return p > 5 && p < 30; });
        EXPECT_GE(inside, 5) << "the bar moved only between members";
        if (cancelAt == 1000) {
            EXPECT_EQ(r, 0);
            EXPECT_EQ(mvtest::ReadFileBytes(target / "big.bin").size(), big.size());
        } else {
            EXPECT_EQ(r, 2);
            EXPECT_LT(ui.Percents.back(), 40) << "the copy went on after Cancel";
            EXPECT_TRUE(fs::is_empty(target)) << "a partial or later file was left";
        }
    }
}

TEST(SfxStub, EntriesThatWouldLeaveTheTargetAreRefused) {
    TempDir dir;
    fs::create_directories(dir / "deep/target");
    WriteContainer(dir / "hostile.run",
                   {{"ok.txt", "fine"}, {"../evil.txt", "x"}, {"/tmp/mv-sfx-abs.txt", "x"},
                    {"sub/../../../evil2.txt", "x"}, {"sub\\inner.txt", "inner"}},
                   {{"message.1", "Error #%e"}, {"button.0", "OK"}});
    const auto r = mvtest::Run(mvtest::Quote((dir / "hostile.run").string()) + " --quiet --target " +
                               mvtest::Quote((dir / "deep/target").string()));
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_EQ(mvtest::ReadFileBytes(dir / "deep/target/ok.txt").size(), 4u);
    EXPECT_EQ(mvtest::ReadFileBytes(dir / "deep/target/sub/inner.txt").size(), 5u);
    EXPECT_FALSE(fs::exists(dir / "deep/evil.txt"));
    EXPECT_FALSE(fs::exists(dir / "evil2.txt"));
    EXPECT_FALSE(fs::exists("/tmp/mv-sfx-abs.txt"));
}

// An installer copied over several disks, run from the first: it goes on from a
// copy of its code in the temporary folder (the disk is not held), asks in its
// terminal for each next disk (again while the disk just read is still in),
// joins the parts and installs; a cancel at the second disk installs nothing.
// Whatever the end, nothing is left in the temporary folder. (A part is put in
// by writing over the installer's file, which fails while it is running.)
TEST(SfxStub, AnInstallerOverSeveralDisksAsksForEachNextDisk) {
    TempDir dir;
    const fs::path target = dir / "target";
    WriteContainer(dir / "whole.run", {{"a.txt", std::string(3000, 'a')}, {"b.txt", std::string(3000, 'b')}},
                   {{"string.1", "Setup"}, {"span", "1"}, {"message.8", "Insert disk %n now."},
                    {"folder", target.string()}});
    const std::vector<uint8_t> whole = mvtest::ReadFileBytes(dir / "whole.run");
    const size_t stub = mvtest::ReadFileBytes(fs::path(MV_SFX_STUB_DIR) / "VzSfx16.bin").size();
    const size_t cuts[] = {0, stub + 2000, stub + 4500, whole.size()};
    std::vector<std::vector<uint8_t>> parts;
    for (int i = 0; i < 3; ++i)
        parts.emplace_back(whole.begin() + static_cast<ptrdiff_t>(cuts[i]), whole.begin() + static_cast<ptrdiff_t>(cuts[i + 1]));
    const fs::path drive = dir / "drive";
    const fs::path tmp = dir / "tmp";
    fs::create_directories(tmp);
    auto insert = [&](int disk) {
        mvtest::WriteFileBytes(drive / "setup.run", parts[static_cast<size_t>(disk - 1)]);
        fs::permissions(drive / "setup.run", fs::perms::owner_all);
    };
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "installed");
        fs::remove_all(target);
        insert(1);
        int askedFor2 = 0, askedFor3 = 0;
        const TTerminalRun run = RunOnTerminal(drive / "setup.run", {{"TMPDIR", tmp.string()}}, {},
                                               [&](size_t, const std::string& screen) -> std::string {
            const std::string question = screen.substr(screen.rfind("== Setup =="));
            if (question.find("Insert disk 2 now.") != std::string::npos) {
                if (cancel) return "2\r";
                // The first time the first disk is still in: it is asked for again.
                if (++askedFor2 == 2) insert(2);
            } else if (question.find("Insert disk 3 now.") != std::string::npos) {
                ++askedFor3;
                insert(3);
            }
            return "\r";
        });
        EXPECT_TRUE(fs::is_empty(tmp)) << run.screen;
        if (cancel) {
            EXPECT_EQ(run.status, 2) << run.screen;
            EXPECT_FALSE(fs::exists(target / "a.txt"));
            continue;
        }
        EXPECT_EQ(run.status, 0) << run.screen;
        EXPECT_EQ(askedFor2, 2);
        EXPECT_EQ(askedFor3, 1);
        EXPECT_EQ(mvtest::ReadFileBytes(target / "a.txt").size(), 3000u);
        EXPECT_EQ(mvtest::ReadFileBytes(target / "b.txt"), std::vector<uint8_t>(3000, 'b'));
    }
}

// What the installer says when it cannot install, run as a process: each report
// names what is wrong in words that fit it, and nothing of the user's changes.
TEST(SfxStub, FailuresAreToldAsTheyAre) {
    TempDir dir;
    const fs::path whole = dir / "whole.run";
    WriteContainer(whole, {{"a.txt", "data"}, {"b.txt", "more"}}, {{"string.1", "Setup"}});
    // Cut just before its first member: the settings are whole, no member is there.
    const fs::path cut = dir / "cut.run";
    {
        auto bytes = mvtest::ReadFileBytes(whole);
        const std::string all(bytes.begin(), bytes.end());
        const size_t first = all.find(std::string("PK\x03\x04", 4), all.find(std::string("MVSFX1\0string.1=", 16)));
        ASSERT_NE(first, std::string::npos);
        bytes.resize(first);
        mvtest::WriteFileBytes(cut, bytes);
        fs::permissions(cut, fs::perms::owner_all);
    }
    mvtest::WriteFileText(dir / "a-file", "a file, not a folder\n");
    struct Row {
        const char* what;
        fs::path installer;
        fs::path target;
        std::string said, never;
    };
    const Row rows[] = {
        {"cut before the first member", cut, dir / "out1",
         "The installer " + cut.string() + " is damaged: it ends before its first file. Nothing was installed.",
         "the file ?"},
        {"a file where a folder of the target should be", whole, dir / "a-file/b",
         "The folder " + (dir / "a-file/b").string() + " could not be created. (Not a directory)", "File exists"},
        {"a file below that", whole, dir / "a-file/b/c", "(Not a directory)", "File exists"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const auto before = mvtest::ReadFileBytes(dir / "a-file");
        const auto run = mvtest::Run(mvtest::Quote(r.installer.string()) + " --quiet --target " +
                                     mvtest::Quote(r.target.string()));
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_NE(run.output.find(r.said), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find(r.never), std::string::npos) << run.output;
        EXPECT_FALSE(fs::exists(r.target));
        EXPECT_EQ(mvtest::ReadFileBytes(dir / "a-file"), before);
    }
}

// A cancelled install takes back the folders it made and left empty, the target
// folder too when the run made it; a folder that was there, and the user's files
// in it, stay. Cancelled at the progress window inside the first file (kdialog's
// Cancel, then Yes), and at the question whether to replace a file.
TEST(SfxStub, ACancelledInstallRemovesTheFoldersItMade) {
    TempDir dir;
    std::string big(2u << 20, 'x');
    for (size_t i = 0; i < big.size(); i += 4096) big[i] = static_cast<char>('a' + i / 4096 % 26);
    const std::map<std::string, std::string> settings = {
        {"string.1", "Setup"}, {"string.0", "Copying"}, {"message.12", "Extracting:"},
        {"message.9", "Cancel the installation?"}, {"message.11", "%f exists. Replace it?"}};
    // At the progress window: the target and the member's folders are the run's own.
    {
        SCOPED_TRACE("progress");
        WriteContainer(dir / "setup.run", {{"deep/er/big.bin", big}, {"after.txt", "after"}}, settings, "VzSfx32.bin");
        const fs::path work = dir / "progress";
        mvtest::FakeDialogs fake(work, {"kdialog"});
        const fs::path qdbus = fake.bin / "qdbus";
        // The bar's Cancel is seen pressed at its second look.
        mvtest::WriteFileText(qdbus, "#!/bin/sh\n"
                                     "d=" + mvtest::Quote(work.string()) + "\n"
                                     "case \"$3\" in wasCancelled)\n"
                                     "  n=0; [ -f \"$d/polls\" ] && read n < \"$d/polls\"\n"
                                     "  n=$((n+1)); echo $n > \"$d/polls\"\n"
                                     "  if [ $n -ge 2 ]; then echo true; else echo false; fi;;\n"
                                     "esac\n"
                                     "exit 0\n");
        fs::permissions(qdbus, fs::perms::owner_all);
        fs::create_directories(work / "mine");
        mvtest::WriteFileText(work / "mine/keep.txt", "mine");
        const fs::path target = work / "mine/new/out";
        const auto run = fake.Run(dir / "setup.run", {"0|svc-1 /ProgressDialog", "0|"}, {}, {},
                                  "--target " + mvtest::Quote(target.string()));
        EXPECT_EQ(run.exitCode, 2) << run.output;
        EXPECT_FALSE(fs::exists(work / "mine/new")) << "the folders the run made are left";
        EXPECT_EQ(mvtest::ReadFileBytes(work / "mine/keep.txt"), std::vector<uint8_t>({'m', 'i', 'n', 'e'}));
        EXPECT_EQ(fs::directory_iterator(work / "mine")->path().filename(), "keep.txt");
    }
    // At the question whether to replace a file: folder members made before it go.
    {
        SCOPED_TRACE("replace question");
        WriteContainer(dir / "ask.run", {{"new/", ""}, {"new/deep/", ""}, {"keep.txt", "theirs"}}, settings);
        const fs::path target = dir / "existing";
        fs::create_directories(target);
        mvtest::WriteFileText(target / "keep.txt", "mine");
        mvtest::WriteFileText(dir / "answers", "Cancel\nYes\n");
        const auto run = mvtest::Run("MORVELAN_SFX_ANSWERS=" + mvtest::Quote((dir / "answers").string()) + " " +
                                     mvtest::Quote((dir / "ask.run").string()) + " --target " +
                                     mvtest::Quote(target.string()));
        EXPECT_EQ(run.exitCode, 2) << run.output;
        EXPECT_FALSE(fs::exists(target / "new"));
        EXPECT_EQ(mvtest::ReadFileBytes(target / "keep.txt"), std::vector<uint8_t>({'m', 'i', 'n', 'e'}));
    }
}

// A destination without room for a member (a small file system of the test's
// own, in a mount namespace of its own): the installer says the disk is full and
// names the file, never that it is damaged; what the run wrote is removed, the
// files it had replaced are named, and the user's other files are as they were.
TEST(SfxStub, AFullDiskIsSaidAndWhatTheRunWroteIsRemoved) {
    if (mvtest::Run("unshare -rm true").exitCode != 0) GTEST_SKIP() << "no mount namespace for a small disk here";
    TempDir dir;
    const auto bigBytes = mvtest::RandomBytes(600 * 1024, 11);
    const std::string big(bigBytes.begin(), bigBytes.end());
    struct Row {
        const char* what;
        bool targetThere; // with the user's small.txt in it, replaced before the disk fills
        size_t language;  // of the installer's texts
    };
    for (const Row& r : {Row{"a new target", false, 1}, Row{"a target holding small.txt", true, 1},
                         Row{"in Portuguese", true, 0}, Row{"in Spanish", false, 2}}) {
        SCOPED_TRACE(r.what);
        WriteContainer(dir / "setup.run", {{"small.txt", "small"}, {"lib/", ""}, {"lib/big.bin", big}, {"z.txt", "z"}},
                       {{"string.1", "Setup"}, {"existing", "2"}, {"string.9", WrongPasswordTexts[r.language]}});
        const fs::path disk = dir / "disk";
        fs::create_directories(disk);
        // On the small disk: the user's file, then (maybe) the target with one of the
        // installer's names; the run; then what the disk holds, with its bytes.
        const std::string script =
            "set -e\nmount -t tmpfs -o size=512k none " + mvtest::Quote(disk.string()) + "\ncd " +
            mvtest::Quote(disk.string()) + "\necho 'my own notes' > notes.txt\n" +
            (r.targetThere ? "mkdir app && echo 'my small' > app/small.txt\n" : "") + "set +e\n" +
            mvtest::Quote((dir / "setup.run").string()) + " --quiet --target " + mvtest::Quote((disk / "app").string()) +
            "\necho \"exit=$?\"\nfind . | LC_ALL=C sort\ncat notes.txt\n";
        mvtest::WriteFileText(dir / "run.sh", script);
        const auto run = mvtest::Run("unshare -rm sh " + mvtest::Quote((dir / "run.sh").string()));
        const std::string& out = run.output;
        EXPECT_NE(out.find(ExpandMessageCodes(DiskFullTexts[r.language], {{'f', "lib/big.bin"}, {'d', (disk / "app").string()}})),
                  std::string::npos)
            << out;
        EXPECT_EQ(out.find("damaged"), std::string::npos) << out;
        EXPECT_NE(out.find("exit=1\n"), std::string::npos) << out;
        const std::string listing = r.targetThere ? ".\n./app\n./app/small.txt\n./notes.txt\n" : ".\n./notes.txt\n";
        EXPECT_NE(out.find("exit=1\n" + listing + "my own notes\n"), std::string::npos) << out;
        EXPECT_EQ(out.find(ReplacedStayTexts[r.language] + ("\n" + (disk / "app/small.txt").string())) !=
                      std::string::npos,
                  r.targetThere)
            << out;
    }
}

TEST(SfxStub, ADamagedContainerIsAClearError) {
    TempDir dir;
    WriteContainer(dir / "a.run", {{"a.txt", "data"}}, {});
    auto bytes = mvtest::ReadFileBytes(dir / "a.run");
    bytes[bytes.size() - 30] ^= 0xFF; // inside the end record's locator area
    bytes.erase(bytes.end() - 5, bytes.end()); // and cut the comment short
    mvtest::WriteFileBytes(dir / "a.run", bytes);
    fs::permissions(dir / "a.run", fs::perms::owner_all);
    const auto r = mvtest::Run(mvtest::Quote((dir / "a.run").string()) + " --quiet --target " +
                               mvtest::Quote(dir.Path().string()));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.output.find("installer"), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(dir / "a.txt"));
}

// The installer of the desktop (VzSfx32) asks through zenity or kdialog when a
// display is there: each question with its title, text and the author's button
// captions, and each answer (buttons, typed folder, list choice) is honoured.
TEST(SfxStub, DesktopDialogsAskAndTheirAnswersAreHonoured) {
    TempDir dir;
    const std::map<std::string, std::string> settings = {
        {"string.1", "Setup"},           {"message.3", "Welcome"},
        {"message.4", "Licence terms"},  {"message.5", "Choose the folder"},
        {"string.2", "Folder:"},         {"message.10", "%d does not exist. Create it ?"},
        {"message.11", "%f exists."},    {"message.0", "Done in %d"},
        {"folder", (dir / "default").string()},
        {"button.0", "&OK"},             {"button.1", "&Cancel"},
        {"button.5", "&Yes"},            {"button.6", "&No"},
        {"button.7", "&All"},            {"button.8", "N&one"},
        {"button.9", "&Continue"},       {"button.10", "E&xit"},
        {"button.11", "&Agree"},         {"button.12", "&Disagree"}};
    WriteContainer(dir / "setup.run", {{"a.txt", "new a"}, {"sub/", ""}, {"sub/b.txt", "b"}}, settings,
                   "VzSfx32.bin");
    for (const std::string program : {"zenity", "kdialog"}) {
        SCOPED_TRACE(program);
        const bool kde = program == "kdialog";
        mvtest::FakeDialogs fake(dir / program, {program});
        const fs::path target = dir / (program + "-out");
        const std::string t = target.string();

        // A fresh folder: welcome, licence, folder typed, its creation confirmed, done.
        // kdialog shows the licence in its text box, then asks.
        std::vector<std::string> replies = {"0|", "0|", "0|" + t, "0|", "0|"};
        if (kde) replies.insert(replies.begin() + 1, "0|");
        auto r = fake.Run(dir / "setup.run", replies);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(mvtest::ReadFileBytes(target / "a.txt").size(), 5u);
        EXPECT_EQ(mvtest::ReadFileBytes(target / "sub/b.txt").size(), 1u);
        EXPECT_EQ(fs::status(target / "sub").permissions(), fs::perms(0750)); // the folder's stored mode
        using Args = std::vector<std::string>;
        // The licence goes through a temporary file, named differently each run.
        auto calls = fake.Calls();
        for (auto& call : calls)
            for (size_t i = 0; i + 1 < call.size(); ++i)
                if (call[i] == "--filename" || call[i] == "--textbox") call[i + 1] = "<file>";
        const std::vector<Args> expected =
            kde ? std::vector<Args>{
                      {"kdialog", "--title", "Setup", "--yes-label", "Continue", "--no-label", "Exit", "--yesno",
                       "Welcome"},
                      {"kdialog", "--title", "Setup", "--textbox", "<file>", "640", "480"},
                      {"kdialog", "--title", "Setup", "--yes-label", "Agree", "--no-label", "Disagree", "--yesno",
                       "Do you accept the terms of the licence shown?"},
                      {"kdialog", "--title", "Setup", "--inputbox", "Choose the folder\nFolder:",
                       (dir / "default").string()},
                      {"kdialog", "--title", "Setup", "--yes-label", "Yes", "--no-label", "No", "--yesno",
                       t + " does not exist. Create it ?"},
                      {"kdialog", "--title", "Setup", "--msgbox", "Done in " + t}}
                : std::vector<Args>{
                      {"zenity", "--question", "--no-markup", "--title", "Setup", "--text", "Welcome", "--ok-label",
                       "Continue", "--cancel-label", "Exit"},
                      {"zenity", "--text-info", "--title", "Setup", "--filename", "<file>", "--width", "640",
                       "--height", "480", "--ok-label", "Agree", "--cancel-label", "Disagree"},
                      {"zenity", "--entry", "--title", "Setup", "--text", "Choose the folder\nFolder:",
                       "--entry-text", (dir / "default").string(), "--width", "480", "--ok-label", "OK",
                       "--cancel-label", "Cancel"},
                      {"zenity", "--question", "--no-markup", "--title", "Setup", "--text",
                       t + " does not exist. Create it ?", "--ok-label", "Yes", "--cancel-label", "No"},
                      {"zenity", "--info", "--no-markup", "--title", "Setup", "--text", "Done in " + t, "--ok-label",
                       "OK"}};
        EXPECT_EQ(calls, expected);

        // The folder exists with a.txt: the five-way question answered "None" keeps it.
        mvtest::WriteFileText(target / "a.txt", "old");
        fs::remove_all(target / "sub");
        replies = {"0|", "0|", "0|" + t, "0|3", "0|"};
        if (kde) replies.insert(replies.begin() + 1, "0|");
        r = fake.Run(dir / "setup.run", replies);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(mvtest::ReadFileBytes(target / "a.txt").size(), 3u);
        EXPECT_TRUE(fs::exists(target / "sub/b.txt"));
        calls = fake.Calls();
        ASSERT_EQ(calls.size(), kde ? 6u : 5u);
        const Args list = kde ? Args{"kdialog", "--title", "Setup", "--menu", "a.txt exists.", "0", "Yes", "1", "No",
                                     "2", "All", "3", "None", "4", "Cancel"}
                              : Args{"zenity", "--list", "--title", "Setup", "--text", "a.txt exists.", "--column", "#",
                                     "--column", "", "--hide-column", "1", "--hide-header", "--width", "480",
                                     "--height", "340", "0", "Yes", "1", "No", "2", "All", "3", "None", "4", "Cancel"};
        EXPECT_EQ(calls[kde ? 4 : 3], list);

        // The licence declined (the second button, or the window closed): exit 3, nothing written.
        fs::remove_all(target);
        r = fake.Run(dir / "setup.run", kde ? std::vector<std::string>{"0|", "0|", "1|"}
                                            : std::vector<std::string>{"0|", "1|"});
        EXPECT_EQ(r.exitCode, 3) << r.output;
        EXPECT_FALSE(fs::exists(target));
        EXPECT_EQ(fake.Calls().size(), kde ? 3u : 2u);

        // The welcome left through its second button: exit 2, nothing more asked.
        r = fake.Run(dir / "setup.run", {"1|"});
        EXPECT_EQ(r.exitCode, 2) << r.output;
        EXPECT_EQ(fake.Calls().size(), 1u);
    }
}

// kdialog's progress window, cancelled in the middle of the first file, and the
// question whether to cancel answered: Yes ends the run (exit 2) with nothing of
// the file left and no word of success; No goes on in a new window that names the
// file being copied, and the copy ends. The window is driven through qdbus, whose
// calls fail once the window is gone (its Cancel closed it): that is a Cancel
// too, and qdbus's complaints stay off the terminal.
TEST(SfxStub, KdialogProgressCancelIsHeededAndTheFileIsNamed) {
    TempDir dir;
    std::string big(2u << 20, 'x');
    for (size_t i = 0; i < big.size(); i += 4096) big[i] = static_cast<char>('a' + i / 4096 % 26);
    WriteContainer(dir / "setup.run", {{"big.bin", big}, {"after.txt", "after"}},
                   {{"string.1", "Setup"}, {"string.0", "Copying"}, {"message.12", "Extracting:"},
                    {"message.9", "Cancel the installation?"}, {"message.0", "All files were copied successfully."}},
                   "VzSfx32.bin");
    const std::string gone = "Error: org.freedesktop.DBus.Error.ServiceUnknown: the window is gone";
    for (const bool yes : {true, false}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        const fs::path work = dir / (yes ? "yes" : "no");
        mvtest::FakeDialogs fake(work, {"kdialog"});
        // qdbus: each call logged; the first window is gone at the fourth look at
        // its Cancel button, the second one stays.
        const fs::path qdbus = fake.bin / "qdbus";
        mvtest::WriteFileText(qdbus, "#!/bin/sh\n"
                                     "d=" + mvtest::Quote(work.string()) + "\n"
                                     "{ printf '%s\\037' \"$@\"; printf '\\036'; } >> \"$d/qdbus.log\"\n"
                                     "if [ -f \"$d/gone-$1\" ]; then echo '" + gone + "' >&2; exit 2; fi\n"
                                     "case \"$3\" in wasCancelled)\n"
                                     "  n=0; [ -f \"$d/polls-$1\" ] && read n < \"$d/polls-$1\"\n"
                                     "  n=$((n+1)); echo $n > \"$d/polls-$1\"\n"
                                     "  if [ \"$1\" = svc-1 ] && [ $n -ge 4 ]; then\n"
                                     "    : > \"$d/gone-$1\"; echo '" + gone + "' >&2; exit 2; fi\n"
                                     "  echo false;;\n"
                                     "esac\n"
                                     "exit 0\n");
        fs::permissions(qdbus, fs::perms::owner_all);
        const fs::path target = work / "out";
        fs::create_directories(target);
        std::vector<std::string> replies = {"0|svc-1 /ProgressDialog", yes ? "0|" : "1|"};
        if (!yes) replies.insert(replies.end(), {"0|svc-2 /ProgressDialog", "0|"});
        const auto run = fake.Run(dir / "setup.run", replies, {}, {}, "--target " + mvtest::Quote(target.string()));
        EXPECT_EQ(run.exitCode, yes ? 2 : 0) << run.output;
        EXPECT_EQ(run.output.find("ServiceUnknown"), std::string::npos) << run.output;
        const auto calls = fake.Calls();
        ASSERT_EQ(calls.size(), replies.size());
        EXPECT_EQ(calls[1], (std::vector<std::string>{"kdialog", "--title", "Setup", "--yes-label", "Yes",
                                                      "--no-label", "No", "--yesno", "Cancel the installation?"}));
        if (yes) {
            EXPECT_TRUE(fs::is_empty(target)) << "the copy went on after Cancel";
            continue;
        }
        EXPECT_EQ(calls.back(), (std::vector<std::string>{"kdialog", "--title", "Setup", "--msgbox",
                                                          "All files were copied successfully."}));
        EXPECT_EQ(mvtest::ReadFileBytes(target / "big.bin").size(), big.size());
        EXPECT_TRUE(fs::exists(target / "after.txt"));
        const auto log = mvtest::ReadFileBytes(work / "qdbus.log");
        const std::string text(log.begin(), log.end());
        for (const char* bar : {"svc-1", "svc-2"})
            EXPECT_NE(text.find(std::string(bar) + "\037/ProgressDialog\037setLabelText\037Extracting: big.bin\037"),
                      std::string::npos)
                << bar << " does not name the file\n" << text;
    }
}

// An environment variable set (or removed, without a value) while the object lives.
class TEnv {
public:
    TEnv(const char* name, const std::optional<std::string>& value) : name(name) {
        if (const char* old = std::getenv(name)) previous = old;
        if (value) ::setenv(name, value->c_str(), 1);
        else ::unsetenv(name);
    }
    ~TEnv() {
        if (previous) ::setenv(name, previous->c_str(), 1);
        else ::unsetenv(name);
    }
    TEnv(const TEnv&) = delete;
    TEnv& operator=(const TEnv&) = delete;

private:
    const char* name;
    std::optional<std::string> previous;
};

// zenity's progress window cancelled in the middle of a file, and "No" at the
// question whether to cancel: the window opened again names the file being copied
// (the copy tells it the file only when the file starts).
TEST(SfxStub, ZenityProgressOpenedAgainNamesTheFile) {
    TempDir dir;
    mvtest::FakeDialogs fake(dir.Path(), {"zenity"});
    // The first window reads up to 5 % and is cancelled there; the second reads
    // until it is closed.
    mvtest::WriteFileText(dir / "replies", "1|cancel-at 5\n0|\n");
    const TEnv path("PATH", fake.bin.string());
    const TEnv display("DISPLAY", fake.Display());
    const TEnv wayland("WAYLAND_DISPLAY", std::nullopt);
    const auto ui = MakeDialogUi();
    ASSERT_TRUE(ui);
    ui->Title = "Setup";
    EXPECT_TRUE(ui->Progress(0, "Copying", "Extracting:", ""));
    EXPECT_TRUE(ui->Progress(0, "Copying", "Extracting:", "big.bin"));
    // Inside the file the bar reaches 5 %, where the window's Cancel ends it; the
    // copy looks at the window at each step until it sees that.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool cancelled = false;
    while (!cancelled && std::chrono::steady_clock::now() < deadline) {
        cancelled = !ui->Progress(5, "Copying", "Extracting:", "");
        if (!cancelled) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(cancelled) << "the window's Cancel was not seen";
    // "No": the copy goes on in a new window.
    EXPECT_TRUE(ui->Progress(6, "Copying", "Extracting:", ""));
    ui->ProgressDone();
    const auto fed = mvtest::ReadFileBytes(dir / "fed");
    std::istringstream in(std::string(fed.begin(), fed.end()));
    int named = 0;
    for (std::string line; std::getline(in, line);) named += line == "# Extracting: big.bin";
    EXPECT_EQ(named, 2) << std::string(fed.begin(), fed.end());
    EXPECT_EQ(fake.Calls().size(), 2u);
}

// zenity's progress window that cannot open its display (the fake X server
// answers the display probe's handshake and nothing more) ends with the status of
// its Cancel: that is no Cancel, the copy goes on and later questions are asked
// in the terminal.
TEST(SfxStub, AProgressWindowThatCannotOpenItsDisplayIsNoCancel) {
    const std::string zenity = FindProgram("zenity");
    if (zenity.empty()) GTEST_SKIP() << "zenity is not installed";
    TempDir dir;
    mvtest::FakeDialogs fake(dir.Path(), {});
    fs::create_symlink(zenity, fake.bin / "zenity");
    const TEnv path("PATH", fake.bin.string());
    const TEnv display("DISPLAY", fake.Display());
    const TEnv wayland("WAYLAND_DISPLAY", std::nullopt);
    const auto ui = MakeDialogUi();
    ASSERT_TRUE(ui);
    ui->Title = "Setup";
    // The copy looks at the window at each step until it is gone.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool cancelled = false;
    while (!cancelled && ui->Graphical() && std::chrono::steady_clock::now() < deadline) {
        cancelled = !ui->Progress(0, "Copying", "Extracting:", "a.txt");
        if (!cancelled) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_FALSE(cancelled) << "a window that could not be opened was taken for Cancel";
    EXPECT_FALSE(ui->Graphical());
}

// Where the dialogs cannot be used the installer asks in the terminal: no display,
// a display that does not answer (no server there, or one that refuses the user,
// as after sudo), a Wayland display kept from another session with no X display
// to fall back on, neither program installed, the terminal-only stub, or a dialog
// program that fails (an error status, or zenity's "cannot open display" with the
// status of Cancel, is never taken for an answer).
TEST(SfxStub, TerminalWhenTheDesktopDialogsCannotAsk) {
    TempDir dir;
    const std::map<std::string, std::string> settings = {
        {"string.1", "Setup"}, {"message.3", "Welcome"}, {"message.4", "Licence terms"},
        {"button.11", "&Agree"}, {"button.12", "&Disagree"}, {"button.9", "&Continue"}, {"button.10", "E&xit"}};
    WriteContainer(dir / "32.run", {{"a.txt", "data"}}, settings, "VzSfx32.bin");
    WriteContainer(dir / "16.run", {{"a.txt", "data"}}, settings, "VzSfx16.bin");
    mvtest::FakeXServer refusing(false);
    const mvtest::FakeWaylandSocket stale(false);
    int dead = 2999;
    while (fs::exists("/tmp/.X11-unix/X" + std::to_string(dead))) --dead;
    const std::string zenity = FindProgram("zenity");
    struct Row {
        const char* what;
        const char* installer;
        std::vector<std::string> programs; // the stand-ins on PATH
        std::string env;                   // "" for the stand-ins' own display; "{x}" stands for it
        size_t calls;     // dialog calls made
        bool fellBack;    // the "asking here instead" note
        bool realZenity = false; // the installed zenity on PATH instead of a stand-in
    };
    const Row rows[] = {
        {"no display", "32.run", {"zenity", "kdialog"}, "DISPLAY=", 0, false},
        {"display without a server", "32.run", {"zenity"}, "DISPLAY=:" + std::to_string(dead), 0, true},
        {"display that refuses", "32.run", {"zenity"}, "DISPLAY=" + refusing.Display(), 0, true},
        {"no dialog program", "32.run", {}, "", 0, false},
        {"terminal-only stub", "16.run", {"zenity"}, "", 0, false},
        {"zenity fails", "32.run", {"zenity"}, "", 1, true},
        {"kdialog fails", "32.run", {"kdialog"}, "DISPLAY={x} XDG_CURRENT_DESKTOP=KDE", 1, true},
        {"stale Wayland display, no X display", "32.run", {}, stale.Env(), 0, true, true},
        {"stale Wayland display, X display that refuses", "32.run", {}, stale.Env() + " DISPLAY=" + refusing.Display(),
         0, true, true},
        // The fake server answers the probe's handshake and nothing more: zenity
        // cannot open its window there, and ends as its Cancel does.
        {"zenity cannot open the display", "32.run", {}, "", 0, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.realZenity && zenity.empty()) {
            std::cout << "zenity is not installed: \"" << row.what << "\" is not tried\n";
            continue;
        }
        const fs::path work = dir / row.what;
        mvtest::FakeDialogs fake(work, row.programs);
        if (row.realZenity) fs::create_symlink(zenity, fake.bin / "zenity");
        std::string env = row.env;
        if (const size_t at = env.find("{x}"); at != std::string::npos) env.replace(at, 3, fake.Display());
        const fs::path target = work / "out";
        fs::create_directories(target);
        // The answers typed at the terminal: on past the welcome, and the licence agreed to.
        const auto run = fake.Run(dir / row.installer, {"255|", "255|"}, "Continue\nAgree\n", env,
                                  "--target " + mvtest::Quote(target.string()));
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find("== Setup ==\nLicence terms\n  1) Agree\n  2) Disagree"), std::string::npos)
            << run.output;
        EXPECT_TRUE(fs::exists(target / "a.txt") && mvtest::ReadFileBytes(target / "a.txt").size() == 4u);
        EXPECT_EQ(fake.Calls().size(), row.calls);
        EXPECT_EQ(run.output.find("asking here instead") != std::string::npos, row.fellBack) << run.output;
    }
}

// An installer written over two disks, for the tests of the disk change. The
// drive is a folder standing for the mount point: it holds the first part under
// the installer's name, and a file of that disk which whoever starts the
// installer keeps open; the second disk is a folder beside it, which Swap() puts
// at the mount point as a disk changed there would be.
class TTwoDisks {
public:
    TTwoDisks(const fs::path& where, const std::map<std::string, std::string>& settings, const char* stub)
        : dir(Made(where)), drive(dir / "drive"), second(dir / "disk2") {
        std::map<std::string, std::string> all = settings;
        all["span"] = "1";
        WriteContainer(dir / "whole.run", Entries(), all, stub);
        const auto whole = mvtest::ReadFileBytes(dir / "whole.run");
        fs::remove(dir / "whole.run");
        // The cut falls inside the first member's data.
        const auto cut = static_cast<ptrdiff_t>(mvtest::ReadFileBytes(fs::path(MV_SFX_STUB_DIR) / stub).size() + 2000);
        fs::create_directories(drive);
        fs::create_directories(second);
        mvtest::WriteFileBytes(drive / "setup.run", {whole.begin(), whole.begin() + cut});
        mvtest::WriteFileBytes(second / "setup.run", {whole.begin() + cut, whole.end()});
        fs::permissions(drive / "setup.run", fs::perms::owner_all);
        fs::permissions(second / "setup.run", fs::perms::owner_all);
        mvtest::WriteFileText(drive / "notes.txt", "a file of the first disk");
    }
    // The folder, made, as the system names it (the paths /proc shows).
    static fs::path Made(const fs::path& folder) {
        fs::create_directories(folder);
        return fs::canonical(folder);
    }
    static std::vector<std::pair<std::string, std::string>> Entries() {
        std::string a(3000, 'a'), b(5000, 'b');
        for (size_t i = 0; i < a.size(); ++i) a[i] = static_cast<char>('a' + i * 7 % 26);
        for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<char>(i * 131 % 251);
        return {{"a.txt", a}, {"sub/b.bin", b}};
    }
    // Every member arrived below target, byte for byte.
    static void ExpectInstalled(const fs::path& target) {
        for (const auto& [name, data] : Entries())
            EXPECT_EQ(mvtest::ReadFileBytes(target / name), std::vector<uint8_t>(data.begin(), data.end())) << name;
    }
    void Swap() const {
        fs::rename(drive, dir / "disk1");
        fs::rename(second, drive);
    }
    // True when the path lies on one of the disks, at either place.
    bool OnADisk(const std::string& path) const {
        for (const fs::path& d : {drive, second, dir / "disk1"})
            if (path == d.string() || path.rfind(d.string() + "/", 0) == 0) return true;
        return false;
    }
    const fs::path dir, drive, second;
};

// What a process holds, a line each: "fd <target>" for its descriptors,
// "cwd <folder>" and "exe <program>".
std::vector<std::string> HeldBy(pid_t pid) {
    std::vector<std::string> held;
    const fs::path proc = "/proc/" + std::to_string(pid);
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(proc / "fd", ec)) {
        std::error_code unreadable;
        const fs::path target = fs::read_symlink(e.path(), unreadable);
        if (!unreadable) held.push_back("fd " + target.string());
    }
    for (const char* link : {"cwd", "exe"}) {
        std::error_code unreadable;
        const fs::path target = fs::read_symlink(proc / link, unreadable);
        if (!unreadable) held.push_back(std::string(link) + " " + target.string());
    }
    return held;
}

// A folder of its own on a file system other than /tmp's (a memory file system),
// removed with the object; empty when there is none to be had here.
class TOtherFileSystemDir {
public:
    TOtherFileSystemDir() {
        struct stat shm {}, tmp {};
        char name[] = "/dev/shm/mvtest-XXXXXX";
        if (::stat("/dev/shm", &shm) != 0 || ::stat("/tmp", &tmp) != 0 || shm.st_dev == tmp.st_dev) return;
        if (::mkdtemp(name)) path = fs::canonical(name);
    }
    ~TOtherFileSystemDir() {
        std::error_code ignored;
        if (!path.empty()) fs::remove_all(path, ignored);
    }
    TOtherFileSystemDir(const TOtherFileSystemDir&) = delete;
    TOtherFileSystemDir& operator=(const TOtherFileSystemDir&) = delete;
    fs::path path;
};

// The installer run from its first disk asks for the second one holding nothing
// there: no descriptor (its own part is closed, and a descriptor of that disk
// handed down by whoever started it too), no working folder, and its dialog
// program neither; so the disk can be unmounted and changed. Each road: zenity's
// question (the stand-in looks at /proc of the installer, its parent, and of
// itself, then changes the disk and answers OK) and the terminal's (looked at
// from here at its prompt). A TMPDIR on the disk itself (the disk on a file
// system of its own) is left for /tmp: the copy's program is not run from the
// disk. The installation then ends with every byte in place.
TEST(SfxStub, TheNextDiskIsAskedForWithNothingHeldOnTheDisk) {
    struct Row {
        const char* what;
        bool dialog, tmpOnDisk;
    };
    const Row rows[] = {{"zenity", true, false}, {"terminal", false, false}, {"TMPDIR on the disk", false, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TempDir root;
        const fs::path dir = fs::canonical(root.Path());
        TOtherFileSystemDir other;
        if (row.tmpOnDisk && other.path.empty()) {
            std::cout << "no file system apart from /tmp's: \"" << row.what << "\" is not tried\n";
            continue;
        }
        const TTwoDisks disks(row.tmpOnDisk ? other.path : dir / "disks",
                              {{"string.1", "Setup"}, {"message.8", "Insert disk #%n."}},
                              row.dialog ? "VzSfx32.bin" : "VzSfx16.bin");
        const fs::path target = dir / "target", home = dir / "home";
        const fs::path tmp = row.tmpOnDisk ? disks.drive / "tmp" : dir / "tmp";
        fs::create_directories(tmp);
        fs::create_directories(home);
        std::vector<std::string> held;
        int status = -1, asked = 0;
        std::string shown;
        if (row.dialog) {
            mvtest::FakeDialogs fake(dir / "dialogs", {});
            const fs::path log = dir / "held";
            mvtest::WriteFileText(fake.bin / "zenity",
                                  "#!/bin/sh\n"
                                  "PATH=/usr/bin:/bin\n"
                                  "d=" + mvtest::Quote(dir.string()) + "\n"
                                  "k=" + mvtest::Quote(disks.dir.string()) + "\n"
                                  "printf '%s\\n' \"$*\" >> \"$d/asked\"\n"
                                  "{ for f in /proc/$PPID/fd/*; do echo \"fd $(readlink \"$f\")\"; done\n"
                                  "  echo \"cwd $(readlink /proc/$PPID/cwd)\"; echo \"exe $(readlink /proc/$PPID/exe)\"\n"
                                  "  for f in /proc/$$/fd/*; do echo \"dialog-fd $(readlink \"$f\")\"; done\n"
                                  "  echo \"dialog-cwd $(readlink /proc/$$/cwd)\"; } >> \"$d/held\"\n"
                                  "mv \"$k/drive\" \"$k/disk1\" && mv \"$k/disk2\" \"$k/drive\"\n");
            fs::permissions(fake.bin / "zenity", fs::perms::owner_all);
            mvtest::WriteFileText(dir / "stdin", "");
            const auto r = mvtest::Run("cd " + mvtest::Quote(disks.drive.string()) +
                                       " && env -u MORVELAN_SFX_ANSWERS -u WAYLAND_DISPLAY DISPLAY=" + fake.Display() +
                                       " PATH=" + mvtest::Quote(fake.bin.string()) + " TMPDIR=" +
                                       mvtest::Quote(tmp.string()) + " HOME=" + mvtest::Quote(home.string()) +
                                       " ./setup.run --target " + mvtest::Quote(target.string()) +
                                       " 7<notes.txt <" + mvtest::Quote((dir / "stdin").string()));
            status = r.exitCode;
            shown = r.output;
            const auto looked = mvtest::ReadFileBytes(log);
            std::istringstream in(std::string(looked.begin(), looked.end()));
            for (std::string line; std::getline(in, line);) held.push_back(line);
            const auto questions = mvtest::ReadFileBytes(dir / "asked");
            const std::string text(questions.begin(), questions.end());
            asked = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
            EXPECT_NE(text.find("--text Insert disk #2."), std::string::npos) << text;
        } else {
            // Started from the disk's folder with a descriptor of it, as the shell would.
            const fs::path start = dir / "start.sh";
            mvtest::WriteFileText(start, "#!/bin/sh\ncd " + mvtest::Quote(disks.drive.string()) +
                                             " && exec ./setup.run --target " + mvtest::Quote(target.string()) +
                                             " 7<notes.txt\n");
            fs::permissions(start, fs::perms::owner_all);
            pid_t pid = -1;
            const TTerminalRun run = RunOnTerminal(start, {{"TMPDIR", tmp.string()}, {"HOME", home.string()}}, {},
                                                   [&](size_t, const std::string& screen) -> std::string {
                if (screen.find("Insert disk #2.") != std::string::npos && asked++ == 0) {
                    held = HeldBy(pid);
                    disks.Swap();
                }
                return "\r";
            }, &pid);
            status = run.status;
            shown = run.screen;
        }
        EXPECT_EQ(status, 0) << shown;
        EXPECT_EQ(asked, 1) << shown;
        // The look was taken: the installer's descriptors (at least its standard
        // ones), its working folder and its program.
        const auto count = [&held](const char* what) {
            return std::count_if(held.begin(), held.end(), [what](const std::string& l) { return l.rfind(what, 0) == 0; });
        };
        EXPECT_GE(count("fd "), 3);
        EXPECT_EQ(count("cwd "), 1);
        EXPECT_EQ(count("exe "), 1);
        if (row.dialog) {
            EXPECT_EQ(count("dialog-cwd "), 1);
        }
        for (const std::string& line : held)
            EXPECT_FALSE(disks.OnADisk(line.substr(line.find(' ') + 1))) << "held on the disk: " << line;
        TTwoDisks::ExpectInstalled(target);
        const fs::path tmpNow = row.tmpOnDisk ? disks.dir / "disk1/tmp" : tmp;
        EXPECT_TRUE(fs::is_empty(tmpNow)) << "the temporary folder keeps a copy";
    }
}

// A folder typed without its full path at a spanned installer's question is
// taken from where the installer was started, as a whole installer takes it: not
// from the temporary folder its copy runs in, which is removed at the end (with
// the files installed there, after a report of success).
TEST(SfxStub, ARelativeFolderTypedAtASpannedInstallerIsTakenFromWhereItStarted) {
    TempDir root;
    const fs::path dir = fs::canonical(root.Path());
    const TTwoDisks disks(dir / "disks",
                          {{"string.1", "Setup"}, {"message.8", "Insert disk #%n."}, {"message.5", "Choose the folder"},
                           {"string.2", "Folder:"}, {"folder", (dir / "default").string()}},
                          "VzSfx16.bin");
    const fs::path started = dir / "started", tmp = dir / "tmp", home = dir / "home";
    for (const fs::path& p : {started, tmp, home}) fs::create_directories(p);
    const fs::path start = dir / "start.sh";
    mvtest::WriteFileText(start, "#!/bin/sh\ncd " + mvtest::Quote(started.string()) + " && exec " +
                                     mvtest::Quote((disks.drive / "setup.run").string()) + "\n");
    fs::permissions(start, fs::perms::owner_all);
    // A name of this run's own: taken from anywhere else, it is found and removed below.
    const std::string typed = "mv-typed-" + dir.filename().string();
    const TTerminalRun run = RunOnTerminal(start, {{"TMPDIR", tmp.string()}, {"HOME", home.string()}},
                                           (dir / "default").string(),
                                           [&](size_t n, const std::string&) -> std::string {
        if (n == 0) disks.Swap();
        return n == 1 ? typed + "/out\r" : "\r";
    });
    for (const fs::path& elsewhere : {fs::path("/"), home, fs::current_path()}) {
        EXPECT_FALSE(fs::exists(elsewhere / typed)) << "installed below " << elsewhere;
        std::error_code ignored;
        fs::remove_all(elsewhere / typed, ignored);
    }
    EXPECT_EQ(run.status, 0) << run.screen;
    EXPECT_EQ(run.answered, 2u) << run.screen;
    TTwoDisks::ExpectInstalled(started / typed / "out");
    EXPECT_TRUE(fs::is_empty(tmp));
}

// A spanned installer never proposes its own disk as the destination (the
// installer's folder, or a folder below it, is on the disk in the drive): it
// proposes the home folder, and Enter installs there, writing nothing on the disks.
TEST(SfxStub, ASpannedInstallerProposesHomeNeverItsOwnDisk) {
    for (const char* stored : {"%e", "%e/My App"}) {
        SCOPED_TRACE(stored);
        TempDir root;
        const fs::path dir = fs::canonical(root.Path());
        const TTwoDisks disks(dir / "disks",
                              {{"string.1", "Setup"}, {"message.8", "Insert disk #%n."},
                               {"message.5", "Choose the folder"}, {"folder", stored}},
                              "VzSfx16.bin");
        const fs::path tmp = dir / "tmp", home = dir / "home";
        for (const fs::path& p : {tmp, home}) fs::create_directories(p);
        const TTerminalRun run = RunOnTerminal(disks.drive / "setup.run", {{"TMPDIR", tmp.string()}, {"HOME", home.string()}},
                                               home.string(), [&](size_t n, const std::string&) -> std::string {
            if (n == 0) disks.Swap();
            return "\r";
        });
        EXPECT_EQ(run.status, 0) << run.screen;
        EXPECT_EQ(run.answered, 2u) << run.screen;
        TTwoDisks::ExpectInstalled(home);
        // The disks hold their parts and the user's file, nothing else.
        std::vector<std::string> onDisks;
        for (const fs::path& d : {disks.drive, disks.dir / "disk1"})
            for (const auto& e : fs::recursive_directory_iterator(d)) onDisks.push_back(fs::relative(e.path(), disks.dir).string());
        std::sort(onDisks.begin(), onDisks.end());
        EXPECT_EQ(onDisks, (std::vector<std::string>{"disk1/notes.txt", "disk1/setup.run", "drive/setup.run"}));
    }
}

// An installer over three disks, read through one drive (a folder here): each
// disk out of the drive waits in a store of its own. Every disk also holds a file
// of the user's.
class TThreeDisks {
public:
    explicit TThreeDisks(const fs::path& where) : dir(TTwoDisks::Made(where)), drive(dir / "drive"), target(dir / "target") {
        std::map<std::string, std::string> settings = {{"string.1", "Setup"}, {"message.8", "Insert disk #%n."},
                                                       {"span", "1"}, {"folder", target.string()}};
        WriteContainer(dir / "whole.run", TTwoDisks::Entries(), settings, "VzSfx16.bin");
        const auto whole = mvtest::ReadFileBytes(dir / "whole.run");
        fs::remove(dir / "whole.run");
        const auto stub = static_cast<ptrdiff_t>(mvtest::ReadFileBytes(fs::path(MV_SFX_STUB_DIR) / "VzSfx16.bin").size());
        const ptrdiff_t cuts[] = {0, stub + 2000, stub + 5000, static_cast<ptrdiff_t>(whole.size())};
        for (int k = 1; k <= 3; ++k) {
            const fs::path disk = Stored(k);
            fs::create_directories(disk);
            mvtest::WriteFileBytes(disk / "setup.run", {whole.begin() + cuts[k - 1], whole.begin() + cuts[k]});
            fs::permissions(disk / "setup.run", fs::perms::owner_all);
            mvtest::WriteFileText(disk / ("notes-" + std::to_string(k) + ".txt"), "the user's file on disk " + std::to_string(k));
        }
        fs::create_directories(Stored(kEmpty));
        fs::create_directories(Stored(kForeign));
        mvtest::WriteFileText(Stored(kForeign) / "photo.jpg", "a disk of another set");
        before = Snapshot();
        fs::rename(Stored(1), drive);
        in = 1;
    }
    static constexpr int kEmpty = 0, kForeign = -1;
    fs::path Stored(int k) const { return dir / "store" / ("disk" + std::to_string(k)); }
    // Puts disk k in the drive (kEmpty: none, kForeign: a disk of no part).
    void Insert(int k) {
        if (k == in) return;
        fs::rename(drive, Stored(in));
        fs::rename(Stored(k), drive);
        in = k;
    }
    // Every file of every disk with its bytes, wherever the disk is.
    std::map<std::string, std::vector<uint8_t>> Snapshot() const {
        std::map<std::string, std::vector<uint8_t>> all;
        for (int k = kForeign; k <= 3; ++k) {
            const fs::path at = k == in ? drive : Stored(k);
            for (const auto& e : fs::recursive_directory_iterator(at))
                all["disk" + std::to_string(k) + "/" + fs::relative(e.path(), at).string()] =
                    e.is_regular_file() ? mvtest::ReadFileBytes(e.path()) : std::vector<uint8_t>{};
        }
        return all;
    }
    const fs::path dir, drive, target;
    std::map<std::string, std::vector<uint8_t>> before;
    int in = 100; // the disk in the drive (none while the set is made)
};

// The installer's disk questions answered every way a user may: the right disk,
// OK with the disk just read still in, OK with the drive empty, a disk holding no
// part, a disk read before, a later disk, Cancel with the first or a later disk in.
// A disk that cannot be the next is asked for again, saying why; every file on
// every disk stays as it was; nothing is written outside the target, and only a
// whole set installs.
TEST(SfxStub, EveryAnswerAtTheNextDiskQuestion) {
    struct TStep {
        int disk;         // put in before the answer
        bool ok;          // OK, else Cancel
        const char* said; // the reason said at the question that follows ("" none)
    };
    struct Row {
        const char* what;
        std::vector<TStep> steps;
        int exit;
    };
    const char* same = "The disk in the drive is still the one just read: put in the next disk.";
    const char* earlier = "The disk in the drive holds an earlier part of this installer: put in the next disk.";
    const char* empty = "There is no disk in the drive: put in the next disk.";
    const char* later = "The disk in the drive holds a later part of this installer: put in the disks in their order.";
    const char* foreign = "The disk in the drive does not hold the file setup.run: put in the next disk of this installer.";
    const Row rows[] = {
        {"in order", {{2, true, ""}, {3, true, ""}}, 0},
        {"OK with the same disk", {{1, true, same}, {2, true, ""}, {2, true, same}, {3, true, ""}}, 0},
        {"OK with the drive empty", {{TThreeDisks::kEmpty, true, empty}, {2, true, ""}, {3, true, ""}}, 0},
        {"a disk without the part", {{TThreeDisks::kForeign, true, foreign}, {2, true, ""}, {3, true, ""}}, 0},
        {"an earlier disk", {{2, true, ""}, {1, true, earlier}, {3, true, ""}}, 0},
        {"a later disk", {{3, true, later}, {2, true, ""}, {3, true, ""}}, 0},
        {"cancel with disk 1 in", {{1, false, ""}}, 2},
        {"cancel with a later disk in", {{2, true, ""}, {3, false, ""}}, 2},
        {"cancel with the drive empty", {{TThreeDisks::kEmpty, true, empty}, {TThreeDisks::kEmpty, false, ""}}, 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        TempDir root;
        TThreeDisks disks(root.Path() / "set");
        const fs::path tmp = disks.dir / "tmp", home = disks.dir / "home";
        for (const fs::path& p : {tmp, home}) fs::create_directories(p);
        size_t seen = 0;
        std::vector<std::string> between; // what the screen showed before each question
        const TTerminalRun run = RunOnTerminal(disks.drive / "setup.run", {{"TMPDIR", tmp.string()}, {"HOME", home.string()}},
                                               {}, [&](size_t n, const std::string& screen) -> std::string {
            between.push_back(screen.substr(seen));
            seen = screen.size();
            if (n >= r.steps.size()) return "2\r"; // asked more often than the row answers: cancel
            disks.Insert(r.steps[n].disk);
            return r.steps[n].ok ? "\r" : "2\r";
        });
        EXPECT_EQ(run.status, r.exit) << run.screen;
        ASSERT_EQ(between.size(), r.steps.size()) << run.screen;
        for (size_t i = 0; i < r.steps.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_NE(between[i].find("Insert disk #"), std::string::npos) << between[i];
            const char* reason = i == 0 ? "" : r.steps[i - 1].said;
            for (const char* any : {same, earlier, empty, later, foreign})
                EXPECT_EQ(between[i].find(any) != std::string::npos, std::string(reason) == any) << between[i];
        }
        if (r.exit == 0) TTwoDisks::ExpectInstalled(disks.target);
        else EXPECT_FALSE(fs::exists(disks.target));
        // Nothing else was written: the disks as they were, nothing beside the
        // target, the temporary folder empty.
        EXPECT_EQ(disks.Snapshot(), disks.before);
        std::set<std::string> top;
        for (const auto& e : fs::directory_iterator(disks.dir)) top.insert(e.path().filename().string());
        std::set<std::string> expected = {"drive", "store", "tmp", "home"};
        if (r.exit == 0) expected.insert("target");
        EXPECT_EQ(top, expected);
        EXPECT_TRUE(fs::is_empty(tmp));
        EXPECT_TRUE(fs::is_empty(home));
    }
}

// With --quiet nothing may be asked, the next disk neither: the installer says so
// on its standard error, naming the disk and the file it needs, in its own
// language (the one its texts were built in), else in the user's as the program
// chooses it; it ends with 1, having installed nothing and left nothing behind.
TEST(SfxStub, QuietSaysItCannotAskForTheNextDisk) {
    struct Row {
        const char* what;
        std::map<std::string, std::string> settings;
        std::string env;
        size_t language;
    };
    const Row rows[] = {
        {"Portuguese installer, English user", {{"string.9", WrongPasswordTexts[0]}}, "LANG=en_US.UTF-8 LANGUAGE=en", 0},
        {"Spanish installer, Portuguese user", {{"string.9", WrongPasswordTexts[2]}}, "LANG=pt_BR.UTF-8", 2},
        {"English installer, Spanish user", {{"string.9", WrongPasswordTexts[1]}}, "LC_ALL=es_ES.UTF-8", 1},
        {"no language of its own: the locale", {}, "LANG=es_ES.UTF-8", 2},
        {"no language of its own: LANGUAGE first", {}, "LANGUAGE=pt_BR:en LANG=es_ES.UTF-8", 0},
        {"no language of its own: MORVELAN_LANG first", {}, "MORVELAN_LANG=20000 LANG=pt_BR.UTF-8", 1},
        {"no language of its own and no locale", {}, "", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TempDir root;
        std::map<std::string, std::string> settings = row.settings;
        settings["string.1"] = "Setup";
        const TTwoDisks disks(root.Path(), settings, "VzSfx32.bin");
        const fs::path tmp = disks.dir / "tmp", target = disks.dir / "target";
        fs::create_directories(tmp);
        mvtest::FakeDialogs fake(disks.dir / "dialogs", {"zenity"});
        // Standard error alone is read.
        const auto r = mvtest::Run("{ env -u LANGUAGE -u LC_ALL -u LC_MESSAGES -u LANG -u MORVELAN_LANG " + row.env +
                                   " DISPLAY=" + fake.Display() + " PATH=" + mvtest::Quote(fake.bin.string()) +
                                   " TMPDIR=" + mvtest::Quote(tmp.string()) + " " +
                                   mvtest::Quote((disks.drive / "setup.run").string()) + " --quiet --target " +
                                   mvtest::Quote(target.string()) + " </dev/null >/dev/null; }");
        EXPECT_EQ(r.exitCode, 1) << r.output;
        const std::string said = ExpandMessageCodes(QuietNextDiskTexts[row.language],
                                                    {{'n', "2"}, {'f', (disks.drive / "setup.run").string()}});
        EXPECT_EQ(r.output, said + "\n");
        EXPECT_NE(said.find("#2"), std::string::npos);
        EXPECT_TRUE(fake.Calls().empty());
        EXPECT_FALSE(fs::exists(target));
        EXPECT_TRUE(fs::is_empty(tmp));
    }
}

// The program's string tables: each number's Portuguese, English and Spanish texts.
std::map<std::string, std::vector<std::string>> ProgramStrings() {
    const auto bytes = mvtest::ReadFileBytes(mvtest::SourceDir() / "resources/strings/Strings.tsv");
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    std::map<std::string, std::vector<std::string>> rows;
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> columns;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, '\t');) columns.push_back(cell);
        if (columns.size() == 4) rows[columns[0]] = {columns[1], columns[2], columns[3]};
    }
    return rows;
}

// The texts the stub carries for itself are the program's strings: the
// wrong-password text by which it tells the installer's language, and what it
// says when --quiet keeps it from asking for the next disk.
TEST(SfxStub, TheStubsOwnTextsAreTheProgramsStrings) {
    auto rows = ProgramStrings();
    for (const auto& [number, texts] :
         {std::pair{"5042", WrongPasswordTexts}, std::pair{"5060", QuietNextDiskTexts}, std::pair{"7140", CutShortTexts},
          std::pair{"7141", QuietPasswordTexts}, std::pair{"7142", DiskFullTexts}, std::pair{"7143", ReplacedStayTexts},
          std::pair{"7144", SameDiskTexts}, std::pair{"7145", EarlierDiskTexts}, std::pair{"7146", NoDiskTexts},
          std::pair{"7147", LaterDiskTexts}, std::pair{"7148", NotOnDiskTexts}}) {
        ASSERT_EQ(rows.count(number), 1u) << number;
        for (size_t i = 0; i < 3; ++i) EXPECT_EQ(rows[number][i], texts[i]) << number << " column " << i;
    }
}

// A spanned installer built in each language, run under the real zenity on a
// virtual X server of the test's own: the next-disk question is the installer's
// own (the packager's default texts of that language: its title, "insert disk
// #<n>" with the disk's number, OK and Cancel), not another road's; it is
// pictured, the disk is changed, Enter answers it and the installation ends
// with every byte in place.
TEST(SfxStubZenity, TheNextDiskQuestionIsTheInstallersInEachLanguage) {
    for (const char* tool : {"Xvfb", "zenity", "xdotool", "python3"})
        if (!mvtest::HaveTool(tool)) GTEST_SKIP() << tool << " is missing: the installer's windows are not shown";
    TempDir dir;
    mvtest::VirtualDisplay screen((dir / "xvfb.log").string());
    ASSERT_TRUE(screen.Ready());
    const std::string probe = screen.Shell() + "python3 " +
                              mvtest::Quote((mvtest::SourceDir() / "tests/app/packager/x11probe.py").string()) +
                              " --display " + screen.Display() + " ";
    auto strings = ProgramStrings();
    const char* const languages[] = {"pt", "en", "es"};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(languages[i]);
        // As the packager writes them: the disk's tag becomes the installer's code %n.
        std::string ask = strings["476"][i];
        const std::string tag = strings["506"][i];
        ASSERT_NE(ask.find(tag), std::string::npos) << ask;
        ask.replace(ask.find(tag), tag.size(), "%n");
        const std::string title = strings["467"][i];
        const TTwoDisks disks(dir / languages[i],
                              {{"string.1", title}, {"message.8", ask}, {"button.0", strings["187"][i]},
                               {"button.1", strings["121"][i]}, {"string.9", strings["5042"][i]}},
                              "VzSfx32.bin");
        const fs::path target = disks.dir / "target", tmp = disks.dir / "tmp";
        fs::create_directories(tmp);
        std::vector<std::string> env = screen.Environment();
        // The dialogs find their icons where a desktop keeps them.
        env.insert(env.end(), {"XDG_DATA_DIRS=/usr/local/share:/usr/share", "TMPDIR=" + tmp.string()});
        const pid_t pid = mvtest::Spawn({(disks.drive / "setup.run").string(), "--target", target.string()}, env,
                                        (disks.dir / "run.log").string());
        unsigned long id = 0, dialog = 0;
        int x = 0, y = 0, width = 0, height = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!id && std::chrono::steady_clock::now() < deadline) {
            std::istringstream in(mvtest::Run(probe + "windows --title " + mvtest::Quote(title), dir.Path()).output);
            if (!(in >> id >> x >> y >> width >> height >> dialog)) {
                id = 0;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
        ASSERT_NE(id, 0u) << "no window titled " << title;
        // The question the window shows, as its program was given it.
        const auto cmdline = mvtest::ReadFileBytes("/proc/" + std::to_string(dialog) + "/cmdline");
        std::string args(cmdline.begin(), cmdline.end());
        std::replace(args.begin(), args.end(), '\0', '\n');
        const std::string question = ExpandMessageCodes(ask, {{'n', "2"}});
        EXPECT_NE(args.find("\n" + question + "\n"), std::string::npos) << args;
        EXPECT_NE(question.find("#2"), std::string::npos) << question;
        EXPECT_NE(args.find("\n" + StripAccelerator(strings["187"][i]) + "\n"), std::string::npos) << args;
        EXPECT_NE(args.find("\n" + StripAccelerator(strings["121"][i]) + "\n"), std::string::npos) << args;
        EXPECT_GE(x, 0);
        EXPECT_GE(y, 0);
        EXPECT_LE(x + width, 1024);
        EXPECT_LE(y + height, 768);
        std::this_thread::sleep_for(std::chrono::milliseconds(500)); // drawn
        const std::string shot = mvtest::ScreenshotFolder("packager") + "/stub-next-disk-" + languages[i] + ".png";
        auto r = mvtest::Run(probe + "grab --id " + std::to_string(id) + " --out " + mvtest::Quote(shot), dir.Path());
        EXPECT_EQ(r.exitCode, 0) << r.output;
        disks.Swap();
        r = mvtest::Run(screen.Shell() + "xdotool windowfocus --sync " + std::to_string(id) +
                            " sleep 0.3 key --delay 100 Return",
                        dir.Path());
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(mvtest::WaitFor(pid, 60), 0);
        TTwoDisks::ExpectInstalled(target);
    }
}

// The same installer's other windows in each language, under the real zenity: OK
// with the first disk still in brings the question back with why; then the
// folder question, as wide as the installer's other windows (its title whole),
// proposes the home folder rather than the disk, and Enter installs there.
TEST(SfxStubZenity, TheDiskAskedAgainAndTheFolderQuestionInEachLanguage) {
    for (const char* tool : {"Xvfb", "zenity", "xdotool", "python3"})
        if (!mvtest::HaveTool(tool)) GTEST_SKIP() << tool << " is missing: the installer's windows are not shown";
    TempDir dir;
    mvtest::VirtualDisplay screen((dir / "xvfb.log").string());
    ASSERT_TRUE(screen.Ready());
    const std::string probe = screen.Shell() + "python3 " +
                              mvtest::Quote((mvtest::SourceDir() / "tests/app/packager/x11probe.py").string()) +
                              " --display " + screen.Display() + " ";
    auto strings = ProgramStrings();
    const char* const languages[] = {"pt", "en", "es"};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(languages[i]);
        std::string ask = strings["476"][i];
        ask.replace(ask.find(strings["506"][i]), strings["506"][i].size(), "%n");
        const std::string title = strings["467"][i];
        const TTwoDisks disks(dir / languages[i],
                              {{"string.1", title}, {"message.8", ask}, {"button.0", strings["187"][i]},
                               {"button.1", strings["121"][i]}, {"string.9", strings["5042"][i]},
                               {"message.5", strings["473"][i]}, {"string.2", strings["482"][i]}, {"folder", "%e"}},
                              "VzSfx32.bin");
        const fs::path tmp = disks.dir / "tmp", home = disks.dir / "home";
        for (const fs::path& p : {tmp, home}) fs::create_directories(p);
        std::vector<std::string> env = screen.Environment();
        env.insert(env.end(), {"XDG_DATA_DIRS=/usr/local/share:/usr/share", "TMPDIR=" + tmp.string(), "HOME=" + home.string()});
        const pid_t pid = mvtest::Spawn({(disks.drive / "setup.run").string()}, env, (disks.dir / "run.log").string());
        // The installer's next window: one whose program is not the last one's.
        struct TShown {
            unsigned long id = 0, dialog = 0;
            int x = 0, y = 0, width = 0, height = 0;
            std::string args;
        };
        unsigned long last = 0;
        const auto next = [&]() {
            TShown w;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (std::chrono::steady_clock::now() < deadline) {
                std::istringstream in(mvtest::Run(probe + "windows --title " + mvtest::Quote(title), dir.Path()).output);
                if (in >> w.id >> w.x >> w.y >> w.width >> w.height >> w.dialog && w.dialog != last) break;
                w.id = 0;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            last = w.dialog;
            const auto cmdline = mvtest::ReadFileBytes("/proc/" + std::to_string(w.dialog) + "/cmdline");
            w.args.assign(cmdline.begin(), cmdline.end());
            std::replace(w.args.begin(), w.args.end(), '\0', '\n');
            std::this_thread::sleep_for(std::chrono::milliseconds(500)); // drawn
            return w;
        };
        const auto shoot = [&](const TShown& w, const std::string& name) {
            const std::string shot = mvtest::ScreenshotFolder("packager") + "/" + name + "-" + languages[i] + ".png";
            const auto r = mvtest::Run(probe + "grab --id " + std::to_string(w.id) + " --out " + mvtest::Quote(shot), dir.Path());
            EXPECT_EQ(r.exitCode, 0) << r.output;
        };
        const auto enter = [&](const TShown& w) {
            const auto r = mvtest::Run(screen.Shell() + "xdotool windowfocus --sync " + std::to_string(w.id) +
                                           " sleep 0.3 key --delay 100 Return",
                                       dir.Path());
            EXPECT_EQ(r.exitCode, 0) << r.output;
        };
        const TShown first = next();
        ASSERT_NE(first.id, 0u);
        enter(first); // the first disk is still in
        const TShown again = next();
        ASSERT_NE(again.id, 0u);
        EXPECT_NE(again.args.find(std::string(SameDiskTexts[i]) + "\n\n" + ExpandMessageCodes(ask, {{'n', "2"}})),
                  std::string::npos)
            << again.args;
        EXPECT_EQ(strings["7144"][i], SameDiskTexts[i]);
        shoot(again, "stub-next-disk-again");
        disks.Swap();
        enter(again);
        const TShown folder = next();
        ASSERT_NE(folder.id, 0u);
        EXPECT_NE(folder.args.find("\n--entry\n"), std::string::npos) << folder.args;
        EXPECT_NE(folder.args.find("\n--entry-text\n" + home.string() + "\n"), std::string::npos) << folder.args;
        EXPECT_NE(folder.args.find("\n--ok-label\n" + StripAccelerator(strings["187"][i]) + "\n--cancel-label\n" +
                                   StripAccelerator(strings["121"][i]) + "\n"),
                  std::string::npos)
            << folder.args;
        EXPECT_GE(folder.width, 480);
        EXPECT_LE(folder.x + folder.width, 1024);
        shoot(folder, "stub-folder-prompt");
        enter(folder);
        EXPECT_EQ(mvtest::WaitFor(pid, 60), 0);
        TTwoDisks::ExpectInstalled(home);
    }
}

} // namespace
} // namespace mv::sfx
