// The archive operations behind the main window's commands, on a window made of
// records: extraction of every readable type of the corpus equals a peer tool's
// extraction byte for byte (stored folders on and off; selected entries, all, or a
// mask); the overwrite protocol; passwords; a missing volume; a damaged member;
// cancel; hostile names; temporary folders; the reader table; delete and add.
#include "app/operations/ArchiveOperations.h"

#include "app/common/LangStr.h"
#include "app/common/MessageBox.h"
#include "app/session/ArchiveRows.h"
#include "archive/framework/ArcErrors.h"
#include "archive/framework/ArcMain.h"
#include "archive/framework/ZipCommon.h"
#include "archive/lister/ArcLister.h"
#include "platform/FakeFileSystem.h"
#include "tests/app/session/FakeMainWindowView.h"
#include "tests/app/operations/ExtractTrees.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <fstream>
#include <map>
#include <sys/stat.h>

namespace mv {
namespace archiveoperations_test {

namespace fs = std::filesystem;
using mvtest::CorpusDir;
using mvtest::Quote;
using mvtest::TempDir;
using namespace extracttest;

// Stands in for the operations' volume prompt. It records each message in order and replies from a
// queue of scripted pairs. The missing-volume test uses the pair's action to put the next volume
// in place while the prompt is still open.
struct TFakePrompts : TOperationPrompts {
    std::vector<std::string> Messages;
    // Pairs are taken from the front, one per prompt. When the queue runs dry, the default result
    // below is used.
    std::deque<std::pair<int, std::function<void()>>> Answers; // result, and what the user does first
    int AskNextVolume(const std::string& message, const std::string&) override {
        Messages.push_back(message);
        // An unscripted prompt answers 2. This is the same result the missing-volume test scripts
        // when it gives the volume up, so running out of answers counts as giving up.
        if (Answers.empty()) return 2;
        // The structured binding copies the front pair. Popping it on the next line therefore
        // leaves result and act valid.
        auto [result, act] = Answers.front();
        Answers.pop_front();
        // The action runs after the message is recorded and before the result reaches the
        // operation. In the supply case of the missing-volume test, this is how multi.a02 exists
        // by the time the answer 1 is returned.
        if (act) act();
        return result;
    }
};

// The window of records, with the existing file's size each overwrite prompt showed,
// every percentage the bar took, and a scripted answer to questions.
struct TOpsView : TFakeMainWindowView {
    // Holds the old-size text of each overwrite prompt, in prompt order. The wildcard-name test
    // checks it to tell whether the prompt described "a*b" (16 bytes) or "aXXb" (2 bytes).
    std::vector<std::string> OldSizes;
    // Holds each percentage passed to the progress bar, in call order.
    std::vector<int> Percents;
    // This is the reply to every question-kind box. It is 6 unless a test sets it: 7 in the delete
    // case whose question is declined, and per case in the encrypted-ZIP test.
    int QuestionAnswer = 6;
    // Records the old size, then delegates. The base fake still logs the title and pops its
    // scripted answer from OverwriteAnswers, which the overwrite tests count and script.
    int AskOverwrite(const std::string& title, const std::string& folder, const std::string& oldSize,
                     const std::string& oldTime, const std::string& newSize, const std::string& newTime) override {
        OldSizes.push_back(oldSize);
        return TFakeMainWindowView::AskOverwrite(title, folder, oldSize, oldTime, newSize, newTime);
    }
    // The base fake records every box, questions included. This is why the delete tests see the
    // confirmation question in Boxes. Questions get QuestionAnswer and every other kind gets 1.
    int ShowMessage(const std::string& text, uint8_t kind, uint16_t buttons) override {
        TFakeMainWindowView::ShowMessage(text, kind, buttons);
        return kind == mkQuestion ? QuestionAnswer : 1;
    }
    // The base fake updates its own progress record first, then the percentage is appended here.
    void SetProgressPercent(int percent) override {
        TFakeMainWindowView::SetProgressPercent(percent);
        Percents.push_back(percent);
    }
    // What the user does while the window lets pending messages run.
    std::function<void()> OnPump;
    // With OnPump unset, letting messages run does nothing, so runs proceed without user action.
    // The cancel test sets it to act in the middle of an extraction.
    void ProcessMessages() override {
        if (OnPump) OnPump();
    }
};

// Bundles the objects of one main window. C++ builds members in declaration order, so view, list
// and history exist before opener takes references to them. Opener and prompts likewise exist
// before ops. Moving a member below its user would hand out a reference to an unconstructed
// object.
struct Window {
    TOpsView view;
    TArchiveList list;
    TReopenList history;
    TArchiveOpener opener{view, list, history};
    TFakePrompts prompts;
    TArchiveOperations ops{view, opener, list, prompts};
    // Each Window has its own scratch folder. Every output folder in the tests is built under it.
    TempDir temp;
    // The temporary-folder option gets a trailing "/". The temporary-folder test builds its
    // expected "QX0105-" prefix by appending straight onto it. The folder is created here so it
    // exists before any extraction into a temporary folder.
    Window() { ops.TempFolder = (temp.Path() / "tmp").string() + "/"; fs::create_directories(temp.Path() / "tmp"); }
};

// For each readable type, the test opens the corpus file and extracts it four ways: everything
// with stored folders, everything flat, one selected entry, and a mask. It compares each result
// with 7z's extraction or, for Peer::Manifest types, with a recorded manifest.
TEST(ArchiveOperations, EveryReadableTypeExtractsAsThePeerDoes) {
    // The whole loop is gated on 7z, since PeerExtraction runs it for every type that is not
    // checked by manifest.
    MV_REQUIRE_TOOL("7z");
    for (const TypeCase& c : kReadableTypes) {
        SCOPED_TRACE(c.path);
        const std::string archive = (CorpusDir() / c.path).string();
        // A fresh Window per type keeps each type's box list, busy state and vendor answer apart
        // from the previous type's.
        Window w;
        ASSERT_TRUE(w.opener.OpenArchive(archive));
        // Manifest types get an empty tree here and are judged by ExpectManifestMatch below
        // instead.
        const Tree peer = c.peer == Peer::Manifest ? Tree{} : PeerExtraction(archive, w.temp / "peer");

        // All entries, with stored folders.
        std::string temp;
        // Output folders are passed with a trailing "/". The same form is used in every
        // ExtractArchive call in this file.
        const fs::path all = w.temp / "all";
        // The arguments are the masks, the target folder, stored folders on, a string that
        // receives a temporary folder when the target is empty, and overwrite mode 5. The
        // overwrite test shows mode 5 replaces existing files without a prompt. On failure, the
        // box count is printed.
        ASSERT_TRUE(w.ops.ExtractArchive({"*"}, all.string() + "/", true, temp, 5)) << w.view.Boxes.size();
        const Tree ours = ReadTree(all);
        // Manifest types are compared against their recorded manifest and never against the empty
        // peer tree.
        if (c.peer == Peer::Manifest)
            ExpectManifestMatch(c.path, ours);
        else
        {
            // Names are compared first so that a mismatch prints the two lists. The whole-tree
            // comparison on the next line then covers the contents.
            EXPECT_EQ(Names(ours), Names(peer));
            EXPECT_TRUE(ours == peer);
        }
        // A readable archive extracts without a single box. If one appears, its text is printed.
        EXPECT_TRUE(w.view.Boxes.empty()) << (w.view.Boxes.empty() ? "" : w.view.Boxes[0].Text);
        EXPECT_FALSE(w.ops.Busy());
        // After the run, the vendor's stored overwrite answer is 7 again, whatever answers the run
        // took. Every extraction test checks this.
        EXPECT_EQ(w.opener.Vendor().OverwriteAnswer, 7);

        // Without stored folders: every file under its own name.
        Tree flat;
        // The flat layout is only checked when Flatten fills the flat tree and returns true.
        if (Flatten(ours, flat)) {
            const fs::path flatDir = w.temp / "flat";
            // This is the same extraction with stored folders off. Each file must land directly in
            // flatDir under its bare name, with the contents Flatten expects.
            ASSERT_TRUE(w.ops.ExtractArchive({"*"}, flatDir.string() + "/", false, temp, 5));
            EXPECT_EQ(Names(ReadTree(flatDir)), Names(flat));
            EXPECT_TRUE(ReadTree(flatDir) == flat);
        }

        // One selected entry, by its name: that entry only.
        const std::string first = ours.begin()->first;
        // Tree keys use "/", but names handed to the operations use "\" between folders. The
        // delete tests pass "sub\\gone.txt" the same way. For example, "dir/a.txt" becomes
        // "dir\a.txt".
        std::string stored = first;
        std::replace(stored.begin(), stored.end(), '/', '\\');
        const fs::path one = w.temp / "one";
        // The trailing true marks the names as selected entries. The wildcard tests show these are
        // matched literally, never as masks.
        ASSERT_TRUE(w.ops.ExtractArchive({stored}, one.string() + "/", true, temp, 5, true));
        // The folder must hold exactly the one file, with its path kept, because stored folders
        // are on.
        EXPECT_EQ(ReadTree(one), (Tree{{first, ours.begin()->second}}));

        // A mask: the files with the first file's extension.
        const std::string ext = fs::path(first).extension().string();
        // A first file without an extension skips the mask case. "*" alone is the all-entries case
        // already covered above.
        if (!ext.empty()) {
            Tree expected;
            for (const auto& [k, v] : ours)
                if (Lower(fs::path(k).extension().string()) == Lower(ext)) expected[k] = v;
            const fs::path masked = w.temp / "mask";
            ASSERT_TRUE(w.ops.ExtractArchive({"*" + ext}, masked.string() + "/", true, temp, 5));
            // Only names are compared for the mask, since the contents were already checked in the
            // full extraction.
            EXPECT_EQ(Names(ReadTree(masked)), Names(expected));
        }
    }
}

// ExtractCommand hands the dialog a prefilled choice and then extracts with whatever the dialog
// leaves in it. The test checks the values offered: not selected, the proposed folder, stored
// folders on. It also checks that the folder, flag, mask and mode written back take effect.
TEST(ArchiveOperations, TheExtractCommandMapsTheDialogsChoice) {
    const std::string archive = (CorpusDir() / "rar/rar3_subdirs.rar").string();
    Window w;
    ASSERT_TRUE(w.opener.OpenArchive(archive));
    // At least two rows are needed, so that a file row can be picked out further down.
    ASSERT_GE(w.list.RowCount(), 2);
    // Nothing selected: the dialog offers all entries; its folder and choices are used.
    TExtractChoice seen;
    // ExtractDialog replaces the real dialog. It gets the choice by reference, and its return
    // value decides whether anything runs. This one copies what it was offered, then rewrites
    // every field.
    w.ops.ExtractDialog = [&](TExtractChoice& c) {
        seen = c;
        c.Folder = (w.temp / "out").string() + "/";
        c.StoredFolders = false;
        c.Mask = "*";
        c.OverwriteMode = 5;
        fs::create_directories(c.Folder);
        return true;
    };
    // The folder passed here is what the dialog is offered, as the seen.Folder check below shows.
    ASSERT_TRUE(w.ops.ExtractCommand("/proposed", true));
    EXPECT_FALSE(seen.Selected);
    EXPECT_EQ(seen.Folder, "/proposed");
    EXPECT_TRUE(seen.StoredFolders);
    // With StoredFolders set to false by the dialog, no extracted path holds a "/", so all four
    // files lie directly in out.
    for (const auto& [path, content] : ReadTree(w.temp / "out")) EXPECT_EQ(path.find('/'), std::string::npos);
    EXPECT_EQ(ReadTree(w.temp / "out").size(), 4u);

    // One row selected (a file's): only its entry.
    for (int item = 0; item < w.list.RowCount(); ++item)
        if (w.list.Rows()[size_t(w.list.RowIndexOf(item))].Size > 0) {
            // The first row with a size above zero is selected as a file's row. RowIndexOf turns
            // the view's item number into an index into Rows.
            w.view.Selected = {item};
            break;
        }
    // The expected row is looked up through the same mapping from the selected item number.
    const TArchiveRow row = w.list.Rows()[size_t(w.list.RowIndexOf(w.view.Selected.at(0)))];
    w.ops.ExtractDialog = [&](TExtractChoice& c) {
        seen = c;
        c.Folder = (w.temp / "sel").string() + "/";
        fs::create_directories(c.Folder);
        return true;
    };
    // With a row selected, the command must offer a selected choice and extract that entry alone.
    ASSERT_TRUE(w.ops.ExtractCommand());
    EXPECT_TRUE(seen.Selected);
    const Tree sel = ReadTree(w.temp / "sel");
    ASSERT_EQ(sel.size(), 1u);
    // Only the bare file name is compared with the row, since stored folders may place the file
    // under a subfolder.
    EXPECT_EQ(fs::path(sel.begin()->first).filename().string(), row.FileName);

    // Cancel in the dialog: nothing runs.
    w.ops.ExtractDialog = [](TExtractChoice&) { return false; };
    // When the dialog returns false, ExtractCommand returns false.
    EXPECT_FALSE(w.ops.ExtractCommand());
}

// Three existing files answered in turn: which are replaced, how many prompts.
TEST(ArchiveOperations, TheOverwriteProtocol) {
    // arc601.arc holds three files, as the size check below asserts.
    const std::string archive = (CorpusDir() / "arc/arc601.arc").string();
    // Reading the table: answer 6 replaces the file asked about, and 7 keeps it. A 5 at the second
    // prompt replaces that file and the third without a third prompt. A 2 after one replacement
    // ends the run with the last two files still "old". Preset 5 asks nothing and replaces all
    // three.
    struct Case {
        std::deque<int> answers;
        int preset;
        int prompts;
        std::vector<bool> replaced; // for the three files in archive order
        bool cancelled;
    } cases[] = {
        {{6, 6, 6}, 7, 3, {true, true, true}, false},
        {{7, 7, 7}, 7, 3, {false, false, false}, false},
        {{7, 5}, 7, 2, {false, true, true}, false},
        {{6, 2}, 7, 2, {true, false, false}, true},
        {{}, 5, 0, {true, true, true}, false},
    };
    // Each case opens a fresh window, extracts once to obtain the real contents, marks the files,
    // and extracts again under the case's answers.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prompts);
        Window w;
        ASSERT_TRUE(w.opener.OpenArchive(archive));
        const fs::path out = w.temp / "out";
        std::string temp;
        // This first pass with mode 5 goes into an empty folder, so it prompts nothing. It
        // provides the originals to compare against.
        ASSERT_TRUE(w.ops.ExtractArchive({"*"}, out.string() + "/", true, temp, 5));
        const Tree original = ReadTree(out);
        ASSERT_EQ(original.size(), 3u);
        for (const auto& [name, content] : original) {
            // Each extracted file is overwritten with "old", so a file the second pass replaces is
            // told apart by its contents.
            std::ofstream(out / name, std::ios::binary | std::ios::trunc) << "old";
        }
        // Answers are consumed one per overwrite prompt, in order. Their count must equal the
        // case's prompt count.
        w.view.OverwriteAnswers = c.answers;
        // The result is not asserted, because the cancelled case may report failure. The outcome
        // is judged from the files and the prompts.
        w.ops.ExtractArchive({"*"}, out.string() + "/", true, temp, c.preset);
        EXPECT_EQ(static_cast<int>(w.view.OverwriteTitles.size()), c.prompts);
        int i = 0;
        // The replaced flags are matched in the order the original tree iterates.
        for (const auto& [name, content] : original) {
            SCOPED_TRACE(name);
            EXPECT_EQ(ReadAll(out / name), c.replaced[size_t(i)] ? content : "old");
            ++i;
        }
        if (!w.view.OverwriteTitles.empty()) {
            // The first prompt's title is string 88 followed by the first file's name in double
            // quotes.
            EXPECT_EQ(w.view.OverwriteTitles[0], LoadLangStr(88) + "\"" + original.begin()->first + "\"");
        }
        EXPECT_EQ(w.opener.Vendor().OverwriteAnswer, 7);
    }
}

// Two files, "a*b" and "aXXb", sit both in the archive and in the target. The target's "a*b" is 16
// bytes and its "aXXb" is 2 bytes, so the old size shown tells which file the prompt looked up.
TEST(ArchiveOperations, OverwritePromptDescribesTheExactFile) {
    // A file whose name holds wildcards: its own size and date, not another file's.
    const TempDir src;
    fs::create_directories(src / "in");
    // "aXXb" is a name the mask "a*b" would match, so a wildcard lookup of the existing file could
    // land on it.
    std::ofstream(src / "in/a*b", std::ios::binary) << "new content";
    std::ofstream(src / "in/aXXb", std::ios::binary) << "x";
    // The quotes stop the shell from expanding 'a*b', so tar stores the literal name.
    ASSERT_EQ(mvtest::Run("cd " + Quote((src / "in").string()) + " && tar cf ../w.tar 'a*b' aXXb").exitCode, 0);
    Window w;
    ASSERT_TRUE(w.opener.OpenArchive((src / "w.tar").string()));
    const fs::path out = w.temp / "out";
    fs::create_directories(out);
    // These are the existing files, with sizes that differ: 16 bytes here and 2 bytes on the next
    // line.
    std::ofstream(out / "a*b", std::ios::binary) << "0123456789012345";
    std::ofstream(out / "aXXb", std::ios::binary) << "12";
    // The literal selection of "a*b" extracts that entry alone and asks about it alone.
    w.view.OverwriteAnswers = {6};
    // Mode 7 lets the overwrite prompt appear, as with preset 7 in the protocol table. The single
    // queued answer 6 replaces the file.
    std::string temp;
    ASSERT_TRUE(w.ops.ExtractArchive({"a*b"}, out.string() + "/", true, temp, 7, true));
    ASSERT_EQ(w.view.OverwriteTitles.size(), 1u);
    EXPECT_EQ(w.view.OverwriteTitles[0], LoadLangStr(88) + "\"a*b\"");
    // Only "16 bytes." may appear, which is the size of the existing "a*b". A "2 bytes." would
    // mean the prompt described "aXXb".
    EXPECT_EQ(w.view.OldSizes, std::vector<std::string>{"16 bytes."});
    EXPECT_EQ(ReadAll(out / "a*b"), "new content");
    // "aXXb" keeps its old contents, so the selection did not spread to it.
    EXPECT_EQ(ReadAll(out / "aXXb"), "12");
}

// Entries chosen by name are taken literally by every engine: "a*b" is that entry
// alone, never a mask for "aXXb".
TEST(ArchiveOperations, SelectedNamesAreMatchedLiterally) {
    // The same four files go into a TAR and a ZIP. Each of three names is then extracted alone as
    // a selected entry.
    MV_REQUIRE_TOOL("zip");
    const TempDir src;
    fs::create_directories(src / "in");
    std::ofstream(src / "in/a*b") << "star";
    std::ofstream(src / "in/aXXb") << "plain";
    // Used as a mask, "a?c" would also take "abc". Checking "abc" on its own shows that a plain
    // name does not pick up "a?c" either.
    std::ofstream(src / "in/a?c") << "question";
    std::ofstream(src / "in/abc") << "abc";
    const std::string in = Quote((src / "in").string());
    // Quoting keeps the wildcard characters literal for both tar and zip, so both archives store
    // the four names as written.
    ASSERT_EQ(mvtest::Run("cd " + in + " && tar cf ../l.tar 'a*b' aXXb 'a?c' abc && zip -q ../l.zip 'a*b' aXXb 'a?c' abc").exitCode, 0);
    for (const char* archive : {"l.tar", "l.zip"}) {
        for (const std::string name : {"a*b", "a?c", "abc"}) {
            SCOPED_TRACE(std::string(archive) + " " + name);
            Window w;
            ASSERT_TRUE(w.opener.OpenArchive((src / archive).string()));
            const fs::path out = w.temp / "out";
            std::string temp;
            ASSERT_TRUE(w.ops.ExtractArchive({name}, out.string() + "/", true, temp, 5, true));
            // Exactly the one selected name must come out, with no other entry.
            EXPECT_EQ(Names(ReadTree(out)), std::vector<std::string>{name});
        }
    }
}

// Encrypted ARJ and ZIP fixtures are extracted under scripted password answers. A right password
// must give the real contents. A wrong or cancelled one must leave the folder empty.
TEST(ArchiveOperations, PasswordsRightWrongAndCancel) {
    struct Case {
        const char* fixture;
        // Each answer pairs the prompt's result with the typed text. In this table, 1 comes with a
        // password and 2 with an empty one.
        std::deque<std::pair<int, std::string>> answers;
        bool extracted;
    } cases[] = {
        {"arj/garbled.arj", {{1, "secret"}}, true},
        {"arj/garbled.arj", {{1, "wrong"}}, false},
        {"arj/garbled.arj", {{2, ""}}, false},
        {"zip/trad_encrypted_deflate.zip", {{1, "12345678"}}, true},
        {"zip/trad_encrypted_deflate.zip", {{2, ""}}, false},
    };
    MV_REQUIRE_TOOL("7z");
    for (const Case& c : cases) {
        // Cases are traced by fixture and first result, since each fixture appears with several
        // answers.
        SCOPED_TRACE(std::string(c.fixture) + " " + std::to_string(c.answers.front().first));
        const std::string archive = (CorpusDir() / c.fixture).string();
        Window w;
        ASSERT_TRUE(w.opener.OpenArchive(archive));
        // Answers are queued for the password prompts and consumed in order.
        w.view.PasswordAnswers = c.answers;
        const fs::path out = w.temp / "out";
        std::string temp;
        // The return value is not asserted. Success is judged from the files left in out.
        w.ops.ExtractArchive({"*"}, out.string() + "/", true, temp, 5);
        // Every case must reach at least one password prompt, whatever was answered.
        EXPECT_GE(w.view.PasswordPrompts.size(), 1u);
        EXPECT_FALSE(w.ops.Busy());
        // The fixture's first letter picks the right password: "secret" for the ARJ, "12345678"
        // for the ZIP.
        const std::string password = c.fixture[0] == 'a' ? "secret" : "12345678";
        // The peer extraction always uses the right password, whatever the case answered, so it
        // gives the expected contents.
        const Tree peer = [&] {
            const fs::path p = w.temp / "peer";
            fs::create_directories(p);
            mvtest::Run("7z x -y -p" + password + " -o" + Quote(p.string()) + " " + Quote(archive));
            return ReadTree(p);
        }();
        if (c.extracted) {
            // The ARJ is checked against its manifest, and the ZIP against 7z's extraction.
            if (c.fixture[0] == 'a')
                ExpectManifestMatch(c.fixture, ReadTree(out));
            else
                EXPECT_TRUE(ReadTree(out) == peer);
        } else {
            // Nothing wrong is left behind: no file, or only whole ones.
            EXPECT_TRUE(ReadTree(out).empty());
        }
    }
}

// Two of three ARJ volumes are copied into a folder. When the extraction reaches the third, the
// scripted prompt either copies it in and answers 1, or answers 2.
TEST(ArchiveOperations, AMissingVolumeIsAskedForAndTheExtractionGoesOnOnceItIsThere) {
    // true supplies the volume during the prompt; false gives up.
    for (bool supply : {true, false}) {
        SCOPED_TRACE(supply);
        Window w;
        const fs::path set = w.temp / "set";
        fs::create_directories(set);
        // multi.a02 is left out, so both the listing and the extraction reach a missing volume.
        for (const char* part : {"multi.arj", "multi.a01"}) fs::copy_file(CorpusDir() / "arj" / part, set / part);
        // The listing meets the missing volume first: cancelled there, the list shows what it read.
        w.prompts.Answers.push_back({2, nullptr});
        // The listing's prompt is answered 2 with no action. OpenArchive still succeeds and lists
        // what it read.
        ASSERT_TRUE(w.opener.OpenArchive((set / "multi.arj").string()));
        ASSERT_EQ(w.prompts.Messages.size(), 1u);
        // Cleared so that only the extraction's prompts are counted below.
        w.prompts.Messages.clear();
        w.prompts.Answers.push_back({supply ? 1 : 2, [&] {
                                         if (supply) fs::copy_file(CorpusDir() / "arj/multi.a02", set / "multi.a02");
                                     }});
        const fs::path out = w.temp / "out";
        std::string temp;
        const bool ok = w.ops.ExtractArchive({"*"}, out.string() + "/", true, temp, 5);
        ASSERT_GE(w.prompts.Messages.size(), 1u);
        // The message must begin with string 106, then the full path of the missing volume, three
        // spaces, and string 107. rfind with position 0 returning 0 is a starts-with test.
        EXPECT_EQ(w.prompts.Messages[0].rfind(LoadLangStr(106) + (set / "multi.a02").string() + "   " + LoadLangStr(107), 0), 0u)
            << w.prompts.Messages[0];
        if (supply) {
            EXPECT_TRUE(ok);
            ExpectManifestMatch("arj/multi.arj", ReadTree(out));
            // When the volume is supplied, one prompt is enough: the extraction goes on to the
            // end.
            EXPECT_EQ(w.prompts.Messages.size(), 1u);
        } else {
            EXPECT_FALSE(ok);
        }
        EXPECT_FALSE(w.ops.Busy());
    }
}

// An LHA archive of two members is built, and one byte in the first member is flipped. Extraction
// must fail with one error box naming that member, leave no file for it, and still extract the
// second.
TEST(ArchiveOperations, ADamagedMemberIsReportedByName) {
    MV_REQUIRE_TOOL("lha");
    const TempDir src;
    fs::create_directories(src / "in");
    for (const char* name : {"one.txt", "two.txt"}) {
        std::ofstream f(src / "in" / name, std::ios::binary);
        // Each file gets 2000 numbered lines, so each member has packed data of some length.
        for (int i = 0; i < 2000; ++i) f << name << " line " << i << "\n";
    }
    ASSERT_EQ(mvtest::Run("cd " + Quote((src / "in").string()) + " && lha -aq ../d.lzh one.txt two.txt").exitCode, 0);
    auto bytes = mvtest::ReadFileBytes(src / "d.lzh");
    // A byte in the middle of the first member's packed data.
    bytes[120] ^= 0x55;
    // The damaged bytes replace the archive on disk before it is opened.
    mvtest::WriteFileBytes(src / "d.lzh", bytes);
    Window w;
    ASSERT_TRUE(w.opener.OpenArchive((src / "d.lzh").string()));
    // Boxes from opening are dropped, so the count below covers only the extraction.
    w.view.Boxes.clear();
    const fs::path out = w.temp / "out";
    std::string temp;
    EXPECT_FALSE(w.ops.ExtractArchive({"*"}, out.string() + "/", true, temp, 5));
    ASSERT_EQ(w.view.Boxes.size(), 1u);
    // The box starts with string 51, a newline, three spaces, and the full target path of one.txt.
    EXPECT_EQ(w.view.Boxes[0].Text.rfind(LoadLangStr(51) + "\n   " + (out / "one.txt").string(), 0), 0u)
        << w.view.Boxes[0].Text;
    // The text must hold string 4945. The control-character test requires that same string to be
    // absent.
    EXPECT_NE(w.view.Boxes[0].Text.find(LoadLangStr(4945)), std::string::npos);
    EXPECT_EQ(w.view.Boxes[0].Kind, mkError);
    // The damaged member leaves no file; the sound one is extracted.
    EXPECT_FALSE(fs::exists(out / "one.txt"));
    // two.txt, the sound member, is still written.
    EXPECT_TRUE(fs::exists(out / "two.txt"));
}

// A damaged ARC archive (made by arc, its packed data overwritten) gives one box that
// names the damaged member and says what was extracted and what to do.
TEST(ArchiveOperations, ADamagedArcSaysWhatToDo) {
    // An ARC archive of two text files is built with arc, and 60 bytes of it are flipped.
    // Extraction must fail with one error box that names a.txt and holds string 4945, while b.txt
    // is still extracted.
    MV_REQUIRE_TOOL("arc");
    const TempDir src;
    fs::create_directories(src / "in");
    {
        // a.txt gets 3000 numbered lines and b.txt 4000, so both are stored with packed data.
        std::ofstream a(src / "in/a.txt"), b(src / "in/b.txt");
        for (int i = 0; i < 3000; ++i) a << i << "\n";
        for (int i = 5000; i < 9000; ++i) b << i << "\n";
    }
    // arc makes its temporary files under TMPDIR, and fails when that path is
    // long: the peer gets a short one of its own.
    ASSERT_EQ(mvtest::Run("cd " + Quote((src / "in").string()) + " && TMPDIR=/tmp arc a ../d.arc a.txt b.txt").exitCode,
              0);
    // Bytes 200 up to 259 are flipped with 0x55, and the result is written back over the archive.
    auto bytes = mvtest::ReadFileBytes(src / "d.arc");
    for (size_t i = 200; i < 260; ++i) bytes[i] ^= 0x55;
    mvtest::WriteFileBytes(src / "d.arc", bytes);
    Window w;
    ASSERT_TRUE(w.opener.OpenArchive((src / "d.arc").string()));
    w.view.Boxes.clear();
    const fs::path out = w.temp / "out";
    std::string temp;
    EXPECT_FALSE(w.ops.ExtractArchive({"*"}, out.string() + "/", true, temp, 5));
    ASSERT_EQ(w.view.Boxes.size(), 1u);
    const std::string& text = w.view.Boxes[0].Text;
    // Only a.txt is required by name in the text. b.txt must exist after the run.
    EXPECT_NE(text.find("a.txt"), std::string::npos) << text;
    EXPECT_NE(text.find(LoadLangStr(4945)), std::string::npos) << text;
    EXPECT_EQ(w.view.Boxes[0].Kind, mkError);
    EXPECT_TRUE(fs::exists(out / "b.txt"));
}

// Names with control characters are named with their cause, the characters written
// as \xNN, on every reader's road as on the ZIP one.
TEST(ArchiveOperations, NamesWithControlCharactersAreNamedForEveryReader) {
    // A file whose name holds byte 0x07 is archived beside good.txt by tar and by lha. One box
    // must report that name with its cause, written as "\x07", and good.txt must still be
    // extracted.
    const TempDir src;
    fs::create_directories(src / "in");
    // The name holds a control character, byte 0x07, between "bel" and ".txt".
    std::ofstream(src / "in" / "bel\x07.txt") << "bell";
    std::ofstream(src / "in" / "good.txt") << "good";
    struct TCase {
        const char* archive;
        const char* tool;
        std::string command;
    };
    // Each case names the tool it needs, so a missing tool skips that case alone.
    const std::vector<TCase> cases = {
        {"c.tar", "tar", "tar cf ../c.tar good.txt bel*"},
        {"c.lzh", "lha", "lha -aq ../c.lzh good.txt bel*"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.archive);
        // A case whose tool is absent is skipped with continue, and the others still run.
        if (!mvtest::HaveTool(c.tool)) continue;
        // The glob "bel*" lets the shell pass the control-character name without writing it out in
        // the command.
        ASSERT_EQ(mvtest::Run("cd " + Quote((src / "in").string()) + " && " + c.command).exitCode, 0);
        Window w;
        ASSERT_TRUE(w.opener.OpenArchive((src / c.archive).string()));
        w.view.Boxes.clear();
        const fs::path out = w.temp / "out";
        std::string temp;
        w.ops.ExtractArchive({"*"}, out.string() + "/", true, temp, 5);
        ASSERT_EQ(w.view.Boxes.size(), 1u);
        const std::string& text = w.view.Boxes[0].Text;
        // The box must start with string 4944 and must not hold string 4945, the text the damage
        // tests require.
        EXPECT_EQ(text.rfind(LoadLangStr(4944), 0), 0u) << text;
        EXPECT_NE(text.find("bel\\x07.txt"), std::string::npos) << text;
        EXPECT_EQ(text.find(LoadLangStr(4945)), std::string::npos) << text;
        // The bad name does not stop the rest: good.txt is extracted with its contents.
        EXPECT_EQ(ReadAll(out / "good.txt"), "good");
    }
}

// Twenty files are extracted. On the third pump during a run, four commands are tried and then
// Cancel is pressed. All four must be refused, the run must stop early, and a later run must go
// through.
TEST(ArchiveOperations, CancelStopsTheRunAndOnlyCancelActsWhileBusy) {
    const TempDir src;
    fs::create_directories(src / "in");
    // Each file holds 50000 copies of its own letter, so the run spans several files and pumps.
    for (int i = 0; i < 20; ++i) std::ofstream(src / "in" / ("f" + std::to_string(i)), std::ios::binary) << std::string(50000, char('a' + i));
    ASSERT_EQ(mvtest::Run("cd " + Quote((src / "in").string()) + " && tar cf ../c.tar f*").exitCode, 0);
    Window w;
    ASSERT_TRUE(w.opener.OpenArchive((src / "c.tar").string()));
    // The user presses Cancel while the third file is under way; every command asked meanwhile is refused.
    int begun = 0;
    // Each attempt made during the run is recorded as refused when it returns false.
    std::vector<bool> refused;
    w.view.ProgressMessage.clear();
    std::string temp;
    // A pump counts only once a file is under way (ProgressFile set) and the run is still busy.
    w.view.OnPump = [&] {
        if (w.view.ProgressFile.empty() || !w.ops.Busy()) return;
        ++begun;
        if (begun == 3) {
            std::string t2;
            // Its own temp string is used, so the outer run's is untouched. The folder "x" must
            // not be created, as checked below.
            refused.push_back(!w.ops.ExtractArchive({"*"}, (w.temp / "x").string() + "/", true, t2, 5));
            refused.push_back(!w.ops.DeleteFromArchive({"f1"}));
            refused.push_back(!w.ops.AddToArchive({"/etc/hostname"}, false, false, TSwitch::swAdd, TStoredDirNames::sdNone));
            refused.push_back(!w.ops.ExtractCommand());
            // Cancel comes after the four attempts, while the run is still busy, so each of them
            // met a running extraction.
            w.ops.CancelarBtnClick();
        }
    };
    w.ops.ExtractDialog = [](TExtractChoice&) { return true; };
    const fs::path out = w.temp / "out";
    EXPECT_FALSE(w.ops.ExtractArchive({"*"}, out.string() + "/", true, temp, 5));
    // Cleared so that the next run below is not cancelled again.
    w.view.OnPump = nullptr;
    EXPECT_EQ(refused, std::vector<bool>(4, true));
    // After a cancel, the progress message is string 105.
    EXPECT_EQ(w.view.ProgressMessage, LoadLangStr(105));
    EXPECT_LT(ReadTree(out).size(), 20u);
    EXPECT_FALSE(w.ops.Busy());
    // The refused extraction made nothing at all.
    EXPECT_FALSE(fs::exists(w.temp / "x"));
    // The shared ActiveArchiveComponent is back to null once the run ends.
    EXPECT_EQ(ActiveArchiveComponent, nullptr);
    // Cancel outside a run does nothing, and the next run goes through.
    w.ops.CancelarBtnClick();
    // Cancel outside a run has no effect. Mode 5 replaces the partial files, so all twenty end up
    // in out.
    EXPECT_TRUE(w.ops.ExtractArchive({"*"}, out.string() + "/", true, temp, 5));
    EXPECT_EQ(ReadTree(out).size(), 20u);
}

// A TAR stores names that climb out with "..", plus an absolute name. A ZIP stores a "../" name.
// After extraction, every file under the scratch folder must be inside the target, and the source
// file must be unchanged.
TEST(ArchiveOperations, HostileNamesStayInsideTheTarget) {
    MV_REQUIRE_TOOL("7z");
    const TempDir src;
    fs::create_directories(src / "in/sub");
    std::ofstream(src / "in/sub/evil.txt") << "evil";
    std::ofstream(src / "in/good.txt") << "good";
    // Names that climb out of the folder, and an absolute one.
    ASSERT_EQ(mvtest::Run("cd " + Quote((src / "in/sub").string()) + " && tar cf ../../h.tar --absolute-names ../good.txt " +
                  "../../in/sub/evil.txt " + Quote((src / "in/good.txt").string()))
                  .exitCode,
              0);
    // The TAR, built above with --absolute-names, keeps "../good.txt", "../../in/sub/evil.txt" and
    // the absolute path of good.txt as given. This ZIP is given "../good.txt".
    ASSERT_EQ(mvtest::Run("cd " + Quote((src / "in/sub").string()) + " && zip -q ../../h.zip ../good.txt evil.txt").exitCode, 0);
    for (const char* archive : {"h.tar", "h.zip"}) {
        SCOPED_TRACE(archive);
        Window w;
        ASSERT_TRUE(w.opener.OpenArchive((src / archive).string()));
        // The target sits two levels below the scratch folder, so a name with one or two ".."
        // would land inside it, where the scan below finds it.
        const fs::path out = w.temp / "deep/out";
        fs::create_directories(out);
        std::string temp;
        w.ops.ExtractArchive({"*"}, out.string() + "/", true, temp, 5);
        // Nothing beside the target folder.
        for (const auto& e : fs::recursive_directory_iterator(w.temp.Path()))
            if (e.is_regular_file()) {
                // Any regular file anywhere under the scratch folder must have out plus "/" as a
                // prefix.
                const std::string p = e.path().string();
                EXPECT_EQ(p.rfind(out.string() + "/", 0), 0u) << p;
            }
        // The absolute name must not have overwritten the real source file.
        EXPECT_EQ(ReadAll(src / "in/good.txt"), "good");
    }
}

// With the clock fixed, two extractions to an empty target must make two different "QX0105-"
// folders, list them for cleanup, and then remove both. This must not touch a similarly named
// folder of the user's, or anything behind a link.
TEST(ArchiveOperations, TemporaryFoldersAreUniqueAndRemovedAtExit) {
    const std::string archive = (CorpusDir() / "arc/arc601.arc").string();
    Window w;
    ASSERT_TRUE(w.opener.OpenArchive(archive));
    // The time part of the name is fixed at "0105". The two folders can then differ only in what
    // follows "QX0105-".
    w.ops.MinutesSeconds = [] { return std::string("0105"); };
    std::string first, second;
    // An empty target folder sends the extraction into a new temporary folder, whose path is
    // written to first.
    ASSERT_TRUE(w.ops.ExtractArchive({"*"}, "", true, first, 5));
    ASSERT_TRUE(w.ops.ExtractArchive({"*"}, "", true, second, 5));
    EXPECT_NE(first, second);
    const std::string prefix = w.ops.TempFolder + "QX0105-";
    EXPECT_EQ(first.rfind(prefix, 0), 0u) << first;
    EXPECT_EQ(second.rfind(prefix, 0), 0u) << second;
    EXPECT_EQ(ReadTree(first).size(), 3u);
    // Both folders are listed for cleanup, in the order they were made.
    EXPECT_EQ(w.ops.TempCleanupList, (std::vector<std::string>{first, second}));
    // A folder of the user's beside them, a read-only folder inside, and a link out.
    const fs::path mine = fs::path(w.ops.TempFolder) / "QX0105-mine";
    fs::create_directories(mine);
    const fs::path outside = w.temp / "outside";
    fs::create_directories(outside);
    std::ofstream(outside / "keep.txt") << "keep";
    // A link inside first points to outside. Removal must delete the link without emptying its
    // target.
    fs::create_directory_symlink(outside, fs::path(first) / "link");
    fs::create_directories(fs::path(second) / "ro");
    // The next step makes ro read-only (0500). second must still be removed with it inside.
    std::ofstream(fs::path(second) / "ro/x") << "x";
    ::chmod((fs::path(second) / "ro").c_str(), 0500);
    w.ops.RemoveTempFiles();
    EXPECT_FALSE(fs::exists(first));
    EXPECT_FALSE(fs::exists(second));
    EXPECT_TRUE(fs::exists(mine));
    EXPECT_EQ(ReadAll(outside / "keep.txt"), "keep");
    EXPECT_TRUE(w.ops.TempCleanupList.empty());

    // A temporary-folder option without its separator, or empty, still gives a folder inside it.
    for (const std::string& option : {w.ops.TempFolder.substr(0, w.ops.TempFolder.size() - 1), std::string()}) {
        // Two option values are tried: the folder without its trailing "/", and an empty one.
        SCOPED_TRACE(option);
        w.ops.TempFolder = option;
        std::string made;
        ASSERT_TRUE(w.ops.ExtractArchive({"*"}, "", true, made, 5));
        // An empty option falls back to the system's temporary folder.
        const std::string parent = option.empty() ? fs::temp_directory_path().string() : option;
        // The made path ends with a separator, so its first parent_path is the folder itself and
        // the second is the option. This checks that the folder sits directly inside the option.
        EXPECT_EQ(fs::path(made).parent_path().parent_path(), fs::path(parent)) << made;
        w.ops.RemoveTempFiles();
        EXPECT_FALSE(fs::exists(made));
    }
}

// Types that can be listed but have no reader are refused with one box showing string 423. No
// temporary folder is listed, and the vendor answer is back at 7.
TEST(ArchiveOperations, TypesWithoutAReaderAreRefused) {
    for (const char* fixture : {"ha/ha_copy.ha", "arc/pak100.pak", "uue/plain_uuencode.msg", "msgz/is3_none.Z"}) {
        SCOPED_TRACE(fixture);
        Window w;
        ASSERT_TRUE(w.opener.OpenArchive((CorpusDir() / fixture).string()));
        w.view.Boxes.clear();
        std::string temp;
        // A target folder is given, but the refusal comes before any extraction.
        EXPECT_FALSE(w.ops.ExtractArchive({"*"}, (w.temp / "o").string() + "/", true, temp, 5));
        ASSERT_EQ(w.view.Boxes.size(), 1u);
        EXPECT_EQ(w.view.Boxes[0].Text, LoadLangStr(423));
        EXPECT_EQ(w.opener.Vendor().OverwriteAnswer, 7);
        // No cleanup entry was added, so no temporary folder was made.
        EXPECT_TRUE(w.ops.TempCleanupList.empty());
        EXPECT_FALSE(w.ops.Busy());
    }
}

// A cut ARJ and a ZIP with bytes flipped are handed straight to the engines. Each must report its
// failure in at least one non-empty error box and end not busy.
TEST(ArchiveOperations, ErrorsOfEveryEngineReachTheUser) {
    const TempDir src;
    const auto arj = mvtest::ReadFileBytes(CorpusDir() / "arj/arj020b.arj");
    // Only the first half of the ARJ fixture is kept.
    mvtest::WriteFileBytes(src / "cut.arj", {arj.begin(), arj.begin() + long(arj.size() / 2)});
    const auto zip = mvtest::ReadFileBytes(CorpusDir() / "zip/infozip_deflate_dirs.zip");
    auto bad = zip;
    // Bytes 60 to 199 are flipped with 0xA5, bounded by the file's size.
    for (size_t i = 60; i < 200 && i < bad.size(); ++i) bad[i] ^= 0xA5;
    mvtest::WriteFileBytes(src / "bad.zip", bad);
    for (const char* name : {"cut.arj", "bad.zip"}) {
        SCOPED_TRACE(name);
        Window w;
        // Its listing fails (and leaves no archive open): the engine is handed the
        // archive as it stands, as a command line or a script does.
        w.opener.Lister().SetArchiveFile((src / name).string());
        w.view.Boxes.clear();
        // When the listing fails, the box list is empty here. Any box below comes from the
        // extraction.
        std::string temp;
        EXPECT_FALSE(w.ops.ExtractArchive({"*"}, (w.temp / "o").string() + "/", true, temp, 5));
        ASSERT_FALSE(w.view.Boxes.empty());
        // Only that some text was shown is checked, since the engines' wording differs.
        EXPECT_FALSE(w.view.Boxes[0].Text.empty());
        EXPECT_EQ(w.view.Boxes[0].Kind, mkError);
        EXPECT_FALSE(w.ops.Busy());
    }
}

// Deletes are tried from ZIP, TAR and LHA. First come the refusals: nothing selected, an
// unwritable type, a declined question, and a name that is a mask. Then a literal name beside
// "a*", and a nested entry in each type.
TEST(ArchiveOperations, DeleteFromEachWritableType) {
    MV_REQUIRE_TOOL("7z");
    const TempDir src;
    fs::create_directories(src / "in/sub");
    std::ofstream(src / "in/keep.txt") << "keep";
    std::ofstream(src / "in/sub/gone.txt") << "gone";
    // An entry named "a*" is stored in the ZIP and the TAR but not in the LHA.
    std::ofstream(src / "in/a*") << "star";
    std::ofstream(src / "in/abc") << "abc";
    const std::string in = Quote((src / "in").string());
    ASSERT_EQ(mvtest::Run("cd " + in + " && zip -qr ../t.zip keep.txt sub 'a*' abc").exitCode, 0);
    ASSERT_EQ(mvtest::Run("cd " + in + " && tar cf ../t.tar keep.txt sub/gone.txt 'a*' abc").exitCode, 0);
    ASSERT_EQ(mvtest::Run("cd " + in + " && lha -aq ../t.lzh keep.txt sub/gone.txt abc").exitCode, 0);

    // Nothing selected; a type that cannot be written; the question answered No.
    {
        // An empty selection gets one box showing string 41.
        Window w;
        ASSERT_TRUE(w.opener.OpenArchive((src / "t.tar").string()));
        w.view.Boxes.clear();
        EXPECT_FALSE(w.ops.DeleteFromArchive({}));
        ASSERT_EQ(w.view.Boxes.size(), 1u);
        EXPECT_EQ(w.view.Boxes[0].Text, LoadLangStr(41));
    }
    {
        // ARJ cannot be written, so the delete is refused with string 48.
        Window w;
        ASSERT_TRUE(w.opener.OpenArchive((CorpusDir() / "arj/arj020b.arj").string()));
        w.view.Boxes.clear();
        EXPECT_FALSE(w.ops.DeleteFromArchive({"x"}));
        ASSERT_EQ(w.view.Boxes.size(), 1u);
        EXPECT_EQ(w.view.Boxes[0].Text, LoadLangStr(48));
    }
    {
        // The archive bytes are taken first, so the declined delete can be shown to leave the file
        // untouched.
        const auto before = mvtest::ReadFileBytes(src / "t.tar");
        Window w;
        // The question that string 40 shows is answered 7, and the delete returns false.
        w.view.QuestionAnswer = 7;
        ASSERT_TRUE(w.opener.OpenArchive((src / "t.tar").string()));
        EXPECT_FALSE(w.ops.DeleteFromArchive({"keep.txt"}));
        EXPECT_EQ(w.view.Boxes.back().Text, LoadLangStr(40));
        EXPECT_EQ(mvtest::ReadFileBytes(src / "t.tar"), before);
    }
    // A name that would take other entries as a mask: nothing is deleted.
    {
        // "a*" would also take "abc" and "a*" itself as a mask. The delete is refused with string
        // 2961 and the bytes are unchanged.
        const auto before = mvtest::ReadFileBytes(src / "t.tar");
        Window w;
        ASSERT_TRUE(w.opener.OpenArchive((src / "t.tar").string()));
        EXPECT_FALSE(w.ops.DeleteFromArchive({"a*"}));
        ASSERT_EQ(w.view.Boxes.size(), 1u);
        EXPECT_EQ(w.view.Boxes[0].Text, LoadLangStr(2961));
        EXPECT_EQ(mvtest::ReadFileBytes(src / "t.tar"), before);
    }
    // A plain name beside an entry named "a*" takes its own entry alone: the
    // entry's "*" is an ordinary character.
    {
        // A copy is used so that t.tar stays whole for the loop below.
        fs::copy_file(src / "t.tar", src / "abc.tar");
        Window w;
        ASSERT_TRUE(w.opener.OpenArchive((src / "abc.tar").string()));
        EXPECT_TRUE(w.ops.DeleteFromArchive({"abc"}));
        ASSERT_EQ(w.view.Boxes.size(), 1u);
        EXPECT_EQ(w.view.Boxes[0].Text, LoadLangStr(40));
        // tar lists the three entries left, in stored order. "abc" is gone, and "a*" remains
        // because its "*" is taken literally.
        EXPECT_EQ(mvtest::Run("tar -tf " + Quote((src / "abc.tar").string())).output, "keep.txt\nsub/gone.txt\na*\n");
    }
    // A nested entry is deleted from each writable type. This must take one row off the list and
    // leave the other entries.
    for (const char* name : {"t.zip", "t.tar", "t.lzh"}) {
        SCOPED_TRACE(name);
        Window w;
        ASSERT_TRUE(w.opener.OpenArchive((src / name).string()));
        const int before = w.list.RowCount();
        // The name uses "\" between folders, as entries chosen by name are passed throughout this
        // file.
        EXPECT_TRUE(w.ops.DeleteFromArchive({"sub\\gone.txt"}));
        // The only box is the confirmation question. If another appears, the last one is printed.
        ASSERT_EQ(w.view.Boxes.size(), 1u) << w.view.Boxes.back().Text;
        EXPECT_EQ(w.list.RowCount(), before - 1);
        const auto listing = mvtest::Run("7z l -slt " + Quote((src / name).string())).output;
        EXPECT_EQ(listing.find("gone.txt"), std::string::npos);
        EXPECT_NE(listing.find("keep.txt"), std::string::npos);
        EXPECT_NE(listing.find("abc"), std::string::npos);
        EXPECT_FALSE(w.ops.Busy());
    }
}

// Folder entries are rows in every type, an empty folder too; deleting a folder's
// row deletes all that is in it, after a question that says how many entries go.
TEST(ArchiveOperations, DeletingAFolderRowDeletesItsContents) {
    // The folder rows "sub" and "empty" must exist in each type. Deleting "sub" asks about four
    // entries and removes them all. Deleting "empty" then leaves only keep.txt.
    MV_REQUIRE_TOOL("7z");
    const TempDir src;
    fs::create_directories(src / "in/sub/deeper");
    fs::create_directories(src / "in/empty");
    std::ofstream(src / "in/keep.txt") << "keep";
    std::ofstream(src / "in/sub/gone.txt") << "gone";
    std::ofstream(src / "in/sub/deeper/also.txt") << "also";
    const std::string in = "cd " + Quote((src / "in").string()) + " && ";
    ASSERT_EQ(mvtest::Run(in + "zip -qr ../t.zip keep.txt sub empty").exitCode, 0);
    ASSERT_EQ(mvtest::Run(in + "tar cf ../t.tar keep.txt sub empty").exitCode, 0);
    // lha is given each folder by name, including sub/deeper.
    ASSERT_EQ(mvtest::Run(in + "lha -aq ../t.lzh keep.txt sub sub/deeper empty").exitCode, 0);
    auto folderRow = [](const TArchiveList& list, const std::string& name) {
        // A row matches only when it is a folder row whose stored name equals the given one.
        for (const TArchiveRow& row : list.Rows())
            if (row.Folder && row.StoredName() == name) return true;
        return false;
    };
    for (const char* name : {"t.zip", "t.tar", "t.lzh"}) {
        SCOPED_TRACE(name);
        const std::string archive = (src / name).string();
        Window w;
        ASSERT_TRUE(w.opener.OpenArchive(archive));
        EXPECT_TRUE(folderRow(w.list, "sub"));
        EXPECT_TRUE(folderRow(w.list, "empty"));
        EXPECT_TRUE(w.ops.DeleteFromArchive({"sub"}));
        // The first box is the delete question, whose count is checked below.
        ASSERT_FALSE(w.view.Boxes.empty());
        // sub, sub/gone.txt, sub/deeper, sub/deeper/also.txt
        std::string question = LoadLangStr(4940);
        // The "%s" in string 4940 is replaced with the count. For "sub", the expected count is
        // "4".
        question.replace(question.find("%s"), 2, "4");
        EXPECT_EQ(w.view.Boxes[0].Text, question);
        // 7z's listing is used to check the archive itself, not the list in the window.
        auto listing = mvtest::Run("7z l -slt " + Quote(archive)).output;
        EXPECT_EQ(listing.find("sub"), std::string::npos) << listing;
        EXPECT_NE(listing.find("keep.txt"), std::string::npos);
        // The empty folder must still be in the archive after "sub" is removed.
        EXPECT_NE(listing.find("Path = empty"), std::string::npos);
        // the empty folder is seen and deleted like a file
        ASSERT_TRUE(folderRow(w.list, "empty"));
        // The empty folder's row is deleted like a file's.
        EXPECT_TRUE(w.ops.DeleteFromArchive({"empty"}));
        listing = mvtest::Run("7z l -slt " + Quote(archive)).output;
        EXPECT_EQ(listing.find("empty"), std::string::npos) << listing;
        EXPECT_NE(listing.find("keep.txt"), std::string::npos);
        // Only keep.txt is left in the list.
        EXPECT_EQ(w.list.RowCount(), 1);
    }
}

// A file dropped into a ZIP whose entries are encrypted: encrypted with the
// password typed; without one, stored unencrypted only when the user agrees.
TEST(ArchiveOperations, AddingToAnEncryptedZipAsksForThePassword) {
    // A file is added to a ZIP whose entry is encrypted with "secret". A typed password adds it
    // encrypted, with no box. A cancelled prompt asks a question: 6 adds it unencrypted, and 7
    // adds nothing.
    MV_REQUIRE_TOOL("unzip");
    struct TCase {
        int PasswordResult;
        std::string Password;
        int Question; // the answer to "stored unencrypted?"
        bool Added, Encrypted;
    };
    // Each case lists the password result, the password, the question answer, whether the file is
    // added, and whether it is encrypted.
    const TCase cases[] = {{1, "secret", 0, true, true}, {2, "", 6, true, false}, {2, "", 7, false, false}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Password + std::to_string(c.Question));
        Window w;
        mvtest::WriteFileText(w.temp / "in/one.txt", "one");
        mvtest::WriteFileText(w.temp / "two.txt", "two");
        const std::string zip = (w.temp / "e.zip").string();
        // -P secret encrypts one.txt, so the archive's existing entry is encrypted.
        ASSERT_EQ(mvtest::Run("cd " + Quote((w.temp / "in").string()) + " && zip -q -P secret " + Quote(zip) + " one.txt").exitCode, 0);
        const auto before = mvtest::ReadFileBytes(zip);
        ASSERT_TRUE(w.opener.OpenArchive(zip));
        w.view.PasswordAnswers = {{c.PasswordResult, c.Password}};
        w.view.QuestionAnswer = c.Question;
        w.view.Boxes.clear();
        EXPECT_EQ(w.ops.AddToArchive({(w.temp / "two.txt").string()}, false, false, TSwitch::swAdd,
                                     TStoredDirNames::sdNone),
                  c.Added);
        // Every case asks for the password exactly once.
        EXPECT_EQ(w.view.PasswordPrompts.size(), 1u);
        // Only the cases without a password show a box, which is the question.
        EXPECT_EQ(w.view.Boxes.size(), c.Password.empty() ? 1u : 0u);
        if (!c.Added) {
            // When nothing is added, the archive is byte for byte as before.
            EXPECT_EQ(mvtest::ReadFileBytes(zip), before);
            continue;
        }
        // unzip is given "secret" in every case, so it can print two.txt whether or not it was
        // encrypted.
        const auto print = mvtest::Run("unzip -P secret -p " + Quote(zip) + " two.txt");
        EXPECT_EQ(print.output, "two");
        const auto info = mvtest::Run("unzip -Z -v " + Quote(zip) + " two.txt").output;
        // If "not encrypted" is absent from unzip's details, the entry is encrypted.
        EXPECT_EQ(info.find("not encrypted") == std::string::npos, c.Encrypted) << info;
    }
}

