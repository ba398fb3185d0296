// Building installers: what the wizard's settings become in the installer, and
// real installers built from a ZIP and a TAR archive, checked by unzip and run
// with scripted answers in a temporary home.
#include "app/common/LangStr.h"
#include "app/packager/SfxBuild.h"
#include "app/dialogs/SmallPromptDialogs.h"
#include "app/common/SfxPlaceholders.h"
#include "archive/framework/ArcDetect.h"
#include "platform/DesktopEntryEscapes.h"
#include "platform/FakeFileSystem.h"
#include "platform/ui/Labels.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/StdControls.h"
#include "tests/support/DesktopFixture.h"
#include "tests/support/FakeDialogs.h"
#include "tests/support/NoFilesOpenUnder.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <chrono>
#include <thread>
#include <tuple>
#include <sstream>
#include <unistd.h>
#include <sys/stat.h>

namespace mv {
namespace fs = mvtest::fs;
namespace {

using mvtest::Quote;
using mvtest::ReadFileBytes;

using mvtest::TempDir;
using mvtest::WriteFileText;

// Sets the language base for one scope and restores the base it found when the scope ends. A test
// that returns early or fails an ASSERT therefore still leaves the next test with the base it
// started with.
struct LanguageScope {
    // `saved` is read in the initializer list, before the body changes the base, so the destructor
    // restores the old base and not the one set here.
    explicit LanguageScope(int32_t base) : saved(LanguageBase()) { SetLanguageBase(base); }
    ~LanguageScope() { SetLanguageBase(saved); }
    int32_t saved;
};

// Gives a wizard reset for an archive path that need not exist. The tests use it only for the
// settings ResetWizard fills in and never build from it.
TSfxWizard Defaults() {
    TSfxWizard w;
    w.ResetWizard("/a/b.zip");
    return w;
}

// A text slot tied to a check box keeps its language default while the box is ticked, even when
// the user emptied the text. It becomes empty while the box is unticked. All three boxes take the
// row's value together, so each row holds whichever box governs its slot.
TEST(SfxSetup, BoxedSlotsTakeTheirDefaultOrNothing) {
    LanguageScope pt(lbPortuguese);
    struct Row {
        int text;
        bool box, emptied;
        std::string expected;
    };
    // Each row gives the text index, the box state, whether the text was emptied, and the expected
    // result. The row for 15 that is unticked and emptied shows that the unticked box wins even
    // over an emptied text.
    const Row rows[] = {
        {6, true, false, "Selecione a pasta de destino."}, {6, true, true, "Selecione a pasta de destino."},
        {6, false, false, ""},
        {11, true, true, "A pasta %d não existe. Deseja criá-la ?"}, {11, false, false, ""},
        {15, true, true, "Andamento:"}, {15, false, true, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.text) + (r.box ? " ticked" : " unticked") + (r.emptied ? " emptied" : ""));
        TSfxWizard w = Defaults();
        auto& s = w.Settings();
        s.ModificaPasta = s.CriarPasta = s.BarraProgresso = r.box;
        // Emptying writes "" into the wizard's own text. MakeSfxSetup must then bring the default
        // back itself whenever the box is ticked.
        if (r.emptied) s.Textos[static_cast<size_t>(r.text)] = "";
        // "/res" is the stub folder, which reappears below as the folder part of the Stub path.
        // "pw" is the password argument, which this test never inspects.
        const TSfxSetup u = MakeSfxSetup(s, "/res", "pw");
        // Wizard text numbers sit one higher than the setup's message indices: text 6 lands in
        // Messages[5] and text 11 in Messages[10]. Text 15 is the first entry of Strings.
        const std::string got = r.text == 6 ? u.Messages[5] : r.text == 11 ? u.Messages[10] : u.Strings[0];
        EXPECT_EQ(got, r.expected);
    }
    // With untouched Portuguese defaults, the folder is the %e code and the stub file is looked up
    // under the folder passed in. Messages and buttons take the language's texts, with "&" marking
    // accelerator letters.
    const TSfxSetup u = MakeSfxSetup(Defaults().Settings(), "/res", "pw");
    EXPECT_EQ(u.Folder, "%e");
    EXPECT_EQ(u.Stub, "/res/VzSfx32.bin");
    EXPECT_EQ(u.Messages[1], "Erro #%e durante o processo de decompactação. Um ou mais arquivos não foram copiados "
                             "corretamente.");
    EXPECT_EQ(u.Messages[11], "O arquivo %f já existe. Deseja sobrescrever este arquivo ?");
    EXPECT_EQ(u.Buttons[0], "&Ok");
    EXPECT_EQ(u.Buttons[12], "&Discordar");
    // Messages[3] is compared with the current language table, not with fixed text, so this line
    // holds in any base.
    EXPECT_EQ(u.Messages[3], LoadLangStr(468));
    // With no program to run afterwards, ExecuteAfter still holds exactly one entry, and it is
    // empty.
    EXPECT_EQ(u.ExecuteAfter, std::vector<std::string>{""});
    EXPECT_EQ(u.Readme, "");
}

// The English base is set, yet the Portuguese placeholder names still convert: both spellings are
// accepted whatever the language. Every occurrence in the string is replaced, not only the first.
TEST(SfxSetup, PlaceholdersOfEveryLanguageAndEveryOccurrence) {
    LanguageScope en(lbEnglish);
    EXPECT_EQ(PlaceholdersToSfxCodes("<Destino>\\a <destination>\\b <Destino>"), "%d\\a %d\\b %d");
    // Both the Portuguese and the English program-files names give %p, so six placeholders give
    // six codes.
    EXPECT_EQ(PlaceholdersToSfxCodes("<WindowsSystem><Windows><Temp><HD><ArquivosdeProgramas><ProgramFiles>"),
              "%s%w%t%v%p%p");
    // <Erro> and <PastaSFX> both become %e, and <Recurso> gives %s just as <WindowsSystem> does
    // above.
    EXPECT_EQ(PlaceholdersToSfxCodes("<Aleatoria><Random><Disco><Arquivo><Erro><PastaSFX><Computador><Recurso>"),
              "%r%r%n%f%e%e%c%s");
}

// The group, association, run-after and password settings are turned into setup fields in three
// passes over the same settings object. Each later pass changes one or two fields and rebuilds.
TEST(SfxSetup, GroupAssociationsRunAfterAndPasswords) {
    TSfxWizard w = Defaults();
    auto& s = w.Settings();
    s.GrupoProgramas = true;
    s.TituloRegistro = "Tools";
    // Grid rows are filled from index 1 here. The path keeps the Windows-style backslash after the
    // placeholder, and only the placeholder is converted.
    s.ProgramGroupGrid[1] = {"<Destino>\\a", "A"};
    s.ProgramGroupGrid[2] = {"<Destino>\\b", ""};
    // A path made only of blanks drops the row even though it has a name, so only rows 1 and 2
    // reach GroupItems.
    s.ProgramGroupGrid[3] = {"  ", "no application"};
    s.Extensoes = true;
    s.ExtensaoGrid[1] = {"txt", "<Destino>\\ed", "Text"};
    // An association with an empty application is dropped; only the txt row appears in
    // Associations.
    s.ExtensaoGrid[2] = {"doc", "", "no application"};
    w.SetExecutarAplicacao(true);
    s.Aplicacao = "<Destino>\\setup";
    s.Parametros = "-x <Destino>";
    s.Instalacao = true;
    s.ProtecaoComSenha = true;
    s.NenhumaProtecao = false;
    // Blanks around the password are trimmed: "  secret " is stored as "secret".
    s.Senha = "  secret ";
    TSfxSetup u = MakeSfxSetup(s, "/res", "excl");
    // Each group item is "path|name" followed by CR LF. Row 2's empty name still leaves its "|",
    // so the field count stays fixed.
    EXPECT_EQ(u.GroupItems, "%d\\a|A\r\n%d\\b|\r\n");
    // Association lines run application, extension, description, each ended by CR LF, with
    // placeholders already turned into codes.
    EXPECT_EQ(u.Associations, "%d\\ed|txt|Text\r\n");
    // ExecuteAfter holds the program alone and then the program with its parameters after " | ".
    // Placeholders are converted in both, including the <Destino> inside the parameters.
    EXPECT_EQ(u.ExecuteAfter, (std::vector<std::string>{"%d\\setup", "%d\\setup | -x %d"}));
    EXPECT_TRUE(u.InstallMode);
    EXPECT_EQ(u.EncryptionPassword, "secret");
    // Prompted protection asks the user, so no default password is stored with the installer.
    EXPECT_EQ(u.DefaultPassword, "");

    // Second pass: a title of one blank counts as none and turns the group off. Emptying the only
    // association's application keeps HasAssociations true but leaves the text empty, and a
    // password of blanks trims to "".
    s.TituloRegistro = " ";
    s.ExtensaoGrid[1][1] = "";
    s.Senha = "   ";
    u = MakeSfxSetup(s, "/res", "excl");
    EXPECT_FALSE(u.HasGroup);
    EXPECT_TRUE(u.HasAssociations);
    EXPECT_EQ(u.Associations, "");
    EXPECT_EQ(u.EncryptionPassword, "");

    // Third pass, exclusive protection: the password handed to MakeSfxSetup becomes both the
    // default and the encryption password, so the installer can open its entries without asking.
    s.ProtecaoComSenha = false;
    s.ProtecaoExclusiva = true;
    u = MakeSfxSetup(s, "/res", ExclusivePassword("/opt/morvelan/"));
    EXPECT_EQ(u.DefaultPassword, u.EncryptionPassword);
    // ExclusivePassword yields six characters more than the folder it is given: the 14-character
    // folder here gives 20.
    EXPECT_EQ(u.DefaultPassword.size(), std::string("/opt/morvelan/").size() + 6);
}

TEST(SfxSetup, DestinationAndResultTexts) {
    // An empty destination takes the archive's path with ".run" in place of its extension. A typed
    // path has its surrounding blanks trimmed, and any extension it carries is replaced by ".run"
    // as well.
    EXPECT_EQ(SfxDestination("", "/a/arc.zip"), "/a/arc.run");
    EXPECT_EQ(SfxDestination(" /o/x ", "/a/arc.zip"), "/o/x.run");
    EXPECT_EQ(SfxDestination("/o/x.zip", "/a/arc.zip"), "/o/x.run");
    // Codes 0 and 526 produce no text at all, so a caller has nothing to show for them.
    EXPECT_EQ(VendorResultText(0, "ctx"), "");
    EXPECT_EQ(VendorResultText(526, "ctx"), "");
    LanguageScope en(lbEnglish);
    // Other codes give the language's text, two spaces, "#" with the code, then the context in
    // parentheses.
    EXPECT_EQ(VendorResultText(507, "Creating the SFX file"),
              "Unexpected error. Please repeat the operation.  #507 (Creating the SFX file)");
    EXPECT_EQ(VendorResultText(512, "Creating the SFX file"),
              "The stub files could not be found or opened. (*.bin)  #512 (Creating the SFX file)");
}

// ---- real installers ------------------------------------------------------------

struct Built {
    // The path the build wrote to, read back from the settings' Destino after Build returns.
    fs::path installer;
    // Every text the builder showed in a box, in the order shown.
    std::vector<std::string> boxes;
};

// Builds real installers from a ZIP or TAR of a small source tree and runs them from the shell
// with scripted answers. A desktop fixture gives each test its own home, data and config folders.
class SfxEndToEnd : public ::testing::Test {
protected:
    // The tree holds an executable script, a readme two folders deep, 70000 random bytes with
    // private mode 0640, and an empty folder of mode 0700. The modes let ExpectSameTree check that
    // the installer restores permissions.
    void SetUp() override {
        // English texts are used so the tests can match the installers' output in English.
        SetLanguageBase(lbEnglish);
        src = dir / "src";
        fs::create_directories(src / "bin");
        fs::create_directories(src / "docs/deep");
        WriteFileText(src / "bin/tool.sh", "#!/bin/sh\necho ran \"$@\" > \"$HOME/ran.txt\"\n");
        ::chmod((src / "bin/tool.sh").c_str(), 0755);
        WriteFileText(src / "docs/deep/readme.txt", "Read me first.\n");
        // Random bytes do not compress, so data.bin keeps its size in the archive. That is more
        // than the 40000 spare bytes the spanning tests leave on a disk beyond the stub.
        mvtest::WriteFileBytes(src / "data.bin", mvtest::RandomBytes(70000, 3));
        ::chmod((src / "data.bin").c_str(), 0640);
        fs::create_directories(src / "empty");
        ::chmod((src / "empty").c_str(), 0700);
        // The builder's working folder. Build and the failure tests require it to be empty
        // afterwards, so any folder left behind fails the test.
        temp = dir / "temp";
        fs::create_directories(temp);
    }
    // SetUp switched the base to English; this puts Portuguese back after each test.
    void TearDown() override { SetLanguageBase(lbPortuguese); }

