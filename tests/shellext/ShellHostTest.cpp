// The context menu through mvshell-host, as the file managers' actions run
// it: the menu of each selection kind, and the argument vector each command
// starts (recorded, not started), the list file and the refusals.
#include "ShellTestSupport.h"

#include <gtest/gtest.h>

#include "platform/RegistryStore.h"

#include <chrono>
#include <fstream>
#include <thread>

namespace shellhost_test {

using namespace mvtest;
using Args = std::vector<std::string>;

RunResult Host(const Args& args) {
    std::string line = Quote(ShellHostPath());
    for (const std::string& a : args) line += " " + Quote(a);
    return mvtest::Run(line);
}

// Splits text at each '\n'; the loop stops once start passes the end, so a trailing newline adds
// no empty last line, while an empty line in the middle does: "a\n\nb\n" gives {"a", "", "b"}.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// One --invoke call on a case's selection and the argument vector the spawn record must then hold.
struct Invocation {
    // The kind need not match the selection's kind; in the table, every action whose kind or
    // offset does not fit the selection expects a refusal.
    std::string action; // KIND:OFFSET
    // When element 1 is "<list>", Commands swaps it for the path of the one list file it finds and
    // checks that file's bytes.
    Args expected;      // after the program; empty: refused, nothing started
};

// One selection as the host reports it: kind and count are compared with its "kind" and "count"
// lines, items only when non-empty, and an empty invocations vector makes Commands check nothing.
struct MenuCase {
    const char* name;
    Args selection;
    std::string kind;
    unsigned count;
    Args items;
    std::vector<Invocation> invocations;
};

// Lets gtest print a failing parameter by its name rather than as raw struct bytes.
void PrintTo(const MenuCase& c, std::ostream* os) { *os << c.name; }

// Built once as a function-local static. Each name becomes part of a test name, so names must be
// unique and fit gtest's name rules. count need not equal the number of items: DotName reports
// count 2 yet expects one item line, and its single:1 is refused.
const std::vector<MenuCase>& MenuCases() {
    static const std::vector<MenuCase> cases = {
        {"Archive",
         {"/a/b.zip"},
         "archive",
         3,
         {"&Extrair para...", "Ex&trair para pasta /a/b", "&Transforma em Auto-Extrator (.run)"},
         {{"archive:0", {"ES", "/a/b.zip"}},
          {"archive:1", {"E", "/a/b.zip", "/a/b"}},
          {"archive:2", {"SFX", "/a/b.zip"}},
          {"archive:3", {}},
          {"single:0", {}},
          {"several:0", {}}}},
        {"TarGz",
         {"/a/b.tar.gz"},
         "archive",
         3,
         {"&Extrair para...", "Ex&trair para pasta /a/b", "&Transforma em Auto-Extrator (.run)"},
         {{"archive:1", {"E", "/a/b.tar.gz", "/a/b"}}}},
        {"SingleFile",
         {"/D/report.final.doc"},
         "single",
         2,
         {"C&ompactar para ZIP", "Comp&actar para report.zip"},
         {{"single:0", {"AS", "/D/report.final.doc"}},
          {"single:1", {"A", "/D/report.zip", "/D/report.final.doc"}},
          {"single:2", {}},
          {"archive:0", {}}}},
        {"DotName",
         {"/x/.profile"},
         "single",
         2,
         {"C&ompactar para ZIP"},
         {{"single:0", {"AS", "/x/.profile"}}, {"single:1", {}}}},
        {"FolderWithDot",
         {"/x/Photos.2001"},
         "single",
         2,
         {"C&ompactar para ZIP", "Comp&actar para Photos.zip"},
         {{"single:1", {"A", "/x/Photos.zip", "/x/Photos.2001"}}}},
        {"Lhz", {"/x/a.lhz"}, "archive", 3, {}, {}},
        {"Lzh", {"/x/a.lzh"}, "archive", 3, {}, {{"archive:0", {"ES", "/x/a.lzh"}}}},
        {"Zipx", {"/x/a.zipx"}, "archive", 3, {}, {}},
        {"Tgz", {"/x/a.tgz"}, "single", 2, {}, {}},
        {"UpperCase", {"/x/A.RAR"}, "archive", 3, {}, {}},
        {"Several",
         {"/p/a.zip", "/q/b.rar"},
         "several",
         1,
         {"C&ompactar para ZIP"},
         {{"several:0", {"ASQ", "<list>", "/p/"}}, {"several:1", {}}, {"archive:0", {}}, {"single:0", {}}}},
    };
    return cases;
}

// Each parameterised test first registers through the host inside the private environment, and
// aborts if registration exits nonzero.
class MenuTable : public ::testing::TestWithParam<MenuCase> {
protected:
    void SetUp() override {
        RunResult r = Host({"--register"});
        ASSERT_EQ(r.exitCode, 0) << r.output;
    }
    // Constructed before SetUp runs, so registration and every later host call see the temporary
    // config folder, runtime folder and spawn record; destroying it restores the variables.
    ShellEnvironment env;
};

TEST_P(MenuTable, MenuAndHelp) {
    const MenuCase& c = GetParam();
    Args args{"--menu"};
    args.insert(args.end(), c.selection.begin(), c.selection.end());
    RunResult r = Host(args);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::vector<std::string> lines = Lines(r.output);
    // The three header lines come first, in this order; lines.at throws on shorter output, which
    // gtest reports as a failure.
    EXPECT_EQ(lines.at(0), "initialize 0x00000000");
    EXPECT_EQ(lines.at(1), "count " + std::to_string(c.count));
    EXPECT_EQ(lines.at(2), "kind " + c.kind);
    if (!c.items.empty()) {
        std::vector<std::string> items;
        for (const std::string& l : lines)
            if (l.rfind("item ", 0) == 0) items.push_back(l);
        ASSERT_EQ(items.size(), c.items.size());
        for (size_t i = 0; i < items.size(); ++i)
            EXPECT_EQ(items[i], "item " + std::to_string(100 + i) + " " + c.items[i]);
    }
    std::vector<std::string> helps;
    for (const std::string& l : lines)
        if (l.rfind("help ", 0) == 0) helps.push_back(l);
    // Help rows depend on the kind alone, so DotName still expects both single rows although it
    // shows a single item.
    if (c.kind == "archive") {
        EXPECT_EQ(helps, (Args{"help 0 Seleciona uma pasta e extrai todos os arquivos.",
                               "help 1 Extrai todos os arquivos para a pasta atual.",
                               "help 2 Transforma este arquivo em um Zip Auto-Extrator (.run)."}));
    } else if (c.kind == "single") {
        EXPECT_EQ(helps, (Args{"help 0 Compacta os items selecionados para um arquivo ZIP.",
                               "help 1 Transforma o item selecionado em um arquivo ZIP."}));
    } else {
        EXPECT_EQ(helps, (Args{"help 0 Compacta os items selecionados para um arquivo ZIP."}));
    }
}

TEST_P(MenuTable, Commands) {
    const MenuCase& c = GetParam();
    // The recorded argv[0] must be the morvelan path in the built library's folder, with its
    // trailing slash from BuildFolder.
    const std::string program = BuildFolder() + "morvelan";
    for (const Invocation& inv : c.invocations) {
        SCOPED_TRACE(inv.action);
        // The record and any list files are cleared before each invocation, so every check sees
        // only what this one call left.
        fs::remove(env.record);
        for (const fs::path& f : env.ListFiles()) fs::remove(f);
        // "--" ends the host's own options; everything after it is the selection.
        Args args{"--invoke", inv.action, "--"};
        args.insert(args.end(), c.selection.begin(), c.selection.end());
        RunResult r = Host(args);
        auto spawned = env.Spawned();
        // A refusal must exit 1 with the message, record no start and leave no list file behind.
        if (inv.expected.empty()) {
            EXPECT_EQ(r.exitCode, 1) << r.output;
            EXPECT_NE(r.output.find("Esta ação não se aplica aos itens selecionados."), std::string::npos)
                << r.output;
            EXPECT_TRUE(spawned.empty());
            EXPECT_TRUE(env.ListFiles().empty());
            continue;
        }
        ASSERT_EQ(r.exitCode, 0) << r.output;
        ASSERT_EQ(spawned.size(), 1u);
        Args expected{program};
        expected.insert(expected.end(), inv.expected.begin(), inv.expected.end());
        // inv.expected[1] sits at index 2 of expected once the program is prepended. The list file
        // is named "Morvelan-" plus 10 more characters, 19 in all, and holds each selected path
        // followed by CRLF: "/p/a.zip\r\n/q/b.rar\r\n".
        if (inv.expected[1] == "<list>") {
            auto lists = env.ListFiles();
            ASSERT_EQ(lists.size(), 1u);
            expected[2] = lists[0].string();
            std::string name = lists[0].filename().string();
            EXPECT_EQ(name.substr(0, 9), "Morvelan-");
            EXPECT_EQ(name.size(), 19u);
            std::string bytes;
            for (const std::string& p : c.selection) bytes += p + "\r\n";
            auto data = ReadFileBytes(lists[0]);
            EXPECT_EQ(std::string(data.begin(), data.end()), bytes);
        }
        EXPECT_EQ(spawned[0], expected);
    }
}

// The selection names relative to the working folder, as Nautilus and Caja
// hand them over, reach the program as absolute paths.
TEST_F(MenuTable, RelativeNamesAreTakenInTheWorkingFolder) {
    TempDir cwd;
    // Calls mvtest::Run directly rather than Host, so it can pass the working folder in which the
    // bare name is resolved.
    RunResult r = mvtest::Run(Quote(ShellHostPath()) + " --invoke single:1 -- report.final.doc", cwd.Path());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // With the working folder /tmp/w, the expected arguments become "/tmp/w/report.zip" and
    // "/tmp/w/report.final.doc".
    std::string folder = cwd.Path().string() + "/";
    ASSERT_EQ(env.Spawned().size(), 1u);
    EXPECT_EQ(env.Spawned()[0],
              (Args{BuildFolder() + "morvelan", "A", folder + "report.zip", folder + "report.final.doc"}));
}

// When the program cannot be started to show a refusal, a file-manager user (no
// terminal, a display) still sees it: the desktop's error box (zenity, else kdialog), else a notification;
// with none of them the message stays on the error stream.
TEST(ShellHostFallback, TheProgramThatCannotStartIsToldByTheDesktop) {
    ShellEnvironment env;
    // The host and its library where no program lies beside them.
    const fs::path prog = env.dir / "prog";
    // Copies of the host and library in a folder with no morvelan program, so the start the
    // refusal would use cannot succeed.
    fs::create_directories(prog);
    fs::copy_file(ShellHostPath(), prog / "mvshell-host");
    fs::copy_file(ShellLibraryPath(), prog / "libmvshell.so");
    const std::string host = (prog / "mvshell-host").string();
    ASSERT_EQ(mvtest::Run(Quote(host) + " --register").exitCode, 0);
    // ShellEnvironment clears DISPLAY; setting it here lets the host try its desktop fallbacks.
    ScopedEnv display("DISPLAY", ":99");
    struct Case {
        std::vector<std::string> installed;
        Args expected; // empty: nothing started
    };
    const std::string caption = "Erro", text = "Esta ação não se aplica aos itens selecionados.";
    // Each case drops the most preferred tool of the one before, and the last installs none; the
    // first installed program is the one expected to run.
    const Case cases[] = {
        {{"zenity", "kdialog", "notify-send"}, {"zenity", "--error", "--no-markup", "--title=" + caption, "--text=" + text}},
        {{"kdialog", "notify-send"}, {"kdialog", "--title", caption, "--error", text}},
        {{"notify-send"}, {"notify-send", "--urgency=critical", caption, text}},
        {{}, {}},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.installed.empty() ? "none" : c.installed[0]);
        // A fresh bin folder per case, numbered by k, so tools from an earlier case cannot be
        // found.
        const fs::path bin = env.dir / ("bin" + std::to_string(k++));
        fs::create_directories(bin);
        for (const std::string& program : c.installed) {
            // Stub tools that only exit 0; the spawn record still captures the argument vector
            // each one was started with.
            WriteFileText(bin / program, "#!/bin/sh\nexit 0\n");
            fs::permissions(bin / program, fs::perms::owner_all);
        }
        // PATH holds only this case's bin, so no tool installed on the machine can answer.
        ScopedEnv path("PATH", bin.string());
        fs::remove(env.record);
        // An archive action on a text file: refused, and the program that would say so is missing.
        const RunResult r = mvtest::Run(Quote(host) + " --invoke archive:0 -- /p/report.doc </dev/null");
        EXPECT_EQ(r.exitCode, 1) << r.output;
        // The message reaches the output even when a desktop tool was started.
        EXPECT_NE(r.output.find(text), std::string::npos) << r.output;
        const auto spawned = env.Spawned();
        if (c.expected.empty()) {
            EXPECT_TRUE(spawned.empty());
        } else {
            ASSERT_EQ(spawned.size(), 1u);
            Args expected = c.expected;
            // The record holds the full path of the stub that ran, so the bare tool name is
            // expanded to its place in bin.
            expected[0] = (bin / expected[0]).string();
            EXPECT_EQ(spawned[0], expected);
        }
    }
}

