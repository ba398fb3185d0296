/*
 * Saves the packager wizard's settings to an INI-style .smp file and loads them back into the
 * wizard. SaveSmpFile writes every value through Encode, so line breaks become "<br>" and values
 * with blank or quoted ends are wrapped in quotes. LoadSmpFile reads through TReader, which falls
 * back to the wizard's current value for each missing key, so a partial file changes only what it
 * names. Loading calls the wizard's mode and ExecutarAplicacao setters before reading the fields
 * that depend on them. The overwrite choice, the intro lines and the grid rows are replaced only
 * when the file holds them.
 */
#include "app/packager/SmpFile.h"

#include "app/common/SfxPlaceholders.h"
#include "app/scripts/ScriptFiles.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "platform/TextTools.h"

#include <algorithm>
#include <cctype>

namespace mv {

namespace {

// Flags are stored as "1" or "0"; TReader::Flag treats only an exact "1" as true.
const char* Flag(bool on) {
    return on ? "1" : "0";
}

using platform::Trim;

// A value as written: line breaks as "<br>", quoted when blanks or quotes at its ends would be lost.
std::string Encode(const std::string& value) {
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        // A CR LF pair yields one "<br>": the CR is skipped here and the LF emits it. So "a\r\nb"
        // and "a\nb" both become "a<br>b", while two lone CRs give two "<br>".
        if (value[i] == '\r' && i + 1 < value.size() && value[i + 1] == '\n') continue;
        if (value[i] == '\r' || value[i] == '\n') out += "<br>";
        else out += value[i];
    }
    // Quoting is needed when the first or last character is a blank, or when the value already
    // starts and ends with a quote. A leading blank as in " x" gets wrapped in quotes, and a value
    // already in quotes gets a second pair. An empty value is never quoted, and a trailing line
    // break is already "<br>" here, so it does not trigger quoting.
    const bool edge = !out.empty() && (std::isspace(static_cast<unsigned char>(out.front())) ||
                                       std::isspace(static_cast<unsigned char>(out.back())) ||
                                       (out.size() >= 2 && out.front() == '"' && out.back() == '"'));
    return edge ? "\"" + out + "\"" : out;
}

// Turns each "<br>" back into CR LF, undoing only the break part of Encode. LoadSmpFile applies it
// to the Passo6 texts alone.
std::string DecodeBreaks(const std::string& value) {
    std::string out = value;
    // Searching again from the start cannot loop, because the inserted CR LF holds none of the
    // characters of "<br>".
    for (size_t at; (at = out.find("<br>")) != std::string::npos;) out.replace(at, 4, "\r\n");
    return out;
}

// Read-only view of a .smp file that tells a missing key from an empty one, so each load step can
// keep the wizard's current value.
class TReader {
public:
    explicit TReader(const std::string& path) : ini(path) {}
    // The value, or current when the key is missing.
    std::string Text(const char* section, const std::string& key, const std::string& current) const {
        if (!ini.ValueExists(section, key)) return current;
        return LegacyLineToUtf8(ini.ReadString(section, key, current));
    }
    bool Flag(const char* section, const std::string& key, bool current) const {
        if (!ini.ValueExists(section, key)) return current;
        // A present key is true only when it reads exactly "1"; "true", " 1" or an empty value all
        // give false.
        return ini.ReadString(section, key, "") == "1";
    }
    bool Has(const char* section, const std::string& key) const { return ini.ValueExists(section, key); }

private:
    platform::IniFile ini;
};

// "a|b|c" split at the first "|" into columns; a value without "|" gives an
// empty first column and the whole value in the second.
template <size_t N>
void SplitRow(const std::string& value, std::array<std::string, N>& row) {
    // Each of the first N-1 columns takes the text up to the next bar, and the last column takes
    // whatever remains, bars included. With N = 3, "a|b|c|d" gives {"a", "b", "c|d"} and "a|b"
    // gives {"a", "b", ""}.
    std::string rest = value;
    for (size_t c = 0; c < N; ++c) {
        if (c + 1 == N) {
            row[c] = rest;
            break;
        }
        const size_t bar = rest.find('|');
        if (bar == std::string::npos) {
            // Without a bar at all the value is the second column; a later
            // part without one fills its column and leaves the rest empty.
            for (size_t k = c; k < N; ++k) row[k] = "";
            // With N = 2, "a" gives {"", "a"}; with N = 3, "x" gives {"", "x", ""}.
            row[c == 0 ? 1 : c] = rest;
            return;
        }
        row[c] = rest.substr(0, bar);
        rest = rest.substr(bar + 1);
    }
}

} // namespace

