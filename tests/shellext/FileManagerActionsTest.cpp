// The file managers' action files in a temporary home: what an install
// writes, that repeating it changes nothing, that removal keeps other
// programs' Thunar actions, that the files pass the desktop-entry validator
// and the XML checker, and that every action reaches the host with the
// argument vector of its menu command.
#include "shellext/FileManagerActions.h"
#include "ShellTestSupport.h"
#include "platform/RegistryStore.h"
#include "shellext/ContextMenuRegistration.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <sys/stat.h>

namespace filemanageractions_test {

using namespace mvtest;
using mv::shellext::TActionFolders;
using Args = std::vector<std::string>;

// Every file under a folder with its mode, modification time and bytes.
struct Snapshot {
    // Only the permission bits of the mode are kept (07777). The time is in nanoseconds, so a file
    // rewritten with the same bytes still compares as different.
    struct Entry {
        unsigned mode = 0;
        int64_t mtimeNs = 0;
        std::string bytes;
        bool operator==(const Entry&) const = default;
    };
    // Keyed by path relative to the snapshot's root. Two snapshots are equal only when the same
    // files exist with identical modes, times and bytes.
    std::map<std::string, Entry> files;
    bool operator==(const Snapshot&) const = default;
};

// Walks the tree recursively and records only regular files, so empty folders leave no trace in a
// snapshot.
Snapshot Take(const fs::path& root) {
    Snapshot s;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file()) continue;
        struct stat st {};
        ::stat(e.path().c_str(), &st);
        auto bytes = ReadFileBytes(e.path());
        // The time is built as seconds times 10^9 plus nanoseconds; 2 s and 5 ns, for example,
        // gives 2000000005.
        s.files[fs::relative(e.path(), root).string()] = {
            static_cast<unsigned>(st.st_mode & 07777),
            static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
            std::string(bytes.begin(), bytes.end())};
    }
    return s;
}

// A Thunar action file holding one action of another program. Tests write it first to check that
// an install merges alongside it and that removal gives back exactly these bytes.
const char* const ForeignUca = R"(<?xml version="1.0" encoding="UTF-8"?>
<actions>
<action>
	<icon>utilities-terminal</icon>
	<name>Open Terminal Here</name>
	<unique-id>1234567890-1</unique-id>
	<command>exo-open --working-directory %f --launch TerminalEmulator</command>
	<description>Example for a custom action</description>
	<patterns>*</patterns>
	<startup-notify/>
	<directories/>
</action>
</actions>
)";

// Each test gets a fresh temporary home. The fixture's folders point the install and removal calls
// into that home, and those calls take the folders explicitly.
class FileManagerActions : public ::testing::Test {
protected:
    // Members are built in declaration order, so home already exists when its paths are copied
    // into folders here.
    FileManagerActions() {
        folders.DataHome = (home / ".local/share").string();
        folders.ConfigHome = (home / ".config").string();
    }
    std::string Host() const { return BuildFolder() + "mvshell-host"; }
    fs::path Uca() const { return home / ".config/Thunar/uca.xml"; }

    ShellEnvironment env;
    TempDir home;
    TActionFolders folders;
};