// Test names are taken from each case's name field, e.g. Selections/MenuTable.Commands/TarGz.
INSTANTIATE_TEST_SUITE_P(Selections, MenuTable, ::testing::ValuesIn(MenuCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The main program is really started: beside the registered library, with
// the argument vector and no shell in between.
TEST(ShellHostStart, StartsTheProgramBesideTheLibrary) {
    ShellEnvironment env;
    // Replaces the record file path that env set with an empty value; this test then expects a
    // real start, checked by the files the program leaves.
    ScopedEnv noRecord(mv::shellext::SpawnRecordVariable, "");
    TempDir folder;
    fs::path program = folder / "morvelan";
    // The script writes each argument on its own line to a temporary file and renames it, so the
    // .args file appears only when complete and the wait loop cannot read it half written.
    WriteFileText(program,
                  "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args.tmp\" && mv \"$0.args.tmp\" \"$0.args\"\n");
    fs::permissions(program, fs::perms::owner_all);
    {
        mv::platform::RegistryStore store;
        store.SetRootKey(mv::platform::TRootKey::HKEY_CLASSES_ROOT);
        // Points the server key at a library path inside folder, where only the morvelan script
        // exists, so the program is looked for beside that registered path.
        ASSERT_TRUE(store.OpenKey("\\CLSID\\{7C3A91E2-4B58-4D0F-A6E3-19F25C84B0D7}\\InProcServer32", true));
        store.WriteString("", (folder / "libmvshell.so").string());
    }
    // A name with an apostrophe and double quotes: it must reach the program unchanged, which a
    // shell parsing the line would break.
    RunResult r = Host({"--invoke", "archive:1", "--", "/a/it's \"here\".zip"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    fs::path args = folder / "morvelan.args";
    // The program runs on its own; wait until it has written what it got.
    for (int i = 0; i < 600 && !fs::exists(args); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(fs::exists(args));
    auto data = ReadFileBytes(args);
    // archive:1 extracts to the name without its extension, so the third argument is "/a/it's
    // \"here\"".
    EXPECT_EQ(std::string(data.begin(), data.end()), "E\n/a/it's \"here\".zip\n/a/it's \"here\"\n");
}

// Without a program beside the library the user gets the message, and the
// list file written for it is taken away again.
TEST(ShellHostStart, MissingProgramShowsTheMessage) {
    ShellEnvironment env;
    ScopedEnv noRecord(mv::shellext::SpawnRecordVariable, "");
    TempDir folder;
    {
        mv::platform::RegistryStore store;
        store.SetRootKey(mv::platform::TRootKey::HKEY_CLASSES_ROOT);
        ASSERT_TRUE(store.OpenKey("\\CLSID\\{7C3A91E2-4B58-4D0F-A6E3-19F25C84B0D7}\\InProcServer32", true));
        store.WriteString("", (folder / "libmvshell.so").string());
    }
    // several:0 with two items writes a list file before trying to start the program.
    RunResult r = Host({"--invoke", "several:0", "--", "/p/a", "/p/b"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.output.find("Erro: Não possível executar esta operação."), std::string::npos) << r.output;
    // The list file written for the failed start is removed again.
    EXPECT_TRUE(env.ListFiles().empty());
}

// Registering then unregistering in a fresh home leaves no store behind: the one the
// registration made held nothing else.
TEST(ShellHostRegistration, UnregisterRemovesTheStoreItMade) {
    ShellEnvironment env;
    const fs::path store = mv::platform::RegistryStore::DefaultFileName();
    // Starts without a store, as in a fresh home.
    fs::remove(store);
    RunResult r = Host({"--register"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(fs::exists(store));
    r = Host({"--unregister"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_FALSE(fs::exists(store));
    // The folder holding the store goes too, since the registration created it.
    EXPECT_FALSE(fs::exists(store.parent_path()));
}

} // namespace shellhost_test
