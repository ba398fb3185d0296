// The program's folders: XDG variables, their fallbacks, the desktop folder from
// user-dirs.dirs, and the portable mode that keeps everything beside the program.
#include "platform/AppPaths.h"
#include "platform/RegistryStore.h"

#include "tests/support/DesktopFixture.h"

#include <gtest/gtest.h>

namespace mv::platform {
namespace {

using mvtest::DesktopFixture;
namespace fs = std::filesystem;

class AppPathsTest : public ::testing::Test {
protected:
    void TearDown() override { SetProgramPath(""); }
};

TEST_F(AppPathsTest, FoldersFollowTheXdgVariables) {
    DesktopFixture desk;
    const fs::path bin = desk.Root() / "prefix/bin";
    fs::create_directories(bin);
    fs::create_directories(desk.Root() / "prefix/share/morvelan");
    SetProgramPath((bin / "morvelan").string());
    EXPECT_FALSE(IsPortable());
    EXPECT_EQ(ConfigDir(), (desk.Config() / "morvelan").string());
    EXPECT_EQ(DataDir(), (desk.Data() / "morvelan").string());
    EXPECT_EQ(RuntimeDir(), (desk.Runtime() / "morvelan").string());
    EXPECT_EQ(ResourceDir(), (desk.Root() / "prefix/share/morvelan").string());
    EXPECT_EQ(IniFilePath(), (desk.Config() / "morvelan/morvelan.ini").string());
    EXPECT_EQ(RegistryFilePath(), (desk.Config() / "morvelan/registry.ini").string());
    EXPECT_EQ(ApplicationsDir(), (desk.Data() / "applications").string());
    EXPECT_EQ(HelperPath("mvshell-host"), (bin / "mvshell-host").string());
    // Installed, the helpers lie in <prefix>/libexec/morvelan; one found only beside the
    // program is taken there.
    const fs::path libexec = desk.Root() / "prefix/libexec/morvelan";
    fs::create_directories(libexec);
    mvtest::WriteFileText(libexec / "mvshell-host", "host");
    mvtest::WriteFileText(bin / "morvelan-schedule", "scheduler");
    EXPECT_EQ(HelperDir(), libexec.string());
    EXPECT_EQ(HelperPath("mvshell-host"), (libexec / "mvshell-host").string());
    EXPECT_EQ(HelperPath("morvelan-schedule"), (bin / "morvelan-schedule").string());
    EXPECT_EQ(HelperPath("libmvshell.so"), (libexec / "libmvshell.so").string());
    EXPECT_EQ(DesktopDir(), (desk.Home() / "Desktop").string());

    // Relative values are ignored, as the base directory rules say.
    setenv("XDG_CONFIG_HOME", "relative/config", 1);
    setenv("XDG_DATA_HOME", "", 1);
    EXPECT_EQ(XdgConfigHome(), (desk.Home() / ".config").string());
    EXPECT_EQ(XdgDataHome(), (desk.Home() / ".local/share").string());
}

TEST_F(AppPathsTest, DesktopFolderComesFromUserDirs) {
    DesktopFixture desk;
    mvtest::WriteFileText(desk.Config() / "user-dirs.dirs",
                          "# written by xdg-user-dirs-update\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
                          "XDG_DESKTOP_DIR=\"$HOME/Área de Trabalho\"\n");
    EXPECT_EQ(DesktopDir(), (desk.Home() / "Área de Trabalho").string());
}

TEST_F(AppPathsTest, PortableModeKeepsEverythingBesideTheProgram) {
    DesktopFixture desk;
    const fs::path folder = desk.Root() / "stick/morvelan";
    fs::create_directories(folder);
    SetProgramPath((folder / "morvelan").string());
    mvtest::WriteFileText(folder / "morvelan.ini", "[Configuracoes]\n");
    EXPECT_TRUE(IsPortable());
    for (const std::string& dir : {ConfigDir(), DataDir(), ResourceDir()}) EXPECT_EQ(dir, folder.string());
    EXPECT_EQ(IniFilePath(), (folder / "morvelan.ini").string());
    // A read-only ini beside the program (an installed copy's sample) is not portable.
    fs::permissions(folder / "morvelan.ini", fs::perms::owner_read);
    if (geteuid() != 0) {
        EXPECT_FALSE(IsPortable());
    }
}

// The read-only resources are found in every layout the program runs from: installed
// under a prefix, a portable copy's folder, the build tree, or beside the program.
TEST_F(AppPathsTest, ResourcesAreFoundInEveryLayout) {
    DesktopFixture desk;
    struct Case {
        const char* program;  // relative to the root
        const char* resources; // where the stub lies
    } cases[] = {
        {"usr/bin/morvelan", "usr/share/morvelan"},
        {"stick/morvelan", "stick/share/morvelan"},
        {"build/morvelan", "build/resources"},
        {"loose/morvelan", "loose"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        const fs::path program = desk.Root() / c.program;
        fs::create_directories(program.parent_path());
        fs::create_directories(desk.Root() / c.resources / "help/en");
        mvtest::WriteFileText(desk.Root() / c.resources / "VzSfx32.bin", "stub");
        mvtest::WriteFileText(desk.Root() / c.resources / "help/en/index.html", "<html></html>");
        SetProgramPath(program.string());
        EXPECT_EQ(FindResource("VzSfx32.bin"), (desk.Root() / c.resources / "VzSfx32.bin").string());
        EXPECT_EQ(FindResource("help/en/index.html"), (desk.Root() / c.resources / "help/en/index.html").string());
        EXPECT_EQ(ResourceDir(), (desk.Root() / c.resources).string());
        // A missing resource: no path, and the folders searched name every layout.
        EXPECT_EQ(FindResource("VzSfx16.bin"), "");
        const std::vector<std::string> dirs = ResourceDirs();
        ASSERT_EQ(dirs.size(), 4u);
        EXPECT_EQ(dirs[0], (program.parent_path().parent_path() / "share/morvelan").string());
        EXPECT_EQ(dirs[1], (program.parent_path() / "share/morvelan").string());
        EXPECT_EQ(dirs[2], (program.parent_path() / "resources").string());
        EXPECT_EQ(dirs[3], program.parent_path().string());
    }
}

// A portable copy keeps the registry store beside the program too: nothing goes into
// the user's XDG folders.
TEST_F(AppPathsTest, PortableRegistryStoreLivesBesideTheProgram) {
    DesktopFixture desk;
    const fs::path folder = desk.Root() / "stick/morvelan";
    fs::create_directories(folder);
    SetProgramPath((folder / "morvelan").string());
    EXPECT_EQ(RegistryStore::DefaultFileName(), (desk.Config() / "morvelan/registry.ini").string());
    mvtest::WriteFileText(folder / "morvelan.ini", "[Configuracoes]\n");
    EXPECT_EQ(RegistryStore::DefaultFileName(), (folder / "registry.ini").string());
    {
        RegistryStore store;
        ASSERT_TRUE(store.OpenKey("\\Software\\Morvelan\\Versao", true));
        store.WriteString("", "3.0.016");
    }
    EXPECT_TRUE(fs::exists(folder / "registry.ini"));
    EXPECT_FALSE(fs::exists(desk.Config() / "morvelan"));
}

} // namespace
} // namespace mv::platform
