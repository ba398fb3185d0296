// The real `morvelan` binary as a child process, in a fresh desktop: "/W" runs a
// backup script without any window and ends with the run's exit code; started with
// an archive under a virtual X server, it shows its window (found by its title) with
// the archive listed, and ends cleanly when the window is closed.
#include "app/scripts/ScriptFiles.h"
#include "app/scripts/ScriptRun.h"
#include "platform/IniFile.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DesktopFixture.h"
#include "tests/support/FakeDialogs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace mv {
namespace {

namespace fs = std::filesystem;
using mvtest::Quote;

using mvtest::ProgramPath;
using mvtest::Spawn;
using mvtest::WaitFor;
using mvtest::WindowTool;

TEST(Program, BackupScriptRunsHeadlessWithItsExitCode) {
    MV_REQUIRE_TOOL("unzip");
    ASSERT_TRUE(fs::exists(ProgramPath())) << ProgramPath();
    mvtest::DesktopFixture desktop;
    const fs::path src = desktop.Root() / "src";
    fs::create_directories(src / "sub");
    mvtest::WriteFileText(src / "a.txt", "first file\n");
    mvtest::WriteFileText(src / "b.txt", "second file\n");
    mvtest::WriteFileText(src / "sub/c.txt", "third file\n");
    TScriptStore store(DefaultScriptsFolder());
    std::vector<std::string> names;
    std::string name = "Diario";
    ASSERT_EQ(store.CreateScript(name, names), TNewScriptResult::nsCreated);
    auto lines = store.ReadScriptLines(name);
    lines.push_back("SSS" + src.string() + "/*.*");
    WriteScriptTextLines(store.HeaderPath(name), lines);

    // No display at all: the run needs none. stdin is closed, so a prompt would end it.
    const std::string run = "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen timeout 120 " +
                            Quote(ProgramPath()) + " /W diario </dev/null";
    auto r = mvtest::Run(run);
    EXPECT_EQ(r.exitCode, ecScriptDone) << r.output;
    const fs::path archive = desktop.Home() / "Backups" / "Diario.zip";
    ASSERT_TRUE(fs::exists(archive)) << r.output;
    const auto listing = mvtest::Run("unzip -l " + Quote(archive.string()));
    EXPECT_EQ(listing.exitCode, 0);
    for (const char* file : {"a.txt", "b.txt", "sub/c.txt"})
        EXPECT_NE(listing.output.find(file), std::string::npos) << listing.output;
    EXPECT_EQ(store.ReadHeader(name).LastStatus, rsDone);

    // An unknown script: 169, at once.
    r = mvtest::Run("env -u DISPLAY QT_QPA_PLATFORM=offscreen timeout 60 " + Quote(ProgramPath()) + " /w Semanal </dev/null");
    EXPECT_EQ(r.exitCode, ecScriptFailed) << r.output;
    // No script named: 169, no window, no box waiting for a click.
    r = mvtest::Run("env -u DISPLAY QT_QPA_PLATFORM=offscreen timeout 60 " + Quote(ProgramPath()) + " /W </dev/null");
    EXPECT_EQ(r.exitCode, ecScriptFailed) << r.output;
}

// An unattended run's refusals are said in the user's language, with the folder looked in.
TEST(Program, BackupScriptRefusalsFollowTheLanguage) {
    ASSERT_TRUE(fs::exists(ProgramPath())) << ProgramPath();
    mvtest::DesktopFixture desktop;
    const std::string folder = DefaultScriptsFolder();
    struct Case {
        const char* lang;
        const char* noName;
        const char* unknown;
    };
    const Case cases[] = {
        {"pt", "/W precisa do nome de um script de backup", "nenhum script de backup chamado \"Semanal\" em "},
        {"en", "/W needs the name of a backup script", "no backup script named \"Semanal\" in "},
        {"es", "/W necesita el nombre de un script de copia de seguridad",
         "ningún script de copia de seguridad llamado \"Semanal\" en "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang);
        const std::string env = std::string("env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen MORVELAN_LANG=") +
                                c.lang + " timeout 60 " + Quote(ProgramPath());
        auto r = mvtest::Run(env + " /W </dev/null");
        EXPECT_EQ(r.exitCode, ecScriptFailed) << r.output;
        EXPECT_NE(r.output.find(std::string("morvelan: ") + c.noName + "\n"), std::string::npos) << r.output;
        r = mvtest::Run(env + " /W Semanal </dev/null");
        EXPECT_EQ(r.exitCode, ecScriptFailed) << r.output;
        EXPECT_NE(r.output.find(std::string("morvelan: ") + c.unknown + folder), std::string::npos) << r.output;
    }
}

TEST(Program, ShowsItsWindowWithTheArchiveUnderXvfbAndEndsWhenClosed) {
    if (!mvtest::HaveTool("Xvfb")) GTEST_SKIP() << "Xvfb is not installed: the program is not started on a display";
    MV_REQUIRE_TOOL("zip");
    ASSERT_TRUE(fs::exists(ProgramPath())) << ProgramPath();
    mvtest::DesktopFixture desktop;
    mvtest::WriteFileText(desktop.Root() / "one.txt", "one\n");
    mvtest::WriteFileText(desktop.Root() / "two.txt", "two two\n");
    const std::string zip = (desktop.Root() / "shown.zip").string();
    ASSERT_EQ(mvtest::Run("zip -q " + Quote(zip) + " one.txt two.txt", desktop.Root()).exitCode, 0);

    // What a first run leaves when it ends (a logout) right after the association
    // question was answered "don't ask again": that answer alone.
    const fs::path ini = desktop.Config() / "morvelan/morvelan.ini";
    fs::create_directories(ini.parent_path());
    mvtest::WriteFileText(ini, "[Configuracoes]\nAssociacao=NAO\n");

    const mvtest::VirtualDisplay screen((desktop.Root() / "xvfb.log").string());
    ASSERT_TRUE(screen.Ready());
    const std::string display = screen.Display();
    std::vector<std::string> env = screen.Environment();
    env.insert(env.end(), {"QT_QPA_PLATFORM=xcb", "MORVELAN_LANG=en"});

    const std::string log = (desktop.Root() / "morvelan.log").string();
    const pid_t program = Spawn({ProgramPath(), zip}, env, log);
    const std::string title = zip + " (*)";
    auto found = mvtest::Run(screen.Shell() + "python3 " + Quote(WindowTool()) + " find --display " + display + " --title " + Quote(title) +
                     " --wait 60");
    EXPECT_EQ(found.exitCode, 0) << found.output;
    // The desktop may add the program's name after the window's own caption.
    EXPECT_EQ(found.output.rfind("Morvelan 3.0.016 - " + title, 0), 0u) << found.output;
    // The caption names the archive once it is listed; the window is on screen as a picture.
    const std::string shot = mvtest::ScreenshotFolder("mainwindow") + "/xvfb-window.png";
    auto grabbed = mvtest::Run(screen.Shell() + "python3 " + Quote(WindowTool()) + " grab --display " + display + " --title " + Quote(title) +
                       " --out " + Quote(shot));
    EXPECT_EQ(grabbed.exitCode, 0) << grabbed.output;
    EXPECT_GT(fs::exists(shot) ? fs::file_size(shot) : 0, 1000u);

    auto closed = mvtest::Run(screen.Shell() + "python3 " + Quote(WindowTool()) + " close --display " + display + " --title " + Quote(title));
    EXPECT_EQ(closed.exitCode, 0) << closed.output;
    const int status = WaitFor(program, 60);
    std::ifstream in(log);
    const std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(status, 0) << output;
    // The closed window wrote its options and kept the answer.
    const platform::IniFile settings(ini.string());
    EXPECT_EQ(settings.ReadString("Configuracoes", "GridLines", ""), "SIM");
    EXPECT_EQ(settings.ReadString("Configuracoes", "Associacao", ""), "NAO");
}

// A Wayland display the toolkit cannot use (a name kept from an earlier session by
// a terminal multiplexer, "sudo -E" or "su -p", or a live one without the
// toolkit's plugin for it) beside an X display that answers: the program starts
// on the X display, without the toolkit's complaints about Wayland, and ends with
// 0 when its window is closed.
TEST(Program, StartsOnTheXDisplayPastAWaylandDisplayItCannotUse) {
    if (!mvtest::HaveTool("Xvfb")) GTEST_SKIP() << "Xvfb is not installed: the program is not started on a display";
    MV_REQUIRE_TOOL("zip");
    ASSERT_TRUE(fs::exists(ProgramPath())) << ProgramPath();
    mvtest::DesktopFixture desktop;
    mvtest::WriteFileText(desktop.Root() / "one.txt", "one\n");
    const std::string zip = (desktop.Root() / "shown.zip").string();
    ASSERT_EQ(mvtest::Run("zip -q " + Quote(zip) + " one.txt", desktop.Root()).exitCode, 0);
    const mvtest::VirtualDisplay screen((desktop.Root() / "xvfb.log").string());
    ASSERT_TRUE(screen.Ready());
    const std::string display = screen.Display();
    for (const bool listening : {false, true}) {
        SCOPED_TRACE(listening ? "a live Wayland display without the toolkit's plugin" : "a stale Wayland display");
        const mvtest::FakeWaylandSocket wayland(listening);
        const std::string log = (desktop.Root() / "morvelan.log").string();
        std::vector<std::string> environment = screen.Environment();
        environment.insert(environment.end(), {"MORVELAN_LANG=en", "XDG_RUNTIME_DIR=" + wayland.RuntimeDir(),
                                               "WAYLAND_DISPLAY=" + std::string(mvtest::FakeWaylandSocket::Name)});
        const pid_t program =
            Spawn({"env", "-u", "QT_QPA_PLATFORM", ProgramPath(), zip}, environment, log);
        const std::string title = zip + " (*)";
        const auto found = mvtest::Run(screen.Shell() + "python3 " + Quote(WindowTool()) + " find --display " + display + " --title " +
                                       Quote(title) + " --wait 60");
        EXPECT_EQ(found.exitCode, 0) << found.output;
        const auto closed =
            mvtest::Run(screen.Shell() + "python3 " + Quote(WindowTool()) + " close --display " + display + " --title " + Quote(title));
        EXPECT_EQ(closed.exitCode, 0) << closed.output;
        const int status = WaitFor(program, 60);
        std::ifstream in(log);
        const std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(status, 0) << output;
        EXPECT_EQ(output.find("wayland"), std::string::npos) << output;
    }
}

// The key names xdotool presses for a word of lower-case letters.
std::string Keys(const std::string& word) {
    std::string keys;
    for (const char c : word) keys += std::string(keys.empty() ? "" : " ") + c;
    return keys;
}

// The View copies of a run ended by a signal (a logout's SIGHUP, `kill`'s SIGTERM,
// Ctrl+C's SIGINT) go with it as with a closed window, also a decrypted copy of an
// entry of an encrypted archive, also while a question is open; the program ends by
// that very signal.
TEST(Program, ASignalTakesTheViewCopiesWithIt) {
    if (!mvtest::HaveTool("Xvfb")) GTEST_SKIP() << "Xvfb is not installed: the program is not started on a display";
    for (const char* tool : {"zip", "xdotool"}) MV_NEED_TOOL(tool);
    ASSERT_TRUE(fs::exists(ProgramPath())) << ProgramPath();
    mvtest::DesktopFixture desktop;
    // Two entries under two passwords: viewing the second asks for its own.
    mvtest::WriteFileText(desktop.Root() / "first.txt", "the first secret\n");
    mvtest::WriteFileText(desktop.Root() / "second.txt", "the second secret\n");
    const std::string zip = (desktop.Root() / "locked.zip").string();
    ASSERT_EQ(mvtest::Run("zip -q -P one " + Quote(zip) + " first.txt", desktop.Root()).exitCode, 0);
    ASSERT_EQ(mvtest::Run("zip -q -P two " + Quote(zip) + " second.txt", desktop.Root()).exitCode, 0);
    // The desktop's program for text: a stand-in that writes down the file it was given.
    const fs::path record = desktop.Root() / "viewed.txt";
    const fs::path viewer = desktop.Root() / "record-view";
    mvtest::WriteFileText(viewer, "#!/bin/sh\nprintf '%s\\n' \"$1\" > " + Quote(record.string() + ".part") + " && mv " +
                                      Quote(record.string() + ".part") + " " + Quote(record.string()) + "\n");
    fs::permissions(viewer, fs::perms::owner_all);
    // The system's MIME database tells the type of the copy.
    fs::create_directory_symlink("/usr/share/mime", desktop.Root() / "usr/share/mime");
    fs::create_directories(desktop.Data() / "applications");
    mvtest::WriteFileText(desktop.Data() / "applications/viewer.desktop",
                          "[Desktop Entry]\nType=Application\nName=Viewer\nExec=" + viewer.string() +
                              " %f\nMimeType=text/plain;\n");
    mvtest::WriteFileText(desktop.Config() / "mimeapps.list", "[Default Applications]\ntext/plain=viewer.desktop\n");
    const fs::path temp = desktop.Root() / "tmp";

    const mvtest::VirtualDisplay screen((desktop.Root() / "xvfb.log").string());
    ASSERT_TRUE(screen.Ready());
    const std::string title = "locked\\.zip"; // a pattern: the window whose title names the archive
    // Double click on a row of the list (no window manager: no frame around the window).
    const auto view = [&](int row) {
        const int y = 97 + 17 * row;
        return mvtest::Run(screen.Shell() + "timeout 60 xdotool search --sync --onlyvisible --limit 1 --name " +
                           Quote(title) + " mousemove --window %1 60 " + std::to_string(y) + " click --repeat 2 1");
    };
    // Answers the password box of an entry until the copy is viewed: a key that reaches
    // the box before it has the input focus (no window manager hands it over) makes the
    // password wrong, and a new box of the same name asks again.
    const auto answer = [&](const std::string& entry, const std::string& password) {
        const std::string find = "xdotool search --onlyvisible --limit 1 --name " + Quote("^" + entry + "$");
        const std::string wait = "timeout 60 xdotool search --sync --onlyvisible --limit 1 --name " + Quote("^" + entry + "$");
        for (int attempt = 0; attempt < 5 && !fs::exists(record); ++attempt) {
            const auto box = mvtest::Run(screen.Shell() + wait);
            if (box.exitCode != 0) break;
            const std::string id = box.output.substr(0, box.output.find('\n'));
            mvtest::Run(screen.Shell() + "xdotool windowfocus --sync " + id + " key --delay 20 " + Keys(password) +
                        " Return");
            for (int i = 0; i < 600 && !fs::exists(record); ++i) {
                const auto now = mvtest::Run(screen.Shell() + find);
                if (now.exitCode == 0 && now.output.substr(0, now.output.find('\n')) != id) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
        return fs::exists(record);
    };
    const struct {
        int signal;
        bool questionOpen; // the password box of the second entry is on screen
    } cases[] = {{SIGTERM, false}, {SIGHUP, false}, {SIGINT, false}, {SIGTERM, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.signal)) + (c.questionOpen ? ", a question open" : ""));
        fs::remove_all(temp);
        fs::create_directories(temp);
        fs::remove(record);
        // Each start as the first one, not asked about the file associations.
        fs::remove_all(desktop.Config() / "morvelan");
        fs::create_directories(desktop.Config() / "morvelan");
        mvtest::WriteFileText(desktop.Config() / "morvelan/morvelan.ini", "[Configuracoes]\nAssociacao=NAO\n");
        std::vector<std::string> env = screen.Environment();
        env.insert(env.end(), {"QT_QPA_PLATFORM=xcb", "MORVELAN_LANG=en", "TMPDIR=" + temp.string()});
        const std::string log = (desktop.Root() / "morvelan.log").string();
        const pid_t program = Spawn({ProgramPath(), zip}, env, log);
        ASSERT_EQ(view(0).exitCode, 0);
        ASSERT_TRUE(answer("first.txt", "one")) << "nothing was viewed";
        std::ifstream in(record);
        std::string copy;
        std::getline(in, copy);
        ASSERT_FALSE(copy.empty()) << "nothing was viewed";
        // The decrypted copy, in a folder of the run's own in the temporary folder.
        EXPECT_EQ(fs::path(copy).filename(), "first.txt");
        const fs::path folder = fs::path(copy).parent_path();
        EXPECT_EQ(folder.parent_path(), temp);
        EXPECT_EQ(mvtest::ReadFileBytes(copy), mvtest::ReadFileBytes(desktop.Root() / "first.txt"));
        if (c.questionOpen) {
            ASSERT_EQ(view(1).exitCode, 0);
            ASSERT_EQ(mvtest::Run(screen.Shell() + "timeout 60 xdotool search --sync --onlyvisible --limit 1 --name " +
                                  Quote("^second.txt$")).exitCode, 0);
        }
        ASSERT_EQ(::kill(program, c.signal), 0);
        const int status = WaitFor(program, 60);
        std::ifstream logged(log);
        const std::string output((std::istreambuf_iterator<char>(logged)), std::istreambuf_iterator<char>());
        EXPECT_EQ(status, 128 + c.signal) << output;
        EXPECT_FALSE(fs::exists(folder)) << folder;
        EXPECT_TRUE(fs::is_empty(temp)) << "left in the temporary folder";
    }
}

} // namespace
} // namespace mv
