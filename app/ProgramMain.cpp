#include "app/ProgramMain.h"

#include "app/CompositionRoot.h"
#include "app/common/Help.h"
#include "app/common/LangStr.h"
#include "app/common/MessageBox.h"
#include "app/commands/CommandLine.h"
#include "app/mainwindow/MainWindowForm.h"
#include "app/session/ProgramStart.h"
#include "app/scripts/ScriptRun.h"
#include "app/shell/Install.h"
#include "controls/shell/ShellCommands.h"
#include "platform/AppPaths.h"
#include "platform/IniFile.h"
#include "platform/RegistryStore.h"
#include "platform/XDisplay.h"
#include "platform/ui/Form.h"
#include "platform/ui/StopSignals.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace mv {

namespace {

bool IsVerb(const std::string& arg, const char* verb) {
    if (arg.size() != std::char_traits<char>::length(verb)) return false;
    for (size_t i = 0; i < arg.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(arg[i])) != verb[i]) return false;
    return true;
}

// Strings of the start without a display.
constexpr int32_t sNeedsDisplay = 4002, sForMainWindow = 4003, sForScriptManager = 4004, sForCommand = 4005,
                  sForOpening = 4006, sDisplaySilent = 4970, sWaylandUnusable = 5040, sUsage = 5041,
                  sWaylandAskedUnusable = 5047;

std::string WithArgument(int32_t number, const std::string& argument) {
    std::string text = LoadLangStr(number);
    if (const size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, argument);
    return text;
}

// The platform plugin asked for in QT_QPA_PLATFORM, without its options; "" when none is.
std::string AskedPlugin() {
    const char* value = std::getenv("QT_QPA_PLATFORM");
    const std::string plugin = value ? value : "";
    return plugin.substr(0, plugin.find(':'));
}

// True when the toolkit can draw on the Wayland display named by WAYLAND_DISPLAY:
// its socket accepts a connection (a name kept from another session by a terminal
// multiplexer, "sudo -E" or "su -p" points at none) and the toolkit has the
// plugin for it. Otherwise the toolkit would try it, fail, and abort when no X
// display takes over.
bool WaylandUsable() {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return wayland && *wayland && platform::WaylandDisplayAnswers(wayland) && ToolkitHasPlatform("wayland");
}

// The X display named by DISPLAY when a start would use it and it does not
// answer (no server, or one that refuses this user); "" otherwise.
std::string SilentXDisplay() {
    const char* display = std::getenv("DISPLAY");
    const std::string plugin = AskedPlugin();
    if (!display || !*display) return {};
    if (!plugin.empty() && plugin != "xcb") return {};
    if (plugin.empty() && WaylandUsable()) return {};
    return platform::ProbeXDisplay(display) == platform::TXDisplayState::Answers ? std::string() : display;
}

} // namespace

bool DisplayAvailable() {
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    // A platform plugin that draws without a display server (offscreen, a frame
    // buffer, VNC) needs none of the variables.
    const std::string plugin = AskedPlugin();
    // An X display is taken only when its server accepts a connection: one that is
    // not running, or that refuses this user, would make the toolkit abort.
    const auto x = [&] {
        return set("DISPLAY") &&
               platform::ProbeXDisplay(std::getenv("DISPLAY")) == platform::TXDisplayState::Answers;
    };
    if (plugin == "xcb") return x();
    if (plugin.rfind("wayland", 0) == 0) return WaylandUsable();
    if (!plugin.empty()) return true;
    return WaylandUsable() || x();
}

bool DisplayVisible() {
    if (!DisplayAvailable()) return false;
    const char* plugin = std::getenv("QT_QPA_PLATFORM");
    const std::string name = plugin ? std::string(plugin).substr(0, std::string(plugin).find(':')) : "";
    return name != "offscreen" && name != "minimal";
}

std::string NoDisplayText(const TStartDecision& decision) {
    std::string purpose;
    if (decision.Kind == TStartKind::Verb && decision.Verb == "/S")
        purpose = LoadLangStr(sForScriptManager);
    else if (decision.Kind == TStartKind::Verb)
        purpose = WithArgument(sForCommand, decision.Verb);
    else if (decision.Kind == TStartKind::OpenArchive)
        purpose = WithArgument(sForOpening, decision.Archive);
    else
        purpose = LoadLangStr(sForMainWindow);
    // A display that is named but does not answer is named in the sentence.
    const std::string silent = SilentXDisplay();
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // Wayland asked for by QT_QPA_PLATFORM is the only display tried, whatever DISPLAY
    // names: the Wayland display is the one that does not answer.
    const bool waylandOnly = AskedPlugin().rfind("wayland", 0) == 0;
    if (silent.empty() && wayland && *wayland && (!display || !*display || waylandOnly)) {
        std::string text =
            WithArgument(display && *display ? sWaylandAskedUnusable : sWaylandUnusable, purpose);
        if (const size_t at = text.find("%w"); at != std::string::npos) text.replace(at, 2, wayland);
        return text;
    }
    if (silent.empty()) return WithArgument(sNeedsDisplay, purpose);
    std::string text = WithArgument(sDisplaySilent, purpose);
    if (const size_t at = text.find("%d"); at != std::string::npos) text.replace(at, 2, silent);
    return text;
}

bool HasTerminal() {
    if (const char* host = std::getenv("MORVELAN_FROM_FILE_MANAGER"); host && *host) return false;
    return isatty(STDIN_FILENO) || isatty(STDERR_FILENO);
}

std::string UsageText() {
    return LoadLangStr(sUsage);
}

