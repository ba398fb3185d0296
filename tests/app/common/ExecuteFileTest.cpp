// Starting programs and opening files with the default application, against a fixture
// of default applications in temporary XDG folders.
#include "app/common/ExecuteFile.h"
#include "platform/desktop/ShellExecute.h"
#include "tests/support/TestSupport.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <list>
#include <sys/stat.h>
#include <thread>

namespace mv {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable for the life of the object and puts back the earlier value on
// destruction, or removes the variable if it had none. Only the pointer to the name is kept, not a
// copy, so the name must outlive the scope; the tests pass string literals.
class EnvScope {
public:
    EnvScope(const char* name, const std::string& value) : FName(name) {
        // The old value is read before setenv overwrites it. The comma expression stores the text
        // and marks that the variable existed.
        if (const char* old = std::getenv(name)) FOld = old, FHad = true;
        setenv(name, value.c_str(), 1);
    }
    ~EnvScope() {
        // FHad tells a variable that was set to an empty text apart from one that was never set,
        // so each case is restored as it was.
        if (FHad)
            setenv(FName, FOld.c_str(), 1);
        else
            unsetenv(FName);
    }

private:
    const char* FName;
    std::string FOld;
    bool FHad = false;
};

// Polls every 10 ms for up to 10 seconds and returns the file's bytes as text. If the file never
// appears, it returns a placeholder that cannot equal a real path or an empty mark file, so the
// caller's comparison fails with a readable value instead of hanging.
std::string WaitForFile(const fs::path& p) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fs::exists(p) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!fs::exists(p)) return "<nothing handed over>";
    const auto bytes = mvtest::ReadFileBytes(p);
    return std::string(bytes.begin(), bytes.end());
}

class ExecuteFileTest : public ::testing::Test {
protected:
    // Builds a private XDG tree under the temporary folder: config, data/applications and an empty
    // system data folder.
    void SetUp() override {
        root = tmp.Path();
        fs::create_directories(root / "config");
        fs::create_directories(root / "data/applications");
        fs::create_directories(root / "sys");
        // The recorder writes its first argument where the test can read it.
        recorder = root / "recorder.sh";
        // The script writes its first argument to handed.part and only then renames it to
        // handed.txt. Because of this, WaitForFile never reads a half-written file. printf '%s'
        // passes the argument verbatim, with no trailing newline and no escape processing.
        mvtest::WriteFileText(recorder, "#!/bin/sh\nprintf '%s' \"$1\" > \"" +
                                            (root / "handed.part").string() + "\"\nmv \"" +
                                            (root / "handed.part").string() + "\" \"" +
                                            (root / "handed.txt").string() + "\"\n");
        // Without the execute bit, the desktop entry's Exec could not start the script.
        chmod(recorder.c_str(), 0755);
        // The entry declares only a type that no test uses. Recorder can therefore be reached for
        // text/plain only through the mimeapps.list default below.
        mvtest::WriteFileText(root / "data/applications/recorder.desktop",
                              "[Desktop Entry]\nType=Application\nName=Recorder\nExec=\"" +
                                  recorder.string() + "\" %f\nMimeType=text/x-never-used;\n");
        mvtest::WriteFileText(root / "config/mimeapps.list",
                              "[Default Applications]\ntext/plain=missing.desktop;recorder.desktop\n");
        // Every XDG lookup is pointed into the temporary tree. XDG_CONFIG_DIRS names a folder that
        // does not exist, so no system-wide mimeapps.list can override the test's defaults. env is
        // declared after tmp, so the variables are restored before the folder is removed.
        env.emplace_back("XDG_CONFIG_HOME", (root / "config").string());
        env.emplace_back("XDG_CONFIG_DIRS", (root / "no-config").string());
        env.emplace_back("XDG_DATA_HOME", (root / "data").string());
        env.emplace_back("XDG_DATA_DIRS", (root / "sys").string() + ":/usr/share");
    }
    // Deletes the hand-over file after reading it. The next call then waits for a new hand-over
    // instead of returning the previous one.
    std::string Handed() {
        const std::string text = WaitForFile(root / "handed.txt");
        fs::remove(root / "handed.txt");
        return text;
    }
    mvtest::TempDir tmp;
    fs::path root, recorder;
    std::list<EnvScope> env;
};

