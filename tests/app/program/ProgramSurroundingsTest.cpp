// The real program where a user meets it outside a desktop session: without a display
// every start that shows a window says so in one sentence and ends with code 1 (no
// abort, no core dump) while "/W" still runs; started by a file manager (no terminal)
// the errors of a verb and the host's refusals appear in the program's message box.
#include "tests/support/ChildProcess.h"
#include "tests/support/DesktopFixture.h"
#include "tests/support/FakeDialogs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace mv {
namespace programsurroundings_test {

namespace fs = std::filesystem;
using mvtest::ProgramPath;
using mvtest::Quote;

// Waits for a window whose name holds the title and runs xdotool's actions on it.
mvtest::RunResult Xdo(const mvtest::VirtualDisplay& display, const std::string& title, const std::string& actions) {
    return mvtest::Run(display.Shell() + "timeout 60 xdotool search --sync --onlyvisible --limit 1 --name " + Quote(title) +
                       " " + actions);
}

// Closes a box as a user does, with Return on it, until no window of that title is
// left: a key that reaches the box before it has the input focus (the server is busy,
// there is no window manager to hand the focus over) is pressed again. False when the
// box stays.
bool CloseWithReturn(const mvtest::VirtualDisplay& display, const std::string& title) {
    for (int attempt = 0; attempt < 10; ++attempt) {
        const auto left = mvtest::Run(display.Shell() + "xdotool search --onlyvisible --name " + Quote(title));
        if (left.exitCode != 0 || left.output.empty()) return true;
        mvtest::Run(display.Shell() + "timeout 10 xdotool search --onlyvisible --limit 1 --name " + Quote(title) +
                    " windowfocus --sync %1 key Return");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    return false;
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(ProgramWithoutDisplay, EachStartNamesWhatNeedsTheDisplay) {
    ASSERT_TRUE(fs::exists(ProgramPath())) << ProgramPath();
    mvtest::DesktopFixture desktop;
    mvtest::WriteFileText(desktop.Root() / "some.zip", "not really an archive");
    const std::string some = (desktop.Root() / "some.zip").string();
    // A display whose server is not running: nothing answers at its socket or port.
    int dead = 170;
    while (fs::exists("/tmp/.X11-unix/X" + std::to_string(dead))) ++dead;
    const std::string deadDisplay = ":" + std::to_string(dead);
    // A server that refuses the user (as after sudo): the toolkit would abort on it.
    mvtest::FakeXServer refusing(false);
    // A Wayland display kept from an earlier session (its socket file left, nobody
    // listening), and one that takes connections but that the toolkit here has no
    // plugin for: without an X display neither can be used.
    const mvtest::FakeWaylandSocket stale(false), listening(true);
    // An X display that answers does not stand in for a Wayland display that
    // QT_QPA_PLATFORM asks for: the sentence names the Wayland display.
    mvtest::FakeXServer answering(true);
    const std::string waylandAsked = "QT_QPA_PLATFORM=wayland DISPLAY=" + answering.Display() + " " + stale.Env();
    const std::string name = mvtest::FakeWaylandSocket::Name;
    const std::string silent = "morvelan needs a graphical display for its main window, and the display ";
    const std::string noWayland = "morvelan needs a graphical display for its main window, and none can be used "
                                  "(the Wayland display " + std::string(mvtest::FakeWaylandSocket::Name) + " does not "
                                  "accept connections or is not supported here, and DISPLAY is not set).";
    struct Case {
        const char* lang;
        std::string args;
        std::string sentence;
        std::string env = {}; // variables set for the run
    } cases[] = {
        {"en", "", silent + deadDisplay + " does not answer", "DISPLAY=" + deadDisplay},
        {"en", "", silent + refusing.Display() + " does not answer", "DISPLAY=" + refusing.Display()},
        {"es", "", "y la pantalla " + refusing.Display() + " no responde",
         "QT_QPA_PLATFORM=xcb DISPLAY=" + refusing.Display()},
        {"pt", "", "O morvelan precisa de uma tela gráfica", "QT_QPA_PLATFORM=xcb DISPLAY=unix" + deadDisplay},
        {"en", "", silent + "127.0.0.1" + deadDisplay + " does not answer", "DISPLAY=127.0.0.1" + deadDisplay},
        {"en", "/S Diario", "morvelan needs a graphical display for the backup script manager, and none was found"},
        {"en", "", noWayland, stale.Env()},
        {"en", "", noWayland, listening.Env()},
        {"pt", "", "(a tela Wayland " + std::string(mvtest::FakeWaylandSocket::Name) + " não aceita conexões",
         stale.Env()},
        {"es", "", "(la pantalla Wayland " + std::string(mvtest::FakeWaylandSocket::Name) + " no acepta conexiones",
         "QT_QPA_PLATFORM=wayland " + stale.Env()},
        {"en", "", "morvelan needs a graphical display for its main window, and none can be used (the Wayland display " +
                       name + ", asked for by QT_QPA_PLATFORM, does not accept connections or is not supported here).",
         waylandAsked},
        {"pt", "", "e nenhuma pode ser usada (a tela Wayland " + name + ", pedida por QT_QPA_PLATFORM, não aceita conexões",
         waylandAsked},
        {"es", "", "y no se puede usar ninguna (la pantalla Wayland " + name + ", pedida por QT_QPA_PLATFORM, no acepta",
         waylandAsked},
        {"en", "", "morvelan needs a graphical display for its main window"},
        {"en", Quote(some), "morvelan needs a graphical display for opening \"" + some + "\""},
        {"en", "E " + Quote(some) + " /tmp", "morvelan needs a graphical display for the command \"E\""},
        {"es", "", "morvelan necesita una pantalla gráfica para su ventana principal"},
        {"pt", "/S Diario", "O morvelan precisa de uma tela gráfica para o gerenciador de scripts de backup"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args + " " + c.env);
        const auto r = mvtest::Run("cd " + Quote(desktop.Root().string()) +
                                   " && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + c.env +
                                   " MORVELAN_LANG=" + c.lang + " " + Quote(ProgramPath()) + " " + c.args + " </dev/null");
        EXPECT_EQ(r.exitCode, 1) << r.output;
        EXPECT_NE(r.output.find(c.sentence), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("Reinstalling"), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("qt.qpa"), std::string::npos) << r.output;
        if (c.env.find("DISPLAY=:") != std::string::npos) {
            EXPECT_EQ(r.output.find("DISPLAY and WAYLAND_DISPLAY are not set"), std::string::npos) << r.output;
        }
        EXPECT_FALSE(fs::exists(desktop.Root() / "core"));
    }
    // The unattended backup needs no display: it runs and ends with its own code.
    const auto r = mvtest::Run("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + Quote(ProgramPath()) +
                               " /W Semanal </dev/null");
    EXPECT_EQ(r.exitCode, 169) << r.output;
}

// The program's environment on the test's display.
std::vector<std::string> XcbEnvironment(const mvtest::VirtualDisplay& screen) {
    std::vector<std::string> env = screen.Environment();
    env.insert(env.end(), {"QT_QPA_PLATFORM=xcb", "MORVELAN_LANG=en"});
    return env;
}

// "--help" (and "-h") print the command line's forms and verbs in the user's
// language and end with 0, with or without a display.
TEST(ProgramHelp, PrintsTheUsage) {
    ASSERT_TRUE(fs::exists(ProgramPath())) << ProgramPath();
    mvtest::DesktopFixture desktop;
    const struct {
        const char* lang;
        const char* arg;
        const char* first;
    } cases[] = {
        {"en", "--help", "Usage: morvelan [ARCHIVE]\n       morvelan VERB ARGUMENTS\n"},
        {"en", "-h", "Usage: morvelan [ARCHIVE]\n"},
        {"pt", "--help", "Uso: morvelan [ARQUIVO]\n"},
        {"es", "--help", "Uso: morvelan [ARCHIVO]\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.lang) + " " + c.arg);
        const auto r = mvtest::Run("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM MORVELAN_LANG=" +
                                   std::string(c.lang) + " " + Quote(ProgramPath()) + " " + c.arg + " </dev/null");
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(r.output.rfind(c.first, 0), 0u) << r.output;
        for (const char* verb : {"\n  E ", "\n  ES ", "\n  A ", "\n  AS ", "\n  ASQ ", "\n  SFX ", "\n  /S ", "\n  /W ",
                                 "\n  /INST, /DEINST ", "\n  --help "})
            EXPECT_NE(r.output.find(verb), std::string::npos) << verb << "\n" << r.output;
    }
}

class ProgramWithoutTerminal : public ::testing::Test {
protected:
    void SetUp() override {
        if (!mvtest::HaveTool("Xvfb")) GTEST_SKIP() << "Xvfb is not installed: the program is not started on a display";
        for (const char* tool : {"xdotool", "python3"}) MV_NEED_TOOL(tool);
    }
};

// A verb on a missing archive, started with neither a terminal on standard input nor on
// standard error: the error box appears (and the text still reaches the error stream).
TEST_F(ProgramWithoutTerminal, VerbErrorsAppearInAMessageBox) {
    mvtest::DesktopFixture desktop;
    const mvtest::VirtualDisplay screen((desktop.Root() / "xvfb.log").string());
    ASSERT_TRUE(screen.Ready());
    const std::string log = (desktop.Root() / "verb.log").string();
    const std::string missing = (desktop.Root() / "missing.zip").string();
    const pid_t program = mvtest::Spawn({"sh", "-c", "exec " + Quote(ProgramPath()) + " E " + Quote(missing) + " " +
                                                         Quote(desktop.Root().string()) + " </dev/null"},
                                        XcbEnvironment(screen), log);
    const auto found = Xdo(screen, "Error!", "windowfocus --sync %1 key Return");
    EXPECT_EQ(found.exitCode, 0) << found.output << ReadAll(log);
    EXPECT_EQ(mvtest::WaitFor(program, 60), 167) << ReadAll(log);
    EXPECT_NE(ReadAll(log).find(missing), std::string::npos) << ReadAll(log);
}

// The host refuses an archive action on a text file: the refusal is shown by the
// program, in the program's language.
TEST_F(ProgramWithoutTerminal, HostRefusalAppearsInTheProgramsMessageBox) {
    mvtest::DesktopFixture desktop;
    const fs::path host = fs::path(ProgramPath()).parent_path() / "mvshell-host";
    ASSERT_TRUE(fs::exists(host)) << host;
    const mvtest::VirtualDisplay screen((desktop.Root() / "xvfb.log").string());
    ASSERT_TRUE(screen.Ready());
    mvtest::WriteFileText(desktop.Root() / "notes.txt", "plain text\n");
    const std::string log = (desktop.Root() / "host.log").string();
    const pid_t refused = mvtest::Spawn(
        {"sh", "-c", "exec " + Quote(host.string()) + " --invoke archive:0 -- " +
                         Quote((desktop.Root() / "notes.txt").string()) + " </dev/null"},
        XcbEnvironment(screen), log);
    EXPECT_EQ(mvtest::WaitFor(refused, 60), 1) << ReadAll(log);
    const auto found = Xdo(screen, "Error!", "");
    EXPECT_EQ(found.exitCode, 0) << found.output << ReadAll(log);
    const std::string shot = mvtest::ScreenshotFolder("shellext") + "/host-refusal-en.png";
    mvtest::Run(screen.Shell() + "python3 " + Quote(mvtest::WindowTool()) + " grab --display " + screen.Display() + " --title " +
                Quote("Error!") + " --out " + Quote(shot));
    EXPECT_TRUE(CloseWithReturn(screen, "Error!"));
}

} // namespace programsurroundings_test
} // namespace mv
