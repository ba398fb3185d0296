// Telling programs from documents before a file is started: only an executable
// ELF binary or "#!" script is a program, whatever a file's mode; and a program
// is started without the shell's fallback, so a document is never read as
// commands.
#include "platform/ProgramFile.h"

#include "tests/support/TestSupport.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace mv::platform {
namespace {

namespace fs = std::filesystem;

struct TStartCase {
    const char* name;
    mode_t mode;
    std::string content; // "ELF": a copy of a real program
    bool program;
};

// Each file, run by a shell, would leave a mark named after it in the folder it
// runs in; only the programs may.
std::vector<TStartCase> StartCases() {
    return {
        {"notes.txt", 0644, "touch MARK-notes.txt\n", false},
        {"readme", 0755, "touch MARK-readme\n", false},
        {"setup.sh", 0755, "#!/bin/sh\ntouch MARK-setup.sh\n", true},
        {"toucher", 0755, "ELF", true},
        {"copy-of-elf", 0644, "ELF", false},   // a program without the bit is none
        {"empty", 0755, "", false},
        {"hash-only", 0755, "#\ntouch MARK-hash-only\n", false},
    };
}

void Make(const fs::path& folder, const TStartCase& c) {
    const fs::path file = folder / c.name;
    if (c.content == "ELF") fs::copy_file("/usr/bin/touch", file, fs::copy_options::overwrite_existing);
    else mvtest::WriteFileText(file, c.content);
    ::chmod(file.c_str(), c.mode);
}

TEST(ProgramFile, OnlyExecutableElfBinariesAndScriptsArePrograms) {
    mvtest::TempDir dir;
    for (const TStartCase& c : StartCases()) {
        SCOPED_TRACE(c.name);
        Make(dir.Path(), c);
        EXPECT_EQ(IsProgramFile((dir.Path() / c.name).string()), c.program);
    }
    fs::create_directories(dir.Path() / "folder");
    ::chmod((dir.Path() / "folder").c_str(), 0755);
    EXPECT_FALSE(IsProgramFile((dir.Path() / "folder").string()));
    EXPECT_FALSE(IsProgramFile((dir.Path() / "missing").string()));
    EXPECT_FALSE(IsProgramFile(""));
    // A link is judged by what it points to.
    fs::create_symlink(dir.Path() / "setup.sh", dir.Path() / "link");
    EXPECT_TRUE(IsProgramFile((dir.Path() / "link").string()));
}

// Each file started in a child: the programs run (and leave their mark), anything
// else fails with ENOEXEC and leaves none: no shell reads it.
TEST(ProgramFile, StartingADocumentNeverHandsItToAShell) {
    mvtest::TempDir dir;
    for (const TStartCase& c : StartCases()) {
        SCOPED_TRACE(c.name);
        if (c.mode != 0755) continue; // without the bit nothing starts it (EACCES)
        Make(dir.Path(), c);
        const std::string mark = std::string("MARK-") + c.name;
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (::chdir(dir.Path().c_str()) != 0) _exit(100);
            ExecProgram({"./" + std::string(c.name), mark});
            _exit(errno == ENOEXEC ? 101 : 102);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        if (c.program) {
            EXPECT_EQ(WEXITSTATUS(status), 0);
            EXPECT_TRUE(fs::exists(dir.Path() / mark));
        } else {
            EXPECT_EQ(WEXITSTATUS(status), 101);
            EXPECT_FALSE(fs::exists(dir.Path() / mark));
        }
    }
}

TEST(ProgramFile, BareNamesAreLookedUpOnThePath) {
    EXPECT_EQ(ResolveProgram("sh").empty(), false);
    EXPECT_EQ(ResolveProgram("sh").front(), '/');
    EXPECT_EQ(ResolveProgram("./here"), "./here");
    EXPECT_EQ(ResolveProgram("no-such-program-anywhere-mv"), "");
}

} // namespace
} // namespace mv::platform
