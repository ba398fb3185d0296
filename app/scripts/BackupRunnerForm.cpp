#include "app/scripts/BackupRunnerForm.h"

#include "app/common/ExecuteFile.h"
#include "app/common/LangStr.h"
#include "app/common/MessageBox.h"
#include "app/common/StrUtils.h"
#include "app/common/FormBuild.h"
#include "app/scripts/ScriptRun.h"
#include "app/dialogs/SmallPromptDialogs.h"
#include "app/session/ArchiveList.h"
#include "platform/DriveInfo.h"
#include "platform/FileSystem.h"
#include "platform/ui/StdControls.h"

namespace mv {

namespace {

// A size in K with its thousands marked as the language marks them; below 1 K the
// exact bytes (a 38-byte run reads "38 bytes", not "0 K").
std::string KText(uint64_t bytes) {
    if (bytes < 1024) return std::to_string(bytes) + " " + LoadLangStr(4803);
    return FormatThousands(static_cast<int64_t>(bytes / 1024)) + " K";
}

// A box's caption on its first line and its figure on the second, so that neither
// is broken at an arbitrary blank.
std::string BoxText(int caption, const std::string& figure) {
    return platform::Trim(LoadLangStr(caption)) + ":\n" + figure;
}

// Why a run ended with errors: the archive operation's failure, else the last warning
// line of the run (what stopped it comes last).
std::string ErrorReason(const TRunRecord& r, const std::vector<std::string>& warnings) {
    const std::vector<std::string> runLevel = RunLevelWarnings(r);
    if (!runLevel.empty()) return runLevel.front();
    for (auto line = warnings.rbegin(); line != warnings.rend(); ++line)
        if (!platform::Trim(*line).empty()) return *line;
    return {};
}

} // namespace

TFrmExecuta::TFrmExecuta(TComponent* owner, TBackupRunner& runner) : TForm(owner), FRunner(runner) {
    SetName("FrmExecuta");
    SetScaled(false);
    SetBorderStyle(TFormBorderStyle::bsDialog);
    SetPosition(TPosition::poScreenCenter);
    SetClientWidth(460);
    SetClientHeight(284);
    SetCaption(LoadLangStr(327));

    ArquivoZipEdit = AddControl<TEdit>(*this, *this, "ArquivoZipEdit", 10, 10, 400, 21);
    ArquivoZipEdit->SetTextValue(runner.ArquivoZip());
    DialogBtn = AddControl<TButton>(*this, *this, "DialogBtn", 415, 10, 35, 21);
    DialogBtn->SetCaption("...");
    OrigemEdit = AddControl<TEdit>(*this, *this, "OrigemEdit", 10, 40, 440, 21);
    OrigemEdit->SetReadOnly(true);
    ArquivoEdit = AddControl<TEdit>(*this, *this, "ArquivoEdit", 10, 66, 440, 21);
    ArquivoEdit->SetReadOnly(true);
    TArqLbl = AddControl<TLabel>(*this, *this, "TArqLbl", 10, 96, 140, 16);
    TArqLbl->SetCaption(LoadLangStr(324));
    TBackupLbl = AddControl<TLabel>(*this, *this, "TBackupLbl", 160, 96, 140, 16);
    TBackupLbl->SetCaption(LoadLangStr(325));
    TUnidadeLbl = AddControl<TLabel>(*this, *this, "TUnidadeLbl", 310, 96, 140, 16);
    TUnidadeLbl->SetCaption(LoadLangStr(326));
    // After a run each box shows its caption and, on a second line, its figure.
    // The captions above sized the labels to their text: each box gets its whole
    // width back.
    for (TLabel* l : {TArqLbl, TBackupLbl, TUnidadeLbl}) {
        l->SetAutoSize(false);
        l->SetWordWrap(true);
        l->SetBounds(l->Left(), l->Top(), 140, 36);
    }
    ProgressBar1 = AddControl<TProgressBar>(*this, *this, "ProgressBar1", 10, 140, 440, 18);
    StatusLabel = AddControl<TLabel>(*this, *this, "StatusLabel", 10, 166, 440, 16);
    // Under the status, after a run with errors: the reason, on up to three lines.
    ReasonLabel = AddControl<TLabel>(*this, *this, "ReasonLabel", 10, 186, 440, 16);
    ReasonLabel->SetAutoSize(false);
    ReasonLabel->SetWordWrap(true);
    ReasonLabel->SetBounds(10, 186, 440, 50);
    ReasonLabel->SetCaption("");
    IniciaBtn = AddControl<TButton>(*this, *this, "IniciaBtn", 10, 244, 120, 27);
    IniciaBtn->SetCaption(LoadLangStr(330));
    IniciaBtn->SetDefault(true);
    CancelaBtn = AddControl<TButton>(*this, *this, "CancelaBtn", 140, 244, 120, 27);
    CancelaBtn->SetCaption(LoadLangStr(11));
    CancelaBtn->SetHint(LoadLangStr(184));
    CancelaBtn->SetCancel(true);
    NavegaBtn = AddControl<TButton>(*this, *this, "NavegaBtn", 300, 244, 150, 27);
    NavegaBtn->SetCaption(LoadLangStr(328));

    IniciaBtn->OnClick = [this](TObject*) { IniciaBtnClick(); };
    CancelaBtn->OnClick = [this](TObject*) { CancelaBtnClick(); };
    NavegaBtn->OnClick = [this](TObject*) { NavegaBtnClick(); };

    runner.OnStatus = [this](const std::string& text) { StatusLabel->SetCaption(text); };
    runner.OnProgress = [this](const std::string& file, int percent) {
        OrigemEdit->SetTextValue(platform::DirectoryOf(file));
        ArquivoEdit->SetTextValue(platform::NameOf(file) + " (" + std::to_string(percent) + "%)");
        ProgressBar1->SetPosition(percent);
    };
    runner.OnError = [](const std::string& text) { ShowMessageBox(text, mkError, mbOKOnly, 0, -1, -1); };
    // The disks of a spanned set are asked for with the new-disk prompt, whose browse
    // button looks at the archive's disk.
    runner.AskDisk = [this](const std::string& text) {
        return ShowNextDiskPrompt(text, platform::Trim(ArquivoZipEdit->Text())) == mrOk;
    };
    runner.AskYesNo = [](const std::string& text) {
        return ShowMessageBox(text, mkQuestion, mbYesNo, 0, -1, -1) == mrYes;
    };
    runner.ProcessMessages = [] {
        if (Application) Application->ProcessMessages();
    };
}

void TFrmExecuta::ArquivoZipEditExit() {
    ArquivoZipEdit->SetTextValue(
        TBackupRunner::ArquivoZipEditExit(ArquivoZipEdit->Text(), FRunner.Options().SelfExtracting));
}

void TFrmExecuta::IniciaBtnClick() {
    if (FRunner.Running()) return;
    FRunner.SetArquivoZip(ArquivoZipEdit->Text());
    ArquivoZipEdit->SetEnabled(false);
    NavegaBtn->SetEnabled(false);
    IniciaBtn->SetEnabled(false);
    CancelaBtn->SetCaption(LoadLangStr(121));
    CancelaBtn->SetHint(LoadLangStr(332));
    ReasonLabel->SetCaption("");
    FRunner.Run();
    const TRunRecord& r = FRunner.Record();
    // A run that wrote no archive has no sizes to show: its boxes keep their captions.
    const bool written = r.Status != rsCancelled;
    TArqLbl->SetCaption(written ? BoxText(324, KText(r.TotalSize)) : LoadLangStr(324));
    TBackupLbl->SetCaption(written ? BoxText(325, KText(r.PackedSize)) : LoadLangStr(325));
    TUnidadeLbl->SetCaption(BoxText(326, KText(r.FreeK * 1024)));
    StatusLabel->SetCaption(FRunner.StatusText().empty() && r.Status == rsErrors ? LoadLangStr(340)
                                                                                 : FRunner.StatusText());
    ReasonLabel->SetCaption(r.Status == rsErrors ? ErrorReason(r, FRunner.WarningLines()) : std::string());
    CancelaBtn->SetCaption(LoadLangStr(11));
    CancelaBtn->SetHint(LoadLangStr(184));
    ArquivoZipEdit->SetEnabled(true);
    NavegaBtn->SetEnabled(true);
    IniciaBtn->SetEnabled(true);
    // A file of the user's kept off its disk is named where the user sees it.
    std::string kept;
    for (const std::string& note : FRunner.KeptNotes()) kept += (kept.empty() ? "" : "\n\n") + note;
    if (!kept.empty()) ShowMessageBox(kept, mkWarning, mbOKOnly, 0, -1, -1);
}

void TFrmExecuta::CancelaBtnClick() {
    if (FRunner.Running()) {
        if (ShowMessageBox(LoadLangStr(346), mkQuestion, mbYesNo, 0, -1, -1) == mrYes) FRunner.Cancel();
        return;
    }
    FExitCode = ecRunnerClosed;
    Close();
}

void TFrmExecuta::NavegaBtnClick() {
    if (!platform::DriveAvailable(platform::Trim(ArquivoZipEdit->Text()))) {
        ShowMessageBox(LoadLangStr(652), mkError, mbOKOnly, 0, -1, -1);
        return;
    }
    ExecuteFile(platform::DirectoryOf(ArquivoZipEdit->Text()), "", "", 1);
}

} // namespace mv
