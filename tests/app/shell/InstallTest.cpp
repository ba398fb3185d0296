// Install, associations and uninstall in fixture XDG folders: the first start writes the
// version, the file-manager actions and the launchers, the second changes nothing; the
// association prompt's Yes writes only our lines and No with "don't ask again" holds
// through a whole start and exit; uninstall takes away exactly what install wrote and, for
// a portable copy, only the files its manifest lists.
#include "app/shell/Install.h"

#include "app/common/LangStr.h"
#include "app/dialogs/SmallPromptDialogs.h"
#include "platform/AppPaths.h"
#include "platform/FileOps.h"
#include "platform/desktop/DesktopIntegration.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/StdControls.h"
#include "shellext/ContextMenuRegistration.h"
#include "tests/support/DesktopFixture.h"

#include <QAbstractButton>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace mv {
namespace {

using mvtest::DesktopFixture;
using mvtest::Quote;
namespace fs = std::filesystem;

std::string ReadText(const fs::path& p) {
    std::string text;
    // The text ReadTextFile produces is returned, starting from an empty string.
    platform::ReadTextFile(p.string(), text);
    return text;
}

std::map<std::string, int64_t> Snapshot(const fs::path& root) {
    std::map<std::string, int64_t> times;
    // Each regular file maps to its modification time in nanoseconds, seconds times 1000000000
    // plus the nanosecond part, so a file rewritten within the same second still compares
    // different. Folders are not recorded, and files that stat cannot read are left out.
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        struct stat st{};
        if (e.is_regular_file() && ::stat(e.path().c_str(), &st) == 0)
            times[e.path().string()] = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    }
    return times;
}

// Our action files for the fixture's folders and the program's host.
std::vector<std::string> ActionFiles() {
    std::vector<std::string> paths;
    // The paths come from the same shellext helpers install uses, built for the fixture's folders
    // and the host under the prefix, so the checks cover exactly the files written for this home.
    for (const auto& f : shellext::FileManagerActionFiles(shellext::DefaultActionFolders(),
                                                          platform::HelperPath("mvshell-host")))
        paths.push_back(f.Path);
    return paths;
}

bool HasOurThunarActions(const fs::path& uca) {
    std::string text;
    platform::ReadTextFile(uca.string(), text);
    // Our actions are recognised by the "morvelan-" unique-id prefix. The planted foreign action
    // has a numeric id and never matches.
    return text.find("<unique-id>morvelan-") != std::string::npos;
}

// The user's own action file and default-application list are planted before every test. They are
// later compared byte for byte to show that install and uninstall leave other entries alone.
const char* ForeignUca = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n<action>\n"
                         "\t<name>Open Terminal Here</name>\n\t<unique-id>1290847298127-1</unique-id>\n"
                         "\t<command>exo-open --working-directory %f</command>\n\t<patterns>*</patterns>\n"
                         "\t<directories/>\n</action>\n</actions>\n";
const char* ForeignMimeApps = "[Default Applications]\nimage/png=org.gnome.eog.desktop;\n";

class InstallTest : public ::testing::Test {
protected:
    // SetUp builds an installed layout: the program under bin and the helpers under libexec. It
    // points the program path there and plants the foreign files. TearDown clears the program path
    // so later tests do not inherit it.
    void SetUp() override {
        EnsureApplication();
        SetLanguageBase(lbPortuguese);
        prefix = desk.Root() / "prefix";
        fs::create_directories(prefix / "bin");
        fs::create_directories(prefix / "share/morvelan");
        mvtest::WriteFileText(prefix / "bin/morvelan", "program");
        // The helpers where an installed program has them.
        mvtest::WriteFileText(prefix / "libexec/morvelan/mvshell-host", "host");
        mvtest::WriteFileText(prefix / "libexec/morvelan/libmvshell.so", "library");
        platform::SetProgramPath((prefix / "bin/morvelan").string());
        mvtest::WriteFileText(desk.Config() / "Thunar/uca.xml", ForeignUca);
        mvtest::WriteFileText(desk.Config() / "mimeapps.list", ForeignMimeApps);
    }
    void TearDown() override {
        platform::SetProgramPath("");
    }
    std::string Validate(const fs::path& file) {
        // An empty result means the desktop entry passed. Otherwise the validator's output and
        // exit code are returned, so the failure message explains itself.
        const auto r = mvtest::Run("desktop-file-validate " + Quote(file.string()));
        return r.exitCode == 0 ? "" : r.output + " (exit " + std::to_string(r.exitCode) + ")";
    }

