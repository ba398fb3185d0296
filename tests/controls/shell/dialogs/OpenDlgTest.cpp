// The open and save dialogs driven as a user meets them: typing names, folders and
// wildcards, the questions about existing and missing files, re-entry, the geometry
// kept between runs, and screenshots in the three languages.
#include "controls/shell/ImageCombo.h"
#include "controls/shell/ShellCombo.h"
#include "controls/shell/ShellList.h"
#include "controls/shell/ShellTree.h"
#include "controls/shell/dialogs/MvOpenDlg.h"
#include "controls/shell/dialogs/Splitter.h"
#include "platform/desktop/LocaleText.h"
#include "platform/desktop/ShellNamespace.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/SizeGrip.h"
#include "tests/controls/shell/dialogs/DragGrip.h"
#include "tests/platform/ui/RowInput.h"
#include "tests/controls/shell/dialogs/DelegateOwner.h"
#include "tests/support/DesktopFixture.h"
#include "tests/support/TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QAbstractItemView>
#include <QComboBox>
#include <QMouseEvent>
#include <QWidget>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

namespace mv {
namespace {

namespace fs = std::filesystem;

// The row of the list that shows a name, or -1.
int RowOf(TMvShellList& list, const std::string& name) {
    // Rows are checked in order and the first whose item data gives exactly this display name
    // wins; the match is case-sensitive, so "Dup.zip" and "dup.zip" are different rows, and a row
    // with no item data is skipped.
    for (int row = 0; row < list.RowCount(); ++row)
        if (TMvShListData* data = list.GetItemData(row); data && data->GetDisplayName() == name) return row;
    return -1;
}

// Each test gets its own home folder from the desktop fixture, holding "files" with a.zip, c.zip,
// notes.txt and sub/b.zip, and works in the language whose base is 10000.
class OpenDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The application object must exist before any dialog or widget is made, so this comes
        // first.
        EnsureApplication();
        delegates = std::make_unique<mvtest::DelegateOwner>();
        // 10000 is the base that the Screenshots table pairs with "pt", which is why the captions
        // and messages expected below are the Portuguese ones ("Abrir", "Salvar como").
        desktop::SetNamespaceLanguageBase(10000);
        // With no service set, the dialog's questions appear as forms that the modal driver
        // records in Shown() and answers with Click(); CheckFileMatrix depends on that, and
        // MessagesGoThroughTheProgramsService installs its own service and clears it again.
        SetDialogMessageService(nullptr);
        // Only "txt" counts as a registered extension. With "zip" as default extension,
        // "notes.txt" is therefore kept as typed while "x.abc" becomes "x.abc.zip", as
        // DefaultExtensionAndItsFlag checks.
        SetRegisteredExtensionTest([](const std::string& ext) { return ext == "txt"; });
        dir = desk.Home() / "files";
        fs::create_directories(dir);
        // Every expected path is built from root, the absolute form of dir with links resolved, so
        // comparisons are made against that resolved form.
        root = fs::canonical(dir).string();
        mvtest::WriteFileText(dir / "a.zip", "a");
        mvtest::WriteFileText(dir / "c.zip", "c");
        mvtest::WriteFileText(dir / "notes.txt", "n");
        // The sub folder gives the tests a folder to type, double-click and select beside the
        // files, and a name with a folder part ("sub/b.zip").
        fs::create_directories(dir / "sub");
        mvtest::WriteFileText(dir / "sub/b.zip", "b");
    }
    // Both settings are process-wide, so they are put back here: the extension test is removed and
    // the language base goes to 20000, the "en" base of the Screenshots table.
    void TearDown() override {
        SetRegisteredExtensionTest(nullptr);
        desktop::SetNamespaceLanguageBase(20000);
    }
    // A reference dynamic_cast throws std::bad_cast if the form shown is not the open dialog's
    // form.
    static TMvFrmOpenDlg& Frm(TForm& form) { return dynamic_cast<TMvFrmOpenDlg&>(form); }

    mvtest::DesktopFixture desk;
    std::unique_ptr<mvtest::DelegateOwner> delegates;
    fs::path dir; // under the home folder, so that the tree shows few neighbours
    std::string root;
};

TEST_F(OpenDialogTest, TypedNameIsChosen) {
    TModalDriver driver;
    TMvOpenDlg dialog(nullptr);
    // a.zip exists, so the must-exist option lets the choice through without a message box.
    dialog.SetOptions(dialog.Options() | ptofFileMustExist);
    dialog.SetInitialDir(root);
    // The queued entry puts "a.zip" into the name edit and presses Enter; no callback is needed.
    driver.Queue({TModalAction::maEnter, mrNone, std::string("a.zip"), {}});
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.Files(), std::vector<std::string>{root + "/a.zip"});
    EXPECT_EQ(dialog.FileName(), root + "/a.zip");
    // One shown form means the dialog closed on the first Enter with no question in between.
    ASSERT_EQ(driver.Shown().size(), 1u);
    EXPECT_EQ(driver.Shown()[0].Caption, "Abrir");
}

TEST_F(OpenDialogTest, TypedFolderNavigatesAndKeepsTheDialogOpen) {
    TModalDriver driver;
    TMvOpenDlg dialog(nullptr);
    dialog.SetInitialDir(root);
    std::string shownAfterFolder;
    int resultAfterFolder = -1;
    int folderChanges = 0;
    dialog.OnFolderChanged = [&](TObject*) { ++folderChanges; };
    // Inside the callback the form is up; PerformModalAction acts as Enter does, and the driver's
    // own Enter after the callback then chooses "b.zip".
    driver.PressEnter([&](TForm& form) {
        TMvFrmOpenDlg& frm = Frm(form);
        frm.FileNameEdt->SetTextValue("sub");
        PerformModalAction(form, TModalAction::maEnter);
        // The result is read right after the first Enter: typing a folder must navigate and leave
        // ModalResult at mrNone rather than close.
        resultAfterFolder = form.ModalResult();
        shownAfterFolder = frm.CurrentDir();
        EXPECT_GE(RowOf(*frm.MvShellList1, "b.zip"), 0);
        frm.FileNameEdt->SetTextValue("b.zip");
    });
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(resultAfterFolder, mrNone);
    EXPECT_EQ(shownAfterFolder, root + "/sub");
    EXPECT_GE(folderChanges, 1);
    EXPECT_EQ(dialog.Files(), std::vector<std::string>{root + "/sub/b.zip"});
    EXPECT_EQ(driver.Unanswered(), 0);
}