// The full set an install must write: 6 KDE desktop files, 10 scripts, 6 Nemo actions and one
// Thunar file, 23 in all.
const std::set<std::string> ExpectedFiles = {
    ".local/share/kio/servicemenus/morvelan-extract.desktop",
    ".local/share/kio/servicemenus/morvelan-compress.desktop",
    ".local/share/kio/servicemenus/morvelan-compress-several.desktop",
    ".local/share/kservices5/ServiceMenus/morvelan-extract.desktop",
    ".local/share/kservices5/ServiceMenus/morvelan-compress.desktop",
    ".local/share/kservices5/ServiceMenus/morvelan-compress-several.desktop",
    ".local/share/nautilus/scripts/Morvelan/Extrair para...",
    ".local/share/nautilus/scripts/Morvelan/Extrair para pasta (nome do arquivo)",
    ".local/share/nautilus/scripts/Morvelan/Transforma em Auto-Extrator (.run)",
    ".local/share/nautilus/scripts/Morvelan/Compactar para ZIP",
    ".local/share/nautilus/scripts/Morvelan/Compactar para ZIP (nome do item)",
    ".config/caja/scripts/Morvelan/Extrair para...",
    ".config/caja/scripts/Morvelan/Extrair para pasta (nome do arquivo)",
    ".config/caja/scripts/Morvelan/Transforma em Auto-Extrator (.run)",
    ".config/caja/scripts/Morvelan/Compactar para ZIP",
    ".config/caja/scripts/Morvelan/Compactar para ZIP (nome do item)",
    ".local/share/nemo/actions/morvelan-archive-0.nemo_action",
    ".local/share/nemo/actions/morvelan-archive-1.nemo_action",
    ".local/share/nemo/actions/morvelan-archive-2.nemo_action",
    ".local/share/nemo/actions/morvelan-single-0.nemo_action",
    ".local/share/nemo/actions/morvelan-single-1.nemo_action",
    ".local/share/nemo/actions/morvelan-several-0.nemo_action",
    ".config/Thunar/uca.xml",
};

// Beyond the file names, this checks every file's mode and the exact text of one script. That
// script execs the host with the action kind and passes the selection after "--".
TEST_F(FileManagerActions, InstallWritesExactlyTheListedFiles) {
    mv::shellext::InstallFileManagerActions(folders, Host());
    Snapshot s = Take(home.Path());
    std::set<std::string> names;
    for (const auto& [name, entry] : s.files) names.insert(name);
    EXPECT_EQ(names, ExpectedFiles);
    for (const auto& [name, entry] : s.files) {
        SCOPED_TRACE(name);
        // Scripts and desktop files must be executable (0755); every other file must be 0644.
        bool executable =
            name.find("/scripts/") != std::string::npos || name.find(".desktop") != std::string::npos;
        EXPECT_EQ(entry.mode, executable ? 0755u : 0644u);
    }
    EXPECT_EQ(s.files[".local/share/nautilus/scripts/Morvelan/Extrair para..."].bytes,
              "#!/bin/sh\n# Morvelan: Seleciona uma pasta e extrai todos os arquivos.\nexec '" + Host() +
                  "' --invoke archive:0 -- \"$@\"\n");
}

// The foreign Thunar file is there first, so the second install meets a file that mixes ours and
// theirs. Because snapshots include times, equality means no file was even rewritten.
TEST_F(FileManagerActions, SecondInstallChangesNothing) {
    fs::create_directories(Uca().parent_path());
    WriteFileText(Uca(), ForeignUca);
    mv::shellext::InstallFileManagerActions(folders, Host());
    Snapshot first = Take(home.Path());
    mv::shellext::InstallFileManagerActions(folders, Host());
    EXPECT_TRUE(Take(home.Path()) == first);

    // A changed file of ours is put right, its mode too.
    fs::path script = home / ".config/caja/scripts/Morvelan/Compactar para ZIP";
    // Spoils both the content and the mode of one script; the next install must bring back the
    // first install's bytes and 0755.
    WriteFileText(script, "changed");
    fs::permissions(script, fs::perms::owner_read | fs::perms::owner_write);
    mv::shellext::InstallFileManagerActions(folders, Host());
    Snapshot again = Take(home.Path());
    EXPECT_EQ(again.files.at(fs::relative(script, home.Path()).string()).bytes,
              first.files.at(fs::relative(script, home.Path()).string()).bytes);
    EXPECT_EQ(again.files.at(fs::relative(script, home.Path()).string()).mode, 0755u);
}

