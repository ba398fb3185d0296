/*
 * Converts TOptions to and from the ini texts: yes/no by SimNaoToBool, folder modes as numbers,
 * and the temporary folder normalised to end in "/". ReadOptions treats a file without GridLines
 * as a first run. WriteOptions always writes GridLines, so the next read is a normal one. Dialog
 * geometry lives in the "Menu Principal" section, with defaults chosen by the screen's width.
 */
#include "app/settings/Options.h"

#include "app/common/StrUtils.h"
#include "platform/FileSystem.h"

namespace mv {
namespace {

// Upper-cases ASCII letters only, so "sim" becomes "SIM" and other bytes are left as they are.
std::string OptionsUpper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// The default text, parsed by the same function, is also the fallback for a value that does not
// parse. The result is narrowed to int16_t.
int16_t ReadMode(const platform::IniFile& ini, const char* key, const char* defaultText) {
    return static_cast<int16_t>(
        StrToIntNoDots(ini.ReadString(OptionsSection, key, defaultText), StrToIntNoDots(defaultText, 0)));
}

// A missing key reads as "SIM", so every yes/no option read this way defaults to yes.
bool ReadYesNo(const platform::IniFile& ini, const char* key) {
    return SimNaoToBool(ini.ReadString(OptionsSection, key, "SIM"));
}

} // namespace

// " sim " and "t" are yes; "Y", "NAO" and "" are no.
bool SimNaoToBool(const std::string& text) {
    const std::string value = OptionsUpper(platform::Trim(text));
    return value == "S" || value == "T" || value == "V" || value == "SIM";
}

std::string BoolToSimNao(bool value) {
    return value ? "SIM" : "NAO";
}

std::string SystemTempFolder() {
    std::string folder = platform::Fs().TempDirectory();
    // "/tmp" becomes "/tmp/", and an empty system answer becomes "/".
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

std::string NormaliseTempFolder(const std::string& folder) {
    std::string value = platform::Trim(folder);
    // A blank option such as "   " means the system's folder; "  /var/x " becomes "/var/x/".
    if (value.empty()) return SystemTempFolder();
    if (value.back() != '/') value += '/';
    return value;
}

void ResetOptions(TOptions& options) {
    options.GridLines = true;
    options.Associacao = true;
    options.Sons = true;
    options.MenudeContexto = true;
    options.LarguraColuna = 0;
    // All three folder choices go back to pfLastUsed.
    options.PastaIniciar = options.PastaExtrair = options.PastaAdicionar = pfLastUsed;
    options.Visualizador.clear();
    options.Email.clear();
    options.PastaTemporaria = SystemTempFolder();
}

void ReadOptions(const platform::IniFile& ini, TOptions& options) {
    // Only a missing key marks a first run: a hand-edited or damaged value must not wipe
    // the user's viewer, scanner and folders.
    if (!ini.ValueExists(OptionsSection, "GridLines")) {
        ResetOptions(options);
        // The association question's "don't ask again" is written when it is
        // answered, before the window's options ever are: a first run ended then
        // (a logout) leaves it alone in the file, and the first-run values must
        // not turn it back at the next close.
        if (ini.ValueExists(OptionsSection, "Associacao")) options.Associacao = ReadYesNo(ini, "Associacao");
        return;
    }
    // The key is known to exist here, so the "" default is never used. An unreadable value reads
    // as no, not as the "SIM" default of the other switches.
    options.GridLines = SimNaoToBool(ini.ReadString(OptionsSection, "GridLines", ""));
    options.Associacao = ReadYesNo(ini, "Associacao");
    options.Sons = ReadYesNo(ini, "Sons");
    options.MenudeContexto = ReadYesNo(ini, "MenudeContexto");
    // The defaults "0" and "2" (pfLastUsed) match the struct's own, so an options file missing
    // these keys keeps them.
    options.LarguraColuna = ReadMode(ini, "LarguraColuna", "0");
    options.PastaIniciar = ReadMode(ini, "PastaIniciar", "2");
    options.PastaIniciarFixa = ini.ReadString(OptionsSection, "PastaIniciarFixa", "");
    options.UltimaPastaIniciar = ini.ReadString(OptionsSection, "UltimaPastaIniciar", "");
    options.PastaExtrair = ReadMode(ini, "PastaExtrair", "2");
    options.PastaExtrairFixa = ini.ReadString(OptionsSection, "PastaExtrairFixa", "");
    options.UltimaPastaExtrair = ini.ReadString(OptionsSection, "UltimaPastaExtrair", "");
    options.PastaAdicionar = ReadMode(ini, "PastaAdicionar", "2");
    options.PastaAdicionarFixa = ini.ReadString(OptionsSection, "PastaAdicionarFixa", "");
    options.UltimaPastaAdicionar = ini.ReadString(OptionsSection, "UltimaPastaAdicionar", "");
    options.Visualizador = ini.ReadString(OptionsSection, "Visualizador", "");
    options.Virus = ini.ReadString(OptionsSection, "Virus", "");
    options.VirusParametros = ini.ReadString(OptionsSection, "VirusParametros", "");
    options.Email = ini.ReadString(OptionsSection, "Email", "");
    // Even a value that is held without a final "/" comes back with one, and an empty value
    // becomes the system's folder.
    options.PastaTemporaria = NormaliseTempFolder(ini.ReadString(OptionsSection, "PastaTemporaria", ""));
}

void WriteOptions(platform::IniFile& ini, const TOptions& options) {
    auto text = [&](const char* key, const std::string& value) { ini.WriteString(OptionsSection, key, value); };
    text("GridLines", BoolToSimNao(options.GridLines));
    text("Associacao", BoolToSimNao(options.Associacao));
    text("Sons", BoolToSimNao(options.Sons));
    text("MenudeContexto", BoolToSimNao(options.MenudeContexto));
    text("LarguraColuna", std::to_string(options.LarguraColuna));
    text("PastaIniciar", std::to_string(options.PastaIniciar));
    text("PastaIniciarFixa", platform::Trim(options.PastaIniciarFixa));
    text("UltimaPastaIniciar", platform::Trim(options.UltimaPastaIniciar));
    text("PastaExtrair", std::to_string(options.PastaExtrair));
    text("PastaExtrairFixa", platform::Trim(options.PastaExtrairFixa));
    text("UltimaPastaExtrair", platform::Trim(options.UltimaPastaExtrair));
    text("PastaAdicionar", std::to_string(options.PastaAdicionar));
    text("PastaAdicionarFixa", platform::Trim(options.PastaAdicionarFixa));
    text("UltimaPastaAdicionar", platform::Trim(options.UltimaPastaAdicionar));
    text("Visualizador", platform::Trim(options.Visualizador));
    text("Virus", platform::Trim(options.Virus));
    text("VirusParametros", platform::Trim(options.VirusParametros));
    text("Email", options.Email);
    text("PastaTemporaria", options.PastaTemporaria);
}

TDialogGeometry ReadDialogGeometry(const platform::IniFile& ini, int screenWidth) {
    const bool small = screenWidth <= 700;
    TDialogGeometry g;
    // An unparsable or missing key falls back to the size default given for this screen width.
    auto number = [&](const char* key, int fallback) {
        return StrToIntNoDots(ini.ReadString(MainMenuSection, key, std::to_string(fallback)), fallback);
    };
    g.Height = number("DialogAltura", small ? 425 : 471);
    g.Width = number("DialogLargura", small ? 571 : 715);
    // Any non-zero number reads as maximized; the writer stores only "1" or "0".
    g.Maximized = number("DialogState", 0) != 0;
    g.Split = number("DialogSplit", small ? 159 : 211);
    // Both views default to "N", so they are off until saved otherwise.
    g.Tree = SimNaoToBool(ini.ReadString(MainMenuSection, "DialogArvore", "N"));
    g.List = SimNaoToBool(ini.ReadString(MainMenuSection, "DialogLista", "N"));
    return g;
}

void WriteDialogGeometry(platform::IniFile& ini, const TDialogGeometry& g) {
    ini.WriteString(MainMenuSection, "DialogAltura", std::to_string(g.Height));
    ini.WriteString(MainMenuSection, "DialogLargura", std::to_string(g.Width));
    ini.WriteString(MainMenuSection, "DialogState", g.Maximized ? "1" : "0");
    ini.WriteString(MainMenuSection, "DialogSplit", std::to_string(g.Split));
    ini.WriteString(MainMenuSection, "DialogArvore", BoolToSimNao(g.Tree));
    ini.WriteString(MainMenuSection, "DialogLista", BoolToSimNao(g.List));
}

} // namespace mv
