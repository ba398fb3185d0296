// The program as a user gets it: the build tree installed with "cmake --install" into a
// temporary prefix (and, the same way, the build tree's own program), started with a
// fresh HOME under a virtual X server. It builds an installer from a ZIP through the
// self-extractor wizard's real form, the installer puts its files in place from a
// terminal with their modes, and F1 on the main window opens the English help contents
// with the desktop's default program for web pages (a recording stand-in here).
#include "app/shell/Install.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DesktopFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sys/stat.h>
#include <thread>

namespace mv {
namespace installedprogram_test {

namespace fs = std::filesystem;
using mvtest::Quote;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

unsigned Mode(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

// The X window tool of the source tree on the test's display.
mvtest::RunResult Window(const std::string& action, const mvtest::VirtualDisplay& display, const std::string& title,
                         const std::string& extra = {}) {
    return mvtest::Run(display.Shell() + "python3 " + Quote(mvtest::WindowTool()) + " " + action + " --display " + display.Display() +
                       " --title " + Quote(title) + " " + extra);
}

// xdotool on the first window whose name holds the title, waiting for it to appear.
mvtest::RunResult Xdo(const mvtest::VirtualDisplay& display, const std::string& title, const std::string& actions,
                      int seconds = 60) {
    return mvtest::Run(display.Shell() + "timeout " + std::to_string(seconds) +
                       " xdotool search --sync --onlyvisible --limit 1 --name " + Quote(title) + " " + actions);
}

// A program started from the terminal the way the user does.
struct TProgram {
    std::string Path;
    std::string Label; // "installed" or "build"
};

class InstalledProgramTest : public ::testing::TestWithParam<bool> {};

TEST_P(InstalledProgramTest, BuildsAnInstallerThroughTheWizardAndOpensTheHelp) {
    if (!mvtest::HaveTool("Xvfb")) GTEST_SKIP() << "Xvfb is not installed: the program is not started on a display";
    for (const char* tool : {"xdotool", "zip", "cmake"}) MV_NEED_TOOL(tool);
    mvtest::DesktopFixture desktop;
    const bool installed = GetParam();
    TProgram program;
    if (installed) {
        // The build tree the tests belong to, installed as it stands: nothing is built again.
        const fs::path prefix = desktop.Root() / "prefix";
        const auto r = mvtest::Run("cmake --install " + Quote(MV_BUILD_DIR) + " --prefix " + Quote(prefix.string()));
        ASSERT_EQ(r.exitCode, 0) << r.output;
        for (const char* file : {"bin/morvelan", "libexec/morvelan/mvshell-host", "libexec/morvelan/libmvshell.so",
                                 "share/morvelan/VzSfx32.bin",
                                 "share/morvelan/VzSfx16.bin", "share/morvelan/sp.ico", "share/morvelan/help/en/index.html",
                                 "share/morvelan/help/pt/topic-1010.html", "share/morvelan/help/es/topic-1016.html",
                                 "share/applications/morvelan.desktop"})
            EXPECT_TRUE(fs::exists(prefix / file)) << file;
        EXPECT_EQ(Mode(prefix / "share/morvelan/VzSfx32.bin") & 0111, 0111u);
        program = {(prefix / "bin/morvelan").string(), "installed"};
    } else {
        program = {(fs::path(MV_BUILD_DIR) / "morvelan").string(), "build"};
    }
    ASSERT_TRUE(fs::exists(program.Path)) << program.Path;

    // The user's program for web pages: a stand-in that records what it was given.
    const fs::path record = desktop.Root() / "opened.txt";
    const fs::path opener = desktop.Root() / "record-open";
    mvtest::WriteFileText(opener, "#!/bin/sh\nfor f in \"$@\"; do printf '%s\\n' \"$f\" >> " + Quote(record.string()) +
                                      "; done\n");
    fs::permissions(opener, fs::perms::owner_all);
    fs::create_directories(desktop.Data() / "applications");
    mvtest::WriteFileText(desktop.Data() / "applications/recorder.desktop",
                          "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + opener.string() +
                              " %f\nMimeType=text/html;\n");
    mvtest::WriteFileText(desktop.Config() / "mimeapps.list", "[Default Applications]\ntext/html=recorder.desktop\n");
    // Not asked about the file associations at the plain start.
    fs::create_directories(desktop.Config() / "morvelan");
    mvtest::WriteFileText(desktop.Config() / "morvelan/morvelan.ini", "[Configuracoes]\nAssociacao=NAO\n");

    // The archive the installer is made from: a script that must stay executable.
    const fs::path src = desktop.Root() / "src";
    fs::create_directories(src / "docs");
    mvtest::WriteFileText(src / "start.sh", "#!/bin/sh\necho started\n");
    mvtest::WriteFileText(src / "readme.txt", "read me\n");
    mvtest::WriteFileText(src / "docs/guide.txt", "a guide\n");
    fs::permissions(src / "start.sh", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                          fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(src / "readme.txt", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                            fs::perms::others_read);
    const fs::path zip = desktop.Root() / "app.zip";
    ASSERT_EQ(mvtest::Run("zip -qr " + Quote(zip.string()) + " start.sh readme.txt docs", src).exitCode, 0);

    const mvtest::VirtualDisplay screen((desktop.Root() / "xvfb.log").string());
    ASSERT_TRUE(screen.Ready());
    const mvtest::VirtualDisplay& display = screen;
    std::vector<std::string> env = screen.Environment();
    env.insert(env.end(), {"QT_QPA_PLATFORM=xcb", "MORVELAN_LANG=en"});

    // The wizard on the archive: Next twice in the basic mode, then Create.
    const std::string log = (desktop.Root() / "wizard.log").string();
    const pid_t wizard = mvtest::Spawn({program.Path, "SFX", zip.string()}, env, log);
    // The buttons' places in the window (no window manager: no frame around it).
    ASSERT_EQ(Xdo(display, "Step 1..2", "mousemove --window %1 628 505 click 1").exitCode, 0) << ReadAll(log);
    ASSERT_EQ(Xdo(display, "Step 2..2", "mousemove --window %1 628 505 click 1", 30).exitCode, 0) << ReadAll(log);
    ASSERT_EQ(Xdo(display, "Creating the SFX file", "mousemove --window %1 330 108 click 1", 30).exitCode, 0)
        << ReadAll(log);

    // The build ends with its information box; then the wizard is closed.
    ASSERT_EQ(Xdo(display, "Information.", "", 120).exitCode, 0) << ReadAll(log);
    if (installed) {
        const std::string shot = mvtest::ScreenshotFolder("packager") + "/installed-program-done-en.png";
        EXPECT_EQ(Window("grab", display, "Information.", "--out " + Quote(shot)).exitCode, 0);
    }
    EXPECT_EQ(Window("close", display, "Information.").exitCode, 0);
    for (int i = 0; i < 100 && Xdo(display, "Information.", "", 1).exitCode == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(Window("close", display, "Creating the SFX file").exitCode, 0);
    EXPECT_EQ(mvtest::WaitFor(wizard, 60), 167) << ReadAll(log);

    // The installer, beside the archive, installs from a terminal with the files' modes.
    const fs::path installer = desktop.Root() / "app.run";
    ASSERT_TRUE(fs::exists(installer)) << ReadAll(log);
    EXPECT_EQ(Mode(installer), 0755u);
    const fs::path target = desktop.Root() / "installed-files";
    const auto ran = mvtest::Run("env -u DISPLAY -u WAYLAND_DISPLAY " + Quote(installer.string()) + " --quiet --target " +
                                 Quote(target.string()) + " </dev/null");
    EXPECT_EQ(ran.exitCode, 0) << ran.output;
    EXPECT_EQ(ReadAll(target / "docs/guide.txt"), "a guide\n");
    EXPECT_EQ(Mode(target / "start.sh"), 0755u);
    EXPECT_EQ(Mode(target / "readme.txt"), 0644u);

    // F1 on the main window: the English contents, handed to the program for web pages.
    const std::string mainLog = (desktop.Root() / "main.log").string();
    const pid_t main = mvtest::Spawn({program.Path}, env, mainLog);
    ASSERT_EQ(Xdo(display, "Morvelan 3.0.016", "windowfocus --sync %1 key --clearmodifiers F1").exitCode, 0)
        << ReadAll(mainLog);
    for (int i = 0; i < 300 && ReadAll(record).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::string opened = ReadAll(record);
    EXPECT_NE(opened.find("/help/en/index.html"), std::string::npos) << opened << ReadAll(mainLog);
    if (installed) {
        EXPECT_EQ(opened.rfind((desktop.Root() / "prefix/share/morvelan").string(), 0), 0u) << opened;
    }
    EXPECT_EQ(Window("close", display, "Morvelan 3.0.016").exitCode, 0);
    EXPECT_EQ(mvtest::WaitFor(main, 60), 0) << ReadAll(mainLog);
}

// The program's first start registers the file managers' actions: they call the host
// where it lies (installed, <prefix>/libexec/morvelan, with the library beside it and
// neither in bin; in the build tree, beside the program), and the host started as a
// file manager starts it reaches the program that registered it. The icon the script
// shortcuts name is installed with the others.
TEST_P(InstalledProgramTest, FileManagerActionsFindTheHelpersAndTheProgram) {
    if (!mvtest::HaveTool("Xvfb")) GTEST_SKIP() << "Xvfb is not installed: the program is not started on a display";
    MV_NEED_TOOL("cmake");
    mvtest::DesktopFixture desktop;
    const bool installed = GetParam();
    fs::path program, helpers;
    if (installed) {
        const fs::path prefix = desktop.Root() / "prefix";
        const auto r = mvtest::Run("cmake --install " + Quote(MV_BUILD_DIR) + " --prefix " + Quote(prefix.string()));
        ASSERT_EQ(r.exitCode, 0) << r.output;
        program = prefix / "bin/morvelan";
        helpers = prefix / "libexec/morvelan";
        for (const char* helper : {"mvshell-host", "libmvshell.so"}) {
            EXPECT_TRUE(fs::exists(helpers / helper)) << helper;
            EXPECT_FALSE(fs::exists(prefix / "bin" / helper)) << helper;
        }
        EXPECT_EQ(Mode(helpers / "mvshell-host") & 0111, 0111u);
        EXPECT_TRUE(fs::exists(prefix / "share/icons/hicolor/scalable/apps/morvelan-script.svg"));
    } else {
        program = fs::path(MV_BUILD_DIR) / "morvelan";
        helpers = MV_BUILD_DIR;
    }
    const fs::path host = helpers / "mvshell-host";

    const mvtest::VirtualDisplay screen((desktop.Root() / "xvfb.log").string());
    ASSERT_TRUE(screen.Ready());
    const auto first = mvtest::Run("env " + screen.Shell() + "QT_QPA_PLATFORM=xcb MORVELAN_LANG=en " +
                                   Quote(program.string()) + " /INST </dev/null");
    EXPECT_EQ(first.exitCode, ExitAfterVerb) << first.output;

    // The Nautilus script of "Extract to...": it calls the host by its full path.
    fs::path script;
    const fs::path scripts = desktop.Data() / "nautilus/scripts/Morvelan";
    ASSERT_TRUE(fs::is_directory(scripts)) << first.output;
    for (const auto& e : fs::directory_iterator(scripts))
        if (ReadAll(e.path()).find("--invoke archive:0 ") != std::string::npos) script = e.path();
    ASSERT_FALSE(script.empty());
    const std::string text = ReadAll(script);
    EXPECT_NE(text.find("exec '" + host.string() + "' --invoke archive:0"), std::string::npos) << text;

    // Run as the file manager runs it: the command starts the program that registered.
    const fs::path record = desktop.Root() / "spawned.rec";
    const fs::path zip = desktop.Root() / "some.zip";
    mvtest::WriteFileText(zip, "PK");
    const auto ran = mvtest::Run("env -u DISPLAY -u WAYLAND_DISPLAY MVSHELL_SPAWN_RECORD=" + Quote(record.string()) +
                                 " sh " + Quote(script.string()) + " " + Quote(zip.string()) + " </dev/null");
    EXPECT_EQ(ran.exitCode, 0) << ran.output;
    const std::string spawned = ReadAll(record);
    const std::string expected = std::to_string(program.string().size()) + ":" + program.string();
    EXPECT_EQ(spawned.rfind(expected, 0), 0u) << spawned;
}

INSTANTIATE_TEST_SUITE_P(Program, InstalledProgramTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Installed" : "BuildTree"; });

} // namespace installedprogram_test
} // namespace mv