// Returns the name actually written: path with its extension replaced by .smp. Raises
// EIniFileException when a new file cannot be created or given its mode.
std::string SaveSmpFile(const TSfxWizard& wizard, const std::string& path) {
    const std::string name = ReplaceExt(path, ".smp");
    const TSfxSettings& s = wizard.Settings();
    // It may hold a password: readable by its owner only (the writes keep the mode).
    if (!platform::Exists(name)) {
        // Only a file that does not yet exist is created and set to 0600; an existing file keeps
        // the mode it has.
        try {
            platform::Fs().Open(name, platform::OpenMode::CreateNew)->Close();
            platform::Fs().SetPermissions(name, 0600);
        } catch (const platform::FileError&) {
            throw platform::EIniFileException("Unable to write to " + name);
        }
    }
    platform::IniFile ini(name);
    auto put = [&ini](const char* section, const std::string& key, const std::string& value) {
        ini.WriteString(section, key, Encode(value));
    };
    put("Passo1", "ModoBasico", Flag(s.ModoBasico));
    put("Passo1", "ModoProfissional", Flag(s.ModoProfissional));
    put("Passo1", "Versao16", Flag(s.Versao16));
    put("Passo1", "Versao32", Flag(s.Versao32));
    put("Passo3", "Titulo", s.Titulo);
    put("Passo3", "PastaDefault", s.PastaDefault);
    // Lines go to Introducao0, Introducao1 and so on, and the key after the last one holds the
    // "EndOfLines" sentinel. Three lines use keys 0 to 2 and key 3 ends the list; an empty list
    // writes just Introducao0 = EndOfLines.
    size_t line = 0;
    for (; line < s.Introducao.size(); ++line) put("Passo3", "Introducao" + std::to_string(line), s.Introducao[line]);
    put("Passo3", "Introducao" + std::to_string(line), "EndOfLines");
    put("Passo4", "ModificarPasta", Flag(s.ModificaPasta));
    put("Passo4", "CriarPasta", Flag(s.CriarPasta));
    put("Passo4", "BarraProgresso", Flag(s.BarraProgresso));
    // The three overwrite keys are written only when one of them is set. LoadSmpFile reads the
    // group only when one of the keys is present, so a file with none of them leaves the wizard's
    // choice untouched.
    if (s.PerguntarSobrescrever || s.SempreSobrescrever || s.NuncaSobrescrever) {
        put("Passo4", "PerguntarSobrescrever", Flag(s.PerguntarSobrescrever));
        put("Passo4", "SempreSobrescrever", Flag(s.SempreSobrescrever));
        put("Passo4", "NuncaSobrescrever", Flag(s.NuncaSobrescrever));
    }
    put("Passo5", "RgNenhumaProtecao", Flag(s.NenhumaProtecao));
    put("Passo5", "RgProtecaoComSenha", Flag(s.ProtecaoComSenha));
    put("Passo5", "RgProtecaoExclusiva", Flag(s.ProtecaoExclusiva));
    // The password is stored only while password protection is chosen; otherwise an empty Senha
    // replaces any earlier one in the file.
    put("Passo5", "Senha", s.ProtecaoComSenha ? s.Senha : "");
    // Each message text is keyed by its index, M0 upward, the same index LoadSmpFile uses to match
    // it back.
    for (size_t i = 0; i < s.Textos.size(); ++i) put("Passo6", "M" + std::to_string(i), s.Textos[i]);
    put("Passo7", "GrupoProgramas", Flag(s.GrupoProgramas));
    put("Passo7", "Titulo", s.GrupoProgramas ? s.TituloRegistro : "");
    put("Passo7", "Extensoes", Flag(s.Extensoes));
    // Grid rows 1 to 10 are written as bar-joined columns, two for programs and three for
    // extensions; row 0 is neither written nor read back.
    for (size_t i = 1; i <= 10; ++i)
        put("Passo7", "P" + std::to_string(i), s.ProgramGroupGrid[i][0] + "|" + s.ProgramGroupGrid[i][1]);
    for (size_t i = 1; i <= 10; ++i)
        put("Passo7", "E" + std::to_string(i),
            s.ExtensaoGrid[i][0] + "|" + s.ExtensaoGrid[i][1] + "|" + s.ExtensaoGrid[i][2]);
    put("Passo8", "MostrarTexto", Flag(s.MostrarTexto));
    // Texto, Aplicacao and Parametros are blanked when their option is off, as are the password
    // and the Passo7 Titulo.
    put("Passo8", "Texto", s.MostrarTexto ? s.ArquivoTexto : "");
    put("Passo8", "ExecutarAplicacao", Flag(s.ExecutarAplicacao));
    put("Passo8", "Aplicacao", s.ExecutarAplicacao ? s.Aplicacao : "");
    put("Passo8", "Parametros", s.ExecutarAplicacao ? s.Parametros : "");
    put("Passo8", "Install", Flag(s.Instalacao));
    // Icone and Destino are trimmed before writing; other values keep their blanks, which Encode
    // protects with quotes.
    put("Passo8", "Icone", Trim(s.Icone));
    put("Final", "Destino", Trim(s.Destino));
    return name;
}