TEST_F(OpenDialogTest, DoubleClickOnAFileChoosesIt) {
    TModalDriver driver;
    TMvOpenDlg dialog(nullptr);
    dialog.SetInitialDir(root);
    std::string edit;
    // The double click closes the form itself; the answer after it does nothing.
    driver.Queue({TModalAction::maClickResult, 99, std::nullopt, [&](TForm& form) {
                      TMvShellList& list = *Frm(form).MvShellList1;
                      const int row = RowOf(list, "c.zip");
                      ASSERT_GE(row, 0);
                      // Clearing first makes c.zip the only selected row, so the edit gets one
                      // name and not a list.
                      list.ClearSelection();
                      // The second argument is the state to set and the third the mask of states
                      // it touches: both selected and focused are set.
                      list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
                      // The selection handler is called directly so the edit is filled before the
                      // double click, and the test records what it holds.
                      Frm(form).ListSelectionChanged();
                      edit = Frm(form).FileNameEdt->Text();
                      DoubleClickRow(list, row);
                  }});
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(edit, "c.zip");
    EXPECT_EQ(dialog.Files(), std::vector<std::string>{root + "/c.zip"});
}

TEST_F(OpenDialogTest, AddItemEventsReachTheListAndTree) {
    TModalDriver driver;
    TMvOpenDlg dialog(nullptr);
    dialog.SetInitialDir(root);
    // The tree is shown so that it is filled and asks OnAddTreeItem, which the count at the end
    // proves.
    dialog.SetOptions(dialog.Options() | ptofShowTree);
    int treeAsked = 0;
    // The item's full path is rebuilt from the parent and item lists; only c.zip is refused, every
    // other item is allowed.
    dialog.OnAddListItem = [](TComponent*, const TShellFolder*, const TIdList& parent, const TIdList& item,
                              uint32_t, bool& allowAdd) {
        allowAdd = NamePart(PidlToPath(ConcatPidls(parent, item))) != "c.zip";
    };
    dialog.OnAddTreeItem = [&](TComponent*, const TShellFolder*, const TIdList&, const TIdList&, uint32_t,
                               bool&) { ++treeAsked; };
    driver.PressEscape([&](TForm& form) {
        TMvShellList& list = *Frm(form).MvShellList1;
        EXPECT_GE(RowOf(list, "a.zip"), 0);
        // The vetoed file never becomes a row, while a.zip, allowed by the same handler, does.
        EXPECT_EQ(RowOf(list, "c.zip"), -1);
    });
    dialog.Execute();
    EXPECT_GT(treeAsked, 0);
}

TEST_F(OpenDialogTest, DoubleClickOnAFolderEntersIt) {
    TModalDriver driver;
    TMvOpenDlg dialog(nullptr);
    dialog.SetInitialDir(root);
    driver.PressEscape([&](TForm& form) {
        TMvFrmOpenDlg& frm = Frm(form);
        TMvShellList& list = *frm.MvShellList1;
        const int row = RowOf(list, "sub");
        ASSERT_GE(row, 0);
        list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        DoubleClickRow(list, row);
        // Navigation after a double click may be applied later; flushing it makes CurrentDir and
        // the rows reflect sub before they are checked.
        list.FlushPendingSync(true);
        EXPECT_EQ(form.ModalResult(), mrNone);
        EXPECT_EQ(frm.CurrentDir(), root + "/sub");
        EXPECT_GE(RowOf(list, "b.zip"), 0);
    });
    // Entering a folder leaves ModalResult at mrNone, so only the driver's Escape ends this run,
    // and Execute returns false.
    EXPECT_FALSE(dialog.Execute());
}

TEST_F(OpenDialogTest, SeveralSelectedFilesAreQuoted) {
    TModalDriver driver;
    TMvOpenDlg dialog(nullptr);
    dialog.SetOptions(dialog.Options() | ptofAllowMultiselect);
    dialog.SetInitialDir(root);
    std::string edit;
    driver.PressEnter([&](TForm& form) {
        TMvFrmOpenDlg& frm = Frm(form);
        TMvShellList& list = *frm.MvShellList1;
        // The folder "sub" is selected along with two files; the check below shows that it is left
        // out of both the edit and Files().
        for (const char* name : {"a.zip", "c.zip", "sub"})
            list.SetItemState(RowOf(list, name), LVIS_SELECTED, LVIS_SELECTED);
        frm.ListSelectionChanged();
        edit = frm.FileNameEdt->Text();
    });
    EXPECT_TRUE(dialog.Execute());
    // Each file name is quoted and the names are joined by one space, in the list's order.
    EXPECT_EQ(edit, "\"a.zip\" \"c.zip\"");
    EXPECT_EQ(dialog.Files(), (std::vector<std::string>{root + "/a.zip", root + "/c.zip"}));
}

