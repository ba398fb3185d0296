// An installer built by the packager, run under the real zenity on a virtual X
// server of the test's own, and answered with the keyboard as a person would: its
// introduction and licence (120 lines holding "&", "<" and ">") are shown in
// scrolling boxes that fit on the screen, and a known line is read back from each
// through the clipboard; Disagree writes nothing; the copy shows a progress window.
#include "app/common/LangStr.h"
#include "app/packager/SfxBuild.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DesktopFixture.h"
#include "tests/support/FakeDialogs.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <thread>
#include <tuple>

namespace mv {
namespace fs = mvtest::fs;
namespace {

using mvtest::Quote;

// A window of the installer's dialogs, known by the process that shows it (a
// window id is reused by the next dialog program that connects).
struct TWindow {
    unsigned long id = 0;
    int x = 0, y = 0, width = 0, height = 0;
    unsigned long pid = 0;
};

class SfxZenity : public ::testing::Test {
protected:
    void SetUp() override {
        if (!mvtest::HaveTool("Xvfb") || !mvtest::HaveTool("zenity") || !mvtest::HaveTool("xdotool"))
            GTEST_SKIP() << "Xvfb, zenity or xdotool is missing: the installer's windows are not shown";
        SetLanguageBase(lbEnglish);
        screen = std::make_unique<mvtest::VirtualDisplay>((dir / "xvfb.log").string());
        ASSERT_TRUE(screen->Ready());
    }
    void TearDown() override { SetLanguageBase(lbPortuguese); }

    // Run from the test's own folder (an earlier test may have left the process in a removed one).
    std::string Probe(const std::string& args) {
        return screen->Shell() + "python3 " + Quote((mvtest::SourceDir() / "tests/app/packager/x11probe.py").string()) + " " + args +
               " --display " + screen->Display();
    }
    std::vector<TWindow> Windows() {
        std::vector<TWindow> found;
        std::istringstream in(mvtest::Run(Probe("windows --title " + Quote(Title)), dir.Path()).output);
        for (TWindow w; in >> w.id >> w.x >> w.y >> w.width >> w.height >> w.pid;) found.push_back(w);
        return found;
    }
    // The first window with the installer's title shown by a process not in `seen`.
    TWindow NewWindow(const std::vector<unsigned long>& seen) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            for (const TWindow& w : Windows())
                if (w.pid && std::find(seen.begin(), seen.end(), w.pid) == seen.end()) return w;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ADD_FAILURE() << "no new window titled " << Title;
        return {};
    }
    void Keys(const TWindow& w, const std::string& keys) {
        const auto r = mvtest::Run(screen->Shell() + "xdotool windowfocus --sync " +
                                       std::to_string(w.id) + " sleep 0.3 key --delay 100 " + keys,
                                   dir.Path());
        EXPECT_EQ(r.exitCode, 0) << r.output;
    }
    // The window as a picture (and it lies wholly on the 1024 x 768 screen).
    void Shoot(const TWindow& w, const std::string& name) {
        EXPECT_GE(w.x, 0);
        EXPECT_GE(w.y, 0);
        EXPECT_LE(w.x + w.width, 1024) << name;
        EXPECT_LE(w.y + w.height, 768) << name;
        const std::string shot = mvtest::ScreenshotFolder("packager") + "/" + name + ".png";
        std::this_thread::sleep_for(std::chrono::milliseconds(500)); // drawn
        const auto r = mvtest::Run(Probe("grab --id " + std::to_string(w.id) + " --out " + Quote(shot)), dir.Path());
        EXPECT_EQ(r.exitCode, 0) << r.output;
    }
    // The text the window shows, selected and copied there.
    std::string Text(const TWindow& w) {
        Keys(w, "ctrl+a ctrl+c");
        return mvtest::Run(Probe("clipboard"), dir.Path()).output;
    }