    DesktopFixture desk;
    fs::path prefix;
};

TEST_F(InstallTest, FirstStartInstallsAndTheSecondChangesNothing) {
    MV_NEED_TOOL("desktop-file-validate");
    platform::RegistryStore store(platform::RegistryFilePath());
    // The first call returns true and stores the version as the default value of VersionKey.
    EXPECT_TRUE(InstallStep(store));
    ASSERT_TRUE(store.OpenKeyReadOnly(VersionKey));
    EXPECT_EQ(store.ReadString(""), "3.0.016");
    store.CloseKey();

    const fs::path launcher = desk.Home() / "Desktop/morvelan.desktop";
    const fs::path uninstall = desk.Data() / "applications/morvelan/morvelan-uninstall.desktop";
    ASSERT_TRUE(fs::exists(launcher));
    ASSERT_TRUE(fs::exists(uninstall));
    EXPECT_EQ(Validate(launcher), "");
    EXPECT_EQ(Validate(uninstall), "");
    // The launcher must be executable by its owner. The uninstall entry runs the program from the
    // prefix with the /DEINST verb.
    EXPECT_TRUE((fs::status(launcher).permissions() & fs::perms::owner_exec) != fs::perms::none);
    const std::string entry = ReadText(uninstall);
    EXPECT_NE(entry.find("Name=Desinstalar o Morvelan\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("/bin/morvelan /DEINST MORVELAN\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("Icon=morvelan-uninstall\n"), std::string::npos);
    for (const std::string& file : ActionFiles()) EXPECT_TRUE(fs::exists(file)) << file;
    EXPECT_TRUE(HasOurThunarActions(desk.Config() / "Thunar/uca.xml"));
    const std::string service = ReadText(ActionFiles().front());
    // The action file has to point at the host under the prefix's libexec folder.
    EXPECT_NE(service.find((prefix / "libexec/morvelan/mvshell-host").string()), std::string::npos) << service;

    const auto before = Snapshot(desk.Root());
    // Once installed, a second InstallStep returns false and no file's modification time changes.
    // The install verb likewise changes nothing and returns ExitAfterVerb.
    EXPECT_FALSE(InstallStep(store));
    EXPECT_EQ(Snapshot(desk.Root()), before);
    EXPECT_EQ(RunInstallVerb(), ExitAfterVerb);
    EXPECT_EQ(Snapshot(desk.Root()), before);
}

TEST_F(InstallTest, ContextMenuRegistrationOnAndOffIsIdempotent) {
    RegisterContextMenu(true);
    ASSERT_FALSE(ActionFiles().empty());
    for (const std::string& file : ActionFiles()) EXPECT_TRUE(fs::exists(file)) << file;
    // The action files are not rewritten (the registry store rewrites its keys).
    auto before = Snapshot(desk.Root());
    RegisterContextMenu(true);
    auto after = Snapshot(desk.Root());
    // The store file is left out of both snapshots because enabling rewrites it even when the
    // action files stay put.
    before.erase(platform::RegistryFilePath());
    after.erase(platform::RegistryFilePath());
    EXPECT_EQ(after, before);
    RegisterContextMenu(false);
    // Turning the menu off removes every action file and leaves the foreign action file exactly as
    // planted. Doing it a second time changes nothing.
    for (const std::string& file : ActionFiles()) EXPECT_FALSE(fs::exists(file)) << file;
    EXPECT_EQ(ReadText(desk.Config() / "Thunar/uca.xml"), ForeignUca);
    RegisterContextMenu(false);
    EXPECT_EQ(ReadText(desk.Config() / "Thunar/uca.xml"), ForeignUca);
}

TEST_F(InstallTest, TheStartChecksAssociationsOnlyWhenAllowed) {
    platform::IniFile ini(platform::IniFilePath());
    const std::pair<const char*, bool> cases[] = {
        {nullptr, true}, {"", true}, {"SIM", true}, {"x", true}, {"N", true},
        {"nao", false},  {"NAO", false}, {"Nao", false}, {" NAO ", false}};
    for (const auto& [value, check] : cases) {
        SCOPED_TRACE(value ? value : "(missing)");
        if (value) ini.WriteString(OptionsSection, "Associacao", value);
        else ini.DeleteKey(OptionsSection, "Associacao");
        EXPECT_EQ(ShouldCheckAssociations(ini, 0), check);
        EXPECT_FALSE(ShouldCheckAssociations(ini, 1)); // never with an argument
    }
}

TEST_F(InstallTest, YesRegistersOnlyOurLinesAndTheNextStartDoesNotAsk) {
    MV_NEED_TOOL("xdg-mime");
    MV_NEED_TOOL("desktop-file-validate");
    platform::IniFile ini(platform::IniFilePath());
    TOptions options;
    EXPECT_FALSE(AssociationsRight());
    TModalDriver driver;
    // The driver answers the next modal form with Yes after checking its caption, and
    // CheckAssociations returns that result.
    driver.Click(mrYes, [](TForm& f) { EXPECT_EQ(f.Caption(), "Aviso"); });
    EXPECT_EQ(CheckAssociations(ini, options, ShowAssociationPrompt), mrYes);
    EXPECT_EQ(driver.Shown().size(), 1u);
    EXPECT_TRUE(AssociationsRight());

    const fs::path entry = desk.Data() / "applications/morvelan.desktop";
    EXPECT_EQ(Validate(entry), "");
    EXPECT_NE(ReadText(entry).find("Comment=Arquivo Morvelan\n"), std::string::npos);
    EXPECT_TRUE(fs::exists(desk.Data() / "mime/packages/morvelan.xml"));
    const std::string list = ReadText(desk.Config() / "mimeapps.list");
    // Our default is added after the user's existing line, and xdg-mime must then report our entry
    // for zip archives.
    EXPECT_EQ(list.rfind(ForeignMimeApps, 0), 0u) << list; // the user's line first, as it was
    EXPECT_NE(list.find("application/zip=morvelan.desktop;\n"), std::string::npos);
    const auto query = mvtest::Run("xdg-mime query default application/zip");
    EXPECT_EQ(query.output, "morvelan.desktop\n");

    // Next start: everything is right, nothing is asked.
    EXPECT_EQ(CheckAssociations(ini, options, ShowAssociationPrompt), 0);
    // The second call found everything right, returned 0 and showed no form.
    EXPECT_EQ(driver.Shown().size(), 1u);
    // An open command that differs only in case still counts as right.
    std::string text = ReadText(entry);
    // Only the characters after "Exec=" up to the end of its line are uppercased, so the key
    // itself still parses. AssociationsRight must still accept the entry.
    const size_t exec = text.find("Exec="), end = text.find('\n', exec);
    for (size_t i = exec + 5; i < end; ++i) text[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
    mvtest::WriteFileText(entry, text);
    EXPECT_NE(ReadText(entry).find("/PREFIX/BIN/MORVELAN %F"), std::string::npos);
    EXPECT_TRUE(AssociationsRight());
}

TEST_F(InstallTest, NoWithDontAskAgainHoldsThroughAStartAndExit) {
    platform::IniFile ini(platform::IniFilePath());
    TOptions options;
    // On an empty file this read is a first run, which leaves Associacao on, so the prompt is due.
    ReadOptions(ini, options); // first run
    ASSERT_TRUE(ShouldCheckAssociations(ini, 0));
    TModalDriver driver;
    // The driver ticks the "don't ask again" box before the form closes with Cancel.
    driver.Click(mrCancel, [](TForm& f) {
        auto* box = dynamic_cast<TCheckBox*>(f.FindComponent("NaoAvisarChk"));
        ASSERT_NE(box, nullptr);
        qobject_cast<QAbstractButton*>(box->Widget())->click();
    });
    EXPECT_EQ(CheckAssociations(ini, options, ShowAssociationPrompt), mrCancel);
    EXPECT_FALSE(options.Associacao);
    // The answer is written at once, and the exit's WriteOptions keeps it, so the next start does
    // not ask.
    EXPECT_EQ(ini.ReadString(OptionsSection, "Associacao", ""), "NAO");
    WriteOptions(ini, options); // the main window's exit
    EXPECT_EQ(ini.ReadString(OptionsSection, "Associacao", ""), "NAO");
    TOptions next;
    ReadOptions(ini, next);
    EXPECT_FALSE(ShouldCheckAssociations(ini, 0));
    // Nothing was registered, nothing of ours was written.
    EXPECT_FALSE(fs::exists(desk.Data() / "applications/morvelan.desktop"));
    EXPECT_EQ(ReadText(desk.Config() / "mimeapps.list"), ForeignMimeApps);

    // No without the box: asked again next time.
    TOptions other;
    driver.Click(mrCancel);
    // A separate file keeps the "NAO" written above from deciding this case. Without the box, the
    // option stays on and no key is written.
    platform::IniFile ini2((desk.Root() / "other.ini").string());
    EXPECT_EQ(CheckAssociations(ini2, other, ShowAssociationPrompt), mrCancel);
    EXPECT_TRUE(other.Associacao);
    EXPECT_FALSE(ini2.ValueExists(OptionsSection, "Associacao"));
}

TEST_F(InstallTest, UninstallRemovesExactlyWhatInstallWrote) {
    const auto pristine = Snapshot(desk.Root());
    platform::RegistryStore store(platform::RegistryFilePath());
    // Column and unrelated keys are planted before install, so uninstall must remove only its own
    // keys and keep "Other" under the same parent.
    store.OpenKey("\\Software\\Morvelan\\Colunas\\Columns", true);
    store.WriteString("Sizes", "100,200");
    store.OpenKey("\\Software\\Morvelan\\Other", true);
    store.WriteString("Keep", "me");
    store.CloseKey();
    ASSERT_TRUE(InstallStep(store));
    // Associations are registered as well, so uninstall has to undo them too.
    RegisterAssociations();

    // No: nothing changes.
    {
        const auto installed = Snapshot(desk.Root());
        TModalDriver driver;
        // Answering No must return false and leave every file's time as it was. The handler also
        // checks that the confirmation text is on the form.
        driver.Click(mrNo, [](TForm& f) {
            bool found = false;
            for (TControl* c : AllControls(f))
                found = found || c->Caption() == "Você está prestes a remover o Morvelan de seu computador.\n"
                                                 "Tem certeza de que deseja continuar?";
            EXPECT_TRUE(found);
        });
        EXPECT_FALSE(UninstallProgram(store));
        EXPECT_EQ(Snapshot(desk.Root()), installed);
    }
    TModalDriver driver;
    driver.Click(mrYes);
    EXPECT_TRUE(UninstallProgram(store));
    // A single form means uninstall asked only the confirmation.
    EXPECT_EQ(driver.Shown().size(), 1u); // no restart question
    EXPECT_FALSE(store.KeyExists(VersionKey));
    EXPECT_FALSE(store.KeyExists("\\Software\\Morvelan\\Colunas"));
    EXPECT_FALSE(store.KeyExists("\\Software\\Morvelan\\MorvelanLastFiles"));
    EXPECT_TRUE(store.KeyExists("\\Software\\Morvelan\\Other"));

    // The user's own Thunar action and default application survive byte for byte; what
    // remains of ours is nothing but the store and the MIME cache the database tool keeps.
    EXPECT_EQ(ReadText(desk.Config() / "Thunar/uca.xml"), ForeignUca);
    EXPECT_EQ(ReadText(desk.Config() / "mimeapps.list"), ForeignMimeApps);
    for (const std::string& file : ActionFiles()) EXPECT_FALSE(fs::exists(file)) << file;
    // Any file that was not in the pristine snapshot must be the store, a MIME cache file outside
    // mime/packages, or the applications mimeinfo.cache.
    for (const auto& [path, time] : Snapshot(desk.Root())) {
        if (pristine.count(path)) continue;
        // This bool named store hides the outer RegistryStore inside the loop body.
        const bool store = path == platform::RegistryFilePath();
        const bool cache = path.find("/mime/") != std::string::npos && path.find("/mime/packages/") == std::string::npos;
        const bool apps = path.find("/applications/mimeinfo.cache") != std::string::npos;
        EXPECT_TRUE(store || cache || apps) << "left behind: " << path;
    }
    // An installed copy's program files are never touched.
    EXPECT_TRUE(fs::exists(prefix / "bin/morvelan"));
}

// Every path under the root (folders included) with the content of each file.
std::map<std::string, std::string> Tree(const fs::path& root) {
    std::map<std::string, std::string> tree;
    // Folders are recorded with a placeholder, so a folder left behind empty shows up as a
    // difference, which Snapshot would miss.
    for (const auto& e : fs::recursive_directory_iterator(root))
        tree[e.path().string()] = e.is_regular_file() ? ReadText(e.path()) : std::string("<folder>");
    return tree;
}

// Installing and uninstalling in a fresh home leaves the home as it was, folder for
// folder: the menu folders, the MIME database, the applications cache and the store
// made on the way go with what they held; the user's own actions and associations are
// untouched byte for byte.
TEST_F(InstallTest, InstallThenUninstallLeavesTheHomeAsItWas) {
    // The tree is taken after SetUp planted the foreign files. The inner block ends the first
    // RegistryStore before a new one opens the same file for the uninstall.
    const auto before = Tree(desk.Root());
    {
        platform::RegistryStore store(platform::RegistryFilePath());
        ASSERT_TRUE(InstallStep(store));
        RegisterAssociations();
    }
    // These checks confirm that install created the folders and the store the comparison expects
    // to see gone.
    EXPECT_TRUE(fs::exists(desk.Data() / "kio/servicemenus"));
    EXPECT_TRUE(fs::exists(platform::RegistryFilePath()));
    platform::RegistryStore store(platform::RegistryFilePath());
    TModalDriver driver;
    driver.Click(mrYes);
    EXPECT_TRUE(UninstallProgram(store));
    const auto after = Tree(desk.Root());
    for (const auto& [path, content] : after)
        if (!before.count(path)) ADD_FAILURE() << "left behind: " << path;
    for (const auto& [path, content] : before) {
        ASSERT_TRUE(after.count(path)) << "removed: " << path;
        EXPECT_EQ(after.at(path), content) << path;
    }
}

TEST_F(InstallTest, UninstallingAPortableCopyDeletesOnlyItsManifest) {
    const fs::path stick = desk.Root() / "stick/tools";
    fs::create_directories(stick / "share/morvelan");
    for (const char* f : {"morvelan", "mvshell-host", "share/morvelan/help.html", "other-program", "notes.txt"})
        mvtest::WriteFileText(stick / f, "x");
    mvtest::WriteFileText(desk.Root() / "stick/outside.txt", "x");
    // The ini file is written beside the program before the program path is set, and IsPortable
    // must hold before any step runs.
    mvtest::WriteFileText(stick / "morvelan.ini", "[Configuracoes]\nGridLines=SIM\n");
    // Only plain relative entries are honoured. The parent-relative entry, the absolute path, the
    // "./" entry and the blank line delete nothing, as the files still present afterwards show.
    mvtest::WriteFileText(stick / ManifestName, "morvelan\nmvshell-host\nshare/morvelan/help.html\n"
                                                "../outside.txt\n/etc/passwd\n./notes.txt\n\n");
    platform::SetProgramPath((stick / "morvelan").string());
    ASSERT_TRUE(platform::IsPortable());
    platform::RegistryStore store(platform::RegistryFilePath());
    ASSERT_TRUE(InstallStep(store));
    // In portable mode the registry store lives in the program's folder.
    EXPECT_TRUE(fs::exists(stick / "registry.ini")); // everything beside the program

    TModalDriver driver;
    driver.Click(mrYes);
    EXPECT_EQ(RunUninstallVerb(), ExitAfterVerb);
    EXPECT_FALSE(fs::exists(stick / "morvelan"));
    EXPECT_FALSE(fs::exists(stick / "mvshell-host"));
    // The share folder goes as well once the listed help file inside it is removed.
    EXPECT_FALSE(fs::exists(stick / "share"));
    EXPECT_FALSE(fs::exists(stick / ManifestName));
    EXPECT_TRUE(fs::exists(stick / "other-program"));
    EXPECT_TRUE(fs::exists(stick / "notes.txt"));
    // The portable copy's ini file and unlisted files stay, and the desktop launcher is removed.
    EXPECT_TRUE(fs::exists(stick / "morvelan.ini"));
    EXPECT_TRUE(fs::exists(desk.Root() / "stick/outside.txt"));
    EXPECT_TRUE(fs::exists("/etc/passwd"));
    EXPECT_FALSE(fs::exists(desk.Home() / "Desktop/morvelan.desktop"));
}

// A portable copy's first start writes nothing outside its folder: no file-manager
// actions, launchers, associations or MIME defaults, and no offer to take them;
// the file-manager actions stay the user's choice from Options.
TEST_F(InstallTest, APortableCopyWritesNothingOutsideItsFolderOnFirstStart) {
    const fs::path stick = desk.Root() / "stick";
    fs::create_directories(stick);
    mvtest::WriteFileText(stick / "morvelan", "program");
    mvtest::WriteFileText(stick / "morvelan.ini", "[Configuracoes]\n");
    platform::SetProgramPath((stick / "morvelan").string());
    ASSERT_TRUE(platform::IsPortable());
    // Everything under the root except the portable folder is snapshotted. The "/" after the
    // folder name keeps a sibling whose name merely starts with "stick" inside the comparison.
    const auto outside = [&] {
        auto all = Snapshot(desk.Root());
        std::erase_if(all, [&](const auto& e) { return e.first.starts_with(stick.string() + "/"); });
        return all;
    };
    const auto before = outside();
    platform::RegistryStore store(platform::RegistryFilePath());
    EXPECT_TRUE(InstallStep(store));
    platform::IniFile ini(platform::IniFilePath());
    // A portable copy does not offer associations on its first start. Setting Associacao to SIM
    // explicitly turns the check on.
    EXPECT_FALSE(ShouldCheckAssociations(ini, 0));
    EXPECT_EQ(outside(), before);
    ini.WriteString(OptionsSection, "Associacao", "SIM"); // turned on in Options
    EXPECT_TRUE(ShouldCheckAssociations(ini, 0));
    // Context-menu actions appear only when RegisterContextMenu is called explicitly.
    for (const std::string& file : ActionFiles()) EXPECT_FALSE(fs::exists(file)) << file;
    EXPECT_FALSE(fs::exists(desk.Home() / "Desktop/morvelan.desktop"));
    RegisterContextMenu(true); // asked for from Options
    for (const std::string& file : ActionFiles()) EXPECT_TRUE(fs::exists(file)) << file;
}

TEST(InstallRoutines, ProgramFilesGoOnlyFromAPortableCopyOutsideARootFolder) {
    // Deleting program files requires a portable copy and a folder that is neither empty nor a
    // root such as "/" or "//".
    EXPECT_TRUE(MayDeleteProgramFiles("/media/stick/morvelan", true));
    EXPECT_FALSE(MayDeleteProgramFiles("/media/stick/morvelan", false)); // installed
    EXPECT_FALSE(MayDeleteProgramFiles("/", true));
    EXPECT_FALSE(MayDeleteProgramFiles("//", true));
    EXPECT_FALSE(MayDeleteProgramFiles("", true));
}

TEST(InstallRoutines, ColourCountAndSpecialFolders) {
    // The count is 2 raised to bits times planes, so 4 bits with 2 planes gives 256. 32 bits is
    // expected to give 0 rather than a count.
    const std::pair<int, int32_t> cases[] = {{1, 2},         {4, 16},       {8, 256}, {15, 32768},
                                             {16, 65536},    {24, 16777216}, {32, 0}};
    for (const auto& [bits, count] : cases) EXPECT_EQ(ColourCount(bits, 1), count) << bits;
    EXPECT_EQ(ColourCount(4, 2), 256);
    DesktopFixture desk;
    // The desktop and programs folders resolve inside the fixture's home and data folders, and an
    // unknown id gives an empty text.
    EXPECT_EQ(GetSpecialFolder(sfDesktop), (desk.Home() / "Desktop").string());
    EXPECT_EQ(GetSpecialFolder(sfPrograms), (desk.Data() / "applications").string());
    EXPECT_EQ(GetSpecialFolder(5), "");
}

TEST_F(InstallTest, NoDesktopFolderNoLauncher) {
    fs::remove_all(desk.Home() / "Desktop");
    platform::RegistryStore store(platform::RegistryFilePath());
    // Without a Desktop folder, install still succeeds and writes the uninstall entry, but it
    // neither creates the folder nor writes a launcher there.
    EXPECT_TRUE(InstallStep(store));
    EXPECT_FALSE(fs::exists(desk.Home() / "Desktop"));
    EXPECT_TRUE(fs::exists(desk.Data() / "applications/morvelan/morvelan-uninstall.desktop"));
}

} // namespace
} // namespace mv