// A disk that fills during a ZIP extraction is named as full, also when the
// removed partial file left some room again.
TEST(ArchiveOperations, AFullDiskDuringExtractionIsSaidToBeFull) {
    // A stored 300000-byte file is extracted onto a fake drive of 100000 bytes. The one box must
    // start with string 4411.
    MV_REQUIRE_TOOL("zip");
    Window w;
    // Random bytes are stored with -0, so the entry needs its full size on the drive.
    mvtest::WriteFileBytes(w.temp / "in/big.bin", mvtest::RandomBytes(300000, 5));
    const std::string zip = (w.temp / "big.zip").string();
    ASSERT_EQ(mvtest::Run("cd " + Quote((w.temp / "in").string()) + " && zip -q -0 " + Quote(zip) + " big.bin").exitCode, 0);
    ASSERT_TRUE(w.opener.OpenArchive(zip));
    // ScopedFileSystem puts the fake in place until the end of the test.
    platform::FakeFileSystem fake;
    platform::ScopedFileSystem scope(fake);
    // The drive at small is given 100000 bytes, less than the 300000 to be written.
    fake.AddDrive((w.temp / "small").string(), 100000, platform::DriveKind::Fixed, "SMALL", 7);
    w.view.Boxes.clear();
    std::string temp;
    EXPECT_FALSE(w.ops.ExtractArchive({"*"}, (w.temp / "small/out").string() + "/", true, temp, 5));
    ASSERT_EQ(w.view.Boxes.size(), 1u);
    EXPECT_EQ(w.view.Boxes[0].Text.rfind(LoadLangStr(4411), 0), 0u) << w.view.Boxes[0].Text;
}