    // True when the process's command line holds the argument (false once it is
    // gone or a zombie, whose command line reads empty).
    static bool CommandHas(unsigned long pid, const std::string& arg) {
        return ProcFile(pid, "cmdline").find(std::string(1, '\0') + arg + '\0') != std::string::npos;
    }
    // A file of /proc/<pid>; "" once the process is gone (reading it then fails).
    static std::string ProcFile(unsigned long pid, const char* name) {
        try {
            std::ifstream in("/proc/" + std::to_string(pid) + "/" + name, std::ios::binary);
            return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        } catch (const std::exception&) {
            return {};
        }
    }
    // The first process that parent starts with one of the arguments on its
    // command line, looked for without a pause (to hold the parent as soon as it
    // is there); 0 after a minute without one.
    static pid_t ChildWith(pid_t parent, const std::vector<std::string>& args) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            std::istringstream in(ProcFile(parent, ("task/" + std::to_string(parent) + "/children").c_str()));
            for (unsigned long child; in >> child;)
                for (const std::string& arg : args)
                    if (CommandHas(child, arg)) return static_cast<pid_t>(child);
        }
        return 0;
    }

    static std::string Lines(const std::string& what) {
        std::string text;
        for (int i = 1; i <= 120; ++i)
            text += (i > 1 ? "\r\n" : "") + what + " line " + std::to_string(i) + ": Foo <foo@example.org> & Bar";
        return text;
    }

    const std::string Title = "Probe & <Setup>";
    mvtest::DesktopFixture desktop;
    mvtest::TempDir dir;
    std::unique_ptr<mvtest::VirtualDisplay> screen;
};

TEST_F(SfxZenity, LongTextsScrollDisagreeWritesNothingAndTheCopyShowsProgress) {
    const fs::path src = dir / "src";
    fs::create_directories(src);
    mvtest::WriteFileText(src / "a-first.txt", "first\n");
    mvtest::WriteFileText(src / "z-last.txt", "last\n");
    // The first file is large enough that the copy is still on it when the test
    // holds the installer.
    mvtest::WriteFileText(src / "a-big.bin", std::string(24u << 20, '\0'));
    const fs::path zip = dir / "set.zip";
    ASSERT_EQ(mvtest::Run("zip -qr " + Quote(zip.string()) + " a-big.bin a-first.txt z-last.txt", src).exitCode, 0);
    fs::remove(src / "a-big.bin");
    TSfxWizard w;
    w.ResetWizard(zip.string());
    w.ChooseProfessionalMode();
    auto& s = w.Settings();
    s.Titulo = Title;
    s.Introducao.clear();
    const std::string intro = Lines("Intro");
    for (size_t at = 0, end; at < intro.size(); at = end + 2) {
        end = intro.find("\r\n", at);
        if (end == std::string::npos) end = intro.size();
        s.Introducao.push_back(intro.substr(at, end - at));
    }
    s.Textos[4] = Lines("Licence");
    s.Destino = (dir / "probe.run").string();
    TSfxBuilder builder;
    builder.StubFolder = MV_SFX_STUB_DIR;
    builder.TempFolder = (dir / "temp").string();
    fs::create_directories(builder.TempFolder);
    builder.MessageBox = [](const std::string&, uint8_t, uint16_t) { return 6; };
    ASSERT_TRUE(builder.Build(w, zip.string()));
    const std::string installer = (dir / "probe.run").string();

    // The last file is there already: its question comes while the progress window is up.
    const fs::path target = dir / "target";
    fs::create_directories(target);
    mvtest::WriteFileText(target / "z-last.txt", "mine\n");
    // The dialogs find their icons where a desktop keeps them (the fixture's own
    // data folders hold none).
    std::vector<std::string> env = screen->Environment();
    env.push_back("XDG_DATA_DIRS=/usr/local/share:/usr/share");

    // Disagree: Escape in the licence box.
    pid_t pid = mvtest::Spawn({installer, "--target", target.string()}, env, (dir / "run1.log").string());
    const TWindow intro1 = NewWindow({});
    Shoot(intro1, "zenity-introduction");
    EXPECT_NE(Text(intro1).find("Intro line 77: Foo <foo@example.org> & Bar\n"), std::string::npos);
    Keys(intro1, "Return");
    const TWindow licence1 = NewWindow({intro1.pid});
    Shoot(licence1, "zenity-licence");
    const std::string licenceText = Text(licence1);
    EXPECT_NE(licenceText.find("Licence line 1: Foo <foo@example.org> & Bar\n"), std::string::npos);
    EXPECT_NE(licenceText.find("Licence line 120: Foo <foo@example.org> & Bar"), std::string::npos);
    Keys(licence1, "Escape");
    EXPECT_EQ(mvtest::WaitFor(pid, 60), 3);
    EXPECT_EQ(mvtest::ReadFileBytes(target / "z-last.txt").size(), 5u);
    EXPECT_FALSE(fs::exists(target / "a-first.txt"));

    // Agree: the copy starts with its progress window, which is closed before the
    // question about the existing file (it would lie over it or under it); the
    // question shows its five choices without a header row; "Yes" replaces the file.
    pid = mvtest::Spawn({installer, "--target", target.string()}, env, (dir / "run2.log").string());
    const TWindow intro2 = NewWindow({intro1.pid, licence1.pid});
    Keys(intro2, "Return");
    const TWindow licence2 = NewWindow({intro1.pid, licence1.pid, intro2.pid});
    // The installer is held as soon as its progress window's program runs, so
    // that the window is seen whole, alone on the screen.
    Keys(licence2, "Return");
    // On a loaded machine the copy may end, and the installer close the
    // progress window, before the window is seen: the question about the
    // existing file is then the first window found, and there is no progress
    // window to picture.
    const pid_t progressPid = ChildWith(pid, {"--progress", "--list"});
    ASSERT_GT(progressPid, 0) << "neither a progress window nor the question";
    kill(pid, SIGSTOP);
    std::vector<unsigned long> seen = {intro1.pid, licence1.pid, intro2.pid, licence2.pid};
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // a closed window's program is gone by then
    if (CommandHas(progressPid, "--progress")) {
        const TWindow progress = NewWindow(seen);
        EXPECT_EQ(progress.pid, static_cast<unsigned long>(progressPid));
        EXPECT_GE(progress.width, 480);
        Shoot(progress, "zenity-progress");
        seen.push_back(static_cast<unsigned long>(progressPid));
    } else {
        std::cout << "the copy ended before the installer was held: no picture of its progress window\n";
    }
    kill(pid, SIGCONT);
    TWindow question = NewWindow(seen);
    while (question.id && !CommandHas(question.pid, "--list")) { // a later progress window
        seen.push_back(question.pid);
        question = NewWindow(seen);
    }
    ASSERT_NE(question.id, 0u) << "no question";
    for (const TWindow& w : Windows())
        EXPECT_FALSE(CommandHas(w.pid, "--progress")) << "a progress window stays with the question";
    Shoot(question, "zenity-existing-file");
    Keys(question, "Down Up Return");
    seen.push_back(question.pid);
    TWindow done = NewWindow(seen);
    while (done.id && !CommandHas(done.pid, "--info")) {
        seen.push_back(done.pid);
        done = NewWindow(seen);
    }
    Shoot(done, "zenity-done");
    Keys(done, "Return");
    std::string log;
    EXPECT_EQ(mvtest::WaitFor(pid, 60), 0);
    EXPECT_EQ(mvtest::ReadFileBytes(target / "a-first.txt").size(), 6u);
    EXPECT_EQ(mvtest::ReadFileBytes(target / "z-last.txt").size(), 5u);
    const auto bytes = mvtest::ReadFileBytes(target / "z-last.txt");
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "last\n");
}