TEST_F(OpenDialogTest, TwoFilesWithTheTypedCaptionAskTheUserToChoose) {
    // The two names differ only in case, so the typed "DUP.ZIP" matches both and the dialog cannot
    // pick one by itself.
    mvtest::WriteFileText(dir / "Dup.zip", "1");
    mvtest::WriteFileText(dir / "dup.zip", "2");
    TModalDriver driver;
    TMvOpenDlg dialog(nullptr);
    dialog.SetInitialDir(root);
    int selected = -1, expected = -2;
    driver.PressEscape([&](TForm& form) {
        TMvFrmOpenDlg& frm = Frm(form);
        TMvShellList& list = *frm.MvShellList1;
        frm.FileNameEdt->SetTextValue("DUP.ZIP");
        PerformModalAction(form, TModalAction::maEnter);
        // The ambiguous name does not close the form; a message box is shown instead, answered by
        // the PressEnter queued below.
        EXPECT_EQ(form.ModalResult(), mrNone);
        // The lower of the two row indexes is expected, since the dialog selects the first
        // matching row in list order.
        expected = std::min(RowOf(list, "Dup.zip"), RowOf(list, "dup.zip"));
        // Starting from -1, GetNextItem returns the first selected row.
        selected = list.GetNextItem(-1, LVNI_SELECTED);
    });
    // This entry is consumed by the message box raised inside the callback above, before the
    // Escape of the first entry closes the form.
    driver.PressEnter(); // the message
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(selected, expected);
    // Shown()[0] is the dialog and Shown()[1] the message, whose first text quotes the name as
    // typed.
    ASSERT_EQ(driver.Shown().size(), 2u);
    EXPECT_EQ(driver.Shown()[1].Texts[0],
              "Mais de um arquivo tem o nome 'DUP.ZIP'.\n\nEscolha um da lista de arquivos.");
}

TEST_F(OpenDialogTest, WildcardFiltersTheListAndChoosingATypeClearsIt) {
    TModalDriver driver;
    TMvOpenDlg dialog(nullptr);
    dialog.SetInitialDir(root);
    // Filters alternate description and pattern, so this one has two entries: "*.zip" and "*".
    dialog.SetFilter("Arquivos zip|*.zip|Todos|*");
    // The filter index is counted from 1: index 1 is the zip entry, as the first check in the
    // callback shows.
    dialog.SetFilterIndex(1);
    std::string filterAfterTyping, editAfterTyping, filterAfterType, editAfterType;
    int resultAfterTyping = -1;
    driver.PressEscape([&](TForm& form) {
        TMvFrmOpenDlg& frm = Frm(form);
        EXPECT_EQ(frm.ListFileFilter(), "*.zip");
        frm.FileNameEdt->SetTextValue("*.txt");
        // Enter on a wildcard applies it as the list's filter and keeps it in the edit instead of
        // closing the dialog.
        PerformModalAction(form, TModalAction::maEnter);
        resultAfterTyping = form.ModalResult();
        filterAfterTyping = frm.ListFileFilter();
        editAfterTyping = frm.FileNameEdt->Text();
        EXPECT_GE(RowOf(*frm.MvShellList1, "notes.txt"), 0);
        EXPECT_EQ(RowOf(*frm.MvShellList1, "a.zip"), -1);
        // The combo counts from 0: its item 1 is the "*" entry, which the dialog reports
        // afterwards as filter index 2.
        frm.FileTypesCbx->SetItemIndex(1);
        // The form's own handler is called after setting the index, as a confirmed choice in the
        // box would; it replaces the typed wildcard and empties the edit.
        frm.FileTypesCbxSelEndOk(frm.FileTypesCbx);
        filterAfterType = frm.ListFileFilter();
        editAfterType = frm.FileNameEdt->Text();
    });
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(resultAfterTyping, mrNone);
    EXPECT_EQ(filterAfterTyping, "*.txt");
    EXPECT_EQ(editAfterTyping, "*.txt");
    EXPECT_EQ(filterAfterType, "*");
    EXPECT_EQ(editAfterType, "");
    EXPECT_EQ(dialog.FilterIndex(), 2);
    // No file was chosen, since the run ended with Escape, so Files() stays empty.
    EXPECT_TRUE(dialog.Files().empty());
}

TEST_F(OpenDialogTest, QuotedNamesGiveSeveralFiles) {
    TModalDriver driver;
    TMvOpenDlg dialog(nullptr);
    dialog.SetOptions(dialog.Options() | ptofAllowMultiselect | ptofFileMustExist);
    dialog.SetInitialDir(root);
    // The quoted names are split into two files in the order typed, and both must exist because of
    // ptofFileMustExist.
    driver.Queue({TModalAction::maEnter, mrNone, std::string("\"a.zip\" \"c.zip\""), {}});
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.Files(), (std::vector<std::string>{root + "/a.zip", root + "/c.zip"}));
}

TEST_F(OpenDialogTest, DefaultExtensionAndItsFlag) {
    struct Row {
        const char* typed;
        const char* expected;
        bool different;
    };
    // With "zip" as default: "x" becomes x.zip; "x.zip" stays; "notes.txt" stays because txt is
    // registered and sets the different-extension flag; "x.abc" gains ".zip" because abc is not
    // registered, and the flag stays clear.
    const Row rows[] = {
        {"x", "x.zip", false},
        {"x.zip", "x.zip", false},
        {"notes.txt", "notes.txt", true},
        {"x.abc", "x.abc.zip", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed);
        // A fresh driver and dialog per row keep Shown() and the options from one row out of the
        // next.
        TModalDriver driver;
        TMvSaveDlg dialog(nullptr);
        dialog.SetDefaultExt("zip");
        dialog.SetInitialDir(root);
        driver.Queue({TModalAction::maEnter, mrNone, std::string(row.typed), {}});
        ASSERT_TRUE(dialog.Execute());
        EXPECT_EQ(dialog.Files(), std::vector<std::string>{root + "/" + row.expected});
        // The flag is read back from the dialog's options after the run, so it reports only the
        // last choice.
        EXPECT_EQ((dialog.Options() & ptofExtensionDifferent) != 0, row.different);
        EXPECT_EQ(driver.Shown()[0].Caption, "Salvar como");
    }
}