TEST_F(ExecuteFileTest, OpensWithTheDefaultApplicationHandingTheExactPath) {
    // The name mixes a blank, single quotes and a non-ASCII letter. The recorder receives it
    // unchanged only if no shell quoting or re-encoding happens on the way.
    const fs::path note = root / "nota fiscal 'março'.txt";
    mvtest::WriteFileText(note, "texto simples\n");
    EXPECT_EQ(MimeTypeOfPath(note.string()), "text/plain");
    EXPECT_EQ(DefaultApplicationEntry("text/plain"), (root / "data/applications/recorder.desktop").string());
    const int code = ExecuteFile(note.string(), "", "", swShowNormal);
    // Results follow the shell's convention: a value above 32 means success, and 32 or below is an
    // error code.
    EXPECT_GT(code, 32);
    EXPECT_EQ(Handed(), note.string());
    // A relative name counts from the folder given.
    EXPECT_GT(ExecuteFile(note.filename().string(), "", root.string(), swShowNormal), 32);
    EXPECT_EQ(Handed(), note.string());
}

TEST_F(ExecuteFileTest, LongPathsAreNotCut) {
    // Appends the same long folder name until the path passes 300 characters.
    fs::path dir = root;
    while (dir.string().size() < 300) dir /= "pasta com um nome bem comprido";
    fs::create_directories(dir);
    const fs::path note = dir / "leia-me.txt";
    mvtest::WriteFileText(note, "x\n");
    // Guards the test's premise that the path really exceeds 256 characters.
    ASSERT_GT(note.string().size(), 256u);
    EXPECT_GT(ExecuteFile(note.string(), "", "", swShowNormal), 32);
    EXPECT_EQ(Handed(), note.string());
}

TEST_F(ExecuteFileTest, ProgramsStartWithTheirParameters) {
    // The quoted pair must arrive as one first argument, "dois termos"; the recorder stores only
    // $1.
    EXPECT_GT(ExecuteFile(recorder.string(), "\"dois termos\" terceiro", root.string(), swShow), 32);
    EXPECT_EQ(Handed(), "dois termos");
    // Trace: "a" splits at the blank, "b c" stays whole inside the quotes, the double blank yields
    // no empty item, and d"" closes an empty quoted group onto "d".
    EXPECT_EQ(SplitParameters("a \"b c\"  d\"\""), (std::vector<std::string>{"a", "b c", "d"}));
    // Single quotes group too, and each kind holds the other.
    EXPECT_EQ(SplitParameters("--recursive 'a b' \"it's\" 'say \"x\"'"),
              (std::vector<std::string>{"--recursive", "a b", "it's", "say \"x\""}));
}

// A file is started as a program only when it is executable and an ELF binary or a
// "#!" script; a document, executable bit or not, goes to its application and is
// never run (a shell would read it as commands, leaving a mark where it runs).
TEST_F(ExecuteFileTest, OnlyProgramsStartDocumentsAreOpened) {
    // Each row gives a file name, its mode, its content and whether the file is expected to run as
    // a program rather than be handed to recorder.
    const struct {
        const char* name;
        mode_t mode;
        std::string content; // "ELF": a copy of touch, told the mark to make
        bool runs;
    } files[] = {
        {"notes.txt", 0644, "touch MARK-notes.txt\n", false},
        {"readme.txt", 0755, "touch MARK-readme.txt\n", false},
        {"setup.sh", 0755, "#!/bin/sh\ntouch MARK-setup.sh\n", true},
        {"toucher", 0755, "ELF", true},
    };
    const fs::path folder = root / "files";
    fs::create_directories(folder);
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        const fs::path file = folder / f.name;
        // The ELF case uses a real copy of touch. Started with the mark name as its parameter, it
        // creates that file.
        if (f.content == "ELF") fs::copy_file("/usr/bin/touch", file);
        else mvtest::WriteFileText(file, f.content);
        chmod(file.c_str(), f.mode);
        const std::string mark = std::string("MARK-") + f.name;
        // Only the ELF case gets a parameter. The scripts name their mark themselves. Every mark
        // is relative, so it lands in folder only when that folder is the working directory.
        EXPECT_GT(ExecuteFile(file.string(), f.content == "ELF" ? mark : "", folder.string(), swShowNormal), 32);
        if (f.runs) {
            // touch creates an empty file, so a run reads back as ""; a missing mark reads back as
            // the placeholder.
            EXPECT_EQ(WaitForFile(folder / mark), "");
        } else {
            EXPECT_EQ(Handed(), file.string());
            // Checked after the hand-over has completed. A mark here would mean the document's
            // text was executed.
            EXPECT_FALSE(fs::exists(folder / mark));
        }
    }
}