// A file is added to a TAR and to a ZIP, and 7z must then extract both files. ARJ must be refused
// with string 48.
TEST(ArchiveOperations, AddToAWritableType) {
    MV_REQUIRE_TOOL("7z");
    const TempDir src;
    fs::create_directories(src / "in");
    std::ofstream(src / "in/one.txt") << "one";
    ASSERT_EQ(mvtest::Run("cd " + Quote((src / "in").string()) + " && tar cf ../a.tar one.txt && zip -q ../a.zip one.txt").exitCode, 0);
    std::ofstream(src / "two.txt") << "two";
    for (const char* name : {"a.tar", "a.zip"}) {
        SCOPED_TRACE(name);
        Window w;
        ASSERT_TRUE(w.opener.OpenArchive((src / name).string()));
        // two.txt sits outside the archive's folder. With sdNone, it is expected at the top of the
        // archive.
        EXPECT_TRUE(w.ops.AddToArchive({(src / "two.txt").string()}, false, false, TSwitch::swAdd,
                                       TStoredDirNames::sdNone));
        const fs::path peer = w.temp / "peer";
        fs::create_directories(peer);
        mvtest::Run("7z x -y -o" + Quote(peer.string()) + " " + Quote((src / name).string()));
        // 7z must find one.txt and two.txt with their contents, and nothing else.
        EXPECT_EQ(ReadTree(peer), (Tree{{"one.txt", "one"}, {"two.txt", "two"}}));
        EXPECT_FALSE(w.ops.Busy());
    }
    // A type that cannot be written.
    Window w;
    // ARJ cannot be written, which gives the same string 48 as the delete test.
    ASSERT_TRUE(w.opener.OpenArchive((CorpusDir() / "arj/arj020b.arj").string()));
    w.view.Boxes.clear();
    EXPECT_FALSE(w.ops.AddToArchive({(src / "two.txt").string()}, false, false, TSwitch::swAdd, TStoredDirNames::sdNone));
    ASSERT_EQ(w.view.Boxes.size(), 1u);
    EXPECT_EQ(w.view.Boxes[0].Text, LoadLangStr(48));
}

