// The binding to the vendor zip library: result texts, the reset to the
// program's defaults, the list conversions, and the handlers of its events for
// the main window, the self-extractor wizard and the backup runner (records in
// place of their forms).
#include "app/session/VendorBinding.h"

#include "app/common/LangStr.h"
#include "vendorzip/VendorZip.h"
#include "tests/app/session/FakeMainWindowView.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace mv {
namespace vendorbinding_test {

using mvtest::CorpusDir;

// Saves the current language base, switches to the one given, and puts the saved one back in the
// destructor, so a test that changes language cannot leak it into later tests, even when an
// assertion leaves the test early.
struct LanguageScope {
    explicit LanguageScope(int32_t base) : old(LanguageBase()) { SetLanguageBase(base); }
    ~LanguageScope() { SetLanguageBase(old); }
    int32_t old;
};

TEST(VendorBinding, ResultTexts) {
    // Portuguese is fixed because several expected texts are literal Portuguese strings rather
    // than LoadLangStr lookups, so any other language would fail those cases.
    LanguageScope pt(lbPortuguese);
    // Codes expected to give an empty text (zero, a negative code and a few others) produce no
    // message at all. Different codes may share one text, such as 1 and 12 or 1050 and 1052. A
    // code with no text of its own, such as 777, gets the generic text 321 followed by two spaces,
    // '#' and the number.
    struct Case {
        int code;
        std::string text;
    } cases[] = {
        {0, ""},
        {-5, ""},
        {118, ""},
        {509, ""},
        {526, ""},
        {1, LoadLangStr(97)},
        {12, LoadLangStr(97)},
        {13, LoadLangStr(308)},
        {14, LoadLangStr(96)},
        {102, LoadLangStr(317)},
        {114, LoadLangStr(317)},
        {107, LoadLangStr(90)},
        {119, LoadLangStr(95)},
        {502, "O Arquivo está corrompido."},
        {517, LoadLangStr(295)},
        {519, "O Arquivo não é um Zip válido."},
        {1050, "Não é um arquivo Zip válido!"},
        {1052, "Não é um arquivo Zip válido!"},
        {1051, "Arquivo Zip incompleto"},
        {1054, "Usuário abortou a operação"},
        {777, LoadLangStr(321) + "  #777"},
    };
    // The code is streamed into the failure message, so a mismatch says which case failed.
    for (const Case& c : cases) EXPECT_EQ(VendorErrorText(c.code), c.text) << c.code;
    // The second argument is a context that is appended in parentheses after a space. When the
    // code itself gives no text, as in the next line, the context is dropped too and the result
    // stays empty.
    EXPECT_EQ(VendorErrorText(502, LoadLangStr(42)), "O Arquivo está corrompido. (extraindo)");
    EXPECT_EQ(VendorErrorText(0, "extraindo"), "");
}

// VzNameToStr reads a fixed-size name field. When no NUL lies within the VzNameSize bytes, as with
// the all-'x' field, it returns an empty string instead of a text that runs to the end of the
// array.
TEST(VendorBinding, NamesSwitchesAndLists) {
    char field[VzNameSize];
    std::memset(field, 'x', sizeof field);
    EXPECT_EQ(VzNameToStr(field), ""); // no NUL
    std::strcpy(field, "dir/a.txt");
    EXPECT_EQ(VzNameToStr(field), "dir/a.txt");
    // BoolToXz turns a flag into the integer 1 or 0.
    EXPECT_EQ(BoolToXz(true), 1);
    EXPECT_EQ(BoolToXz(false), 0);
}

// The reset puts back every default: a zip listed after an instance was set up
// for something else lists all its entries, and the listing's result is clean.
TEST(VendorBinding, ResetBeforeAListingUndoesEarlierSettings) {
    // The library is initialised before the instance is created and before the handler that counts
    // listing events is attached.
    VendorZipInitDLL();
    const uint32_t h = VzCreateVendorZipA();
    int listed = 0;
    // Only Listing events whose NotShown is zero are counted. The expected 3 at the end is
    // therefore the number of visible entries the corpus archive yields once nothing filters them.
    VzSetVendorZipWindow(h, [&](uint32_t event, void* block) {
        if (event == vzev::Listing && static_cast<TVzListingBlock*>(block)->NotShown == 0) ++listed;
    });
    // The same never-matching name is set through both forms of SetXzFileList, together with abort
    // and a split size. If ResetVendorZip left any of these settings in place, the listing would
    // drop entries, stop early or return a non-zero result.
    const std::vector<std::string> only = {"nothing-matches-this"};
    SetXzFileList(h, &only, true);
    SetXzFileList(h, &only, false);
    VzSetAbort(h, 1);
    VzSetSplitSize(h, 100000);
    // The reset takes the archive path and an empty second text, and it must run before the
    // listing for the defaults to apply.
    ResetVendorZip(h, (CorpusDir() / "zip/pkzip1_shrink.zip").string(), "");
    EXPECT_EQ(VzListZipContents(h), 0);
    EXPECT_EQ(listed, 3);
    VzDestroyVendorZip(h);
}

// Test harness that joins a TVendorZipBinding to a fake main-window view and a real archive list.
// The receiver tag is read through a lambda from the field tag, which starts at 0, so a test can
// redirect the next event to another receiver just by assigning s.tag.
struct Binding {
    TFakeMainWindowView view;
    TArchiveList list;
    // vendor holds references to list and view, and it is declared after them because members are
    // constructed in declaration order.
    TVendorZipBinding vendor{list, view};
    int tag = 0;
    TFormSFXFields wizard;
    TFrmExecutaFields runner;
    Binding() {
        vendor.VzReceiverTag = [this] { return tag; };
        // The fixed archive name is what the Removing event later puts into the progress caption.
        vendor.ArchiveName = [] { return std::string("/x/a.zip"); };
        vendor.Wizard = &wizard;
        vendor.Runner = &runner;
    }
};

// Builds a listing block with fixed ratio, CRC and modification fields. Those modification fields,
// joined with the year in four digits and the other parts zero-padded to two, give the sort key
// checked for colModificado.
TVzListingBlock Listing(const char* name, int32_t size, int32_t packed, int16_t attributes, bool encrypted,
                        bool notShown = false) {
    TVzListingBlock b;
    std::strcpy(b.Name, name);
    b.FileSize = size;
    b.PackedSize = packed;
    b.Ratio = 40;
    b.Attributes = attributes;
    b.Crc = 0xDEADBEEF;
    // The comma operator chains the five field assignments into one statement.
    b.Modified.wYear = 2001, b.Modified.wMonth = 2, b.Modified.wDay = 3, b.Modified.wHour = 4,
    b.Modified.wMinute = 5;
    b.Encrypted = encrypted ? 1 : 0;
    b.NotShown = notShown ? 1 : 0;
    return b;
}

TEST(VendorBinding, ListingEventsByReceiver) {
    Binding s;
    // The test expects attribute value 33 to show as "AR". Value 16 together with NotShown makes
    // the second block a folder entry.
    auto a = Listing("docs/a.txt", 100, 60, 33, true);
    auto dir = Listing("docs/", 0, 0, 16, false, true);
    // With the tag left at 0, listing events become rows of the archive list. The encrypted
    // entry's shown name gets a trailing '+', its Path keeps the folder with a backslash
    // separator, and the folder entry's stored name loses its trailing slash.
    s.vendor.HandleEvent(1, vzev::Listing, &a);
    s.vendor.HandleEvent(1, vzev::Listing, &dir); // a folder entry: a folder row
    ASSERT_EQ(s.list.RowCount(), 2);
    EXPECT_TRUE(s.list.Rows()[1].Folder);
    EXPECT_EQ(s.list.Rows()[1].StoredName(), "docs");
    const TArchiveRow& r = s.list.Rows()[0];
    EXPECT_EQ(r.ShownName(), "a.txt+");
    EXPECT_EQ(r.Path, "docs\\");
    EXPECT_EQ(r.Attributes, "AR");
    EXPECT_EQ(SortKeyOf(r, colModificado), "200102030405");
    // SortRows returns indices into Rows() in column order, so the index is converted to size_t
    // before it is used. The first index for the name column points at the file row, whose name
    // key keeps the '+' mark.
    EXPECT_EQ(SortKeyOf(s.list.Rows()[static_cast<size_t>(SortRows(s.list.Rows(), colNome)[0])], colNome), "a.txt+");
    // The backup runner counts and adds; no row.
    s.tag = VzReceiverRunner;
    // For the runner the same event adds no row. It increments FileCount, adds FileSize and
    // PackedSize to the totals, and records the stored name with its forward slashes as given.
    s.vendor.HandleEvent(1, vzev::Listing, &a);
    EXPECT_EQ(s.list.RowCount(), 2);
    EXPECT_EQ(s.runner.FileCount, 1);
    EXPECT_EQ(s.runner.SizeTotal, 100);
    EXPECT_EQ(s.runner.PackedTotal, 60);
    EXPECT_EQ(s.runner.BackedUpNames, std::vector<std::string>{"docs/a.txt"});
    // The wizard: nothing of a listing.
    s.tag = VzReceiverWizard;
    s.vendor.HandleEvent(1, vzev::Listing, &a);
    EXPECT_EQ(s.list.RowCount(), 2);
}

TEST(VendorBinding, WarningsOfTheRunnerAndProgressOfEachReceiver) {
    LanguageScope pt(lbPortuguese);
    Binding s;
    s.tag = VzReceiverRunner;
    // Of the four warning codes only 13 and 107 reach the runner. Each kept line is the entry
    // name, then two spaces, a dash, two spaces and that code's result text, in arrival order.
    for (int code : {13, 14, 12, 107}) {
        TVzWarningBlock b;
        std::strcpy(b.Name, "f.txt");
        b.Code = code;
        s.vendor.HandleEvent(1, vzev::Warning, &b);
    }
    EXPECT_EQ(s.runner.Warnings, 2);
    EXPECT_EQ(s.runner.WarningLines,
              (std::vector<std::string>{"f.txt  -  " + LoadLangStr(308), "f.txt  -  " + LoadLangStr(90)}));
    TVzProgressBlock p;
    p.Percent = 100;
    s.tag = VzReceiverMainWindow;
    // At 100 percent the main window also gets text 56 as its progress message. The wizard at 30
    // percent only gets the value in its progress-bar field.
    s.vendor.HandleEvent(1, vzev::Progress, &p);
    EXPECT_EQ(s.view.ProgressPercent, 100);
    EXPECT_EQ(s.view.ProgressMessage, LoadLangStr(56));
    p.Percent = 30;
    s.tag = VzReceiverWizard;
    s.vendor.HandleEvent(1, vzev::Progress, &p);
    EXPECT_EQ(s.wizard.ProgressBar1, 30);
    TVzNameBlock n;
    std::strcpy(n.Name, "d/e/f.bin");
    s.tag = VzReceiverMainWindow;
    // Processing splits the name at its last slash. "d/e/f.bin" gives the folder "d\e\" with
    // backslashes and the trailing separator, and the file "f.bin".
    s.vendor.HandleEvent(1, vzev::Processing, &n);
    EXPECT_EQ(s.view.ProgressFolder, "d\\e\\");
    EXPECT_EQ(s.view.ProgressFile, "f.bin");
    s.vendor.HandleEvent(1, vzev::Removing, &n);
    // The caption is text 101 followed directly by whatever ArchiveName returns.
    EXPECT_EQ(s.view.ProgressCaption, LoadLangStr(101) + "/x/a.zip");
    EXPECT_EQ(s.view.ProgressMessage, LoadLangStr(103));
    TVzTotalsBlock t;
    t.TotalOutputBytes = 4321;
    // The totals are stored on the binding itself, not on the view.
    s.vendor.HandleEvent(1, vzev::Totals, &t);
    EXPECT_EQ(s.vendor.VzTotalBytes, 4321);
}

TEST(VendorBinding, BadPasswordRetriesSilentlyThenAsks) {
    Binding s;
    // The fake view consumes one answer per prompt, in order. Only two prompts happen here, so the
    // first answer ("secret") and then the second are the only ones used.
    s.view.PasswordAnswers = {{1, "secret"}, {5, ""}, {2, ""}};
    TVzBadPasswordBlock b;
    std::strcpy(b.Name, "a.txt");
    // The first failure for an entry retries once without asking, and the second failure for that
    // entry prompts. A password typed at the prompt is remembered, so the first failure of a
    // different entry retries with it silently, and that entry's next failure prompts again. The
    // second answer then gives Retry 0.
    s.vendor.HandleEvent(1, vzev::BadPassword, &b); // first time for this entry: no prompt
    EXPECT_TRUE(s.view.PasswordPrompts.empty());
    EXPECT_EQ(b.Retry, 1u);
    s.vendor.HandleEvent(1, vzev::BadPassword, &b); // again: the prompt, OK
    EXPECT_EQ(s.view.PasswordPrompts, std::vector<std::string>{"a.txt"});
    EXPECT_EQ(VzNameToStr(b.NewPassword), "secret");
    EXPECT_EQ(b.Retry, 1u);
    TVzBadPasswordBlock other;
    std::strcpy(other.Name, "b.txt");
    s.vendor.HandleEvent(1, vzev::BadPassword, &other); // another entry: the remembered password
    EXPECT_EQ(VzNameToStr(other.NewPassword), "secret");
    EXPECT_EQ(other.Retry, 1u);
    s.vendor.HandleEvent(1, vzev::BadPassword, &other); // Descartar: skipped
    EXPECT_EQ(other.Retry, 0u);
}

TEST(VendorBinding, ReplacingFollowsTheOverwriteAnswer) {
    Binding s;
    TVzReplacingBlock same;
    std::strcpy(same.Name, "dir/a.txt");
    same.ExistingSize = same.NewSize = 10;
    // When the existing and new sizes match, the file is kept with Replace 0 and no prompt is
    // shown.
    s.vendor.HandleEvent(1, vzev::Replacing, &same); // equal size and time: kept, no prompt
    EXPECT_EQ(same.Replace, 0u);
    EXPECT_TRUE(s.view.OverwriteTitles.empty());
    TVzReplacingBlock b = same;
    b.NewSize = 11;
    // Answers are consumed one per prompt: the first gives Replace 0 and the second is yes to all.
    // After yes to all, further replacements get Replace 1 without a prompt, which is why only two
    // titles are recorded. A title is text 88 followed by the base name in double quotes, with the
    // folder dropped.
    s.view.OverwriteAnswers = {7, 5};
    s.vendor.HandleEvent(1, vzev::Replacing, &b);
    EXPECT_EQ(b.Replace, 0u); // No
    EXPECT_EQ(s.view.OverwriteTitles[0], LoadLangStr(88) + "\"a.txt\"");
    s.vendor.HandleEvent(1, vzev::Replacing, &b);
    EXPECT_EQ(b.Replace, 1u); // yes to all...
    s.vendor.HandleEvent(1, vzev::Replacing, &b);
    EXPECT_EQ(b.Replace, 1u); // ...without asking again
    EXPECT_EQ(s.view.OverwriteTitles.size(), 2u);
    s.tag = VzReceiverRunner; // never for the runner
    // The runner's handler leaves Replace untouched, so the planted 7 must still be there
    // afterwards.
    b.Replace = 7;
    s.vendor.HandleEvent(1, vzev::Replacing, &b);
    EXPECT_EQ(b.Replace, 7u);
}

} // namespace vendorbinding_test
} // namespace mv