bool LoadSmpFile(TSfxWizard& wizard, const std::string& path) {
    // The extension test ignores case: "Setup.Smp" and "SETUP.SMP" both pass. A wrong extension, a
    // path that cannot be stat'ed or a directory returns false before any setting is touched.
    std::string ext = path.size() >= 4 ? path.substr(path.size() - 4) : "";
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::toupper(c); });
    platform::FileInfo info;
    if (ext != ".SMP" || !platform::Fs().StatTarget(path, info) || info.IsDirectory) return false;
    const TReader r(path);
    TSfxSettings& s = wizard.Settings();

    // Choosing a mode acts like clicking it: pages 3 to 7 go back to their defaults first.
    if (r.Flag("Passo1", "ModoBasico", false)) wizard.ChooseBasicMode();
    // When both mode flags are set, the professional mode is chosen last and wins.
    if (r.Flag("Passo1", "ModoProfissional", false)) wizard.ChooseProfessionalMode();
    s.Versao16 = r.Flag("Passo1", "Versao16", s.Versao16);
    // Versao32's fallback uses Versao16 as already loaded, and the check below forces exactly one
    // version. Both set leaves only Versao16; neither set turns Versao32 on.
    s.Versao32 = r.Flag("Passo1", "Versao32", s.Versao32 && !s.Versao16);
    if (s.Versao16 == s.Versao32) s.Versao32 = !s.Versao16;

    s.Titulo = r.Text("Passo3", "Titulo", s.Titulo);
    // The intro is replaced only when Introducao0 exists. A missing key reads as an empty line
    // rather than ending the list, so the loop stops at "EndOfLines" or after SmpMaxIntroLines
    // lines.
    if (r.Has("Passo3", "Introducao0")) {
        s.Introducao.clear();
        for (int i = 0; i < SmpMaxIntroLines; ++i) {
            const std::string line = r.Text("Passo3", "Introducao" + std::to_string(i), "");
            if (line == "EndOfLines") break;
            s.Introducao.push_back(line);
        }
    }
    s.PastaDefault = r.Text("Passo3", "PastaDefault", s.PastaDefault);

    s.ModificaPasta = r.Flag("Passo4", "ModificarPasta", s.ModificaPasta);
    s.CriarPasta = r.Flag("Passo4", "CriarPasta", s.CriarPasta);
    s.BarraProgresso = r.Flag("Passo4", "BarraProgresso", s.BarraProgresso);
    // If any overwrite key is present, each absent one becomes false rather than keeping its
    // current value.
    if (r.Has("Passo4", "PerguntarSobrescrever") || r.Has("Passo4", "SempreSobrescrever") ||
        r.Has("Passo4", "NuncaSobrescrever")) {
        s.PerguntarSobrescrever = r.Flag("Passo4", "PerguntarSobrescrever", false);
        s.SempreSobrescrever = r.Flag("Passo4", "SempreSobrescrever", false);
        s.NuncaSobrescrever = r.Flag("Passo4", "NuncaSobrescrever", false);
    }

    s.NenhumaProtecao = r.Flag("Passo5", "RgNenhumaProtecao", s.NenhumaProtecao);
    s.ProtecaoComSenha = r.Flag("Passo5", "RgProtecaoComSenha", s.ProtecaoComSenha);
    // A blank or missing password leaves the current Senha unchanged, and so does one read while
    // password protection is off. The test uses ProtecaoComSenha as just loaded.
    const std::string senha = Trim(r.Text("Passo5", "Senha", ""));
    if (!senha.empty() && s.ProtecaoComSenha) s.Senha = senha;
    s.ProtecaoExclusiva = r.Flag("Passo5", "RgProtecaoExclusiva", s.ProtecaoExclusiva);

    // Group nodes keep their marker whatever the file holds.
    for (size_t i = 0; i < s.Textos.size(); ++i)
        if (!IsSfxGroupNode(static_cast<int>(i)))
            s.Textos[i] = DecodeBreaks(r.Text("Passo6", "M" + std::to_string(i), s.Textos[i]));

    s.GrupoProgramas = r.Flag("Passo7", "GrupoProgramas", s.GrupoProgramas);
    if (s.GrupoProgramas) s.TituloRegistro = r.Text("Passo7", "Titulo", s.TituloRegistro);
    s.Extensoes = r.Flag("Passo7", "Extensoes", s.Extensoes);
    // Grid rows are read only while their option is on, and a blank row keeps the current one. A
    // non-blank row goes through SplitRow, which overwrites every column of that row.
    for (size_t i = 1; i <= 10; ++i) {
        if (s.GrupoProgramas) {
            const std::string v = r.Text("Passo7", "P" + std::to_string(i), "");
            if (!Trim(v).empty()) SplitRow(v, s.ProgramGroupGrid[i]);
        }
        if (s.Extensoes) {
            const std::string v = r.Text("Passo7", "E" + std::to_string(i), "");
            if (!Trim(v).empty()) SplitRow(v, s.ExtensaoGrid[i]);
        }
    }

    s.MostrarTexto = r.Flag("Passo8", "MostrarTexto", s.MostrarTexto);
    if (s.MostrarTexto) s.ArquivoTexto = r.Text("Passo8", "Texto", s.ArquivoTexto);
    // ExecutarAplicacao goes through the wizard's setter, and the test below reads
    // s.ExecutarAplicacao as the setter left it. Aplicacao, Parametros and Install are read only
    // when it is on, although Install is always saved.
    wizard.SetExecutarAplicacao(r.Flag("Passo8", "ExecutarAplicacao", s.ExecutarAplicacao));
    if (s.ExecutarAplicacao) {
        s.Aplicacao = r.Text("Passo8", "Aplicacao", s.Aplicacao);
        s.Parametros = r.Text("Passo8", "Parametros", s.Parametros);
        s.Instalacao = r.Flag("Passo8", "Install", s.Instalacao);
    }
    // A missing or unreadable icon falls back to the default one; the load goes on.
    const std::string icon = Trim(r.Text("Passo8", "Icone", ""));
    s.Icone = icon.empty() || !platform::Exists(icon) ? TSfxWizard::DefaultIcon() : icon;

    // Destino is loaded untrimmed, though SaveSmpFile trims it.
    s.Destino = r.Text("Final", "Destino", s.Destino);
    return true;
}

} // namespace mv