// What a run wrote ("" before it wrote anything).
std::string LogText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Builds an installer of one small file in the fixture's folder, with the
// installer's title; with a password when one is given. Built in the current language.
std::string BuildSmallInstaller(const mvtest::TempDir& dir, const std::string& title, const std::string& password,
                                const std::string& name) {
    const fs::path src = dir / (name + "-src");
    fs::create_directories(src);
    mvtest::WriteFileText(src / "small.txt", "small\n");
    const fs::path zip = dir / (name + ".zip");
    EXPECT_EQ(mvtest::Run("zip -q " + Quote(zip.string()) + " small.txt", src).exitCode, 0);
    TSfxWizard w;
    w.ResetWizard(zip.string());
    w.ChooseProfessionalMode();
    auto& s = w.Settings();
    s.Titulo = title;
    if (!password.empty()) {
        s.NenhumaProtecao = false;
        s.ProtecaoComSenha = true;
        s.Senha = password;
    }
    s.Destino = (dir / (name + ".run")).string();
    TSfxBuilder builder;
    builder.StubFolder = MV_SFX_STUB_DIR;
    builder.TempFolder = (dir / "temp").string();
    fs::create_directories(builder.TempFolder);
    builder.MessageBox = [](const std::string&, uint8_t, uint16_t) { return 6; };
    EXPECT_TRUE(builder.Build(w, zip.string()));
    return s.Destino;
}