// After an install both the foreign action and ours are in uca.xml. Removal must then give back
// the foreign file byte for byte, leave it as the only file, and drop our script folders.
TEST_F(FileManagerActions, RemovalKeepsForeignThunarActions) {
    fs::create_directories(Uca().parent_path());
    WriteFileText(Uca(), ForeignUca);
    mv::shellext::InstallFileManagerActions(folders, Host());
    auto installed = ReadFileBytes(Uca());
    std::string text(installed.begin(), installed.end());
    EXPECT_NE(text.find("<unique-id>1234567890-1</unique-id>"), std::string::npos);
    EXPECT_NE(text.find("<unique-id>morvelan-archive-0</unique-id>"), std::string::npos);

    mv::shellext::RemoveFileManagerActions(folders);
    auto left = ReadFileBytes(Uca());
    EXPECT_EQ(std::string(left.begin(), left.end()), ForeignUca);
    Snapshot s = Take(home.Path());
    EXPECT_EQ(s.files.size(), 1u);
    EXPECT_FALSE(fs::exists(home / ".local/share/nautilus/scripts/Morvelan"));
    EXPECT_FALSE(fs::exists(home / ".config/caja/scripts/Morvelan"));

    mv::shellext::RemoveFileManagerActions(folders); // twice is once
    EXPECT_TRUE(Take(home.Path()) == s);
}

// When uca.xml held only our actions, removal deletes it too, and no file at all is left.
TEST_F(FileManagerActions, RemovalOfOurOwnThunarFile) {
    mv::shellext::InstallFileManagerActions(folders, Host());
    mv::shellext::RemoveFileManagerActions(folders);
    EXPECT_TRUE(Take(home.Path()).files.empty());
}

// A uca.xml without an actions element is kept untouched by the install, even though our Thunar
// actions then go unwritten.
TEST_F(FileManagerActions, ThunarFileWithoutActionsElementIsLeftAlone) {
    fs::create_directories(Uca().parent_path());
    WriteFileText(Uca(), "not xml at all\n");
    mv::shellext::InstallFileManagerActions(folders, Host());
    auto bytes = ReadFileBytes(Uca());
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "not xml at all\n");
}

// Needs both external tools on the machine; the test fails rather than skips without them.
TEST_F(FileManagerActions, ValidatorsAcceptTheFiles) {
    ASSERT_TRUE(HaveTool("desktop-file-validate"));
    ASSERT_TRUE(HaveTool("xmllint"));
    fs::create_directories(Uca().parent_path());
    WriteFileText(Uca(), ForeignUca);
    mv::shellext::InstallFileManagerActions(folders, Host());
    int desktopFiles = 0;
    // Each desktop file in both KDE folders must pass with empty output, so warnings fail too.
    for (const std::string& name : ExpectedFiles) {
        if (name.find(".desktop") == std::string::npos) continue;
        SCOPED_TRACE(name);
        ++desktopFiles;
        RunResult r = mvtest::Run("desktop-file-validate " + Quote((home / name).string()));
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(r.output, "");
    }
    EXPECT_EQ(desktopFiles, 6);
    RunResult r = mvtest::Run("xmllint --noout " + Quote(Uca().string()));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // The XPath count counts the action elements across the merged file.
    r = mvtest::Run("xmllint --xpath 'count(//action)' " + Quote(Uca().string()));
    EXPECT_EQ(r.output, "6\n"); // ours and the foreign one
}