void CreateProgramApplication(int& argc, char** argv) {
    // A Wayland display the toolkit cannot use is passed over for the X display
    // that the start found answering: the toolkit is told so for its own start
    // only, and the programs it starts later get the environment as it was.
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool toX = AskedPlugin().empty() && wayland && *wayland && !WaylandUsable();
    if (toX) ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    CreateApplication(argc, argv);
    if (toX) ::unsetenv("QT_QPA_PLATFORM");
}

void InstallProgramPrompts() {
    SetShellPrompts(ProgramParts().ShellPrompts);
}

int programMain(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    TMainWindowParts windowParts = ComposeProgram(ProgramParts());

    // An unattended backup runs without any window and never waits for input, also
    // when its script name is missing (it then ends with its failure code).
    if (!args.empty() && IsVerb(args[0], "/W")) {
        std::vector<std::string> verbArgs = {argc > 0 ? argv[0] : "morvelan", "/W"};
        if (args.size() >= 2) verbArgs.push_back(args[1]);
        std::vector<const char*> pointers;
        for (const std::string& a : verbArgs) pointers.push_back(a.c_str());
        return RunScriptHeadless(static_cast<int>(pointers.size()), pointers.data());
    }

    // The file managers' host shows its refusals in the program's message box: a text
    // by number from the string tables in the program's language, or as it comes.
    if (args.size() == 2 && args[0] == "--show-error") {
        const std::string& what = args[1];
        const bool number = !what.empty() && what.size() < 6 && what.find_first_not_of("0123456789") == std::string::npos;
        const std::string text = number ? LoadLangStr(std::stoi(what)) : what;
        std::cerr << "morvelan: " << text << "\n";
        if (!DisplayVisible()) return 1;
        CreateProgramApplication(argc, argv);
        Application->SetTitle("Morvelan");
        ShowMessageBox(text, mkError, mbOKOnly, 0, -1, -1);
        return 1;
    }

    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::cout << UsageText() << "\n";
        return 0;
    }

    std::string associacao;
    try {
        const platform::IniFile ini(platform::IniFilePath());
        associacao = ini.ReadString("Configuracoes", "Associacao", "");
    } catch (const std::exception&) {
    }
    const TStartDecision decision = DecideStart(args, associacao, [](const std::string& path) {
        std::error_code ec;
        return std::filesystem::is_regular_file(path, ec);
    });

    // Everything else shows windows: without a display it says so, before the
    // toolkit would abort on the missing display.
    if (!DisplayAvailable()) {
        std::cerr << NoDisplayText(decision) << "\n";
        return ExitNoDisplay;
    }

    CreateProgramApplication(argc, argv);
    // SIGTERM, SIGHUP (a logout, `kill`) and SIGINT end the run as a closed window
    // does: the temporary folders go (the View copies, decrypted ones too). They go
    // at once, and the window then closes in its own way when the main loop can end
    // now; while a question or an operation holds the loop, the run ends where it is.
    TFormPrincipal* window = nullptr;
    bool looping = false;
    int stopSignal = 0;
    WatchStopSignals([&](int sig) {
        if (stopSignal == 0) stopSignal = sig;
        if (window) {
            try {
                window->RemoveTemporaryFiles();
            } catch (const std::exception& e) {
                std::cerr << "morvelan: " << e.what() << "\n";
            }
        }
        if (!window || !looping || InNestedMessageLoop() || window->OperationRunning()) EndBySignal(stopSignal);
        Application->Terminate(128 + stopSignal);
    });
    // However the start ends, a signal has its default action again afterwards.
    struct TWatchEnd {
        ~TWatchEnd() { WatchStopSignals({}); }
    } watchEnd;
    Application->SetTitle("Morvelan");
    ShowExceptionsInMessageBox();
    Application->OnHelp = ShowHelp;
    if (decision.Kind == TStartKind::Verb && decision.Verb == "/INST") return RunInstallVerb();
    if (decision.Kind == TStartKind::Verb && decision.Verb == "/DEINST") return RunUninstallVerb();

    // The version step runs at every start; it never stops one.
    try {
        platform::RegistryStore store;
        InstallStep(store);
    } catch (const std::exception& e) {
        std::cerr << "morvelan: " << e.what() << "\n";
    }

    TMainWindowStart start;
    start.Decision = decision;
    start.ArgumentCount = static_cast<int>(args.size());
    auto form = std::make_unique<TFormPrincipal>(nullptr, start, std::move(windowParts));
    Application->SetMainForm(form.get());
    window = form.get();
    for (const std::string& failure : form->StartFailures()) ReportVerbError(failure);

    if (decision.Hidden) {
        // A command-line verb: the window stays hidden and the verb runs once the
        // message loop does.
        PostMessage(form.get(), TFormPrincipal::WM_PROCESSCOMMANDLINE, 0, 0);
    } else {
        form->Show();
        if (decision.CheckAssociations) {
            try {
                platform::IniFile ini(platform::IniFilePath());
                // A portable copy asks only when the check was turned on in Options.
                if (ShouldCheckAssociations(ini, 0)) CheckAssociations(ini, form->Options(), ShowAssociationPrompt);
            } catch (const std::exception& e) {
                std::cerr << "morvelan: " << e.what() << "\n";
            }
        }
    }
    looping = true;
    int code = Application->Run();
    looping = false;
    if (form->ExitCode() != 0) code = form->ExitCode();
    form->FormClose();
    window = nullptr;
    form.reset();
    if (stopSignal != 0) EndBySignal(stopSignal);
    return code;
}

} // namespace mv