    fs::path MakeZip() {
        const fs::path zip = dir / "set.zip";
        // Run inside src so the stored names are relative (bin/..., docs/..., data.bin, empty/)
        // and the installer recreates the tree under any target.
        EXPECT_EQ(mvtest::Run("zip -qr " + Quote(zip.string()) + " bin docs data.bin empty", src).exitCode, 0);
        return zip;
    }
    fs::path MakeTar() {
        const fs::path tar = dir / "set.tar";
        // Same members as MakeZip, stored as a TAR, so a test can compare installers built from
        // the two kinds.
        EXPECT_EQ(mvtest::Run("tar -cf " + Quote(tar.string()) + " bin docs data.bin empty", src).exitCode, 0);
        return tar;
    }

    // Builds with the stubs from the build tree and the fixture's temp folder. Every box is
    // recorded and answered 6, the Yes that lets an existing installer be overwritten.
    Built Build(TSfxWizard& w, const fs::path& archive) {
        Built b;
        TSfxBuilder builder;
        builder.StubFolder = MV_SFX_STUB_DIR;
        builder.TempFolder = temp.string();
        builder.MessageBox = [&b](const std::string& text, uint8_t, uint16_t) {
            b.boxes.push_back(text);
            return 6;
        };
        // Build writes the final path back into Destino: a destination given as "from-zip" comes
        // back as "from-zip.run", and that is what the installer field records.
        EXPECT_TRUE(builder.Build(w, archive.string()));
        b.installer = w.Settings().Destino;
        // A build that leaves anything in its working folder fails here, even when the installer
        // itself is good.
        EXPECT_TRUE(fs::is_empty(temp)) << "temporary folders left behind";
        return b;
    }

    // Runs an installer with answers (one a line) in the fixture's home.
    // env: more variables for the installer ("NAME=value ...", quoted).
    mvtest::RunResult Install(const fs::path& installer, const std::string& answers, const std::string& args = {},
                              const std::string& env = {}) {
        // The answers file is rewritten on each call, so every run reads only its own answers, one
        // per line, in question order.
        WriteFileText(dir / "answers.txt", answers);
        // Both display variables are removed so the installer sees no desktop session and runs in
        // the terminal. Standard input is /dev/null, so a question beyond the answers file reads
        // end of input instead of waiting. `env` is spliced in unquoted, so callers quote their
        // own values.
        return mvtest::Run("env -u DISPLAY -u WAYLAND_DISPLAY " + env + " MORVELAN_SFX_ANSWERS=" +
                           Quote((dir / "answers.txt").string()) + " " + Quote(installer.string()) + " " + args +
                           " </dev/null");
    }

    // The files with their bytes and modes (0755 stays executable, 0640 stays private), the folders made.
    void ExpectSameTree(const fs::path& target) {
        // Permissions are compared as well as bytes, so the 0755 script and the 0640 data file
        // must keep their modes.
        for (const char* f : {"bin/tool.sh", "docs/deep/readme.txt", "data.bin"}) {
            SCOPED_TRACE(f);
            EXPECT_EQ(ReadFileBytes(target / f), ReadFileBytes(src / f));
            EXPECT_EQ(fs::status(target / f).permissions(), fs::status(src / f).permissions());
        }
        // Folders are only checked to exist. "empty" holds nothing, so it can only come from its
        // own folder entry.
        EXPECT_TRUE(fs::is_directory(target / "docs/deep"));
        EXPECT_TRUE(fs::is_directory(target / "empty"));
    }

