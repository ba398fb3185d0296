// The messages the user reads when an operation fails or is cancelled: each names its
// cause in the program's language, and the English and Spanish texts hold no
// Portuguese.
#include "app/operations/OperationMessages.h"
#include "app/common/LangStr.h"
#include "app/common/MessageBox.h"
#include "archive/framework/ArcDetect.h"
#include "archive/framework/ArcErrors.h"
#include "archive/framework/ArcType.h"
#include "platform/ui/Form.h"
#include "platform/ui/ModalDriver.h"
#include "tests/support/DesktopFixture.h"
#include "tests/support/TestSupport.h"
#include "vendorzip/VendorZip.h"
#include "zipwriter/ZipEngineTypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>

namespace mv {
namespace {

class LanguageScope {
public:
    // Saves the language base in force, then switches to the one given. The destructor puts the
    // saved base back when the scope ends, so each loop iteration, and the tests after it, start
    // from the base found before.
    explicit LanguageScope(int32_t base) : FSaved(LanguageBase()) { SetLanguageBase(base); }
    ~LanguageScope() { SetLanguageBase(FSaved); }

private:
    int32_t FSaved;
};

using TWarnings = std::vector<std::pair<std::string, int>>;

// Wraps ExtractResultText with a fixed destination folder and the fixed argument "x", so a case
// only supplies its code, warnings, target state and cancel flag. The message kind comes back
// through kindOut when one is given; with the default null the kind is dropped.
std::string Extract(int code, const TWarnings& warnings, TTargetState target, bool cancelled,
                    uint8_t* kindOut = nullptr) {
    uint8_t kind = 0;
    std::string text = ExtractResultText(code, warnings, "/home/ana/destino", target, cancelled, "x", kind);
    if (kindOut) *kindOut = kind;
    return text;
}

// Words that give a Portuguese text away.
bool LooksPortuguese(const std::string& text) {
    // A plain case-sensitive substring search, which is why both the lower and capitalised forms
    // are listed. Words such as "ção" are matched as their UTF-8 byte sequences. One hit is enough
    // to return true.
    for (const char* word : {"ção", "ões", "não", "Não", "arquivo", "Arquivo", "senha", "Senha", "pasta",
                             "Pasta", "gravação", "usuário", "Usuário"})
        if (text.find(word) != std::string::npos) return true;
    return false;
}

// Name labels failures and, after hyphenation, names the screenshot files. Text is called afresh
// under each language, so its strings load in that language. Expected is indexed in the order
// Portuguese, English, Spanish, matching the bases array in the test below.
struct TMessageCase {
    const char* Name;
    std::function<std::string()> Text;
    // Words that must appear, in Portuguese, English and Spanish.
    std::array<std::vector<std::string>, 3> Expected;
};

// A text with its "%s" filled.
std::string Substituted(int number, const std::string& value) {
    // Only the first "%s" is replaced, and a text without one comes back unchanged. For example,
    // Substituted(4940, "4") must yield a text holding "4 entradas" in Portuguese.
    std::string text = LoadLangStr(number);
    if (const size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, value);
    return text;
}

// The table is a function-local static, built on the first call. Its lambdas run only when a test
// calls them, so every LoadLangStr inside them reads the language active at that moment, not at
// construction.
const std::vector<TMessageCase>& Cases() {
    static const std::vector<TMessageCase> cases = {
        {"read-only target",
         [] {
             return Extract(vzr::CannotMakeFolder, {}, {true, false}, false);
         },
         {{{"permissão negada", "/home/ana/destino"},
           {"permission denied", "/home/ana/destino"},
           {"permiso denegado", "/home/ana/destino"}}}},
        {"full disk",
         [] {
             return Extract(vzr::WriteFailed, {{"docs/grande.bin", vzr::WriteFailed}}, {false, true}, false);
         },
         {{{"Disco cheio", "docs/grande.bin"},
           {"Disk full", "docs/grande.bin"},
           {"Disco lleno", "docs/grande.bin"}}}},
        {"symbolic link",
         [] {
             return Extract(vzr::LinkSkipped, {{"bin/atalho", vzr::LinkSkipped}}, {}, false);
         },
         {{{"Links simbólicos não extraídos", "bin/atalho"},
           {"Symbolic links not extracted", "bin/atalho"},
           {"Enlaces simbólicos no extraídos", "bin/atalho"}}}},
        {"names leaving the folder",
         [] {
             // One relative name climbing out through ".." and one absolute name. Both must be
             // listed, together with the phrase about leaving the destination folder.
             return Extract(vzr::SomeSkipped,
                            {{"../fora.txt", vzr::BadEntry}, {"/etc/passwd", vzr::BadEntry}}, {}, false);
         },
         {{{"../fora.txt", "/etc/passwd", "pasta de destino"},
           {"../fora.txt", "/etc/passwd", "leave the destination folder"},
           {"../fora.txt", "/etc/passwd", "salen de la carpeta de destino"}}}},
        {"cancel",
         [] { return Extract(vzr::Aborted, {}, {}, true); },
         {{{"cancelada"}, {"cancelled"}, {"cancelada"}}}},
        {"wrong password",
         [] { return LoadLangStr(4413); },
         {{{"Senha incorreta"}, {"Wrong password"}, {"Contraseña incorrecta"}}}},
        {"missing stub",
         [] { return Extract(vzr::StubMissing, {}, {}, false); },
         {{{"(*.bin)"}, {"stub files could not be found"}, {"(*.bin)", "encontrar"}}}},
        {"read-only target told by the failed create",
         [] { return Extract(vzr::TargetDenied, {{"a.txt", vzr::TargetDenied}}, {}, false); },
         {{{"permissão negada", "/home/ana/destino"},
           {"permission denied", "/home/ana/destino"},
           {"permiso denegado", "/home/ana/destino"}}}},
        {"AES",
         [] { return Extract(vzr::AesEntry, {{"cofre/segredo.txt", vzr::AesEntry}}, {}, false); },
         {{{"A criptografia AES não é suportada", "cofre/segredo.txt"},
           {"AES encryption is not supported", "cofre/segredo.txt"},
           {"El cifrado AES no está soportado", "cofre/segredo.txt"}}}},
        {"ARC password",
         [] { return LocaliseRawTexts(ArcErrorMessage(arcerr::ArcEncrypted)); },
         {{{"ARC com senha não são suportados"},
           {"Password-protected ARC archives are not supported"},
           {"ARC con contraseña no están soportados"}}}},
        {"damaged ARC data",
         [] { return LocaliseRawTexts(LoadLangStr(25134)); },
         {{{"Número de bits incorreto"}, {"wrong password"}, {"contraseña errónea"}}}},
        {"tiny Z",
         [] {
             // This case yields a type name, not a message. It expects the same "GZip" in all
             // three languages, which is why the screenshot test skips it.
             TArcDetection d;
             DetectArcType((mvtest::CorpusDir() / "compress/tiny.data.Z").string(), 32000, d);
             return std::string(ArcTypeName(d.ArcType));
         },
         {{{"GZip"}, {"GZip"}, {"GZip"}}}},
        {"CAB full disk",
         [] { return WriterResultText(arcerr::DiskFull, "/media/usb/copia.cab"); },
         {{{"Disco cheio", "/media/usb/copia.cab"},
           {"Disk full", "/media/usb/copia.cab"},
           {"Disco lleno", "/media/usb/copia.cab"}}}},
        {"file not found",
         [] { return LocaliseRawTexts("Arquivo não encontrado"); },
         {{{"Arquivo não encontrado"}, {"File not found"}, {"Archivo no encontrado"}}}},
        {"not a zip",
         [] { return LocaliseRawTexts(ZipEngineText(183) + " (short)"); },
         {{{"Não é um arquivo Zip válido!"},
           {"Not a valid Zip file! (short)"},
           {"¡No es un archivo Zip válido!"}}}},
        {"unsupported type",
         [] { return LocaliseRawTexts(LoadLangStr(25242)); },
         {{{"Tipo de arquivo inválido ou não suportado para essa operação"},
           {"Invalid or unsupported file type"},
           {"no soportado"}}}},
        {"full disk of a writer",
         [] { return LocaliseRawTexts(ZipEngineText(204)); },
         {{{"Não há espaço o suficiente"}, {"disk full"}, {"disco lleno"}}}},
        {"65,535 files",
         [] { return LoadLangStr(25256); },
         {{{"65.534 entradas"}, {"65,534 entries"}, {"65.534 entradas"}}}},
        {"delete a folder",
         [] { return Substituted(4940, "4"); },
         {{{"4 entradas", "pastas"}, {"4 selected entries", "folders"}, {"4 entradas", "carpetas"}}}},
        {"gzip leaves out sub-folders",
         [] { return LoadLangStr(4941) + "\n/home/ana/src/sub/deeper/c.txt"; },
         {{{"GzipTar", "c.txt"}, {"GzipTar", "left out"}, {"GzipTar", "no se incluyeron"}}}},
        {"adding to an encrypted zip",
         [] { return LoadLangStr(4942); },
         {{{"sem criptografia"}, {"unencrypted"}, {"sin cifrar"}}}},
        {"names with control characters",
         [] { return Extract(vzr::SomeSkipped, {{"rel\x07" "at\x1b.txt", vzr::BadEntry}}, {}, false); },
         {{{"caracteres de controle", "rel\\x07at\\x1B.txt"},
           {"control characters", "rel\\x07at\\x1B.txt"},
           {"caracteres de control", "rel\\x07at\\x1B.txt"}}}},
        {"a damaged archive, a name a reader skipped",
         [] { return ReaderResultText("", true, {"/home/u/out/a.txt"}, {"bel\\x07.txt", "../up.txt"}); },
         {{{"/home/u/out/a.txt", "danificado", "bel\\x07.txt", "../up.txt"},
           {"/home/u/out/a.txt", "damaged", "bel\\x07.txt", "../up.txt"},
           {"/home/u/out/a.txt", "dañado", "bel\\x07.txt", "../up.txt"}}}},
        {"no program for the type",
         [] { return Substituted(4943, ".xyz"); },
         {{{"Nenhum programa", ".xyz"}, {"No program", ".xyz"}, {"programa", ".xyz"}}}},
    };
    return cases;
}

TEST(OperationMessages, EachCaseNamesItsCauseInEveryLanguage) {
    // The order must match the index of Expected in each case: 0 Portuguese, 1 English, 2 Spanish.
    const int32_t bases[] = {lbPortuguese, lbEnglish, lbSpanish};
    for (const TMessageCase& c : Cases())
        for (int language = 0; language < 3; ++language) {
            LanguageScope scope(bases[language]);
            const std::string text = c.Text();
            // Every expected word must occur as a substring; the failure output carries the case
            // name, the language index and the full text.
            for (const std::string& word : c.Expected[size_t(language)])
                EXPECT_NE(text.find(word), std::string::npos) << c.Name << " / " << language << ": " << text;
            // Index 0 is Portuguese itself, so the no-Portuguese check applies only to the English
            // and Spanish texts.
            if (language > 0) {
                EXPECT_FALSE(LooksPortuguese(text)) << c.Name << " / " << language << ": " << text;
            }
        }
}

TEST(OperationMessages, ScreenshotsOfEachBoxInTheThreeLanguages) {
    EnsureApplication();
    const std::string folder = mvtest::ScreenshotFolder("messages");
    const std::pair<int32_t, const char*> languages[] = {
        {lbPortuguese, "pt"}, {lbEnglish, "en"}, {lbSpanish, "es"}};
    for (const auto& [base, code] : languages) {
        LanguageScope scope(base);
        for (const TMessageCase& c : Cases()) {
            std::string name = c.Name;
            // Spaces are replaced first, then commas. "a damaged archive, a name a reader skipped"
            // becomes "a-damaged-archive--a-name-a-reader-skipped", and "65,535 files" becomes
            // "65-535-files". The comparisons below therefore use the hyphenated names.
            std::replace(name.begin(), name.end(), ' ', '-');
            std::replace(name.begin(), name.end(), ',', '-');
            if (name == "tiny-Z") continue; // a type, not a box: listed without a message
            const std::string text = c.Text();
            // The questions are drawn as the window asks them: a question with Yes and No.
            const bool question = name == "adding-to-an-encrypted-zip" || name == "delete-a-folder";
            // Cancel is shown as information, the two question cases as questions, and every other
            // case as an error. The kind also selects the caption checked after the box closes.
            const uint8_t kind = name == "cancel" ? mkInformation : question ? mkQuestion : mkError;
            TModalDriver driver;
            std::string shown;
            // The callback receives the shown form. It records its caption and saves its image
            // under the hyphenated case name and language code; the driver answers the box with
            // Enter.
            driver.PressEnter([&](TForm& f) {
                shown = f.Caption();
                EXPECT_TRUE(SaveControlImage(f, folder + "/" + name + "-" + code + ".png"));
            });
            ShowMessageBox(text, kind, question ? mbYesNo : mbOKOnly, 0, -1, -1);
            // The expected caption is the text numbered 289 plus the kind, so each kind value maps
            // to its own caption in the loaded language.
            EXPECT_EQ(shown, LoadLangStr(289 + kind)) << name;
        }
    }
}

TEST(OperationMessages, CancelIsInformationAndFailuresAreErrors) {
    uint8_t kind = 0;
    // The same kind variable is reused, and each call overwrites it. Cancellation is checked both
    // ways: by the cancelled flag here and by the PasswordCancelled code with the flag false.
    Extract(vzr::Aborted, {}, {}, true, &kind);
    EXPECT_EQ(kind, mkInformation);
    Extract(vzr::PasswordCancelled, {}, {}, false, &kind);
    EXPECT_EQ(kind, mkInformation);
    Extract(vzr::WriteFailed, {{"a", vzr::WriteFailed}}, {}, false, &kind);
    EXPECT_EQ(kind, mkError);
}

TEST(OperationMessages, LongListsAreCut) {
    TWarnings many;
    // There are 25 names, ../n0 to ../n24.
    for (int i = 0; i < 25; ++i) many.emplace_back("../n" + std::to_string(i), vzr::BadEntry);
    const std::string text = Extract(vzr::SomeSkipped, many, {}, false);
    // The text must list the first ten names, ../n0 to ../n9. The search uses "../n10" rather than
    // a shorter prefix, because "../n1" would also match ../n10 to ../n19. The rest are counted
    // instead of listed: 25 − 10 gives "(+15)".
    EXPECT_NE(text.find("../n9"), std::string::npos);
    EXPECT_EQ(text.find("../n10"), std::string::npos);
    EXPECT_NE(text.find("(+15)"), std::string::npos);
}

// A name reported twice (skipped, then warned about) is listed once; a name with
// control characters is named, escaped, with its own cause.
TEST(OperationMessages, SkippedNamesOnceAndControlCharactersNamed) {
    const std::string twice = Extract(vzr::SomeSkipped, {{"../a", vzr::BadEntry}, {"../a", vzr::BadEntry}}, {}, false);
    // When the first and the last occurrence are at the same position, the name occurs exactly
    // once.
    EXPECT_EQ(twice.find("../a"), twice.rfind("../a")) << twice;
    const std::string control =
        Extract(vzr::SomeSkipped, {{"bad\x01name.txt", vzr::BadEntry}, {"bad\x01name.txt", vzr::BadEntry}}, {}, false);
    // rfind with position 0 tests whether the text starts with string 4944. The control-character
    // cause must lead the message.
    EXPECT_EQ(control.rfind(LoadLangStr(4944), 0), 0u) << control;
    // The byte 0x01 must appear as the four escaped characters \x01, and the raw byte must not
    // appear at all. "bad" occurring once shows the duplicate entry was collapsed.
    EXPECT_NE(control.find("bad\\x01name.txt"), std::string::npos) << control;
    EXPECT_EQ(control.find('\x01'), std::string::npos);
    EXPECT_EQ(control.find("bad"), control.rfind("bad"));
}

TEST(OperationMessages, NamesThatLeaveTheFolder) {
    // Names that leave the folder: a parent step, one that climbs past its own folder, an absolute
    // path, a UNC path, a drive-letter path, and a bare "..".
    for (const char* name : {"../a", "a/../../b", "/etc/x", "\\\\srv\\x", "C:\\x", ".."})
        EXPECT_TRUE(NameLeavesFolder(name)) << name;
    // Names that stay inside: "..a", "a.." and "..." are not ".." components, and an empty name
    // does not leave the folder.
    for (const char* name : {"a/b", "..a/b", "a..", "a/.../b", ""})
        EXPECT_FALSE(NameLeavesFolder(name)) << name;
}

} // namespace
} // namespace mv
