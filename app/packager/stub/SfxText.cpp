/*
 * Helpers for the installer's text: reading the environment, splitting text into lines or
 * shell-style arguments, expanding percent codes in folder paths and in messages, the translated
 * messages, choosing the language and turning a name into a desktop id. Each message table holds
 * three texts, and InstallerLanguage casts an index found in WrongPasswordTexts straight to
 * TSfxLanguage, so every table's order has to match that enum's values. Messages carry codes such
 * as %f, %d and %n, which ExpandMessageCodes fills from the values it is given.
 */
#include "app/packager/stub/SfxText.h"

#include "platform/FileSystem.h"
#include "platform/TextTools.h"
#include "platform/XdgFolders.h"

#include <cctype>
#include <cstdlib>
#include <random>
#include <sstream>
#include <unistd.h>

namespace mv::sfx {

namespace {

// Returns an eight-character name of lowercase letters and digits that does not yet exist in
// parent, or in the working folder when parent is empty, drawing again until one is free. The
// generator is seeded once per process.
std::string RandomName(const std::string& parent) {
    static std::mt19937 random(std::random_device{}());
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (;;) {
        std::string name;
        for (int i = 0; i < 8; ++i) name += letters[random() % 36];
        if (!platform::Exists(platform::JoinPath(parent.empty() ? "." : parent, name))) return name;
    }
}

} // namespace

// An unset variable reads the same as an empty one.
std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Keeps every line that is not blank after trimming. The line is kept untrimmed apart from a
// trailing carriage return, so CRLF text splits the same as LF text.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!platform::Trim(line).empty()) out.push_back(line);
    }
    return out;
}

// Backslashes always become slashes, so a backslash never escapes a code. Codes are
// case-insensitive, and a percent sign that ends the text is copied as it is.
std::string ExpandFolderCodes(const std::string& text, const std::string& selfFolder) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        if (ch == '\\') {
            out += '/';
            continue;
        }
        if (ch != '%' || i + 1 >= text.size()) {
            out += ch;
            continue;
        }
        const char code = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i + 1])));
        std::string value;
        bool known = true;
        switch (code) {
        case '%': value = "%"; break;
        case 'e': value = selfFolder; break;
        case 't': value = Env("TMPDIR").empty() ? "/tmp" : Env("TMPDIR"); break;
        // The random name is chosen to be free in the folder built up so far. For example, "%T\%R"
        // with TMPDIR unset gives "/tmp/" first, then a name that is not yet in /tmp. Trailing
        // slashes are stripped, but a lone "/" is kept.
        case 'r': {
            std::string parent = out;
            while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
            value = RandomName(parent);
            break;
        }
        case 's': value = platform::HomeDir() + "/.local/lib"; break;
        case 'w': value = platform::XdgDataHome(); break;
        case 'v': value = platform::HomeDir(); break;
        case 'p': value = platform::HomeDir() + "/.local/opt"; break;
        default: known = false;
        }
        // An unknown code copies only the percent sign, and the following character is handled by
        // the next pass of the loop.
        if (!known) {
            out += ch;
            continue;
        }
        out += value;
        // Skips the code letter just consumed.
        ++i;
    }
    return out;
}

// %c and %s are tested before the values map, so a caller cannot override them. If values has no
// entry for d, e, f or n, that code is dropped: "disk #%n" with {'n', "2"} gives "disk #2", and
// without it gives "disk #". Any other unknown code keeps both characters.
std::string ExpandMessageCodes(const std::string& text, const std::map<char, std::string>& values) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%' || i + 1 >= text.size()) {
            out += text[i];
            continue;
        }
        const char code = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i + 1])));
        if (code == '%') {
            out += '%';
        } else if (code == 'c') {
            // The buffer starts zeroed and gethostname may fill at most one byte less than its
            // size, so the name stays terminated even when it is cut short.
            char host[256] = {};
            gethostname(host, sizeof host - 1);
            out += host;
        } else if (code == 's') {
        } else if (const auto it = values.find(code); it != values.end()) {
            out += it->second;
        } else if (code == 'd' || code == 'e' || code == 'f' || code == 'n') {
        } else {
            out += text[i];
            continue;
        }
        ++i;
    }
    return out;
}

std::vector<std::string> SplitArguments(const std::string& text) {
    std::vector<std::string> args;
    std::string current;
    bool inWord = false;
    char quote = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        if (quote) {
            if (ch == quote) quote = 0;
            else if (ch == '\\' && quote == '"' && i + 1 < text.size() &&
                     std::string("\"\\$`").find(text[i + 1]) != std::string::npos)
                current += text[++i];
            else current += ch;
        } else if (ch == '\'' || ch == '"') {
            quote = ch;
            inWord = true;
        } else if (ch == '\\' && i + 1 < text.size()) {
            current += text[++i];
            inWord = true;
        } else if (ch == ' ' || ch == '\t' || ch == '\n') {
            if (inWord) args.push_back(current);
            current.clear();
            inWord = false;
        } else {
            current += ch;
            inWord = true;
        }
    }
    if (inWord) args.push_back(current);
    return args;
}

// These texts also serve as the language marker in InstallerLanguage, so an entry here cannot
// change without changing that test as well.
const std::array<const char*, 3> WrongPasswordTexts = {
    "A senha está errada. Digite-a novamente.", "The password is wrong. Type it again.",
    "La contraseña es incorrecta. Escríbala de nuevo."};