TEST_F(ExecuteFileTest, FailuresGiveTheShellsCodes) {
    // Random bytes under an extension with no association leave no application to open the file.
    const fs::path unknown = root / "dados.mvsemassociacao";
    mvtest::WriteFileBytes(unknown, mvtest::RandomBytes(64, 5));
    EXPECT_EQ(ExecuteFile(unknown.string(), "", "", swShowNormal), seNoAssociation);
    EXPECT_EQ(ExecuteFile((root / "nao-existe.txt").string(), "", "", swShowNormal), seFileNotFound);
    EXPECT_EQ(ExecuteFile((root / "sem-pasta/nao-existe.txt").string(), "", "", swShowNormal),
              sePathNotFound);
    EXPECT_EQ(ExecuteFile("", "", "", swShowNormal), seFileNotFound);
    // None of the failures may reach the recorder.
    EXPECT_FALSE(fs::exists(root / "handed.txt"));
}

TEST(DesktopEntry, ExecLineFieldCodes) {
    mvtest::TempDir tmp;
    const fs::path entry = tmp / "viewer.desktop";
    // Trace: %c becomes the entry's Name, giving --title=Viewer. The quoted "--x=a b" stays one
    // argument. %i yields nothing, because the entry has no Icon. %U becomes the path as a single
    // argument, blank included.
    mvtest::WriteFileText(entry, "[Desktop Entry]\nName=Viewer\nExec=viewer --title=%c \"--x=a b\" %i %U\n");
    EXPECT_EQ(DesktopEntryCommand(entry.string(), "/tmp/a b.txt"),
              (std::vector<std::string>{"viewer", "--title=Viewer", "--x=a b", "/tmp/a b.txt"}));
    // With no field code in Exec, the path is added as the last argument.
    mvtest::WriteFileText(entry, "[Desktop Entry]\nExec=viewer --flag\n");
    EXPECT_EQ(DesktopEntryCommand(entry.string(), "/f"),
              (std::vector<std::string>{"viewer", "--flag", "/f"}));
}

TEST(StartHelper, AHelperThatGivesUpIsAFailure) {
    // xdg-email without a mail program ends at once with a non-zero status.
    EXPECT_LE(StartHelperProgram("sh", {"-c", "exit 3"}), 32);
    EXPECT_GT(StartHelperProgram("sh", {"-c", "exit 0"}), 32);
    // A program that cannot be found maps to the shell's file-not-found code.
    EXPECT_EQ(StartHelperProgram("no-such-mailer-program", {}), seFileNotFound);
}

TEST(DesktopEntry, TerminalProgramsRunInATerminal) {
    mvtest::TempDir tmp;
    const fs::path bin = tmp / "bin";
    fs::create_directories(bin);
    // Creates an empty executable script in bin so that it shows up as an installed program.
    auto program = [&](const char* name) {
        mvtest::WriteFileText(bin / name, "#!/bin/sh\n");
        fs::permissions(bin / name, fs::perms::owner_all);
    };
    const fs::path entry = tmp / "vim.desktop";
    mvtest::WriteFileText(entry, "[Desktop Entry]\nName=Vim\nExec=vim %F\nTerminal=true\n");
    // PATH is limited to bin, so only the fake terminals created here can be found. TERMINAL
    // starts out empty.
    EnvScope path("PATH", bin.string());
    EnvScope user("TERMINAL", "");
    // No terminal at all: nothing to start it in.
    EXPECT_TRUE(DesktopEntryCommand(entry.string(), "/t/a.txt").empty());
    // The first common terminal installed, then the user's, then the desktop's.
    program("xterm");
    // With only xterm installed, the command is wrapped as xterm -e followed by the entry's
    // command.
    EXPECT_EQ(DesktopEntryCommand(entry.string(), "/t/a.txt"),
              (std::vector<std::string>{"xterm", "-e", "vim", "/t/a.txt"}));
    program("gnome-terminal");
    // gnome-terminal takes precedence over xterm once it exists, and it separates the command with
    // "--" instead of -e.
    EXPECT_EQ(TerminalCommand(), (std::vector<std::string>{"gnome-terminal", "--"}));
    program("myterm");
    // Declared after user, so it is destroyed first. TERMINAL goes back to empty, then to the
    // value it had before the test.
    EnvScope chosen("TERMINAL", "myterm");
    EXPECT_EQ(TerminalCommand(), (std::vector<std::string>{"myterm", "-e"}));
    program("x-terminal-emulator");
    // x-terminal-emulator wins over the TERMINAL choice as soon as it is installed.
    EXPECT_EQ(DesktopEntryCommand(entry.string(), "/t/a.txt"),
              (std::vector<std::string>{"x-terminal-emulator", "-e", "vim", "/t/a.txt"}));
    // Terminal=false: started as it is.
    mvtest::WriteFileText(entry, "[Desktop Entry]\nExec=gvim %f\nTerminal=false\n");
    // With Terminal=false, the entry's command runs directly and is not wrapped in any terminal.
    EXPECT_EQ(DesktopEntryCommand(entry.string(), "/f"), (std::vector<std::string>{"gvim", "/f"}));
}

} // namespace
} // namespace mv
