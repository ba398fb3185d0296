/*
 * Runs the archive-open dialog through a replaceable runner, and keeps the file dialogs' size,
 * splitter, tree and view in the settings file. RunOpenArchiveDialog calls the runner given to
 * SetOpenArchiveDialogRunner when one is set, else builds the program's own dialog.
 * KeepDialogGeometry hooks the dialog's form events: on show the geometry is read and the form
 * prepared, on close the geometry is written back. The same ini file is read and written each
 * time, so every dialog shares one geometry.
 */
#include "app/dialogs/OpenArchiveDialog.h"

#include "app/settings/Options.h"
#include "controls/shell/ShellCombo.h"
#include "controls/shell/ShellList.h"
#include "controls/shell/ShellUtils.h"
#include "controls/shell/dialogs/MvOpenDlg.h"
#include "controls/shell/dialogs/Splitter.h"
#include "platform/AppPaths.h"
#include "platform/IniFile.h"
#include "platform/desktop/ShellNamespace.h"
#include "platform/ui/Buttons.h"

#include <vector>

namespace mv {

namespace {

// Built on first call and empty until a runner is set; an empty runner selects the program's
// dialog.
TOpenArchiveDialogRunner& Runner() {
    static TOpenArchiveDialogRunner runner;
    return runner;
}

void RestoreGeometry(TMvFrmOpenDlg& form) {
    const platform::IniFile ini(platform::IniFilePath());
    const TDialogGeometry g = ReadDialogGeometry(ini, ScreenWidth());
    form.SetWindowState(g.Maximized ? TWindowState::wsMaximized : TWindowState::wsNormal);
    // Left and Top stay where the form put them; only the size comes from the settings.
    form.SetBounds(form.Left(), form.Top(), g.Width, g.Height);
    form.MvSplitter1->SetPosition(g.Split);
    form.ShowTreeBtn->SetDown(g.Tree);
    // Setting the button down does not run its handler, so the click is called by hand to make the
    // form follow the restored tree state.
    form.ShowTreeBtnClick(form.ShowTreeBtn);
    form.ViewBtnClick(g.List ? form.ListBtn : form.DetailsBtn);
}

// What the main window does to the dialog as it shows: a dialog given no start folder
// (neither a folder nor a name in one) opens on the drives, and the buttons show the
// hand cursor.
void PrepareForm(TMvFrmOpenDlg& form, bool noStartFolder) {
    if (noStartFolder) {
        TIdList drives;
        // When the drives folder cannot be read, the combo keeps whatever folder it already had.
        if (Succeeded(GetSpecialFolderPidl(desktop::csidlDrives, drives))) {
            form.MvShellCombo1->CurrentFolder().SetPidl(drives);
            form.MvShellCombo1->FlushPendingSync(true);
        }
    }
    for (TControl* button : std::initializer_list<TControl*>{
             form.OpenBtn, form.CancelBtn, form.UpOneLevelBtn, form.ListBtn, form.DetailsBtn,
             form.CreateNewFolderBtn, form.ShowTreeBtn, form.ShowDesktopBtn})
        button->SetCursor(TCursor::crHandPoint);
}

void SaveGeometry(TMvFrmOpenDlg& form) {
    TDialogGeometry g;
    const TWindowPlacement placement = form.GetWindowPlacement();
    // The normal-position rectangle gives the restored size, so a maximised window stores its size
    // before maximising, e.g. Left 100 and Right 740 give Width 640.
    g.Width = placement.rcNormalPosition.Right - placement.rcNormalPosition.Left;
    g.Height = placement.rcNormalPosition.Bottom - placement.rcNormalPosition.Top;
    g.Maximized = form.WindowState() == TWindowState::wsMaximized;
    g.Split = form.MvSplitter1->Position();
    g.Tree = form.ShowTreeBtn->Down();
    g.List = form.ListBtn->Down();
    platform::IniFile ini(platform::IniFilePath());
    WriteDialogGeometry(ini, g);
}

// The program's open dialog: one file, the filter's first entry.
bool RunProgramDialog(TForm*, const TOpenArchiveRequest& request, std::string& fileName) {
    // The owner argument is ignored; the dialog lives on the stack for the one run.
    TMvOpenDlg dialog(nullptr);
    dialog.SetOptions(ptofFileMustExist | ptofHideReadOnly | ptofPathMustExist | ptofAllowTree | ptofShowTree |
                      ptofShowHints | ptofShowHidden);
    dialog.SetFilter(request.Filter);
    // Filter indexes count from 1, so this is the filter's first entry.
    dialog.SetFilterIndex(1);
    dialog.SetInitialDir(request.InitialDir);
    dialog.SetTitle(request.Title);
    // The hooks capture this local dialog by reference, which is valid because they only fire
    // inside Execute below.
    KeepDialogGeometry(dialog);
    // Cancel, or Open with no file, leaves fileName untouched.
    if (!dialog.Execute() || dialog.Files().empty()) return false;
    fileName = dialog.Files().front();
    return true;
}

} // namespace

void SetOpenArchiveDialogRunner(TOpenArchiveDialogRunner runner) {
    Runner() = std::move(runner);
}

void KeepDialogGeometry(TMvFileDlg& dialog) {
    // The capture is by reference, so the dialog must outlive every show of its form.
    dialog.OnFormShow = [&dialog](TObject* sender) {
        // A sender that is not the open-dialog form is ignored.
        if (auto* form = dynamic_cast<TMvFrmOpenDlg*>(sender)) {
            const auto& names = dialog.Files();
            RestoreGeometry(*form);
            // No start folder means an empty InitialDir and either no name or a first name without
            // '/': "a.zip" opens on the drives, "/home/a.zip" does not.
            PrepareForm(*form, dialog.InitialDir().empty() &&
                                   (names.empty() || names.front().find('/') == std::string::npos));
        }
    };
    dialog.OnFormClose = [](TObject* sender) {
        if (auto* form = dynamic_cast<TMvFrmOpenDlg*>(sender)) SaveGeometry(*form);
    };
}

bool RunOpenArchiveDialog(TForm* owner, const TOpenArchiveRequest& request, std::string& fileName) {
    // An installed runner replaces the dialog entirely; the program's dialog is not shown.
    if (Runner()) return Runner()(owner, request, fileName);
    return RunProgramDialog(owner, request, fileName);
}

} // namespace mv
