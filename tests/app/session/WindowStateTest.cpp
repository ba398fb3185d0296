// The explorer pane's section of the settings file, and the end of the main
// window: every step runs in its order even when one fails.
#include "app/session/WindowState.h"

#include "app/common/LangStr.h"
#include "app/mainwindow/MainWindowForm.h"
#include "app/settings/Options.h"
#include "app/settings/ReopenList.h"
#include "controls/listview/ExtListView.h"
#include "platform/AppPaths.h"
#include "platform/FakeFileSystem.h"
#include "platform/RegistryStore.h"
#include "tests/support/DesktopFixture.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>

#include <stdexcept>

namespace mv {
namespace {

using mvtest::TempDir;

TEST(WindowState, ExplorerSectionRoundTrip) {
    TempDir dir;
    const std::string file = (dir / "morvelan.ini").string();
    {
        platform::IniFile ini(file);
        // The IniFile is scoped so that it is gone before the loop below rewrites the file.
        const TExplorerSettings d = ReadExplorerSettings(ini); // absent: the defaults
        EXPECT_EQ(d.TreeWidth, 204);
        EXPECT_TRUE(d.TreeShown);
        EXPECT_EQ(d.PaneHeight, 182);
        EXPECT_FALSE(d.PaneShown);
        EXPECT_EQ(d.Style, 4);
    }
    struct Case {
        const char* arvore;
        const char* ativo;
        bool tree, pane;
    } cases[] = {{"S", "N", true, false}, {"nao", "sim", false, true}, {"V", "x", true, false}};
    for (const Case& c : cases) {
        mvtest::WriteFileText(file, std::string("[Explorer]\nArvore=") + c.arvore + "\nAtivo=" + c.ativo +
                                        "\nEstilo=0\nLargura Arvore=150\n");
        // A fresh IniFile is opened after each rewrite, so each case reads the text just written
        // and not an earlier state.
        platform::IniFile ini(file);
        const TExplorerSettings s = ReadExplorerSettings(ini);
        EXPECT_EQ(s.TreeShown, c.tree) << c.arvore;
        EXPECT_EQ(s.PaneShown, c.pane) << c.ativo;
        EXPECT_EQ(s.Style, 0);
        EXPECT_EQ(s.TreeWidth, 150);
    }
    platform::IniFile ini(file);
    TExplorerSettings s;
    s.TreeShown = false;
    s.PaneShown = true;
    s.Style = 2;
    // Only three fields differ from a default TExplorerSettings. Reopening the file shows that
    // flags are written as uppercase "SIM"/"NAO" and the style as a number.
    WriteExplorerSettings(ini, s);
    platform::IniFile again(file);
    EXPECT_EQ(again.ReadString("Explorer", "Arvore", ""), "NAO");
    EXPECT_EQ(again.ReadString("Explorer", "Ativo", ""), "SIM");
    EXPECT_EQ(again.ReadInteger("Explorer", "Estilo", 0), 2);
}

TEST(WindowState, AFailingCleanupStillSavesHistoryAndOptions) {
    std::vector<std::string> order;
    TShutdownSteps steps;
    steps.DestroyVendorInstance = [&] { order.push_back("vendor"); };
    steps.HideWindow = [&] { order.push_back("hide"); };
    steps.RemoveTemporaryFiles = [&] {
        order.push_back("temp");
        throw std::runtime_error("cannot remove /tmp/x");
    };
    steps.SaveReopenHistory = [&] { order.push_back("history"); };
    steps.WriteOptions = [&] { order.push_back("options"); };
    steps.FreeLists = [&] { order.push_back("lists"); };
    steps.SetBusyCursor = [&](bool busy) { order.push_back(busy ? "busy" : "idle"); };
    // Each step runs in a fixed order, with the busy cursor set before the temporary files are
    // removed and cleared last. An exception thrown by one step does not stop the rest: its
    // message goes into the returned list and the remaining steps still run.
    const auto failures = ShutDownMainWindow(steps);
    EXPECT_EQ(order, (std::vector<std::string>{"vendor", "hide", "busy", "temp", "history", "options",
                                               "lists", "idle"}));
    EXPECT_EQ(failures, std::vector<std::string>{"cannot remove /tmp/x"});
}

// The main window's own end: a temporary folder that cannot be removed leaves the
// others removed and the reopen list and the options saved.
TEST(WindowState, TheMainWindowsFailingCleanupStillSavesHistoryAndOptions) {
    // An English language base, a desktop fixture for the user folders and an application instance
    // are needed before a real main window can be built.
    SetLanguageBase(lbEnglish);
    mvtest::DesktopFixture desktop;
    EnsureApplication();
    platform::FakeFileSystem fake;
    // The fake file system is installed for the whole test, so it is still in force when the form
    // is destroyed at the end of the inner block.
    platform::ScopedFileSystem scoped(fake);
    const std::string path = (mvtest::CorpusDir() / "arj/arj020b.arj").string();
    std::string kept, gone;
    {
        TMainWindowStart start;
        start.Decision = DecideStart({path}, "", [](const std::string&) { return true; });
        start.ArgumentCount = 1;
        // The decision says the archive path is to be opened, and the argument count of 1 marks it
        // as coming from the command line.
        TFormPrincipal form(nullptr, start);
        form.Show();
        // A few event-loop passes let the window open the archive before its rows are checked.
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
        ASSERT_GT(form.ArquivosLv->RowCount(), 0);
        // Two extractions into temporary folders, as viewing the entries makes them.
        for (std::string* folder : {&kept, &gone})
            ASSERT_TRUE(form.Operations().ExtractArchive({}, "", true, *folder, 0, false));
        // Each extraction with keep set to true returns the temporary folder it made through the
        // string it is given. Both calls must return non-empty, distinct folders.
        ASSERT_FALSE(kept.empty());
        ASSERT_FALSE(gone.empty());
        ASSERT_NE(kept, gone);
        // The file paths are built by plain concatenation, which relies on the returned folder
        // ending in a separator.
        mvtest::WriteFileText(kept + "a.txt", "a");
        mvtest::WriteFileText(gone + "b.txt", "b");
        // Removal of kept now fails with EBUSY, while gone must still be removed by the cleanup.
        fake.FailRemovalsOf(kept, EBUSY);
    }
    namespace fs = std::filesystem;
    EXPECT_TRUE(fs::exists(kept));
    EXPECT_FALSE(fs::exists(gone));
    std::error_code ec;
    // The error_code overload is used so this tidying cannot throw.
    fs::remove_all(kept, ec); // what the failed removal left behind
    platform::RegistryStore store;
    ASSERT_TRUE(store.OpenKeyReadOnly(HistoryKey));
    // Entry C0 under the history key holds the opened archive, which shows the reopen list was
    // saved after the failed removal.
    EXPECT_EQ(store.ReadString("C0"), path);
    store.CloseKey();
    const platform::IniFile ini(platform::IniFilePath());
    EXPECT_TRUE(ini.SectionExists(OptionsSection));
}

} // namespace
} // namespace mv
