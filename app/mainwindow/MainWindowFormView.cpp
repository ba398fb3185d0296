// The main window as the view the archive opener and the operations fill: the
// virtual list's count, sort and selection, the column widths, the status bar,
// the commands' enabled state, the busy cursor, the progress window and the
// prompts of a running operation.
#include "app/mainwindow/MainWindowForm.h"

#include "app/common/MessageBox.h"
#include "app/dialogs/SmallPromptDialogs.h"
#include "app/mainwindow/ExplorerPane.h"
#include "controls/listview/ExtListView.h"
#include "controls/toolkit/docking/ToolDock.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/Edits.h"
#include "platform/ui/Labels.h"
#include "platform/ui/Panels.h"

#include <algorithm>
#include <unordered_map>

namespace mv {

// ---- the view ---------------------------------------------------------------------------

void TFormPrincipal::SetVirtualItemCount(int count) {
    ArquivosLv->SetVirtualItemCount(count, 2);
}

int TFormPrincipal::CurrentSortColumn() const {
    return ArquivosLv->CurrentSortColumn();
}

bool TFormPrincipal::CurrentSortAscending() const {
    // What the list view's sort event would say: the inverse of its flag.
    return !ArquivosLv->CurrentSortAscending();
}

std::vector<int> TFormPrincipal::SelectedItems() const {
    std::vector<int> items;
    for (int i = ArquivosLv->GetNextItemIndex(-1, 4, 16); i >= 0; i = ArquivosLv->GetNextItemIndex(i, 4, 16))
        items.push_back(i);
    return items;
}

void TFormPrincipal::ClearSelection() {
    ArquivosLv->ClearSelection();
}

void TFormPrincipal::BeginListUpdate() {
    ArquivosLv->BeginUpdate();
}

void TFormPrincipal::EndListUpdate() {
    ArquivosLv->EndUpdate();
}

void TFormPrincipal::AutoSizeColumns() {
    TCanvas canvas;
    canvas.Font().Assign(ArquivosLv->Font());
    // A text is as wide as its characters, each measured once: a large archive has
    // nine texts per row to measure, and measuring each whole text costs far more.
    std::array<int, 128> ascii;
    ascii.fill(-1);
    std::unordered_map<std::string, int> others;
    const auto textWidth = [&](const std::string& text) {
        int width = 0;
        for (size_t i = 0; i < text.size();) {
            const auto lead = static_cast<unsigned char>(text[i]);
            if (lead < 0x80) {
                int& w = ascii[lead];
                if (w < 0) w = canvas.TextWidth(std::string(1, static_cast<char>(lead)));
                width += w;
                ++i;
                continue;
            }
            const size_t n = std::min(text.size() - i, size_t(lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1));
            const std::string character = text.substr(i, n);
            auto it = others.find(character);
            if (it == others.end()) it = others.emplace(character, canvas.TextWidth(character)).first;
            width += it->second;
            i += n;
        }
        return width;
    };
    const auto widths = FList.AutoColumnWidths(textWidth);
    ArquivosLv->BeginUpdate();
    for (int i = 0; i < ArchiveColumnCount; ++i) {
        TListColumn* column = ArquivosLv->Columns()[i];
        int width = widths[static_cast<size_t>(i)];
        // A shown column is never narrower than its title with room for the sort arrow.
        if (width > 0) width = std::max(width, textWidth(column->Caption()) + 24);
        column->SetWidth(width);
    }
    ArquivosLv->EndUpdate();
}

void TFormPrincipal::SetStatusText(const std::string& text) {
    const bool simple = !text.empty();
    StatusSimple->SetCaption(text);
    StatusSimpleFrame->SetVisible(simple);
    // Hidden from the last and shown from the first, the panels keep their places.
    if (simple)
        for (auto it = StatusFrames.rbegin(); it != StatusFrames.rend(); ++it) (*it)->SetVisible(false);
    else
        for (TPanel* p : StatusFrames) p->SetVisible(true);
    StatusBar1->Repaint();
}

void TFormPrincipal::SetStatusPanels(const std::array<std::string, 5>& panels) {
    for (size_t i = 0; i < panels.size(); ++i) StatusPanels[i]->SetCaption(panels[i]);
    StatusBar1->Repaint();
}

std::string TFormPrincipal::StatusPanelText(int index) const {
    return StatusPanels.at(static_cast<size_t>(index))->Caption();
}

std::string TFormPrincipal::StatusSimpleText() const {
    return StatusSimpleFrame->Visible() ? StatusSimple->Caption() : std::string();
}

bool TFormPrincipal::StatusSimpleMode() const {
    return StatusSimpleFrame->Visible();
}

void TFormPrincipal::SetCaption(const std::string& caption) {
    TControl::SetCaption(caption);
}

void TFormPrincipal::EnableCommands(const TCommandState& state) {
    if (FCommandsHeld) {
        // Applied when the running operation ends and gives the commands back.
        FHeldCommandState = std::make_unique<TCommandState>(state);
        return;
    }
    for (TMenuItem* item : {mnuAdicionar1, Excluir1}) item->SetEnabled(state.CanAdd);
    AdicionarBtn->SetEnabled(state.CanAdd);
    for (TMenuItem* item : {Extrair1, Visualizar1, AntiVirus1, Sfx1, Email1}) item->SetEnabled(state.CanExtract);
    for (TSpeedButton* b : {ExtrairBtn, AntiVirusBtn, ExecutaveisBtn, EmailBtn}) b->SetEnabled(state.CanExtract);
    mnuFecharArquivo1->SetEnabled(state.CanClose);
    if (FExplorer) FExplorer->SyncCommandButtons();
}

void TFormPrincipal::SetBusyCursor(bool busy) {
    FBusy = busy ? FBusy + 1 : (FBusy > 0 ? FBusy - 1 : 0);
    SetCursor(FBusy > 0 ? TCursor::crHourGlass : TCursor::crDefault);
    if (!busy) ArquivosLv->SetFocus();
}

void TFormPrincipal::ShowProgressWindow(bool visible) {
    // A new operation: a password asked now is asked for the first time.
    if (visible) FPasswordAskedFor.reset();
    // Each operation shows its progress in the middle of the screen.
    if (visible && !ProgressWindow->Visible() && ProgressWindow->Floating()) {
        TForm* host = ProgressWindow->FloatingHost();
        host->SetBounds((ScreenWidth() - host->Width()) / 2, (ScreenHeight() - host->Height()) / 2, host->Width(),
                        host->Height());
    }
    ProgressWindow->SetVisible(visible);
}

bool TFormPrincipal::ProgressWindowShown() const {
    return ProgressWindow->Visible();
}

void TFormPrincipal::SetProgressCaption(const std::string& text) {
    ProgressWindow->SetCaption(text);
}

void TFormPrincipal::SetProgressFolder(const std::string& text) {
    // Shown as a path of this system: "/" between folders, none at the end.
    std::string folder = text;
    std::replace(folder.begin(), folder.end(), '\\', '/');
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    ProgressFolderLbl->SetCaption(folder);
}

void TFormPrincipal::SetProgressFile(const std::string& text) {
    ProgressFileLbl->SetCaption(text);
}

void TFormPrincipal::SetProgressMessage(const std::string& text) {
    ProgressMessageLbl->SetCaption(text);
}

void TFormPrincipal::SetProgressPercent(int percent) {
    if (ProgressBar->Position() == percent) return;
    ProgressBar->SetPosition(percent);
    // Painted now: a run of many small files lets no paint event through between them.
    if (ProgressWindow->Visible()) ProgressBar->Repaint();
}

void TFormPrincipal::ProcessMessages() {
    if (Application) Application->ProcessMessages();
}

int TFormPrincipal::ShowMessage(const std::string& text, uint8_t kind, uint16_t buttons) {
    return ShowMessageBox(text, kind, buttons, 0, -1, -1);
}

int TFormPrincipal::AskPassword(const std::string& entryName, std::string& password) {
    TFrmSenha form(nullptr);
    form.SetCaption(entryName);
    // The same entry asked for again in one operation: the password typed was wrong.
    if (FPasswordAskedFor && *FPasswordAskedFor == entryName) form.ShowWrongPassword();
    FPasswordAskedFor = entryName;
    const int result = form.ShowModal();
    if (result == 1) password = form.SenhaEdit->Text();
    return result;
}

int TFormPrincipal::AskOverwrite(const std::string& title, const std::string& folder, const std::string& existingSize,
                                 const std::string& existingTime, const std::string& newSize,
                                 const std::string& newTime) {
    TfrmOverwrite form(nullptr);
    form.TituloLbl->SetCaption(title);
    form.PastaLbl->SetCaption(folder);
    form.TamanhoOriginalLbl->SetCaption(existingSize);
    form.DataOriginalLbl->SetCaption(existingTime);
    form.TamanhoDestinoLbl->SetCaption(newSize);
    form.DataDestinoLbl->SetCaption(newTime);
    return form.ShowModal();
}

} // namespace mv