// A missing file gives an empty string, so the find checks below simply fail and print what was
// read.
std::string ReadAll(const fs::path& path) {
    if (!fs::exists(path)) return {};
    const auto bytes = ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// The program's language names the actions; each file carries the three languages the
// way its file manager reads translations, and the host's menu speaks the same one.
TEST_F(FileManagerActions, ActionsCarryTheLabelsOfEveryLanguage) {
    // One install per language in the same home, so the Spanish pass overwrites the English files.
    // The file-existence checks show that no file of the other language is left behind.
    struct Case {
        const char* lang;
        const char* extract; // "Extrair para..." in that language
        const char* help;    // its help text
        const char* menu;    // the host's first menu item
    } cases[] = {
        {"en", "Extract to...", "Chooses a folder and extracts all the files.", "item 100 &Extract to..."},
        {"es", "Extraer a...", "Elige una carpeta y extrae todos los archivos.", "item 100 &Extraer a..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang);
        // MORVELAN_LANG is set only for this pass.
        ScopedEnv lang("MORVELAN_LANG", c.lang);
        mv::shellext::InstallFileManagerActions(folders, Host());
        const std::string extract = ReadAll(home / ".local/share/kio/servicemenus/morvelan-extract.desktop");
        // Each line is searched with a newline on both sides, so "Name=" cannot match inside
        // "Name[en]=" and a value cannot match the start of a longer one.
        for (const std::string& line : {std::string("Name=") + c.extract, std::string("Name[pt_BR]=Extrair para..."),
                                       std::string("Name[en]=Extract to..."), std::string("Name[es]=Extraer a...")})
            EXPECT_NE(extract.find("\n" + line + "\n"), std::string::npos) << line << "\n" << extract;
        const std::string nemo = ReadAll(home / ".local/share/nemo/actions/morvelan-archive-0.nemo_action");
        EXPECT_NE(nemo.find(std::string("\nComment=") + c.help + "\n"), std::string::npos) << nemo;
        EXPECT_NE(nemo.find("\nName[es]=Extraer a...\n"), std::string::npos) << nemo;
        const std::string uca = ReadAll(Uca());
        EXPECT_NE(uca.find(std::string("<name>") + c.extract + "</name>"), std::string::npos) << uca;
        EXPECT_NE(uca.find("<name xml:lang=\"pt_BR\">Extrair para...</name>"), std::string::npos) << uca;
        EXPECT_NE(uca.find("<description xml:lang=\"es\">Elige una carpeta"), std::string::npos) << uca;
        // The scripts menus show file names: those of the language, and no other's.
        EXPECT_TRUE(fs::exists(home / ".local/share/nautilus/scripts/Morvelan" / c.extract));
        EXPECT_EQ(fs::exists(home / ".local/share/nautilus/scripts/Morvelan/Extraer a..."), std::string(c.lang) == "es");
        // The caja folder never holds the Portuguese file name, since neither pass chooses that
        // language.
        EXPECT_FALSE(fs::exists(home / ".config/caja/scripts/Morvelan/Extrair para..."));
        // Every desktop file anywhere under the home must validate silently, not only the listed
        // ones.
        for (const auto& e : fs::recursive_directory_iterator(home.Path())) {
            const std::string name = e.path().string();
            // 8 is the length of ".desktop".
            if (name.size() > 8 && name.substr(name.size() - 8) == ".desktop") {
                const RunResult r = mvtest::Run("desktop-file-validate " + Quote(name));
                EXPECT_EQ(r.output, "") << name;
            }
        }
        EXPECT_EQ(mvtest::Run("xmllint --noout " + Quote(Uca().string())).exitCode, 0);
        // The host is registered and then asked for its menu for a zip. Its "item" and "help"
        // lines must use the same language as the files.
        ASSERT_EQ(mvtest::Run(Quote(Host()) + " --register").exitCode, 0);
        const RunResult menu = mvtest::Run(Quote(Host()) + " --menu /a/b.zip");
        EXPECT_NE(menu.output.find(std::string(c.menu) + "\n"), std::string::npos) << menu.output;
        EXPECT_NE(menu.output.find(std::string("help 0 ") + c.help), std::string::npos) << menu.output;
    }
    // Removal takes every language's files and leaves no folder of ours.
    mv::shellext::RemoveFileManagerActions(folders);
    // Emptied parent folders go as well, not only the Morvelan subfolders.
    EXPECT_FALSE(fs::exists(home / ".local/share/nautilus"));
    EXPECT_FALSE(fs::exists(home / ".local/share/kio"));
    EXPECT_FALSE(fs::exists(home / ".config/caja"));
}

// --- Every action run as its file manager would run it ---

// The Exec value of a desktop-style action, split at blanks; the program is
// in double quotes and %F stands for the selection.
Args ExecWords(const std::string& exec, const Args& selection) {
    Args words;
    size_t pos = 0;
    // Blanks separate words, and runs of blanks are skipped. A word that starts with a quote runs
    // to the next quote, with no escapes. For example, "\"/h/x\" -k %F" with the selection {a, b}
    // gives {/h/x, -k, a, b}.
    while (pos < exec.size()) {
        if (exec[pos] == ' ') {
            ++pos;
            continue;
        }
        std::string word;
        if (exec[pos] == '"') {
            size_t end = exec.find('"', pos + 1);
            word = exec.substr(pos + 1, end - pos - 1);
            pos = end + 1;
        } else {
            size_t end = exec.find(' ', pos);
            if (end == std::string::npos) end = exec.size();
            word = exec.substr(pos, end - pos);
            pos = end;
        }
        // Only a whole word "%F" is replaced. Each selected path becomes its own word.
        if (word == "%F")
            words.insert(words.end(), selection.begin(), selection.end());
        else
            words.push_back(word);
    }
    return words;
}

// The Exec values of a key file, by group name.
std::map<std::string, std::string> ExecValues(const fs::path& file) {
    // A line starting with '[' names the group, with its first and last characters dropped. Each
    // Exec= line is stored under the current group, so a later one replaces an earlier one, and
    // one before any group goes under "".
    std::map<std::string, std::string> values;
    auto bytes = ReadFileBytes(file);
    std::string text(bytes.begin(), bytes.end()), group;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line[0] == '[')
            group = line.substr(1, line.size() - 2);
        else if (line.rfind("Exec=", 0) == 0)
            values[group] = line.substr(5);
        // A last line without a newline is still read, because end is npos and the loop then
        // stops.
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return values;
}

// kind is the word passed after --invoke. expected is the argument vector the host must start,
// without the program's path.
struct ActionCase {
    std::string kind;
    Args selection;
    Args expected; // after the program
};

// archive:1 adds "/a/b" as its target folder, and single:1 names "/D/report.zip" from the base
// name, matching the rules in ContextMenuRules. For several:0, "<list>" marks a list file whose
// path differs on each run.
std::map<std::string, ActionCase> ActionCases() {
    return {
        {"archive:0", {"archive:0", {"/a/b.zip"}, {"ES", "/a/b.zip"}}},
        {"archive:1", {"archive:1", {"/a/b.tar.gz"}, {"E", "/a/b.tar.gz", "/a/b"}}},
        {"archive:2", {"archive:2", {"/a/b.zip"}, {"SFX", "/a/b.zip"}}},
        {"single:0", {"single:0", {"/D/report.final.doc"}, {"AS", "/D/report.final.doc"}}},
        {"single:1", {"single:1", {"/D/report.final.doc"}, {"A", "/D/report.zip", "/D/report.final.doc"}}},
        {"several:0", {"several:0", {"/p/a.zip", "/q/b.rar"}, {"ASQ", "<list>", "/p/"}}},
    };
}

// Registers the host first and then installs, so every action run reaches a registered host.
class ActionRuns : public FileManagerActions {
protected:
    void SetUp() override {
        RunResult r = mvtest::Run(Quote(Host()) + " --register");
        ASSERT_EQ(r.exitCode, 0) << r.output;
        mv::shellext::InstallFileManagerActions(folders, Host());
    }
    // Runs a command line through the shell and checks the one recorded start.
    void Expect(const std::string& commandLine, const ActionCase& c) {
        SCOPED_TRACE(commandLine);
        // Deleting the record first means Spawned() sees only this command's starts, and exactly
        // one start must be recorded.
        fs::remove(env.record);
        RunResult r = mvtest::Run(commandLine);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        auto spawned = env.Spawned();
        ASSERT_EQ(spawned.size(), 1u);
        Args expected{BuildFolder() + "morvelan"};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        // The second argument is a list file. It must hold the selection with each path ending in
        // CRLF, and then its real path replaces "<list>" so the whole vector can be compared.
        if (c.expected[1] == "<list>") {
            ASSERT_GE(spawned[0].size(), 3u);
            auto data = ReadFileBytes(spawned[0][2]);
            EXPECT_EQ(std::string(data.begin(), data.end()), "/p/a.zip\r\n/q/b.rar\r\n");
            expected[2] = spawned[0][2];
        }
        EXPECT_EQ(spawned[0], expected);
    }
    // Quotes each word and joins them with blanks, so the shell rebuilds the same argument vector.
    static std::string Line(const Args& words) {
        std::string line;
        for (const std::string& w : words) line += (line.empty() ? "" : " ") + Quote(w);
        return line;
    }
};

// For every Exec in the KDE and Nemo folders, this takes the kind from the word after --invoke,
// expands %F with that kind's selection and runs the result.
TEST_F(ActionRuns, DolphinAndNemo) {
    auto cases = ActionCases();
    int runs = 0;
    for (const char* dir : {".local/share/kio/servicemenus", ".local/share/kservices5/ServiceMenus",
                            ".local/share/nemo/actions"}) {
        for (const auto& e : fs::directory_iterator(home / dir)) {
            for (const auto& [group, exec] : ExecValues(e.path())) {
                size_t at = exec.find("--invoke ");
                if (at == std::string::npos) continue; // the entry's own line
                // 9 is the length of "--invoke ". The kind runs from there to the next blank, or
                // to the end when there is none.
                std::string kind = exec.substr(at + 9, exec.find(' ', at + 9) - at - 9);
                SCOPED_TRACE(e.path().string() + " " + group);
                ASSERT_TRUE(cases.count(kind));
                Expect(Line(ExecWords(exec, cases[kind].selection)), cases[kind]);
                ++runs;
            }
        }
    }
    EXPECT_EQ(runs, 18); // six actions for each of KDE 6, KDE 5 and Nemo
}

// The scripts get the selection as arguments. "Compactar para ZIP" serves both single:0 with one
// path and several:0 with two, so it runs once for each.
TEST_F(ActionRuns, NautilusAndCajaScripts) {
    auto cases = ActionCases();
    const std::map<std::string, Args> scripts = {
        {"Extrair para...", {"archive:0"}},
        {"Extrair para pasta (nome do arquivo)", {"archive:1"}},
        {"Transforma em Auto-Extrator (.run)", {"archive:2"}},
        {"Compactar para ZIP", {"single:0", "several:0"}},
        {"Compactar para ZIP (nome do item)", {"single:1"}},
    };
    for (const char* dir : {".local/share/nautilus/scripts/Morvelan", ".config/caja/scripts/Morvelan"})
        for (const auto& [name, kinds] : scripts)
            for (const std::string& kind : kinds) {
                Args words{(home / dir / name).string()};
                words.insert(words.end(), cases[kind].selection.begin(), cases[kind].selection.end());
                Expect(Line(words), cases[kind]);
            }
}

// Finds each unique-id and takes the first command after it. Each command then runs once for every
// kind its id maps to.
TEST_F(ActionRuns, ThunarCommands) {
    auto cases = ActionCases();
    auto bytes = ReadFileBytes(Uca());
    std::string text(bytes.begin(), bytes.end());
    const std::map<std::string, Args> ids = {
        {"morvelan-archive-0", {"archive:0"}}, {"morvelan-archive-1", {"archive:1"}},
        {"morvelan-archive-2", {"archive:2"}}, {"morvelan-compress-0", {"single:0", "several:0"}},
        {"morvelan-single-1", {"single:1"}},
    };
    for (const auto& [id, kinds] : ids) {
        size_t at = text.find("<unique-id>" + id + "</unique-id>");
        ASSERT_NE(at, std::string::npos) << id;
        size_t from = text.find("<command>", at) + 9;
        std::string command = text.substr(from, text.find("</command>", from) - from);
        // Each XML entity is replaced everywhere in the command before it is run.
        for (const auto& [entity, c] : std::map<std::string, std::string>{
                 {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}})
            for (size_t p; (p = command.find(entity)) != std::string::npos;)
                command.replace(p, entity.size(), c);
        for (const std::string& kind : kinds) {
            std::string line = command;
            // Only the first %F is replaced, by the quoted selection.
            line.replace(line.find("%F"), 2, Line(cases[kind].selection));
            Expect(line, cases[kind]);
        }
    }
}

// The program's registration writes the handler keys and the action files
// together, and takes both away again.
// The archive actions Nemo offers for a file: Nemo lowers the file's name and takes
// each entry of Extensions= ("dir", "none", "nodirs" and a lone "any" aside) as an
// end of that name. Archives of every case are offered them; names that merely end
// in the letters of an extension ("quiz", "guitar") are not.
bool NemoOffers(const std::string& actionFile, const std::string& fileName) {
    std::string extensions;
    std::istringstream lines(actionFile);
    // The last Extensions= line wins. With no such line the value stays empty and nothing is
    // offered.
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("Extensions=", 0) == 0) extensions = line.substr(11);
    std::string name = fileName;
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Only the whole value "any;" offers everything.
    if (extensions == "any;") return true;
    std::istringstream entries(extensions);
    for (std::string e; std::getline(entries, e, ';');) {
        if (e.empty() || e == "dir" || e == "nodirs") continue;
        // "none" offers only names that contain no dot at all.
        if (e == "none") {
            if (name.find('.') == std::string::npos) return true;
            continue;
        }
        for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // A plain suffix test on lowered names. The "quiz" and "photozip" cases therefore require
        // each entry to carry its dot: an entry "z" would match "quiz", while ".z" matches "old.z"
        // and not "quiz".
        if (name.size() >= e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0) return true;
    }
    return false;
}