const std::array<const char*, 3> QuietNextDiskTexts = {
    "O instalador não pode pedir o disco #%n quando executado com --quiet: ele precisa do arquivo %f desse "
    "disco. Nada foi instalado.",
    "The installer cannot ask for disk #%n when run with --quiet: it needs the file %f from that disk. "
    "Nothing was installed.",
    "El instalador no puede pedir el disco #%n cuando se ejecuta con --quiet: necesita el archivo %f de ese "
    "disco. No se instaló nada."};

const std::array<const char*, 3> CutShortTexts = {
    "O instalador %f está danificado: ele termina antes do primeiro arquivo. Nada foi instalado.",
    "The installer %f is damaged: it ends before its first file. Nothing was installed.",
    "El instalador %f está dañado: termina antes de su primer archivo. No se instaló nada."};

const std::array<const char*, 3> QuietPasswordTexts = {
    "Este instalador precisa de uma senha, que não pode ser pedida com --quiet. Nada foi instalado.",
    "This installer needs a password, which cannot be asked for with --quiet. Nothing was installed.",
    "Este instalador necesita una contraseña, que no se puede pedir con --quiet. No se instaló nada."};

const std::array<const char*, 3> DiskFullTexts = {
    "O disco está cheio: não foi possível gravar o arquivo %f em %d. O que esta instalação havia gravado foi removido.",
    "The disk is full: the file %f could not be written in %d. What this installation had written was removed.",
    "El disco está lleno: no se pudo grabar el archivo %f en %d. Se eliminó lo que esta instalación había grabado."};

const std::array<const char*, 3> ReplacedStayTexts = {
    "Estes arquivos já existiam e ficam substituídos:",
    "These files were there before and stay replaced:",
    "Estos archivos ya existían y quedan reemplazados:"};

const std::array<const char*, 3> SameDiskTexts = {
    "O disco na unidade ainda é o que acabou de ser lido: coloque o próximo disco.",
    "The disk in the drive is still the one just read: put in the next disk.",
    "El disco en la unidad sigue siendo el que se acaba de leer: ponga el siguiente disco."};

const std::array<const char*, 3> EarlierDiskTexts = {
    "O disco na unidade contém uma parte anterior deste instalador: coloque o próximo disco.",
    "The disk in the drive holds an earlier part of this installer: put in the next disk.",
    "El disco en la unidad contiene una parte anterior de este instalador: ponga el siguiente disco."};

const std::array<const char*, 3> NoDiskTexts = {
    "Não há disco na unidade: coloque o próximo disco.",
    "There is no disk in the drive: put in the next disk.",
    "No hay ningún disco en la unidad: ponga el siguiente disco."};

const std::array<const char*, 3> LaterDiskTexts = {
    "O disco na unidade contém uma parte posterior deste instalador: coloque os discos na ordem.",
    "The disk in the drive holds a later part of this installer: put in the disks in their order.",
    "El disco en la unidad contiene una parte posterior de este instalador: ponga los discos en su orden."};

const std::array<const char*, 3> NotOnDiskTexts = {
    "O disco na unidade não contém o arquivo %f: coloque o próximo disco deste instalador.",
    "The disk in the drive does not hold the file %f: put in the next disk of this installer.",
    "El disco en la unidad no contiene el archivo %f: ponga el siguiente disco de este instalador."};

// Picks the language in this order: a wrong-password text that matches a table entry exactly, then
// the override variable, then the first non-empty value among LANGUAGE, LC_ALL, LC_MESSAGES and
// LANG. A locale counts as Portuguese or Spanish only by a lowercase "pt" or "es" prefix, so "C"
// or "fr_FR" gives English.
TSfxLanguage InstallerLanguage(const std::string& wrongPasswordText) {
    for (size_t i = 0; i < WrongPasswordTexts.size(); ++i)
        if (wrongPasswordText == WrongPasswordTexts[i]) return static_cast<TSfxLanguage>(i);
    const auto ofLocale = [](const std::string& locale) {
        if (locale.rfind("pt", 0) == 0) return TSfxLanguage::slPortuguese;
        if (locale.rfind("es", 0) == 0) return TSfxLanguage::slSpanish;
        return TSfxLanguage::slEnglish;
    };
    const std::string forced = platform::Trim(Env("MORVELAN_LANG"));
    // Three fixed values of the override select a language directly. Any other non-empty value is
    // read as a locale name.
    if (forced == "10000") return TSfxLanguage::slPortuguese;
    if (forced == "20000") return TSfxLanguage::slEnglish;
    if (forced == "50000") return TSfxLanguage::slSpanish;
    if (!forced.empty()) return ofLocale(forced);
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        std::string value = Env(name);
        value = value.substr(0, value.find(':')); // LANGUAGE lists several, the first wins
        if (!value.empty()) return ofLocale(value);
    }
    return TSfxLanguage::slEnglish;
}

// Lowercases letters and digits and turns each run of other characters into one hyphen. Leading
// separators are dropped and trailing ones trimmed, so "My App 2.0!" gives "my-app-2-0". A name
// with no letters or digits gives "installer", and the result is cut to 40 characters.
std::string DesktopId(const std::string& name) {
    std::string out;
    for (unsigned char ch : name) {
        if (std::isalnum(ch)) out += static_cast<char>(std::tolower(ch));
        else if (!out.empty() && out.back() != '-') out += '-';
    }
    while (!out.empty() && out.back() == '-') out.pop_back();
    return out.empty() ? "installer" : out.substr(0, 40);
}
} // namespace mv::sfx