// A Wayland display kept from an earlier session (a terminal multiplexer, "sudo
// -E", "su -p") beside the X display of the session: the installer's windows
// come up on the X display and the installation ends as the user answers it.
TEST_F(SfxZenity, AStaleWaylandDisplayLeavesTheXDisplayToTheDialogs) {
    const std::string installer = BuildSmallInstaller(dir, Title, {}, "stale");
    const fs::path target = dir / "stale-target";
    fs::create_directories(target);
    const mvtest::FakeWaylandSocket stale(false);
    std::vector<std::string> env = screen->Environment();
    env.insert(env.end(), {"XDG_DATA_DIRS=/usr/local/share:/usr/share", "XDG_RUNTIME_DIR=" + stale.RuntimeDir(),
                           "WAYLAND_DISPLAY=" + std::string(mvtest::FakeWaylandSocket::Name)});
    const pid_t pid = mvtest::Spawn({installer, "--target", target.string()}, env, (dir / "stale.log").string());
    std::vector<unsigned long> seen;
    const TWindow intro = NewWindow(seen);
    ASSERT_NE(intro.id, 0u) << LogText(dir / "stale.log");
    EXPECT_TRUE(CommandHas(intro.pid, "--question"));
    Keys(intro, "Return");
    seen.push_back(intro.pid);
    TWindow done = NewWindow(seen);
    while (done.id && !CommandHas(done.pid, "--info")) { // the copy's progress window
        seen.push_back(done.pid);
        done = NewWindow(seen);
    }
    ASSERT_NE(done.id, 0u);
    Keys(done, "Return");
    EXPECT_EQ(mvtest::WaitFor(pid, 60), 0) << LogText(dir / "stale.log");
    EXPECT_EQ(mvtest::ReadFileBytes(target / "small.txt").size(), 6u);
}

// A wrong password typed at the installer is said to be wrong, in the language the
// installer was made in, and the password is asked again; the right one installs.
TEST_F(SfxZenity, AWrongPasswordIsSaidAndAskedAgain) {
    std::vector<std::string> env = screen->Environment();
    env.push_back("XDG_DATA_DIRS=/usr/local/share:/usr/share");
    for (const auto& [lang, base, wrongText] :
         {std::tuple<std::string, int32_t, std::string>{"pt", lbPortuguese, "A senha está errada. Digite-a novamente."},
          {"en", lbEnglish, "The password is wrong. Type it again."},
          {"es", lbSpanish, "La contraseña es incorrecta. Escríbala de nuevo."}}) {
        SCOPED_TRACE(lang);
        SetLanguageBase(base);
        const std::string installer = BuildSmallInstaller(dir, Title, "secret", "pw-" + lang);
        const fs::path target = dir / ("pw-target-" + lang);
        fs::create_directories(target);
        const std::string log = (dir / ("pw-" + lang + ".log")).string();
        const pid_t pid = mvtest::Spawn({installer, "--target", target.string()}, env, log);
        std::vector<unsigned long> seen;
        const TWindow intro = NewWindow(seen);
        Keys(intro, "Return");
        seen.push_back(intro.pid);
        const TWindow password = NewWindow(seen);
        EXPECT_TRUE(CommandHas(password.pid, "--password"));
        Keys(password, "w r o n g Return");
        seen.push_back(password.pid);
        const TWindow wrong = NewWindow(seen);
        EXPECT_TRUE(CommandHas(wrong.pid, "--error"));
        EXPECT_TRUE(CommandHas(wrong.pid, wrongText));
        Shoot(wrong, "zenity-wrong-password-" + lang);
        Keys(wrong, "Return");
        seen.push_back(wrong.pid);
        const TWindow again = NewWindow(seen);
        EXPECT_TRUE(CommandHas(again.pid, "--password"));
        Keys(again, "s e c r e t Return");
        seen.push_back(again.pid);
        TWindow done = NewWindow(seen);
        while (done.id && !CommandHas(done.pid, "--info")) {
            seen.push_back(done.pid);
            done = NewWindow(seen);
        }
        ASSERT_NE(done.id, 0u);
        Keys(done, "Return");
        EXPECT_EQ(mvtest::WaitFor(pid, 60), 0) << LogText(log);
        EXPECT_EQ(mvtest::ReadFileBytes(target / "small.txt").size(), 6u);
    }
}

} // namespace
} // namespace mv