TEST_F(FileManagerActions, NemoOffersTheArchiveActionsForArchivesOnly) {
    mv::shellext::InstallFileManagerActions(folders, Host());
    const struct {
        const char* name;
        bool offered;
    } cases[] = {
        {"a.zip", true},     {"B.ZIP", true},  {"x.tar.gz", true}, {"old.Z", true},  {"set.lzh", true},
        {"doc.tar", true},   {"quiz", false},  {"guitar", false},  {"jazz", false},  {"bazaar", false},
        {"photozip", false}, {"cigar", false}, {"notes.txt", false}, {"zip", false}, {"Quiz", false},
    };
    // Every case is checked against each of the three archive actions.
    for (const char* file : {"morvelan-archive-0.nemo_action", "morvelan-archive-1.nemo_action",
                             "morvelan-archive-2.nemo_action"}) {
        const std::string action = ReadAll(home / ".local/share/nemo/actions" / file);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(file) + " " + c.name);
            EXPECT_EQ(NemoOffers(action, c.name), c.offered);
        }
    }
    // The actions for any item are offered for all of them.
    const std::string single = ReadAll(home / ".local/share/nemo/actions/morvelan-single-0.nemo_action");
    // The single action must be offered for every name, archive or not.
    for (const auto& c : cases) EXPECT_TRUE(NemoOffers(single, c.name)) << c.name;
}