    mvtest::DesktopFixture desktop;
    TempDir dir;
    fs::path src, temp;
};

// The same checks run for an installer built from a ZIP and one built from a TAR. Either way the
// result is a self-extracting ZIP that unzip tests and the program itself recognises.
TEST_F(SfxEndToEnd, ZipAndTarBecomeInstallersThatUnzipReadsAndThatExtractExactly) {
    for (const bool tar : {false, true}) {
        SCOPED_TRACE(tar ? "tar" : "zip");
        const fs::path archive = tar ? MakeTar() : MakeZip();
        TSfxWizard w;
        w.ResetWizard(archive.string());
        // The destination has no extension; the build adds ".run", as the next check shows.
        w.Settings().Destino = (dir / (tar ? "from-tar" : "from-zip")).string();
        const Built b = Build(w, archive);
        EXPECT_EQ(b.installer, dir / (tar ? "from-tar.run" : "from-zip.run"));
        // A good build shows exactly one box, the success message.
        EXPECT_EQ(b.boxes, std::vector<std::string>{"Operation completed successfully !!"});
        // Masking with perms::all keeps only the permission bits, so the installer must be exactly
        // 0755.
        EXPECT_EQ(fs::status(b.installer).permissions() & fs::perms::all, fs::perms(0755));
        // unzip skips the stub in front of the archive, so this checks that the ZIP part of the
        // installer is whole and readable.
        const auto test = mvtest::Run("unzip -t " + Quote(b.installer.string()));
        EXPECT_EQ(test.exitCode, 0) << test.output;
        // The program knows its own installers as self-extracting ZIP archives.
        TArcDetection detected;
        DetectArcType(b.installer.string(), 0, detected);
        EXPECT_EQ(detected.ArcType, TArcType::atZipExe);

        const fs::path target = dir / (tar ? "t-out" : "z-out") / "new";
        // The answers go in order: the opening question's button, the target folder typed, "yes"
        // to creating it, and OK at the end. The target "new" sits under a folder that does not
        // exist yet either.
        const auto r = Install(b.installer, "Continue\n" + target.string() + "\nyes\nOK\n");
        EXPECT_EQ(r.exitCode, 0) << r.output;
        // Lines the installer shows as questions or messages are prefixed with "? " in its
        // terminal output.
        EXPECT_NE(r.output.find("? This program was created with Morvelan Smart Packager"), std::string::npos)
            << r.output;
        EXPECT_NE(r.output.find("does not exist. Create it ?"), std::string::npos) << r.output;
        ExpectSameTree(target);
    }
}

// The installer's folder entries carry the folders' dates from the archive, not
// the time of the build.
TEST_F(SfxEndToEnd, FolderEntriesKeepTheFoldersDates) {
    MV_REQUIRE_TOOL("zipinfo");
    // touch gives all four folders one fixed old time, so a stamp taken at build time cannot match
    // it by chance.
    for (const char* folder : {"docs/deep", "docs", "empty", "bin"})
        ASSERT_EQ(mvtest::Run("touch -d '2001-02-03 04:05:06' " + Quote((src / folder).string())).exitCode, 0);
    const fs::path zip = MakeZip();
    TSfxWizard w;
    w.ResetWizard(zip.string());
    w.Settings().Destino = (dir / "dated").string();
    const Built b = Build(w, zip);
    // -T prints each entry's time as a single sortable decimal stamp. Lines for folder entries end
    // with "/", which the loop uses to pick them out.
    const auto listing = mvtest::Run("zipinfo -T " + Quote(b.installer.string()));
    ASSERT_EQ(listing.exitCode, 0) << listing.output;
    std::istringstream in(listing.output);
    int folders = 0;
    for (std::string line; std::getline(in, line);) {
        // Only folder lines are counted and checked; file lines and zipinfo's header and footer
        // lines are skipped.
        if (line.empty() || line.back() != '/') continue;
        ++folders;
        EXPECT_NE(line.find("20010203.0405"), std::string::npos) << line;
    }
    // Exactly the four touched folders appear, including "empty", which has an entry of its own.
    EXPECT_EQ(folders, 4) << listing.output;
}

TEST_F(SfxEndToEnd, AScriptWithoutAnArchiveIsNoInstaller) {
    // The file starts like a shell script and holds the letters "PK" after 4000 bytes of padding,
    // but carries no archive. Detection must give neither ZIP kind for it.
    WriteFileText(dir / "plain.sh", "#!/bin/sh\n" + std::string(4000, '#') + "\necho PK\n");
    TArcDetection detected;
    DetectArcType((dir / "plain.sh").string(), 0, detected);
    EXPECT_NE(detected.ArcType, TArcType::atZipExe);
    EXPECT_NE(detected.ArcType, TArcType::atZip);
}

// Each overwrite policy meets a target where data.bin already exists with 3 bytes. Ask answered No
// keeps it and Yes replaces it; never keeps it and always replaces it, both without a question.
// Only the ask rows carry the extra answer line.
TEST_F(SfxEndToEnd, OverwritePoliciesOnAPopulatedTarget) {
    const fs::path zip = MakeZip();
    struct Row {
        const char* what;
        bool ask, always, never;
        std::string answers;
        bool replaced;
    };
    const Row rows[] = {
        {"ask, answered no", true, false, false, "Continue\nNo\nOK\n", false},
        {"ask, answered yes", true, false, false, "Continue\nYes\nOK\n", true},
        {"never", false, false, true, "Continue\nOK\n", false},
        {"always", false, true, false, "Continue\nOK\n", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        TSfxWizard w;
        w.ResetWizard(zip.string());
        w.ChooseProfessionalMode();
        auto& s = w.Settings();
        s.PerguntarSobrescrever = r.ask;
        s.SempreSobrescrever = r.always;
        s.NuncaSobrescrever = r.never;
        // Every row writes the same installer path; the builder's box callback answers 6 to the
        // overwrite question each later row meets.
        s.Destino = (dir / "ow.run").string();
        const Built b = Build(w, zip);
        const fs::path target = dir / "populated";
        // The target is made afresh each row so a file replaced in an earlier row cannot pass as
        // the old one.
        fs::remove_all(target);
        fs::create_directories(target);
        WriteFileText(target / "data.bin", "old");
        // --target names the folder, so the answers hold no destination or create-folder answer.
        const auto run = Install(b.installer, r.answers, "--target " + Quote(target.string()));
        EXPECT_EQ(run.exitCode, 0) << run.output;
        // data.bin matches the source exactly when it was replaced; the 3-byte old file never
        // matches.
        EXPECT_EQ(ReadFileBytes(target / "data.bin") == ReadFileBytes(src / "data.bin"), r.replaced);
        // A member that was not already in the target is written under every policy.
        EXPECT_EQ(ReadFileBytes(target / "bin/tool.sh"), ReadFileBytes(src / "bin/tool.sh"));
    }
}

TEST_F(SfxEndToEnd, LicenceDeclinedWritesNothing) {
    const fs::path zip = MakeZip();
    TSfxWizard w;
    w.ResetWizard(zip.string());
    w.ChooseProfessionalMode();
    // The licence text carries a placeholder. The licence question is answered Disagree right
    // after the opening Continue.
    w.Settings().Textos[4] = "You must agree to <Destino>.";
    w.Settings().Destino = (dir / "lic.run").string();
    const Built b = Build(w, zip);
    const auto r = Install(b.installer, "Continue\nDisagree\n", "--target " + Quote((dir / "nothing").string()));
    // Declining the licence ends with exit status 3, before the target folder is ever made.
    EXPECT_EQ(r.exitCode, 3) << r.output;
    EXPECT_FALSE(fs::exists(dir / "nothing"));
}

// A damaged installer is refused before it writes anything, whether it asks
// (scripted answers) or runs quietly: the member and the reason are named in the
// language it was built in, on standard error too, and the exit status is 1. A
// folder that cannot be made is named with its reason the same way.
TEST_F(SfxEndToEnd, DamagedInstallersAndFailedFoldersNameWhatFailedAndWriteNothing) {
    const fs::path zip = MakeZip();
    LanguageScope pt(lbPortuguese);
    TSfxWizard w;
    w.ResetWizard(zip.string());
    w.Settings().Destino = (dir / "whole.run").string();
    const Built b = Build(w, zip);
    // The offsets below follow the ZIP local header. The header starts at "PK\x03\x04" before the
    // name, and its little-endian extra-field length sits at bytes 28 and 29. The data therefore
    // starts after the name's 8 bytes ("data.bin") and that extra field.
    const auto bytes = ReadFileBytes(b.installer);
    // Where data.bin's bytes lie: after its local header and name.
    const std::string all(bytes.begin(), bytes.end());
    const size_t name = all.find("data.bin");
    ASSERT_NE(name, std::string::npos);
    const size_t header = all.rfind("PK\x03\x04", name);
    ASSERT_NE(header, std::string::npos);
    const size_t data = name + 8 + (uint8_t(all[header + 28]) | uint8_t(all[header + 29]) << 8);
    auto corrupted = bytes;
    // One byte 30000 bytes into data.bin's data is flipped, so its check fails. The truncated copy
    // ends at that same point, inside data.bin's data.
    corrupted[data + 30000] ^= 0x55;
    const std::vector<uint8_t> truncated(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(data + 30000));
    for (const auto& [file, content] : {std::pair{"corrupted.run", corrupted}, std::pair{"truncated.run", truncated}}) {
        mvtest::WriteFileBytes(dir / file, content);
        ::chmod((dir / file).c_str(), 0755);
    }
    struct Row {
        const char* what;
        const char* installer;
        std::string target;
        std::string answers; // when it asks
        std::vector<std::string> expected; // in the output
    };
    // No folder can be made under /proc, for any user, so creation fails there. The process id
    // keeps the name from matching anything that exists.
    const std::string noFolder = "/proc/mv-sfx-" + std::to_string(::getpid()) + "/out";
    const Row rows[] = {
        {"corrupted", "corrupted.run", (dir / "out").string(), "Continuar\n", {"O instalador está danificado: o arquivo data.bin"}},
        {"truncated", "truncated.run", (dir / "out").string(), "Continuar\n",
         {"data.bin", "o instalador termina antes do fim deste arquivo", "Nada foi instalado."}},
        {"folder not made", "whole.run", noFolder, "Continuar\nSim\n", {"Não foi possível criar a pasta " + noFolder + ". ("}},
    };
    // Each row runs twice, quietly and with answers. Both runs must exit 1, name what failed in
    // Portuguese (the base the installer was built in), and leave the target folder unmade.
    for (const Row& r : rows) {
        for (const bool quiet : {true, false}) {
            SCOPED_TRACE(std::string(r.what) + (quiet ? " quiet" : " asking"));
            // In the quiet run, redirections apply left to right: standard error goes to the
            // captured pipe first, then standard output is sent to /dev/null. Only messages
            // written to standard error can match.
            const std::string args = (quiet ? "--quiet --target " : "--target ") + Quote(r.target);
            // Quiet: only standard error is read.
            const auto run = quiet ? mvtest::Run("(env -u DISPLAY " + Quote((dir / r.installer).string()) + " " + args +
                                                 " 2>&1 >/dev/null </dev/null)")
                                   : Install(dir / r.installer, r.answers, args);
            // The same status 1 covers a damaged member, a truncated file and a folder that cannot
            // be made.
            EXPECT_EQ(run.exitCode, 1) << run.output;
            for (const auto& text : r.expected) EXPECT_NE(run.output.find(text), std::string::npos) << run.output;
            EXPECT_FALSE(fs::exists(r.target));
        }
    }
}

// Prompted and exclusive passwords. A quiet run fails, the exclusive one asks nothing, and wrong
// answers are reported before asking again. A cancel ends with status 2 and nothing of the set
// written.
TEST_F(SfxEndToEnd, Passwords) {
    const fs::path zip = MakeZip();
    struct Row {
        const char* what;
        bool exclusive;
        std::string answers;
        int exit;
        bool quiet = false;
    };
    const Row rows[] = {
        // --quiet cannot ask: it says a password is needed, not that a question went unanswered.
        {"prompted, --quiet", false, "", 1, true},
        {"exclusive: no question", true, "Continue\nOK\n", 0},
        {"prompted, right", false, "Continue\nsecret\nOK\n", 0},
        {"prompted, wrong then right", false, "Continue\nwrong\nsecret\nOK\n", 0},
        {"prompted, wrong then cancelled", false, "Continue\nwrong\n<cancel>\nYes\n", 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        TSfxWizard w;
        w.ResetWizard(zip.string());
        w.ChooseProfessionalMode();
        auto& s = w.Settings();
        // NenhumaProtecao is cleared before setting one protection flag; the ternary picks which
        // flag to set for the row.
        s.NenhumaProtecao = false;
        (r.exclusive ? s.ProtecaoExclusiva : s.ProtecaoComSenha) = true;
        s.Senha = "secret";
        s.Destino = (dir / "pw.run").string();
        const Built b = Build(w, zip);
        // unzip fails with an unrelated password in both protection modes, so the entries are
        // really encrypted.
        EXPECT_NE(mvtest::Run("unzip -P nope -t " + Quote(b.installer.string())).exitCode, 0);
        const fs::path target = dir / "pw-out";
        fs::remove_all(target);
        fs::create_directories(target);
        const auto run = Install(b.installer, r.answers, (r.quiet ? "--quiet --target " : "--target ") + Quote(target.string()));
        EXPECT_EQ(run.exitCode, r.exit) << run.output;
        // The password prompt appears only with prompted protection in a run that may ask.
        EXPECT_EQ(run.output.find("Enter the password:") != std::string::npos, !r.exclusive && !r.quiet) << run.output;
        // Only the quiet row prints this message; the asking rows never do.
        EXPECT_EQ(run.output.find("This installer needs a password, which cannot be asked for with --quiet. Nothing "
                                  "was installed.") != std::string::npos,
                  r.quiet)
            << run.output;
        // No row may end with the unanswered-question message. Quiet reports the missing password
        // instead, and the other rows supply enough answers.
        EXPECT_EQ(run.output.find("a question has no answer"), std::string::npos) << run.output;
        // A wrong password is said to be wrong before it is asked again.
        const bool wrong = r.answers.find("wrong") != std::string::npos;
        // The message ends with a newline, so a text that merely starts the same way does not
        // count.
        const size_t said = run.output.find("? The password is wrong. Type it again.\n");
        EXPECT_EQ(said != std::string::npos, wrong) << run.output;
        if (wrong) {
            // The search starts at the wrong-password message, so the prompt must come after it,
            // not only before.
            EXPECT_NE(run.output.find("? Enter the password:", said), std::string::npos) << run.output;
        }
        // When the run fails, the pre-made target may exist, so only the absence of data.bin is
        // checked.
        if (r.exit == 0) ExpectSameTree(target);
        else EXPECT_FALSE(fs::exists(target / "data.bin"));
    }
}

// The desktop installer asks for the password in the dialog program's password
// window: a wrong one is said to be wrong and asked again, the right one opens
// the entries.
TEST_F(SfxEndToEnd, PasswordAskedThroughTheDesktopDialog) {
    const fs::path zip = MakeZip();
    TSfxWizard w;
    w.ResetWizard(zip.string());
    w.ChooseProfessionalMode();
    auto& s = w.Settings();
    s.NenhumaProtecao = false;
    s.ProtecaoComSenha = true;
    s.Senha = "secret";
    s.Destino = (dir / "gui.run").string();
    // Same prompted protection as in the Passwords test, built for a run through the desktop
    // dialogs instead of the terminal.
    const Built b = Build(w, zip);
    // The FakeDialogs helper under dir/"gui" records each call's arguments and hands back the
    // scripted replies listed in Run, in turn.
    mvtest::FakeDialogs fake(dir / "gui", {"zenity"});
    const fs::path target = dir / "gui-out";
    fs::create_directories(target);
    const auto r = fake.Run(b.installer, {"0|", "0|wrong", "0|", "0|secret", "0|"}, {}, {},
                            "--target " + Quote(target.string()));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    ExpectSameTree(target);
    const auto calls = fake.Calls();
    std::string seen;
    for (const auto& call : calls) {
        for (const auto& a : call) seen += a + " ";
        seen += "\n";
    }
    // Six calls in order: the opening question, the password window, the error, the password
    // window again, the copy's progress window, and a final info window.
    ASSERT_EQ(calls.size(), 6u) << seen << r.output;
    // The password window is titled with the installer's title and carries English button labels
    // from the build language.
    EXPECT_EQ(calls[1], (std::vector<std::string>{"zenity", "--password", "--title", "Morvelan Smart Packager File", "--width", "480",
                                                  "--ok-label", "OK", "--cancel-label", "Cancel"}));
    // --no-markup keeps the error text from being read as markup; it says the password is wrong.
    EXPECT_EQ(calls[2], (std::vector<std::string>{"zenity", "--error", "--no-markup", "--title",
                                                  "Morvelan Smart Packager File", "--text",
                                                  "The password is wrong. Type it again.", "--ok-label", "OK"}));
    // The second ask repeats the first call exactly.
    EXPECT_EQ(calls[3], calls[1]);
    EXPECT_EQ(calls[4][1], "--progress"); // the copy's progress window
    EXPECT_EQ(calls[5][1], "--info");
}

// Group items, a file association, a readme shown and a program run after the copy, in install
// mode. The run's files are then removed, and desktop entries and MIME data appear under the
// fixture's folders.
TEST_F(SfxEndToEnd, GroupAssociationsReadmeAndInstallMode) {
    const fs::path zip = MakeZip();
    TSfxWizard w;
    w.ResetWizard(zip.string());
    w.ChooseProfessionalMode();
    auto& s = w.Settings();
    s.GrupoProgramas = true;
    // The title becomes part of every generated file name, in lower case with "-" for the space:
    // "my-tools".
    s.TituloRegistro = "My Tools";
    // The quotes in the item name test that entry values are written with their escapes;
    // desktop-file-validate below would reject bad ones.
    s.ProgramGroupGrid[1] = {"<Destination>\\bin\\tool.sh", "Tool \"one\""};
    s.ProgramGroupGrid[2] = {"<Destination>\\docs\\deep\\readme.txt", "Read me"};
    s.Extensoes = true;
    s.ExtensaoGrid[1] = {"mvtx", "<Destination>\\bin\\tool.sh", "Morvelan test document"};
    s.MostrarTexto = true;
    s.ArquivoTexto = "<Destination>\\docs\\deep\\readme.txt";
    w.SetExecutarAplicacao(true);
    s.Aplicacao = "<Destination>\\bin\\tool.sh";
    // The single quotes keep "two words" one argument; the placeholder becomes the target folder.
    s.Parametros = "'two words' <Destination>";
    s.Instalacao = true;
    s.Destino = (dir / "inst.run").string();
    const Built b = Build(w, zip);

    const fs::path target = dir / "installed";
    fs::create_directories(target);
    // Files already in the target before the run must survive the removal that install mode does
    // afterwards.
    WriteFileText(target / "keep.txt", "mine");
    fs::create_directories(target / "docs");
    WriteFileText(target / "docs/mine.txt", "mine too");
    const auto r = Install(b.installer, "Continue\nOK\n", "--target " + Quote(target.string()));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // The readme's text is printed in the terminal run.
    EXPECT_NE(r.output.find("Read me first."), std::string::npos) << r.output;
    // The program ran in the destination with its arguments, then what the run made was removed.
    EXPECT_EQ(ReadFileBytes(desktop.Home() / "ran.txt").size(),
              std::string("ran two words " + target.string() + "\n").size());
    // The tool's output line is "ran two words <target>" plus a newline; only its length is
    // compared. keep.txt, present before the install, stays.
    EXPECT_TRUE(fs::exists(target / "keep.txt"));
    // After the program ran, install mode removed what was installed: bin, docs/deep and data.bin
    // are gone.
    EXPECT_FALSE(fs::exists(target / "bin"));
    // A folder that was there stays with what it held; what the run put in it goes.
    EXPECT_TRUE(fs::exists(target / "docs/mine.txt"));
    // docs existed before and keeps mine.txt, but the deep folder the installer added inside it is
    // removed.
    EXPECT_FALSE(fs::exists(target / "docs/deep"));
    EXPECT_FALSE(fs::exists(target / "data.bin"));

    const fs::path apps = desktop.Data() / "applications";
    // Group rows 1 and 2 become entries "-1" and "-2"; association 1 becomes "-open-1".
    const fs::path item = apps / "morvelan-sfx-my-tools-1.desktop";
    const fs::path document = apps / "morvelan-sfx-my-tools-2.desktop";
    const fs::path open = apps / "morvelan-sfx-my-tools-open-1.desktop";
    ASSERT_TRUE(fs::exists(item));
    ASSERT_TRUE(fs::exists(document));
    ASSERT_TRUE(fs::exists(open));
    // The program is run; the document is opened with the desktop's opener.
    const auto entryLines = [](const fs::path& f) {
        // Lines are compared whole, so a key must match its full line, not just a prefix.
        const auto bytes = ReadFileBytes(f);
        std::vector<std::string> lines;
        std::istringstream in(std::string(bytes.begin(), bytes.end()));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    };
    // Returns whether the exact line occurs anywhere in the entry.
    const auto has = [](const std::vector<std::string>& lines, const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    const auto itemLines = entryLines(item), documentLines = entryLines(document);
    // The expected Exec line is built with QuoteExecArgument, so the test follows the same quoting
    // the installer uses.
    EXPECT_TRUE(has(itemLines, "Exec=" + platform::QuoteExecArgument((target / "bin/tool.sh").string())));
    EXPECT_TRUE(has(documentLines, "Type=Application"));
    EXPECT_TRUE(has(documentLines, "Name=Read me"));
    // The readme is not a program, so its entry runs xdg-open on it instead of running it.
    EXPECT_TRUE(has(documentLines, "Exec=xdg-open " +
                                       platform::QuoteExecArgument((target / "docs/deep/readme.txt").string())));
    EXPECT_TRUE(fs::exists(desktop.Data() / "desktop-directories/morvelan-sfx-my-tools.directory"));
    EXPECT_TRUE(fs::exists(desktop.Config() / "menus/applications-merged/morvelan-sfx-my-tools.menu"));
    // Validation runs only where the tool is installed; otherwise only the files' existence is
    // checked.
    if (mvtest::RequireTool("desktop-file-validate")) {
        for (const fs::path& f : {item, document, open, desktop.Data() / "desktop-directories/morvelan-sfx-my-tools.directory"}) {
            const auto v = mvtest::Run("desktop-file-validate " + Quote(f.string()));
            EXPECT_EQ(v.exitCode, 0) << f << "\n" << v.output;
            EXPECT_EQ(v.output.find("error"), std::string::npos) << v.output;
        }
    }
    EXPECT_TRUE(fs::exists(desktop.Data() / "mime/packages/morvelan-sfx-my-tools.xml"));
    if (mvtest::RequireTool("update-mime-database")) {
        const auto m = mvtest::Run("update-mime-database " + Quote((desktop.Data() / "mime").string()));
        EXPECT_EQ(m.exitCode, 0) << m.output;
        // "rror" matches both "Error" and "error" in the tool's messages.
        EXPECT_EQ(m.output.find("rror"), std::string::npos) << m.output;
    }
    const auto globs = ReadFileBytes(desktop.Data() / "mime/globs2");
    // The MIME type is named from the title and the extension, and globs2 maps it to "*.mvtx".
    EXPECT_NE(std::string(globs.begin(), globs.end()).find("application/x-morvelan-my-tools-mvtx:*.mvtx"),
              std::string::npos);
    const auto list = ReadFileBytes(desktop.Config() / "mimeapps.list");
    // mimeapps.list makes the association's "open" entry the default application for that type.
    EXPECT_NE(std::string(list.begin(), list.end())
                  .find("application/x-morvelan-my-tools-mvtx=morvelan-sfx-my-tools-open-1.desktop;"),
              std::string::npos);
}

// Names typed in the program group and association grids without the destination's
// placeholder name files of the installed set, as a user means them: the entries point
// into the folder the files went to, a program is run and a document opened there.
TEST_F(SfxEndToEnd, GroupAndAssociationNamesWithoutAFolderAreInTheDestination) {
    const fs::path zip = MakeZip();
    TSfxWizard w;
    w.ResetWizard(zip.string());
    w.ChooseProfessionalMode();
    auto& s = w.Settings();
    s.GrupoProgramas = true;
    s.TituloRegistro = "Typed Names";
    // Paths typed with "/" and no placeholder; they are taken relative to the install target.
    s.ProgramGroupGrid[1] = {"bin/tool.sh", "Tool"};
    s.ProgramGroupGrid[2] = {"docs/deep/readme.txt", "Read me"};
    s.Extensoes = true;
    s.ExtensaoGrid[1] = {"mvty", "bin/tool.sh", "Morvelan typed document"};
    s.Destino = (dir / "typed.run").string();
    const Built b = Build(w, zip);
    const fs::path target = dir / "typed";
    fs::create_directories(target);
    const auto r = Install(b.installer, "Continue\nOK\n", "--target " + Quote(target.string()));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    ExpectSameTree(target);
    const fs::path apps = desktop.Data() / "applications";
    const auto text = [](const fs::path& f) {
        const auto bytes = ReadFileBytes(f);
        return std::string(bytes.begin(), bytes.end());
    };
    // Each entry must run its file by full path and set Path to the folder holding the file. The
    // association's Exec adds " %f" for the document being opened.
    const struct {
        const char* file;
        std::string exec, path;
    } cases[] = {
        {"morvelan-sfx-typed-names-1.desktop", platform::QuoteExecArgument((target / "bin/tool.sh").string()),
         (target / "bin").string()},
        {"morvelan-sfx-typed-names-2.desktop",
         "xdg-open " + platform::QuoteExecArgument((target / "docs/deep/readme.txt").string()),
         (target / "docs/deep").string()},
        {"morvelan-sfx-typed-names-open-1.desktop",
         platform::QuoteExecArgument((target / "bin/tool.sh").string()) + " %f", (target / "bin").string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(fs::exists(apps / c.file));
        const std::string entry = text(apps / c.file);
        // The newlines on both sides make these match whole lines only.
        EXPECT_NE(entry.find("\nExec=" + c.exec + "\n"), std::string::npos) << entry;
        EXPECT_NE(entry.find("\nPath=" + c.path + "\n"), std::string::npos) << entry;
    }
}

// The readme and the program run afterwards, typed without the destination's
// placeholder, are the installed ones: the text is shown and the program run, not
// opened as a document from wherever the installer was started.
// The installer starts only programs: a member named to run after the install, in
// the program group or as an association's application, is run when it is an
// executable ELF binary or "#!" script; a document, executable bit or not (zip
// keeps 0755 for files from FAT or NTFS mounts), is opened with the desktop's
// opener and never read by a shell. Each member, run by a shell, would leave a
// mark in the folder it runs in. In install mode, in a plain run and with --quiet.
TEST_F(SfxEndToEnd, OnlyProgramsRunEverythingElseIsOpened) {
    // A script named xdg-open, put first in PATH, records what the installer opens.
    const fs::path bin = dir / "bin";
    fs::create_directories(bin);
    const fs::path opened = desktop.Home() / "opened.txt";
    // It writes its arguments to a .part file and renames it, so opened.txt appears only with its
    // whole content.
    WriteFileText(bin / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + Quote(opened.string() + ".part") +
                                        "\nmv " + Quote(opened.string() + ".part") + " " + Quote(opened.string()) +
                                        "\n");
    ::chmod((bin / "xdg-open").c_str(), 0755);
    // The PATH setting is quoted as one word for Install's env argument, with the recording
    // opener's folder ahead of the current PATH.
    const std::string path = Quote("PATH=" + bin.string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : ""));
    // Four members: a plain text file, an executable text with no "#!", a "#!" script, and an ELF
    // binary.
    const struct {
        const char* name;
        mode_t mode;
        std::string content; // "ELF": a copy of touch, told the mark to make
        bool runs;
    } files[] = {
        {"notes.txt", 0644, "touch MARK-notes.txt\n", false},
        {"README", 0755, "touch MARK-README\necho gone > notes.txt\n", false},
        {"setup.sh", 0755, "#!/bin/sh\ntouch MARK-setup.sh\n", true},
        {"toucher", 0755, "ELF", true},
    };
    const fs::path members = dir / "members";
    fs::create_directories(members);
    for (const auto& f : files) {
        // toucher is a copy of the system's touch, an ELF binary; the parameter set below makes it
        // create MARK-toucher in the folder it runs in.
        if (f.content == "ELF") fs::copy_file("/usr/bin/touch", members / f.name);
        else WriteFileText(members / f.name, f.content);
        ::chmod((members / f.name).c_str(), f.mode);
    }
    // zip keeps each member's mode, so README keeps its 0755 and must still be opened, not run.
    const fs::path zip = dir / "start.zip";
    ASSERT_EQ(mvtest::Run("zip -q " + Quote(zip.string()) + " notes.txt README setup.sh toucher", members).exitCode, 0);
    const fs::path apps = desktop.Data() / "applications";
    // n numbers each build so every one gets its own installer and its own target folder.
    int n = 0;
    for (const char* mode : {"install", "plain", "quiet"}) {
        for (const auto& f : files) {
            SCOPED_TRACE(std::string(mode) + " " + f.name);
            TSfxWizard w;
            w.ResetWizard(zip.string());
            w.ChooseProfessionalMode();
            auto& s = w.Settings();
            s.GrupoProgramas = true;
            s.TituloRegistro = "Start Table";
            // The same member is named as the group item, as the association's application and as
            // the program run after the install.
            s.ProgramGroupGrid[1] = {std::string("<Destination>\\") + f.name, "Item"};
            s.Extensoes = true;
            s.ExtensaoGrid[1] = {"mvst", std::string("<Destination>\\") + f.name, "Start test"};
            w.SetExecutarAplicacao(true);
            s.Aplicacao = std::string("<Destination>\\") + f.name;
            if (f.content == "ELF") s.Parametros = "MARK-toucher";
            s.Instalacao = std::string(mode) == "install";
            s.Destino = (dir / ("start" + std::to_string(++n) + ".run")).string();
            const Built b = Build(w, zip);
            const fs::path target = dir / ("target" + std::to_string(n));
            fs::create_directories(target);
            // Entries and the opener's trace from the previous build are cleared so they cannot
            // satisfy this build's checks.
            fs::remove_all(apps);
            fs::remove(opened);
            const std::string quiet = std::string(mode) == "quiet" ? "--quiet " : "";
            // The answers are the same for all modes; a quiet run simply needs none of them.
            const auto r = Install(b.installer, "Continue\nOK\n", quiet + "--target " + Quote(target.string()), path);
            ASSERT_EQ(r.exitCode, 0) << r.output;
            const fs::path mark = target / ("MARK-" + std::string(f.name));
            // A plain run leaves the program or the opener running on its own: the
            // run is over once either has left its trace.
            for (int i = 0; i < 500 && !fs::exists(mark) && !fs::exists(opened); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            // The wait allows up to 500 × 20 ms, 10 seconds in all. A mark exists exactly for the
            // two members that are programs.
            EXPECT_EQ(fs::exists(mark), f.runs);
            if (f.runs) {
                EXPECT_FALSE(fs::exists(opened));
            } else {
                // The opener was given the member's full path in the target, and nothing else.
                const auto got = ReadFileBytes(opened);
                EXPECT_EQ(std::string(got.begin(), got.end()), (target / f.name).string() + "\n");
            }
            // Nothing but the run's own mark was made or changed beside the members.
            for (const auto& g : files)
                if (s.Instalacao) EXPECT_FALSE(fs::exists(target / g.name)) << g.name; // removed after the run
                else EXPECT_EQ(ReadFileBytes(target / g.name), ReadFileBytes(members / g.name)) << g.name;
            // The group's entry runs a program and opens anything else; an association
            // is made only with a program to open its files.
            const std::string quoted = platform::QuoteExecArgument((target / f.name).string());
            // The group entry runs a program directly and opens anything else through xdg-open.
            const auto entry = ReadFileBytes(apps / "morvelan-sfx-start-table-1.desktop");
            EXPECT_NE(std::string(entry.begin(), entry.end()).find("\nExec=" + std::string(f.runs ? "" : "xdg-open ") + quoted + "\n"),
                      std::string::npos)
                << std::string(entry.begin(), entry.end());
            // The association's open entry exists only when the member is a program that can open
            // files.
            EXPECT_EQ(fs::exists(apps / "morvelan-sfx-start-table-open-1.desktop"), f.runs);
        }
    }
}

TEST_F(SfxEndToEnd, ReadmeAndProgramNamesWithoutAFolderAreInTheDestination) {
    const fs::path zip = MakeZip();
    TSfxWizard w;
    w.ResetWizard(zip.string());
    w.ChooseProfessionalMode();
    auto& s = w.Settings();
    s.MostrarTexto = true;
    // Relative names, as typed, must resolve inside the target rather than in the folder the
    // installer was started from.
    s.ArquivoTexto = "docs/deep/readme.txt";
    w.SetExecutarAplicacao(true);
    s.Aplicacao = "bin/tool.sh";
    s.Parametros = "typed";
    s.Instalacao = true;
    s.Destino = (dir / "typed-run.run").string();
    const Built b = Build(w, zip);
    const fs::path target = dir / "typed-run";
    fs::create_directories(target);
    const auto r = Install(b.installer, "Continue\nOK\n", "--target " + Quote(target.string()));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("Read me first."), std::string::npos) << r.output;
    const auto ran = ReadFileBytes(desktop.Home() / "ran.txt");
    // The tool writes "ran" and its arguments to $HOME/ran.txt; the single parameter gives exactly
    // "ran typed".
    EXPECT_EQ(std::string(ran.begin(), ran.end()), "ran typed\n");
}

TEST_F(SfxEndToEnd, AnExistingDestinationAnsweredNoDoesNothing) {
    const fs::path zip = MakeZip();
    TSfxWizard w;
    w.ResetWizard(zip.string());
    // ResetWizard on set.zip gives set.run beside it as the destination, so this 3-byte file is
    // what the build would replace.
    WriteFileText(dir / "set.run", "old");
    TSfxBuilder builder;
    builder.StubFolder = MV_SFX_STUB_DIR;
    builder.TempFolder = temp.string();
    std::vector<std::string> boxes;
    builder.MessageBox = [&boxes](const std::string& text, uint8_t, uint16_t) {
        boxes.push_back(text);
        // Answers 7 instead of the fixture's 6. The build then stops after the overwrite question
        // and returns false.
        return 7;
    };
    EXPECT_FALSE(builder.Build(w, zip.string()));
    ASSERT_EQ(boxes.size(), 1u);
    // The question names the file in quotes; the two "\r" separate its two sentences.
    EXPECT_EQ(boxes[0], "The file \"" + (dir / "set.run").string() +
                            "\" already exists.\r\rDo you want to overwrite this file ?");
    // The old file keeps its 3 bytes "old", and nothing is left in temp.
    EXPECT_EQ(ReadFileBytes(dir / "set.run").size(), 3u);
    EXPECT_TRUE(fs::is_empty(temp));
}

TEST_F(SfxEndToEnd, FailuresShowTheirBoxAndCleanUp) {
    const fs::path zip = MakeZip();
    // Starts with the ZIP local header signature but holds nothing valid after it.
    WriteFileText(dir / "broken.zip", "PK\x03\x04 not really a zip");
    struct Row {
        const char* what;
        fs::path archive;
        std::string destination;
        std::string box;
    };
    // Each row makes the build fail at a different step and checks the first words of its single
    // box.
    const Row rows[] = {
        {"missing destination folder", zip, (dir / "no/such/x.run").string(),
         "The destination folder could not be created.\rPlease check that the disk was inserted correctly."},
        {"archive that does not extract", dir / "broken.zip", (dir / "b.run").string(), "extracting\r"},
        // A folder nobody may write to, root included.
        {"read-only destination folder", zip, "/proc/mv-sfx-" + std::to_string(::getpid()) + ".run",
         "Faulty disk. Please repeat the operation."},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        TSfxWizard w;
        w.ResetWizard(r.archive.string());
        w.Settings().Destino = r.destination;
        TSfxBuilder builder;
        builder.StubFolder = MV_SFX_STUB_DIR;
        builder.TempFolder = temp.string();
        std::vector<std::string> boxes;
        builder.MessageBox = [&boxes](const std::string& text, uint8_t, uint16_t) {
            boxes.push_back(text);
            return 6;
        };
        // Free space is reported as 2^40 bytes, so lack of room is never the cause of these
        // failures.
        builder.FreeSpace = [](const std::string&, uint64_t& free) {
            free = uint64_t(1) << 40;
            return true;
        };
        EXPECT_FALSE(builder.Build(w, r.archive.string()));
        ASSERT_EQ(boxes.size(), 1u);
        // rfind(text, 0) == 0 is a prefix test. The extraction box is checked only for its start,
        // since what follows "extracting\r" is not fixed here.
        EXPECT_EQ(boxes[0].rfind(r.box, 0), 0u) << boxes[0];
        EXPECT_TRUE(fs::is_empty(temp));
        // A failed build leaves no file at the destination.
        EXPECT_FALSE(fs::exists(r.destination));
    }
}

// A fixed destination disk short of room: no other disk can be put in, so the
// installer is not spread over disks; the box says so and the old file stays.
TEST_F(SfxEndToEnd, ADestinationShortOfRoomKeepsTheOldFile) {
    // Leaves no ASSERT-free path: a fixed disk with 1000 bytes free cannot take the stub. The
    // build stops with the room box, and the last week's file stays byte for byte.
    const fs::path zip = MakeZip();
    const fs::path destination = dir / "old.run";
    WriteFileText(destination, "the installer built last week");
    const auto before = ReadFileBytes(destination);
    TSfxWizard w;
    w.ResetWizard(zip.string());
    w.Settings().Destino = destination.string();
    TSfxBuilder builder;
    builder.StubFolder = MV_SFX_STUB_DIR;
    builder.TempFolder = temp.string();
    std::vector<std::string> boxes;
    builder.MessageBox = [&boxes](const std::string& text, uint8_t, uint16_t) {
        boxes.push_back(text);
        return 6; // yes, overwrite
    };
    builder.FreeSpace = [](const std::string&, uint64_t& free) {
        // 1000 bytes is far less than the stub alone.
        free = 1000;
        return true;
    };
    EXPECT_FALSE(builder.Build(w, zip.string()));
    // The first box is the overwrite question, answered 6; the second is the room message followed
    // by the destination's path.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1], LoadLangStr(4873) + "\r" + destination.string());
    EXPECT_EQ(ReadFileBytes(destination), before);
    EXPECT_TRUE(fs::is_empty(temp));
}

// A removable destination short of room: the
// installer is copied over label-less disks, each next disk asked for with the
// new-disk prompt (a disk still holding the part just written is asked for again);
// the parts joined make the whole installer, whose first part holds the stub and
// its settings. A cancel at the second disk leaves the old installer as it was.
// Screenshots of the prompt in the three languages.
TEST_F(SfxEndToEnd, ARemovableDestinationShortOfRoomSpansTheInstallerOverDisks) {
    EnsureApplication();
    const fs::path zip = MakeZip();
    // Read to check that the joined parts begin with the stub's bytes.
    const auto stub = ReadFileBytes(fs::path(MV_SFX_STUB_DIR) / "VzSfx32.bin");
    // Screenshots go beside the test's build folder, two levels above the running executable.
    const auto screenshots = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "screenshots" / "packager";
    fs::create_directories(screenshots);
    const std::tuple<int32_t, const char*> langs[] = {{lbPortuguese, "pt"}, {lbEnglish, "en"}, {lbSpanish, "es"}};
    for (const auto& [base, lang] : langs) {
        SCOPED_TRACE(lang);
        SetLanguageBase(base);
        // Only the English run cancels; the Portuguese and Spanish runs carry on until the
        // installer is written.
        const bool cancel = base == lbEnglish;
        platform::FakeFileSystem fake;
        platform::ScopedFileSystem use(fake);
        const fs::path root = dir / (std::string("floppy-") + lang);
        // A removable drive whose capacity is the stub plus 40000 bytes, so the 70000 random bytes
        // of data.bin cannot fit on the first disk.
        auto& drive = fake.AddDrive(root.string(), stub.size() + 40000, platform::DriveKind::Removable, "", 1);
        const fs::path destination = root / "setup.run";
        WriteFileText(destination, "the installer built last week");
        const auto before = ReadFileBytes(destination);
        // The media in the order written, starting with the one in the drive.
        std::vector<int> media = {drive.CurrentMedium()};
        std::vector<std::string> asked;
        int sameDiskAnswers = 0;
        std::vector<std::string> boxes;
        {
            TSfxWizard w;
            w.ResetWizard(zip.string());
            w.Settings().Destino = destination.string();
            TSfxBuilder builder;
            builder.StubFolder = MV_SFX_STUB_DIR;
            builder.TempFolder = temp.string();
            builder.MessageBox = [&boxes](const std::string& text, uint8_t, uint16_t) {
                boxes.push_back(text);
                return 6; // yes, overwrite the old installer
            };
            // Asked as the wizard asks: with the new-disk prompt.
            builder.AskDisk = [&](const std::string& text) {
                return ShowNextDiskPrompt(text, destination.string()) == mrOk;
            };
            TModalDriver driver;
            // The first prompt is captured as a screenshot and answered with the written disk
            // still in. Every later prompt swaps in a blank medium with a new id, 100 plus the
            // count, before Enter confirms it.
            auto bring = [&](TForm& f) {
                auto* prompt = dynamic_cast<TFrmNovoDisco*>(&f);
                ASSERT_NE(prompt, nullptr);
                asked.push_back(prompt->MensagemLb->Caption());
                if (asked.size() == 1) {
                    EXPECT_TRUE(SaveControlImage(f, (screenshots / (std::string("span-disk-") + lang + ".png")).string()));
                    if (!cancel) ++sameDiskAnswers; // the first disk is left in once
                    return;
                }
                media.push_back(drive.SwapMedium("", 100 + static_cast<uint32_t>(media.size())));
            };
            // Queued first, so the English run cancels at the very first prompt.
            if (cancel) driver.PressEscape(bring);
            // Eight Enters, more than the disks the set needs.
            for (int k = 0; k < 8; ++k) driver.PressEnter(bring);
            // The build succeeds unless it is cancelled.
            EXPECT_EQ(builder.Build(w, zip.string()), !cancel);
            EXPECT_EQ(driver.Unanswered(), 0);
        }
        EXPECT_TRUE(fs::is_empty(temp)) << "temporary folders left behind";
        // The first prompt asks for disk 2, with the "2" between two texts of the current
        // language.
        ASSERT_FALSE(asked.empty());
        // The installer's own words, never the backup's.
        EXPECT_EQ(asked[0], LoadLangStr(6910) + "2" + LoadLangStr(6912));
        if (cancel) {
            EXPECT_EQ(asked.size(), 1u);
            // A cancel leaves the first medium in the drive and the old installer unchanged.
            EXPECT_EQ(drive.CurrentMedium(), media[0]);
            EXPECT_EQ(ReadFileBytes(destination), before);
            continue;
        }
        // The first disk was left in once, so the second prompt repeats the first behind a reason
        // text and a blank line.
        EXPECT_EQ(sameDiskAnswers, 1);
        // The disk just written, left in: asked again, saying why.
        EXPECT_EQ(asked[1], LoadLangStr(6913) + "\n\n" + asked[0]);
        ASSERT_GE(media.size(), 2u);
        // The parts, disk by disk, joined.
        std::vector<uint8_t> joined;
        // Each medium is reinserted in order, and its part is appended.
        for (int m : media) {
            drive.InsertMedium(m);
            const auto part = ReadFileBytes(destination);
            EXPECT_FALSE(part.empty());
            joined.insert(joined.end(), part.begin(), part.end());
        }
        ASSERT_GT(joined.size(), stub.size());
        // The joined file starts with the stub, and its settings carry "span=1:1\n", which marks a
        // first part that asks for the rest.
        EXPECT_TRUE(std::equal(stub.begin(), stub.end(), joined.begin()));
        // Marked as an installer whose first part asks for the rest.
        EXPECT_NE(std::string(joined.begin(), joined.end()).find("span=1:1\n"), std::string::npos);
        const fs::path whole = dir / (std::string("joined-") + lang + ".run");
        mvtest::WriteFileBytes(whole, joined);
        // Joined, the parts must form one ZIP that unzip tests and that contains data.bin.
        const auto test = mvtest::Run("unzip -t " + Quote(whole.string()));
        EXPECT_EQ(test.exitCode, 0) << test.output;
        EXPECT_NE(test.output.find("data.bin"), std::string::npos) << test.output;
    }
}

// Sticks as they are: without ids (no udev), cloned (equal ids), and taking fewer
// bytes than their free space says (the file system keeps room for its block maps).
// Each disk question finds nothing of the build open on the stick and no working
// folder on it; OK with the stick just written still in leaves its part as it was
// and asks again; the joined parts pass unzip -t.
TEST_F(SfxEndToEnd, SpanningOverSticksWithoutIdsOrWithHiddenRoom) {
    EnsureApplication();
    SetLanguageBase(lbEnglish);
    const fs::path zip = MakeZip();
    const auto stub = ReadFileBytes(fs::path(MV_SFX_STUB_DIR) / "VzSfx32.bin");
    struct Row {
        const char* what;
        platform::FakeDrive::Ids ids;
        uint64_t hidden;
    };
    // Sticks with no ids, sticks sharing one id, and a stick that loses 3000 bytes to the file
    // system. In each case the builder cannot rely on ids or on the free space it reads.
    const Row rows[] = {
        {"no ids", platform::FakeDrive::Ids::Empty, 0},
        {"cloned sticks", platform::FakeDrive::Ids::Same, 0},
        {"room kept by the file system", platform::FakeDrive::Ids::Empty, 3000},
    };
    int n = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        platform::FakeFileSystem fake;
        platform::ScopedFileSystem use(fake);
        const fs::path root = dir / ("stick" + std::to_string(++n));
        auto& drive = fake.AddDrive(root.string(), stub.size() + 40000, platform::DriveKind::Removable, "", 1);
        // With no ids shown, or the same one on every stick, a new stick cannot be told from the
        // one just written by its id.
        drive.SetIdsShown(r.ids);
        // Writes run out 3000 bytes before the reported free space says they should.
        drive.SetHiddenOverhead(r.hidden);
        const fs::path destination = root / "setup.run";
        std::vector<int> media = {drive.CurrentMedium()};
        std::vector<uint8_t> firstPart;
        int questions = 0;
        TSfxWizard w;
        w.ResetWizard(zip.string());
        w.Settings().Destino = destination.string();
        TSfxBuilder builder;
        builder.StubFolder = MV_SFX_STUB_DIR;
        builder.TempFolder = temp.string();
        std::vector<std::string> boxes;
        builder.MessageBox = [&boxes](const std::string& text, uint8_t, uint16_t) {
            boxes.push_back(text);
            return 6;
        };
        builder.AskDisk = [&](const std::string&) {
            ++questions;
            // Before any question, nothing of the build may still hold the drive or have a file
            // open under its root.
            EXPECT_TRUE(drive.Holders().empty()) << drive.Holders().front();
            EXPECT_TRUE(mvtest::OpenFilesUnder(root.string()).empty());
            // First question: the stick just written is left in.
            if (questions == 1) {
                firstPart = ReadFileBytes(destination);
                return true; // the stick just written is left in
            }
            if (questions == 2) {
                // Second question: the part must be exactly as it was, so the builder must not
                // rewrite it when the same stick is reported.
                EXPECT_EQ(ReadFileBytes(destination), firstPart) << "the part just written changed";
            }
            // Every swap gives the new stick id 1, so with cloned ids all sticks look the same.
            const int m = drive.SwapMedium("", 1);
            EXPECT_GE(m, 0);
            media.push_back(m);
            return true;
        };
        EXPECT_TRUE(builder.Build(w, zip.string())) << (boxes.empty() ? "" : boxes.back());
        // The builder never tried to use the drive while it was busy.
        EXPECT_EQ(drive.BusyRefusals(), 0);
        ASSERT_GE(media.size(), 2u);
        std::vector<uint8_t> joined;
        for (int m : media) {
            ASSERT_TRUE(drive.InsertMedium(m));
            const auto part = ReadFileBytes(destination);
            EXPECT_FALSE(part.empty());
            joined.insert(joined.end(), part.begin(), part.end());
        }
        const fs::path whole = dir / ("joined" + std::to_string(n) + ".run");
        mvtest::WriteFileBytes(whole, joined);
        const auto test = mvtest::Run("unzip -t " + Quote(whole.string()));
        EXPECT_EQ(test.exitCode, 0) << test.output;
    }
}

// A stick whose free room cannot hold the installer's program and settings: the
// first part must hold them whole (it asks for the rest), so nothing is spread; the
// box says why, no disk is asked for and the old installer stays as it was.
TEST_F(SfxEndToEnd, AFirstDiskTooSmallForTheInstallersProgramKeepsTheOldOne) {
    EnsureApplication();
    SetLanguageBase(lbEnglish);
    const fs::path zip = MakeZip();
    const auto stub = ReadFileBytes(fs::path(MV_SFX_STUB_DIR) / "VzSfx32.bin");
    platform::FakeFileSystem fake;
    platform::ScopedFileSystem use(fake);
    const fs::path root = dir / "small-stick";
    // Capacity is half the stub, so not even the installer's program fits on the first disk.
    fake.AddDrive(root.string(), stub.size() / 2, platform::DriveKind::Removable, "", 1);
    const fs::path destination = root / "setup.run";
    WriteFileText(destination, "the installer built last week");
    const auto before = ReadFileBytes(destination);
    TSfxWizard w;
    w.ResetWizard(zip.string());
    w.Settings().Destino = destination.string();
    TSfxBuilder builder;
    builder.StubFolder = MV_SFX_STUB_DIR;
    builder.TempFolder = temp.string();
    std::vector<std::string> boxes;
    builder.MessageBox = [&boxes](const std::string& text, uint8_t, uint16_t) {
        boxes.push_back(text);
        return 6;
    };
    int questions = 0;
    // The comma operator counts the question and returns true; the count must stay 0.
    builder.AskDisk = [&](const std::string&) { return ++questions, true; };
    EXPECT_FALSE(builder.Build(w, zip.string()));
    EXPECT_EQ(questions, 0);
    ASSERT_FALSE(boxes.empty());
    // The box begins with this text; what follows the parenthesis is not checked.
    EXPECT_EQ(boxes.back().rfind("The first disk must hold the beginning of the set (", 0), 0u) << boxes.back();
    EXPECT_EQ(ReadFileBytes(destination), before);
    EXPECT_TRUE(fs::is_empty(temp));
    // Puts back the Portuguese base that SetUp replaced; TearDown sets it as well.
    SetLanguageBase(lbPortuguese);
}

} // namespace
} // namespace mv
