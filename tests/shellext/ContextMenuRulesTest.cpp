// The handler's rules as pure functions: the archive test, the names taken
// from the first path, and the quoted command line rendered for messages.
#include "shellext/ContextMenuRules.h"
#include "ShellTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace mv::shellext;

// The cases pin the rule down by example. Case does not matter, and a trailing blank or a trailing
// slash still counts as an archive, as does a file named only ".zip". A near miss such as ".zi", a
// bare trailing dot, an extension on a parent folder only, ".tgz" and ".7z" are not archives.
TEST(ContextMenuRules, ArchiveTest) {
    struct Case {
        const char* path;
        bool archive;
    };
    const Case cases[] = {
        {"/a/b.zip", true},  {"/a/b.ZIP", true},  {"/a/b.tar.gz", true}, {"/a/b.zipx", true},
        {"/a/b.lhz", true},  {"/a/b.lzh", true},  {"/a/b.z", true},      {"/a/b.Bh", true},
        {"/a/b.tgz", false}, {"/a/b.doc", false}, {"/a/b", false},       {"/a.zip/b", false},
        {"/a/b.zip ", true}, {"/a/.zip", true},   {"/a/b.", false},      {"/a/b.zi", false},
        {"/a/b.jar", true},  {"/a/b.7z", false},  {"", false},           {"/a/dir.rar/", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(IsArchiveName(c.path), c.archive);
    }
}

// Folder keeps its trailing slash, and Base drops everything from the first dot of the last name,
// so "report.final.doc" gives "report". Target is Folder followed by Base. A trailing slash on the
// path is ignored, a name that starts with a dot gives an empty Base, and surrounding blanks stay.
TEST(ContextMenuRules, NamesOfTheFirstPath) {
    struct Case {
        const char* path;
        const char* folder;
        const char* base;
        const char* target;
    };
    const Case cases[] = {
        {"/Docs/report.final.doc", "/Docs/", "report", "/Docs/report"},
        {"/x/Photos.2001", "/x/", "Photos", "/x/Photos"},
        {"/x/.profile", "/x/", "", "/x/"},
        {"/x/plain", "/x/", "plain", "/x/plain"},
        {"/a.b/file", "/a.b/", "file", "/a.b/file"},
        {"/x/dir/", "/x/", "dir", "/x/dir"},
        {"name.txt", "", "name", "name"},
        {"/ lead.txt ", "/", " lead", "/ lead"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        TSelectionNames n = SelectionNames(c.path);
        EXPECT_EQ(n.First, c.path);
        EXPECT_EQ(n.Folder, c.folder);
        EXPECT_EQ(n.Base, c.base);
        EXPECT_EQ(n.Target, c.target);
    }
}

// An empty selection is skNone; two paths are skSeveral even when both are archives.
TEST(ContextMenuRules, KindsAndCounts) {
    EXPECT_EQ(SelectionKind({}), TSelectionKind::skNone);
    EXPECT_EQ(SelectionKind({"/a/b.zip"}), TSelectionKind::skArchive);
    EXPECT_EQ(SelectionKind({"/a/b.doc"}), TSelectionKind::skSingle);
    EXPECT_EQ(SelectionKind({"/a/b.zip", "/a/c.zip"}), TSelectionKind::skSeveral);
    // MenuCount and KindFromMenuCount must undo each other for all four kinds.
    for (TSelectionKind k : {TSelectionKind::skNone, TSelectionKind::skArchive, TSelectionKind::skSingle,
                             TSelectionKind::skSeveral}) {
        SCOPED_TRACE(KindName(k));
        EXPECT_EQ(KindFromMenuCount(MenuCount(k)), k);
    }
    TSelectionKind k;
    // KindFromName fails on "none" and on "Archive" with a capital letter.
    EXPECT_FALSE(KindFromName("none", k));
    EXPECT_FALSE(KindFromName("Archive", k));
}

// Every word, the program included, is wrapped in double quotes, and the words are joined by
// single blanks.
TEST(ContextMenuRules, RenderedCommandLine) {
    EXPECT_EQ(RenderCommandLine("/Prog/morvelan", {"ES", "/a/b.zip"}),
              "\"/Prog/morvelan\" \"ES\" \"/a/b.zip\"");
    EXPECT_EQ(RenderCommandLine("morvelan", {"ASQ", "/run/l.tmp", "/p/"}),
              "\"morvelan\" \"ASQ\" \"/run/l.tmp\" \"/p/\"");
}

} // namespace
