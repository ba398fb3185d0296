/*
 * Holds the installer wizard's state: its settings, its page step and the editor for one text
 * slot. Resets load defaults from the language strings, and TextEntries gives each text slot its
 * tree caption and default. The four group nodes (0, 5, 13, 19) can never be opened in the editor.
 * In basic mode pages 3..7 are skipped both ways. SelectText copies a slot into the editor and
 * LeaveEditor writes it back, so LeaveEditor must run before another slot is selected or the edit
 * is lost.
 */
#include "app/packager/SfxWizard.h"

#include "app/common/LangStr.h"
#include "app/common/SfxPlaceholders.h"
#include "platform/AppPaths.h"
#include "platform/FileSystem.h"

namespace mv {

namespace {

// Per entry of the text array: its tree caption and its default text (string
// numbers); group nodes have the marker as their default.
struct TTextEntry {
    int Caption;
    int Default;
};
// SfxDefaultText loads any non-zero default, so after a reset the group nodes' slots hold this
// marker string's text.
constexpr int Marker = 510;
// Index order matters: MakeSfxSetup reads slots by number (20..32 as buttons, for example). Slot 4
// has no default (empty text), and slot 20 has no caption (0).
constexpr std::array<TTextEntry, SfxTextCount> TextEntries = {{
    {526, Marker}, {527, 470}, {528, 471}, {529, 472}, {530, 0},                                     // messages
    {531, Marker}, {532, 473}, {533, 474}, {534, 475}, {535, 476}, {536, 477}, {537, 478}, {538, 479}, // questions
    {539, Marker}, {540, 480}, {541, 481}, {542, 482}, {543, 483}, {544, 484},                         // phrases
    {545, Marker}, {0, 187},   {546, 121}, {547, 284}, {548, 425}, {549, 485}, {550, 232}, {551, 233}, // buttons
    {552, 287},    {553, 486}, {554, 487}, {555, 172}, {556, 488}, {557, 489},
}};

} // namespace

// Must match the Marker rows of TextEntries.
bool IsSfxGroupNode(int index) {
    return index == 0 || index == 5 || index == 13 || index == 19;
}

int SfxTextCaption(int index) {
    return index >= 0 && index < SfxTextCount ? TextEntries[static_cast<size_t>(index)].Caption : 0;
}

std::string SfxDefaultText(int index) {
    if (index < 0 || index >= SfxTextCount) return {};
    const int n = TextEntries[static_cast<size_t>(index)].Default;
    return n ? LoadLangStr(n) : std::string();
}

// Item 2 gives string 567; an item out of range gives 0.
int SfxFolderMenuCaption(int item) {
    return item >= 0 && item < SfxFolderMenuCount ? 565 + item : 0;
}

std::string SfxFolderMenuPlaceholder(int item) {
    // Items 3..5 use language-dependent folder names. Any other item gives empty text, so
    // AppendPlaceholder then adds nothing.
    switch (item) {
    case 0: return "<Windows>/";
    case 1: return "<WindowsSystem>/";
    case 2: return "<Temp>/";
    case 3: return LoadLangStr(505) + "/";
    case 4: return LoadLangStr(502) + "/";
    case 5: return LoadLangStr(503) + "/";
    case 6: return "<HD>/";
    default: return {};
    }
}

// An empty archive name leaves Destino empty.
TSfxWizard::TSfxWizard() {
    ResetWizard({});
}

std::string TSfxWizard::DefaultIcon() {
    // When the icon is not found, the path it would have in the resource folder is still used.
    const std::string icon = platform::FindResource("sp.ico");
    return icon.empty() ? platform::JoinPath(platform::ResourceDir(), "sp.ico") : icon;
}

void TSfxWizard::ResetPages() {
    auto& s = FSettings;
    s.ModificaPasta = s.CriarPasta = s.BarraProgresso = true;
    s.PerguntarSobrescrever = true;
    s.SempreSobrescrever = s.NuncaSobrescrever = false;
    s.NenhumaProtecao = true;
    s.ProtecaoComSenha = s.ProtecaoExclusiva = false;
    s.Senha.clear();
    // Each slot, group nodes included, gets its default, so earlier edits are discarded.
    for (int i = 0; i < SfxTextCount; ++i) s.Textos[static_cast<size_t>(i)] = SfxDefaultText(i);
    s.GrupoProgramas = false;
    s.TituloRegistro.clear();
    s.Extensoes = false;
    s.MostrarTexto = false;
    s.ExecutarAplicacao = false;
    s.Instalacao = false;
    s.Icone = DefaultIcon();
    FEditorIndex = -1;
    FEditorEnabled = false;
    FEditorText.clear();
}

// Only a full reset touches the title, the introduction, the grids' header rows and the
// destination. ResetPages, used on a mode change, leaves them as they are.
void TSfxWizard::ResetWizard(const std::string& archiveName) {
    FSettings = TSfxSettings();
    FSettings.Titulo = LoadLangStr(467);
    FSettings.Introducao = {LoadLangStr(468)};
    ResetPages();
    FSettings.ProgramGroupGrid[0] = {LoadLangStr(513), LoadLangStr(514)};
    FSettings.ExtensaoGrid[0] = {LoadLangStr(515), LoadLangStr(513), LoadLangStr(516)};
    FSettings.Destino = archiveName.empty() ? std::string() : ReplaceExt(archiveName, SfxExtension);
    FStep = 1;
}

void TSfxWizard::Forward() {
    if (FStep >= 8) return;
    ++FStep;
    // Basic mode: from 2, stepping to 3 lands on 8.
    if (Basic() && FStep == 3) FStep = 8;
}

void TSfxWizard::Back() {
    if (FStep <= 1) return;
    --FStep;
    // Basic mode: from 8, stepping to 7 lands on 2.
    if (Basic() && FStep == 7) FStep = 2;
}

std::string TSfxWizard::Caption() const {
    if (FStep == 8) return LoadLangStr(512);
    // In basic mode step 2 shows string 511 followed by "2..2"; step 8 shows only string 512.
    return LoadLangStr(511) + " " + std::to_string(FStep) + (Basic() ? "..2" : "..7");
}

void TSfxWizard::ChooseBasicMode() {
    FSettings.ModoBasico = true;
    FSettings.ModoProfissional = false;
    ResetPages();
}

void TSfxWizard::ChooseProfessionalMode() {
    FSettings.ModoBasico = false;
    FSettings.ModoProfissional = true;
    ResetPages();
}

// Group nodes are known by their place in the tree, not by their text: a text
// loaded from a settings file of another language must not make them editable.
void TSfxWizard::SelectText(int index) {
    if (index < 0 || index >= SfxTextCount || IsSfxGroupNode(index)) {
        FEditorIndex = -1;
        FEditorEnabled = false;
        FEditorText.clear();
        return;
    }
    FEditorIndex = index;
    FEditorEnabled = true;
    FEditorText = FSettings.Textos[static_cast<size_t>(index)];
}

void TSfxWizard::LeaveEditor() {
    // Nothing is written while a group node or no slot is selected.
    if (FEditorIndex >= 0 && FEditorEnabled) FSettings.Textos[static_cast<size_t>(FEditorIndex)] = FEditorText;
}

std::string& TSfxWizard::FolderTargetText(TSfxFolderTarget target) {
    switch (target) {
    case TSfxFolderTarget::Readme: return FSettings.ArquivoTexto;
    case TSfxFolderTarget::Application: return FSettings.Aplicacao;
    case TSfxFolderTarget::Parameters: return FSettings.Parametros;
    case TSfxFolderTarget::DefaultFolder: break;
    }
    // DefaultFolder, and any value not listed, edits PastaDefault.
    return FSettings.PastaDefault;
}

void TSfxWizard::AppendPlaceholder(TSfxFolderTarget target, int item) {
    FolderTargetText(target) += SfxFolderMenuPlaceholder(item);
}

void TSfxWizard::SetExecutarAplicacao(bool on) {
    FSettings.ExecutarAplicacao = on;
    // Instalacao is cleared with the option, since MakeSfxSetup reads it only when an application
    // is to run.
    if (!on) FSettings.Instalacao = false;
}

void TSfxWizard::SetDestinationFromDialog(const std::string& path) {
    FSettings.Destino = ReplaceExt(path, SfxExtension);
}

} // namespace mv