// A folder added to a ZIP with a mask and its sub-folders stores the files that
// match the mask, and the folders; a file that does not match stays out, whether
// or not it is in the archive already (the folder's own line took it in).
TEST(ArchiveOperations, AFolderAddedWithAMaskKeepsToTheMask) {
    MV_REQUIRE_TOOL("unzip");
    const TempDir src;
    fs::create_directories(src / "folder/sub");
    std::ofstream(src / "folder/a.txt") << "a";
    std::ofstream(src / "folder/g.dat") << "old";
    std::ofstream(src / "folder/sub/b.txt") << "b";
    std::ofstream(src / "folder/sub/h.dat") << "h";
    // old.zip holds g.dat as "old". The file on disk is then rewritten as "newer", so any
    // re-adding would show in its contents.
    ASSERT_EQ(mvtest::Run("cd " + Quote(src.Path().string()) + " && zip -q old.zip folder/g.dat").exitCode, 0);
    std::ofstream(src / "folder/g.dat") << "newer";
    for (const char* name : {"new.zip", "old.zip"}) {
        SCOPED_TRACE(name);
        const std::string zip = (src / name).string();
        // new.zip does not exist yet. The lister is pointed at its path instead of opening it.
        const bool existing = fs::exists(zip);
        Window w;
        if (existing)
            ASSERT_TRUE(w.opener.OpenArchive(zip));
        else
            w.opener.Lister().SetArchiveFile(zip);
        w.view.Boxes.clear();
        // The third argument is true only for new.zip, the archive that does not exist yet.
        EXPECT_TRUE(w.ops.AddToArchive({(src / "folder").string() + "/*.txt"}, true, !existing, TSwitch::swAdd,
                                       TStoredDirNames::sdRelative));
        const std::string listing = mvtest::Run("unzip -Z1 " + Quote(zip)).output;
        EXPECT_NE(listing.find("folder/a.txt"), std::string::npos) << listing;
        EXPECT_NE(listing.find("folder/sub/b.txt"), std::string::npos) << listing;
        EXPECT_EQ(listing.find("h.dat"), std::string::npos) << listing;
        // Nothing asked about g.dat, and the old entry is there as it was.
        EXPECT_TRUE(w.view.Boxes.empty()) << w.view.Boxes[0].Text;
        // old.zip's g.dat must still read "old". new.zip must not hold g.dat at all.
        if (existing)
            EXPECT_EQ(mvtest::Run("unzip -p " + Quote(zip) + " folder/g.dat").output, "old");
        else
            EXPECT_EQ(listing.find("g.dat"), std::string::npos) << listing;
    }
}

