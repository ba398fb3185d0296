#include "app/CompositionRoot.h"

#include "app/ProgramMain.h"
#include "app/commands/CommandLine.h"
#include "app/common/Help.h"
#include "app/common/LangStr.h"
#include "app/common/MessageBox.h"
#include "app/session/ProgramStart.h"
#include "archive/framework/ZipCommon.h"
#include "platform/desktop/Mime.h"

#include <cstdlib>
#include <fstream>
#include <span>

namespace mv {

namespace {

// Writes the name of every sound the program plays to a file, one a line, instead of
// playing it: what a run played can be read afterwards (MORVELAN_SOUND_LOG).
class TSoundLog : public TSoundBackEnd {
public:
    explicit TSoundLog(std::string path) : FPath(std::move(path)) {}
    bool IsPlaying() override { return false; }
    bool Start(const std::string& name, std::span<const uint8_t>) override {
        std::ofstream out(FPath, std::ios::app);
        out << name << "\n";
        return static_cast<bool>(out);
    }

private:
    std::string FPath;
};

} // namespace

std::function<std::string(const std::string&)> MimeFileTypeNames(int32_t languageBase) {
    const std::string language = languageBase == lbPortuguese ? "pt_BR" : languageBase == lbSpanish ? "es" : "en";
    return [language](const std::string& name) { return MimeTypeComment(name, language); };
}

TProgramParts ProgramParts() {
    TProgramParts parts;
    parts.LanguageBase = StartLanguageBase([](const char* name) { return std::getenv(name); });
    parts.FileTypeName = MimeFileTypeNames(parts.LanguageBase);
    if (const char* log = std::getenv("MORVELAN_SOUND_LOG"); log && *log)
        parts.Sound = std::make_unique<TSoundLog>(log);
    parts.ShellPrompts = {
        [](const std::string& text) { return ShowMessageBox(text, mkQuestion, mbYesNo, 0, -1, -1) == mrYes; },
        [](const std::string& text) { ShowMessageBox(text, mkWarning, mbOKOnly, 0, -1, -1); }};
    parts.Help = ShowHelp;
    // Started from a file manager (no terminal), the verbs' errors are shown in a box;
    // they always go to the error stream as well.
    if (!HasTerminal() && DisplayVisible())
        parts.VerbErrors = [](const std::string& text) {
            ShowMessageBox(text, mkError, mbOKOnly, 0, -1, -1);
        };
    return parts;
}

TMainWindowParts ComposeProgram(TProgramParts parts) {
    SetLanguageBase(parts.LanguageBase);
    SetFileTypeNameHook(std::move(parts.FileTypeName));
    if (parts.Sound) SetSoundBackEnd(std::move(parts.Sound));
    SetShellPrompts(std::move(parts.ShellPrompts));
    SetHelpHandler(std::move(parts.Help));
    SetVerbErrorHandler(std::move(parts.VerbErrors));
    return ProgramWindowParts(std::move(parts.Window));
}

} // namespace mv