// Registering writes the handler keys under the classes root together with the action files, which
// carry the install folder's host path. Registering again with a trailing slash on the folder
// changes no file, times included. Unregistering removes the keys and every file.
TEST_F(FileManagerActions, RegisterContextMenuHandlerRoundTrip) {
    mv::shellext::RegisterContextMenuHandler(true, "/opt/morvelan", folders);
    mv::platform::RegistryStore store;
    store.SetRootKey(mv::platform::TRootKey::HKEY_CLASSES_ROOT);
    // The same class identifier names the CLSID key and is the value of each handler key checked
    // below.
    ASSERT_TRUE(store.OpenKeyReadOnly("\\CLSID\\{7C3A91E2-4B58-4D0F-A6E3-19F25C84B0D7}"));
    EXPECT_EQ(store.ReadString(""), "Morvelan Context Menu");
    ASSERT_TRUE(store.OpenKeyReadOnly("\\CLSID\\{7C3A91E2-4B58-4D0F-A6E3-19F25C84B0D7}\\InProcServer32"));
    EXPECT_EQ(store.ReadString(""), "/opt/morvelan/libmvshell.so");
    EXPECT_EQ(store.ReadString("ThreadingModel"), "Apartment");
    for (const char* key :
         {"\\*\\shellex\\ContextMenuHandlers\\Morvelan", "\\Folder\\shellex\\ContextMenuHandlers\\Morvelan",
          "\\Directory\\shellex\\ContextMenuHandlers\\Morvelan"}) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(store.OpenKeyReadOnly(key));
        EXPECT_EQ(store.ReadString(""), "{7C3A91E2-4B58-4D0F-A6E3-19F25C84B0D7}");
    }
    auto script = ReadFileBytes(home / ".local/share/nautilus/scripts/Morvelan/Extrair para...");
    EXPECT_NE(std::string(script.begin(), script.end())
                  .find("exec '/opt/morvelan/mvshell-host' --invoke archive:0"),
              std::string::npos);
    Snapshot first = Take(home.Path());
    mv::shellext::RegisterContextMenuHandler(true, "/opt/morvelan/", folders);
    EXPECT_TRUE(Take(home.Path()) == first);

    mv::shellext::RegisterContextMenuHandler(false, "/opt/morvelan", folders);
    EXPECT_FALSE(store.KeyExists("\\CLSID\\{7C3A91E2-4B58-4D0F-A6E3-19F25C84B0D7}"));
    EXPECT_FALSE(store.KeyExists("\\*\\shellex\\ContextMenuHandlers\\Morvelan"));
    EXPECT_FALSE(store.KeyExists("\\Folder\\shellex\\ContextMenuHandlers\\Morvelan"));
    EXPECT_FALSE(store.KeyExists("\\Directory\\shellex\\ContextMenuHandlers\\Morvelan"));
    EXPECT_TRUE(Take(home.Path()).files.empty());
}