// A target that refuses new files even to root (an immutable folder: EPERM) is named
// in the box with the reason, for a ZIP (the vendor library) and a TAR (its reader).
TEST(ArchiveOperations, ATargetThatRefusesWritingIsNamedAsSuch) {
    // A folder is made immutable with chattr +i. Extracting a ZIP and a TAR into it must fail with
    // one box that starts with string 4410 and names the folder.
    MV_REQUIRE_TOOL("chattr");
    const TempDir src;
    fs::create_directories(src / "in");
    std::ofstream(src / "in/one.txt") << "one";
    ASSERT_EQ(mvtest::Run("cd " + Quote((src / "in").string()) + " && tar cf ../a.tar one.txt && zip -q ../a.zip one.txt").exitCode, 0);
    const fs::path locked = src / "locked";
    fs::create_directories(locked);
    // If the flag cannot be set, the test is skipped.
    if (mvtest::Run("chattr +i " + Quote(locked.string()) + " 2>/dev/null").exitCode != 0)
        GTEST_SKIP() << "no immutable folders here";
    // The destructor clears the flag at the end of scope, also when an assertion ends the test
    // early, so the folder is no longer immutable afterwards.
    struct Unlock {
        fs::path p;
        ~Unlock() { mvtest::Run("chattr -i " + Quote(p.string())); }
    } unlock{locked};
    // The ZIP goes through the vendor library and the TAR through its reader. Both must report the
    // same way.
    for (const char* name : {"a.zip", "a.tar"}) {
        SCOPED_TRACE(name);
        Window w;
        ASSERT_TRUE(w.opener.OpenArchive((src / name).string()));
        w.view.Boxes.clear();
        std::string temp;
        EXPECT_FALSE(w.ops.ExtractArchive({"*"}, locked.string() + "/", true, temp, 5));
        ASSERT_EQ(w.view.Boxes.size(), 1u);
        // The box must start with string 4410 and must hold the locked folder's path.
        EXPECT_EQ(w.view.Boxes[0].Text.rfind(LoadLangStr(4410), 0), 0u) << w.view.Boxes[0].Text;
        EXPECT_NE(w.view.Boxes[0].Text.find(locked.string()), std::string::npos) << w.view.Boxes[0].Text;
        // Nothing was written into the locked folder.
        EXPECT_FALSE(fs::exists(locked / "one.txt"));
    }
}

} // namespace archiveoperations_test
} // namespace mv