// Every question and refusal about the chosen file, answered through the modal driver.
TEST_F(OpenDialogTest, CheckFileMatrix) {
    ::chmod((dir / "c.zip").c_str(), 0444);
    // One row per case: which dialog, the options added, what is typed, the answers queued for
    // each message box, whether a file ends up chosen, and the text of the first box.
    struct Row {
        const char* what;
        bool save;
        TMvOpenOptions options;
        const char* typed;
        std::vector<int> answers; // the message boxes' buttons, in order
        bool chosen;
        std::string message; // the first box's text ("" none)
    };
    // Most messages name the full path; the create question names only the typed name, as its rows
    // show.
    const std::string a = root + "/a.zip", c = root + "/c.zip", m = root + "/missing.zip";
    const std::string x = root + "/nofolder/x.zip";
    // c.zip was made read-only above: with ptofNoReadOnlyReturn it is refused with an OK box,
    // without it only the replace question is asked.
    const std::vector<Row> rows = {
        {"exists, no question", true, 0, "a.zip", {}, true, ""},
        {"overwrite yes",
         true,
         ptofOverwritePrompt,
         "a.zip",
         {mrYes},
         true,
         a + " já existe.\nDeseja substituí-lo?"},
        {"overwrite no",
         true,
         ptofOverwritePrompt,
         "a.zip",
         {mrNo},
         false,
         a + " já existe.\nDeseja substituí-lo?"},
        {"read-only refused",
         true,
         ptofOverwritePrompt | ptofNoReadOnlyReturn,
         "c.zip",
         {mrOk},
         false,
         c + "\nEste arquivo é somente para leitura.\nUse um nome diferente."},
        {"read-only allowed",
         true,
         ptofOverwritePrompt,
         "c.zip",
         {mrYes},
         true,
         c + " já existe.\nDeseja substituí-lo?"},
        {"missing refused",
         false,
         ptofFileMustExist | ptofCreatePrompt,
         "missing.zip",
         {mrOk},
         false,
         m + "\nArquivo não encontrado.\nVerifique se o nome do arquivo está correto."},
        {"create yes",
         false,
         ptofCreatePrompt,
         "missing.zip",
         {mrYes},
         true,
         "missing.zip\nEste arquivo não existe.\n\nDeseja criar o arquivo?"},
        {"create no",
         false,
         ptofCreatePrompt,
         "missing.zip",
         {mrNo},
         false,
         "missing.zip\nEste arquivo não existe.\n\nDeseja criar o arquivo?"},
        {"missing, no option", true, 0, "missing.zip", {}, true, ""},
        {"missing folder refused",
         true,
         ptofPathMustExist,
         "nofolder/x.zip",
         {mrOk},
         false,
         x + "\nO caminho não existe.\nVerifique se o caminho está correto."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TModalDriver driver;
        std::unique_ptr<TMvFileDlg> dialog;
        if (row.save)
            dialog = std::make_unique<TMvSaveDlg>(nullptr);
        else
            dialog = std::make_unique<TMvOpenDlg>(nullptr);
        // Each row starts from the same default options plus its own, so no option carries over
        // from an earlier row.
        dialog->SetOptions(DefaultOpenOptions | row.options);
        dialog->SetInitialDir(root);
        driver.Queue({TModalAction::maEnter, mrNone, std::string(row.typed), {}});
        // The answers are queued after the Enter and taken in order by the message boxes it
        // raises.
        for (int answer : row.answers) driver.Click(answer);
        EXPECT_EQ(dialog->Execute(), row.chosen);
        // Shown()[0] is the dialog itself, so the first message box, if any, is at index 1, with
        // the dialog's caption.
        if (!row.message.empty()) {
            ASSERT_GE(driver.Shown().size(), 2u);
            EXPECT_EQ(driver.Shown()[1].Caption, row.save ? "Salvar como" : "Abrir");
            ASSERT_FALSE(driver.Shown()[1].Texts.empty());
            EXPECT_EQ(driver.Shown()[1].Texts[0], row.message);
        } else {
            // A row with no message must show the dialog alone, so no box may appear where none is
            // expected.
            EXPECT_EQ(driver.Shown().size(), 1u);
        }
        // A pending count of zero shows every queued answer was used, so a row cannot ask fewer
        // questions than its list names.
        EXPECT_EQ(driver.Pending(), 0);
        if (!row.chosen) {
            EXPECT_TRUE(dialog->Files().empty());
        }
    }
}

// A name with a folder part, typed once: when the dialog stays (No to the replace
// question) it shows that folder and the edit holds the name alone, so that Enter
// again chooses the same file rather than the folder part taken twice.
TEST_F(OpenDialogTest, ARelativeNameIsTakenOnceFromTheFolderShown) {
    // The current directory is saved so the end of the test can show that choosing a file did not
    // change it.
    const fs::path before = fs::current_path();
    TModalDriver driver;
    TMvSaveDlg dialog(nullptr);
    dialog.SetOptions(dialog.Options() | ptofOverwritePrompt);
    dialog.SetInitialDir(root);
    std::string shownAfterNo, editAfterNo;
    driver.PressEnter([&](TForm& form) {
        TMvFrmOpenDlg& frm = Frm(form);
        frm.FileNameEdt->SetTextValue("sub/b.zip");
        // sub/b.zip exists and the replace prompt is on, so this Enter asks the question that the
        // first queued Click answers with No.
        PerformModalAction(form, TModalAction::maEnter); // the question below: No
        EXPECT_EQ(form.ModalResult(), mrNone);
        shownAfterNo = frm.CurrentDir();
        editAfterNo = frm.FileNameEdt->Text();
    });
    // Two answers, in order: No to the question raised in the callback, then Yes to the one raised
    // by the driver's own Enter once the callback returns.
    driver.Click(mrNo);
    driver.Click(mrYes);
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(shownAfterNo, root + "/sub");
    EXPECT_EQ(editAfterNo, "b.zip");
    EXPECT_EQ(dialog.Files(), std::vector<std::string>{root + "/sub/b.zip"});
    // Three forms: the dialog, the question answered No and the one answered Yes, which names the
    // same full path rather than one with "sub" taken twice.
    ASSERT_EQ(driver.Shown().size(), 3u);
    EXPECT_EQ(driver.Shown()[2].Texts[0], root + "/sub/b.zip já existe.\nDeseja substituí-lo?");
    EXPECT_EQ(driver.Pending(), 0);
    // The folder chosen does not become the program's current one: there it would hold
    // a removable disk that the user must be able to take out.
    EXPECT_EQ(fs::current_path(), before);
}

// Desktop and Computer hold no files: a name typed while either is shown is a name in
// the home folder, not at the root of the file system.
TEST_F(OpenDialogTest, ANameTypedOnTheDesktopOrComputerGoesHome) {
    // The home folder's resolved path, against which the typed name is expected to land.
    const std::string home = fs::canonical(desk.Home()).string();
    for (const bool computer : {false, true}) {
        SCOPED_TRACE(computer ? "Computer" : "Desktop");
        TModalDriver driver;
        TMvSaveDlg dialog(nullptr);
        dialog.SetInitialDir(root);
        std::string shown = "unset";
        driver.Queue({TModalAction::maEnter, mrNone, std::nullopt, [&](TForm& form) {
                          TMvFrmOpenDlg& frm = Frm(form);
                          // The real button widget is clicked, so the same path runs as for a
                          // user's click.
                          auto* desktopButton = qobject_cast<QAbstractButton*>(frm.ShowDesktopBtn->Widget());
                          ASSERT_NE(desktopButton, nullptr);
                          desktopButton->click();
                          if (computer) {
                              // the combo's Computer item, as chosen in its list
                              const std::string name = desktop::NamespaceText(702);
                              int at = -1;
                              // The loop does not stop at a match, so the last item with the
                              // caption is the one chosen.
                              for (int i = 0; i < frm.MvShellCombo1->Count(); ++i)
                                  if (frm.MvShellCombo1->Item(i)->Caption() == name) at = i;
                              ASSERT_GE(at, 0);
                              frm.MvShellCombo1->SetItemIndex(at);
                              // After setting the index, SelEndOk makes the form move to that item
                              // as a choice in the open list would.
                              frm.MvShellCombo1->SelEndOk();
                          }
                          // Neither place is a file-system folder, so CurrentDir is empty in both
                          // cases, and the name typed next resolves to the home folder.
                          shown = frm.CurrentDir();
                          frm.FileNameEdt->SetTextValue("n5.zip");
                      }});
        ASSERT_TRUE(dialog.Execute());
        EXPECT_EQ(shown, "");
        EXPECT_EQ(dialog.Files(), std::vector<std::string>{home + "/n5.zip"});
    }
}

TEST_F(OpenDialogTest, MessagesGoThroughTheProgramsService) {
    std::vector<std::string> texts;
    SetDialogMessageService(
        [&](const std::string& text, const std::string&, TMvDlgMsgKind kind, TMvDlgMsgButtons buttons) {
            texts.push_back(text);
            EXPECT_EQ(kind, TMvDlgMsgKind::dmkWarning);
            EXPECT_EQ(buttons, TMvDlgMsgButtons::dmbYesNo);
            return mrYes;
        });
    TModalDriver driver;
    TMvSaveDlg dialog(nullptr);
    dialog.SetOptions(dialog.Options() | ptofOverwritePrompt);
    dialog.SetInitialDir(root);
    driver.Queue({TModalAction::maEnter, mrNone, std::string("a.zip"), {}});
    EXPECT_TRUE(dialog.Execute());
    // Exactly one text shows that the replace question was the only message and that it went
    // through the service.
    EXPECT_EQ(texts, std::vector<std::string>{root + "/a.zip já existe.\nDeseja substituí-lo?"});
    // The service is process-wide, so it is cleared at the end for the tests that follow.
    SetDialogMessageService(nullptr);
}

TEST_F(OpenDialogTest, SecondExecuteWhileShownRaisesAndTheFirstRunGoesOn) {
    TModalDriver driver;
    TMvOpenDlg dialog(nullptr);
    dialog.SetInitialDir(root);
    std::string error;
    // The second Execute runs while the first one's form is being shown; its exception is caught
    // here so the first run can go on.
    dialog.OnFormShow = [&](TObject*) {
        try {
            dialog.Execute();
        } catch (const std::exception& e) {
            error = e.what();
        }
    };
    driver.Queue({TModalAction::maEnter, mrNone, std::string("a.zip"), {}});
    EXPECT_TRUE(dialog.Execute());
    // The message names the dialog's class, as the folder dialog's test shows with its own class
    // name.
    EXPECT_EQ(error, "TMvOpenDlg already executing");
    EXPECT_EQ(dialog.Files(), std::vector<std::string>{root + "/a.zip"});
    // One shown form: the refused second call never showed a form, and the queued Enter ended the
    // first run.
    EXPECT_EQ(driver.Shown().size(), 1u);
}

TEST_F(OpenDialogTest, MaximisedRunKeepsItsRestoredSize) {
    TModalDriver driver;
    TMvOpenDlg dialog(nullptr);
    dialog.SetInitialDir(root);
    // 571 by 425 is the restored size; maximising during the run must not overwrite it with the
    // maximised size.
    dialog.SetFormWidth(571);
    dialog.SetFormHeight(425);
    int widthShown = 0;
    driver.PressEscape([&](TForm& form) {
        widthShown = form.Width();
        form.SetWindowState(TWindowState::wsMaximized);
    });
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(widthShown, 571);
    EXPECT_EQ(dialog.FormWidth(), 571);
    EXPECT_EQ(dialog.FormHeight(), 425);
    // The window state is kept apart from the size, so the next run opens maximised again while
    // the restored size stays 571 by 425.
    EXPECT_EQ(dialog.FormWindowState(), TWindowState::wsMaximized);
    // The next run opens maximised again.
    TWindowState stateShown = TWindowState::wsNormal;
    driver.PressEscape([&](TForm& form) { stateShown = form.WindowState(); });
    dialog.Execute();
    EXPECT_EQ(stateShown, TWindowState::wsMaximized);
}

TEST_F(OpenDialogTest, TreeHiddenAtTheEndOpensHiddenNextTime) {
    TModalDriver driver;
    TMvOpenDlg dialog(nullptr);
    dialog.SetInitialDir(root);
    dialog.SetOptions(dialog.Options() | ptofShowTree);
    // 150 is the splitter position at the start, checked in the first callback.
    dialog.SetFormSplitterPos(150);
    bool downAtFirst = false;
    driver.PressEscape([&](TForm& form) {
        TMvFrmOpenDlg& frm = Frm(form);
        downAtFirst = frm.ShowTreeBtn->Down();
        EXPECT_EQ(frm.MvSplitter1->Position(), 150);
        // F12 typed in the name edit.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_F12, Qt::NoModifier);
        // F12 sent to the name edit reaches the form, which hides the tree.
        QApplication::sendEvent(frm.FileNameEdt->Widget(), &press);
    });
    dialog.Execute();
    EXPECT_TRUE(downAtFirst);
    // After the tree was hidden, the saved splitter position is below zero and the tree option is
    // cleared.
    EXPECT_LT(dialog.FormSplitterPos(), 0);
    EXPECT_EQ(dialog.Options() & ptofShowTree, 0u);
    bool downAtSecond = true;
    int positionShown = 0;
    driver.PressEscape([&](TForm& form) {
        TMvFrmOpenDlg& frm = Frm(form);
        downAtSecond = frm.ShowTreeBtn->Down();
        // Showing the tree again puts the splitter at 200, not at the 150 used before, and that
        // position and the tree option are kept after the run.
        frm.ShowTreeBtn->Click(); // the user shows it again: at 200
        positionShown = frm.MvSplitter1->Position();
    });
    dialog.Execute();
    EXPECT_FALSE(downAtSecond);
    EXPECT_EQ(positionShown, 200);
    EXPECT_EQ(dialog.FormSplitterPos(), 200);
    EXPECT_NE(dialog.Options() & ptofShowTree, 0u);
}

TEST_F(OpenDialogTest, FoldersBesideTheTreeHideWhenAskedAndTheViewButtonsSetTheStyle) {
    for (const bool hide : {false, true}) {
        SCOPED_TRACE(hide);
        TModalDriver driver;
        TMvOpenDlg dialog(nullptr);
        dialog.SetInitialDir(root);
        // The same folder is listed twice, once with the option that hides folders from the list
        // while the tree is shown.
        dialog.SetOptions(dialog.Options() | ptofShowTree | (hide ? ptofHideFoldersInListWhenTreeVisible : 0));
        int subRow = -2, fileRow = -2;
        std::vector<TViewStyle> styles;
        driver.PressEscape([&](TForm& form) {
            TMvFrmOpenDlg& frm = Frm(form);
            subRow = RowOf(*frm.MvShellList1, "sub");
            fileRow = RowOf(*frm.MvShellList1, "a.zip");
            for (TSpeedButton* b : {frm.ListBtn, frm.DetailsBtn}) {
                // Each button is clicked in turn: List gives vsList and Details gives vsReport.
                b->Click();
                styles.push_back(frm.MvShellList1->ViewStyle());
            }
        });
        dialog.Execute();
        EXPECT_GE(fileRow, 0);
        // The folder row is present only without the hide option, while the file row is present in
        // both runs.
        EXPECT_EQ(subRow >= 0, !hide);
        EXPECT_EQ(styles, (std::vector<TViewStyle>{TViewStyle::vsList, TViewStyle::vsReport}));
    }
}

TEST_F(OpenDialogTest, TheFormsKeysWorkWhileAComboBoxHasTheFocus) {
    TModalDriver driver;
    TMvOpenDlg dialog(nullptr);
    dialog.SetInitialDir(root);
    dialog.SetOptions(dialog.Options() | ptofShowTree);
    std::vector<bool> treeShown;
    driver.PressEscape([&](TForm& form) {
        TMvFrmOpenDlg& frm = Frm(form);
        for (TWinControl* combo : std::initializer_list<TWinControl*>{frm.FileTypesCbx, frm.MvShellCombo1}) {
            combo->SetFocus();
            QApplication::processEvents();
            // A combo box may pass the focus to an inner widget, so the key goes to whatever holds
            // the focus, and to the combo's own widget if nothing does.
            QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : combo->Widget();
            QKeyEvent press(QEvent::KeyPress, Qt::Key_F12, Qt::NoModifier);
            QApplication::sendEvent(target, &press);
            treeShown.push_back(frm.ShowTreeBtn->Down());
        }
    });
    dialog.Execute();
    // F12 hides the tree, then shows it again.
    EXPECT_EQ(treeShown, (std::vector<bool>{false, true}));
}

// F4 from the list opens the folder box and gives it the focus; F4 again, in the open
// box, shows the folder it highlights and hands the focus back to the list. F5 from
// either combo box reads the list again.
TEST_F(OpenDialogTest, F4ChoosesTheHighlightedFolderAndF5ReadsTheListAgain) {
    TModalDriver driver;
    TMvOpenDlg dialog(nullptr);
    dialog.SetInitialDir(root);
    const std::string home = fs::canonical(desk.Home()).string();
    driver.PressEscape([&](TForm& form) {
        TMvFrmOpenDlg& frm = Frm(form);
        auto press = [](QWidget* w, int key) {
            QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(w, &event);
            QApplication::processEvents();
        };
        frm.MvShellList1->SetFocus();
        // F4 is sent to the list's row widget, where a key from the list arrives.
        press(frm.MvShellList1->RowsWidget(), Qt::Key_F4);
        ASSERT_TRUE(frm.MvShellCombo1->DroppedDown());
        EXPECT_TRUE(frm.MvShellCombo1->Focused());
        QAbstractItemView* popup = static_cast<QComboBox*>(frm.MvShellCombo1->Widget())->view();
        const int shown = frm.MvShellCombo1->ItemIndex();
        // Opening the box highlights the entry already shown, so a key press moves from there.
        EXPECT_EQ(frm.MvShellCombo1->HighlightedIndex(), shown);
        // One row up from "files" is the home folder.
        press(popup, Qt::Key_Up);
        EXPECT_EQ(frm.MvShellCombo1->HighlightedIndex(), shown - 1);
        press(popup, Qt::Key_F4);
        EXPECT_FALSE(frm.MvShellCombo1->DroppedDown());
        EXPECT_EQ(frm.MvShellList1->Folder().GetPath(), home);
        EXPECT_GE(RowOf(*frm.MvShellList1, "files"), 0);
        EXPECT_TRUE(frm.MvShellList1->Focused());
        EXPECT_EQ(frm.MvShellCombo1->ItemIndex(), shown - 1);
        // The closed popup may report late; processing it here checks that it is not taken as a
        // cancel that puts the old folder back.
        QApplication::processEvents(); // the closed list's late report is no cancel
        EXPECT_EQ(frm.MvShellList1->Folder().GetPath(), home);
        // F5 from each combo box shows a file made meanwhile.
        int n = 0;
        for (TWinControl* combo : std::initializer_list<TWinControl*>{frm.FileTypesCbx, frm.MvShellCombo1}) {
            const std::string name = "made" + std::to_string(++n) + ".zip";
            // The file is written after the list was read, so it is absent until F5 reads the list
            // again.
            mvtest::WriteFileText(desk.Home() / name, "m");
            combo->SetFocus();
            EXPECT_LT(RowOf(*frm.MvShellList1, name), 0);
            press(combo->Widget(), Qt::Key_F5);
            EXPECT_GE(RowOf(*frm.MvShellList1, name), 0) << n;
        }
        // The dialog may close with the folder list open.
        press(frm.MvShellList1->RowsWidget(), Qt::Key_F4);
        EXPECT_TRUE(frm.MvShellCombo1->DroppedDown());
    });
    dialog.Execute();
}

TEST_F(OpenDialogTest, TheSizeGripResizesTheFormByMouse) {
    TModalDriver driver;
    TMvSaveDlg dialog(nullptr);
    dialog.SetInitialDir(root);
    // The save form starts at 571 by 425, so after the drag it should be saved as 631 by 465.
    dialog.SetFormWidth(571);
    dialog.SetFormHeight(425);
    int width = 0, height = 0, buttonLeft = 0;
    TRect gripBefore, gripAfter;
    driver.PressEscape([&](TForm& form) {
        TMvFrmOpenDlg& frm = Frm(form);
        TSizeGrip* grip = mvtest::GripOf(form);
        ASSERT_NE(grip, nullptr);
        gripBefore = Bounds(grip->Left(), grip->Top(), grip->Width(), grip->Height());
        // The grip is 13 by 13 in the client area's bottom-right corner, before and after the
        // resize.
        EXPECT_EQ(gripBefore, Bounds(form.ClientWidth() - 13, form.ClientHeight() - 13, 13, 13));
        width = form.Width();
        height = form.Height();
        buttonLeft = frm.OpenBtn->Left();
        mvtest::DragGrip(*grip, QPointF(60, 40));
        gripAfter = Bounds(grip->Left(), grip->Top(), grip->Width(), grip->Height());
        EXPECT_EQ(form.Width(), width + 60);
        EXPECT_EQ(form.Height(), height + 40);
        EXPECT_EQ(frm.OpenBtn->Left(), buttonLeft + 60); // the form laid itself out again
        EXPECT_EQ(gripAfter, Bounds(form.ClientWidth() - 13, form.ClientHeight() - 13, 13, 13));
    });
    dialog.Execute();
    EXPECT_EQ(dialog.FormWidth(), 571 + 60); // the size the grip gave is kept
    EXPECT_EQ(dialog.FormHeight(), 425 + 40);
}

TEST_F(OpenDialogTest, GeometryStreamRoundTrip) {
    TMvOpenDlg dialog(nullptr);
    dialog.SetFormWidth(571);
    // -1 and -5 are stored as given, to show that values below zero survive the round trip.
    dialog.SetFormHeight(-1);
    dialog.SetFormWindowState(TWindowState::wsMaximized);
    dialog.SetOptions(dialog.Options() | ptofShowTree);
    dialog.SetFormSplitterPos(-5);
    std::ostringstream out;
    dialog.WriteFormGeometry(out);
    const std::string bytes = out.str();
    ASSERT_EQ(bytes.size(), 14u);
    // The fourteen bytes are checked as a whole, so any change to the order or width of the fields
    // fails here.
    EXPECT_EQ(bytes, std::string("\x3B\x02\x00\x00\xFF\xFF\xFF\xFF\x02\x01\xFB\xFF\xFF\xFF", 14));
    // The stream is read by a save dialog, so the format is shared by the open and save dialogs.
    TMvSaveDlg other(nullptr);
    std::istringstream in(bytes);
    other.ReadFormGeometry(in);
    EXPECT_EQ(other.FormWidth(), 571);
    EXPECT_EQ(other.FormHeight(), -1);
    EXPECT_EQ(other.FormWindowState(), TWindowState::wsMaximized);
    EXPECT_NE(other.Options() & ptofShowTree, 0u);
    EXPECT_EQ(other.FormSplitterPos(), -5);
    // A stream cut to its first 10 bytes must throw rather than yield part of the values.
    std::istringstream shortStream(bytes.substr(0, 10));
    EXPECT_THROW(other.ReadFormGeometry(shortStream), std::exception);
}

// Without a start folder the dialog opens in the current directory: the folder box,
// the tree and the list show it alike, with the tree shown, not shown, or shown and
// then hidden as the form shows (as the main window's saved settings may do, before
// the tree was ever filled).
TEST_F(OpenDialogTest, WithoutAStartFolderTheBoxTreeAndListAgree) {
    std::error_code ec;
    // The error-code form returns instead of throwing when the current directory no longer exists.
    const fs::path before = fs::current_path(ec); // an earlier run may have left it gone
    // With no start folder set, the dialog opens in the current directory, so root becomes the
    // current directory for the runs below.
    fs::current_path(root);
    TIdList folder;
    ASSERT_EQ(PathToPidl(root, folder), S_OK);
    enum { shown, hidden, hiddenOnShow };
    for (const int tree : {shown, hidden, hiddenOnShow}) {
        SCOPED_TRACE(tree);
        TModalDriver driver;
        TMvOpenDlg dialog(nullptr);
        // Only the hidden case clears the tree option; the other two set it.
        dialog.SetOptions(tree == hidden ? dialog.Options() & ~ptofShowTree : dialog.Options() | ptofShowTree);
        if (tree == hiddenOnShow)
            dialog.OnFormShow = [](TObject* sender) { dynamic_cast<TMvFrmOpenDlg*>(sender)->ShowTree(false); };
        driver.PressEscape([&](TForm& form) {
            TMvFrmOpenDlg& frm = Frm(form);
            QApplication::processEvents(); // the tree's own first fill
            EXPECT_EQ(frm.MvShellCombo1->CurrentFolder().GetPidl(), folder);
            EXPECT_EQ(frm.MvShellList1->Folder().GetPidl(), folder);
            EXPECT_GE(RowOf(*frm.MvShellList1, "a.zip"), 0);
            if (tree == shown) {
                // Only with the tree shown is its selection checked against root.
                EXPECT_EQ(frm.MvShellTree1->GetSelectedPath(), root);
            }
        });
        dialog.Execute();
    }
    // The directory is restored; if it could not be read or is no longer a folder, the temporary
    // directory is used, so the process does not stay in root.
    fs::current_path(ec || !fs::is_directory(before) ? fs::temp_directory_path() : before);
}

TEST_F(OpenDialogTest, EntryForTheMainWindow) {
    TModalDriver driver;
    // Two quoted names, one with a folder part, are typed at once; both come back as full paths,
    // the second one resolved below root.
    driver.Queue({TModalAction::maEnter, mrNone, std::string("\"a.zip\" \"sub/b.zip\""), {}});
    std::vector<std::string> files;
    ASSERT_TRUE(ExecuteOpenArchiveDialog("Zip|*.zip", 1, root, "", true, files));
    EXPECT_EQ(files, (std::vector<std::string>{root + "/a.zip", root + "/sub/b.zip"}));
    driver.PressEscape();
    // Escape ends this run with false, and the caption passed in is the one the dialog shows.
    EXPECT_FALSE(ExecuteOpenArchiveDialog("Zip|*.zip", 1, root, "Abrir arquivo", false, files));
    EXPECT_EQ(driver.Shown().back().Caption, "Abrir arquivo");
}

TEST_F(OpenDialogTest, Screenshots) {
    // The shared MIME database, which names the files' types (restored by the fixture).
    ::setenv("XDG_DATA_DIRS", "/usr/share", 1);
    const std::string folder = mvtest::ScreenshotFolder("controls/dialogs");
    const std::pair<int32_t, const char*> languages[] = {{10000, "pt"}, {20000, "en"}, {50000, "es"}};
    for (const auto& [base, code] : languages) {
        desktop::SetNamespaceLanguageBase(base);
        // Dates and type names in the language, as the program sets them with it.
        desktop::SetTextLocale(base == 10000 ? "pt_BR" : base == 50000 ? "es_ES" : "en_US");
        // One driver serves both dialogs of a language; each dialog has its own scope, so it is
        // destroyed before the next is made.
        TModalDriver driver;
        {
            TMvOpenDlg dialog(nullptr);
            dialog.SetInitialDir(root);
            dialog.SetFilter("Zip|*.zip|*|*");
            dialog.SetFormWidth(571);
            dialog.SetFormHeight(425);
            dialog.SetFormSplitterPos(159);
            dialog.SetOptions(dialog.Options() | ptofShowTree);
            driver.PressEscape([&](TForm& form) {
                EXPECT_TRUE(SaveControlImage(form, folder + "/open-tree-" + code + ".png"));
                // The same run saves the open form twice, with the tree and after hiding it.
                Frm(form).ShowTree(false);
                EXPECT_TRUE(SaveControlImage(form, folder + "/open-notree-" + code + ".png"));
            });
            dialog.Execute();
        }
        {
            TMvSaveDlg dialog(nullptr);
            dialog.SetInitialDir(root);
            dialog.SetFilter("Zip|*.zip");
            dialog.SetFormWidth(556);
            dialog.SetFormHeight(428);
            dialog.SetFormSplitterPos(163);
            dialog.SetOptions(dialog.Options() | ptofShowTree);
            driver.PressEscape([&](TForm& form) {
                TMvFrmOpenDlg& frm = Frm(form);
                frm.ViewBtnClick(frm.DetailsBtn);
                EXPECT_TRUE(frm.DetailsBtn->Down());
                EXPECT_FALSE(frm.ListBtn->Down());
                EXPECT_TRUE(frm.Details1Mitm->Checked());
                // Every row names its type, as the explorer pane does.
                TMvShellList& list = *frm.MvShellList1;
                ASSERT_GT(list.RowCount(), 0);
                // Column 2 holds the type name, which must not be empty in any row.
                for (int row = 0; row < list.RowCount(); ++row) EXPECT_FALSE(list.CellText(row, 2).empty()) << row;
                EXPECT_TRUE(SaveControlImage(form, folder + "/save-details-" + code + ".png"));
            });
            dialog.Execute();
        }
    }
    // The last language's file being present shows that the loop ran through all three languages.
    EXPECT_TRUE(fs::exists(folder + "/open-tree-es.png"));
    // The text locale is cleared so the es_ES setting from the last loop does not reach later
    // tests.
    desktop::SetTextLocale("");
}

} // namespace
} // namespace mv