// The files go where the desktop looks for them: the data and configuration
// folders of the XDG variables, under $HOME when those are unset.
TEST_F(FileManagerActions, DefaultFoldersFollowTheEnvironment) {
    ScopedEnv homeEnv("HOME", home.Path().string());
    // With XDG_DATA_HOME unset, the data folder falls back to $HOME/.local/share. The
    // configuration folder is expected at env.config.
    ScopedEnv noData("XDG_DATA_HOME", nullptr);
    TActionFolders f = mv::shellext::DefaultActionFolders();
    EXPECT_EQ(f.DataHome, (home / ".local/share").string());
    EXPECT_EQ(f.ConfigHome, env.config.string());
    {
        // A relative XDG_CONFIG_HOME is ignored, and $HOME/.config is used instead.
        ScopedEnv noConfig("XDG_CONFIG_HOME", "relative/is/ignored");
        EXPECT_EQ(mv::shellext::DefaultActionFolders().ConfigHome, (home / ".config").string());
    }
    // Without explicit folders the defaults apply: the data files land under the temporary home
    // and uca.xml under env.config.
    mv::shellext::RegisterContextMenuHandler(true, BuildFolder());
    EXPECT_TRUE(fs::exists(home / ".local/share/kio/servicemenus/morvelan-extract.desktop"));
    EXPECT_TRUE(fs::exists(env.config / "Thunar/uca.xml"));
    mv::shellext::RegisterContextMenuHandler(false, BuildFolder());
    EXPECT_FALSE(fs::exists(home / ".local/share/kio/servicemenus/morvelan-extract.desktop"));
    EXPECT_FALSE(fs::exists(env.config / "Thunar/uca.xml"));
}

} // namespace filemanageractions_test
