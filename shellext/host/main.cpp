// mvshell-host: loads the context-menu library the way a file manager does and
// runs one of its commands. The file managers' action files call it.
//
//   mvshell-host --menu PATH...                  the items, identifiers, count and help texts
//   mvshell-host --invoke KIND:OFFSET -- PATH... run one command (KIND: archive, single, several)
//   mvshell-host --register | --unregister       the library's registration entry points
//
// An action names the kind it was made for; it runs only when the library
// offers that kind for the selection and inserted the item, so a fixed
// "Extrair para..." entry can never compress a selection that is no archive.
#include "shellext/ContextMenuRules.h"
#include "shellext/host/ShellHost.h"

#include "shellext/Spawn.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

using namespace mv::com;
using namespace mv::shellext;

namespace {

constexpr const char* NotApplicableText = "Esta ação não se aplica aos itens selecionados.";
// The numbers of these texts in the program's string tables.
constexpr const char* NotApplicableNumber = "4010";
constexpr const char* CannotRunNumber = "4011";

// The main program beside the host (or, installed, in the prefix's bin), else the one
// on PATH.
std::string MainProgram() {
    std::vector<char> buffer(4096);
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n > 0) {
        std::string self(buffer.data(), static_cast<size_t>(n));
        const std::string program = ProgramForHelperFolder(self.substr(0, self.rfind('/') + 1), "morvelan");
        if (::access(program.c_str(), X_OK) == 0) return program;
    }
    return "morvelan";
}

// The message shown without the program (when it cannot be started): the desktop's
// own error box, else a notification. False when none of them could be started.
bool ShowWithoutProgram(const std::string& caption, const std::string& text) {
    const std::vector<std::vector<std::string>> ways = {
        {"zenity", "--error", "--no-markup", "--title=" + caption, "--text=" + text},
        {"kdialog", "--title", caption, "--error", text},
        {"notify-send", "--urgency=critical", caption, text},
    };
    for (std::vector<std::string> argv : ways) {
        argv[0] = FindProgram(argv[0]);
        if (!argv[0].empty() && StartDetached(argv)) return true;
    }
    return false;
}

// A message of the library or of the host: on the error stream, and, when nobody reads
// that stream (a file manager started the host), in the program's message box, in the
// program's language. Texts the program knows go by number. When the program itself
// cannot be started, the desktop's error box (zenity, kdialog) or a notification says it.
void ShowHostMessage(const std::string& text, const std::string& caption) {
    const int32_t language = MenuLanguage();
    const bool known = text == NotApplicableText || text == CannotRunText;
    const std::string shownCaption = known ? MenuText(4012, language) : caption;
    const std::string shownText = known ? MenuText(text == NotApplicableText ? 4010 : 4011, language) : text;
    std::fprintf(stderr, "%s: %s\n", shownCaption.c_str(), shownText.c_str());
    if (::isatty(STDIN_FILENO) || ::isatty(STDERR_FILENO)) return;
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    if (!set("DISPLAY") && !set("WAYLAND_DISPLAY")) return;
    const std::string what = text == NotApplicableText ? NotApplicableNumber
                             : text == CannotRunText   ? CannotRunNumber
                                                       : text;
    const std::string program = FindProgram(MainProgram());
    if (program.empty() || !StartDetached({program, "--show-error", what})) ShowWithoutProgram(shownCaption, shownText);
}

int Usage() {
    std::fprintf(stderr, "usage: mvshell-host --menu PATH...\n"
                         "       mvshell-host --invoke KIND:OFFSET -- PATH...\n"
                         "       mvshell-host --register | --unregister\n");
    return 2;
}

// File managers may hand over names relative to the folder they show, which
// is then the working folder.
std::string Absolute(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    std::vector<char> buffer(4096);
    while (!::getcwd(buffer.data(), buffer.size())) {
        if (buffer.size() > (1u << 20)) return path;
        buffer.resize(buffer.size() * 2);
    }
    std::string cwd = buffer.data();
    if (cwd.empty() || cwd.back() != '/') cwd += '/';
    return cwd + path;
}

bool ParseAction(const std::string& text, TSelectionKind& kind, UINT& offset) {
    size_t colon = text.find(':');
    if (colon == std::string::npos || colon + 1 >= text.size()) return false;
    if (!KindFromName(text.substr(0, colon), kind)) return false;
    std::string number = text.substr(colon + 1);
    if (number.size() > 4 || number.find_first_not_of("0123456789") != std::string::npos) return false;
    offset = static_cast<UINT>(std::stoul(number));
    return true;
}

int Menu(TShellLibrary& library, const std::vector<std::string>& paths) {
    TMenuSession session(library);
    std::string error;
    if (!session.Create(error)) {
        std::fprintf(stderr, "mvshell-host: %s\n", error.c_str());
        return 2;
    }
    TDropDataObject data(paths);
    HRESULT hr = session.Initialize(&data);
    std::printf("initialize 0x%08X\n", static_cast<unsigned>(hr));
    hr = session.QueryMenu();
    UINT count = Succeeded(hr) ? static_cast<UINT>(hr & 0xFFFF) : 0;
    std::printf("count %u\nkind %s\n", count, KindName(KindFromMenuCount(count)));
    for (const TRecordingMenu::TItem& item : session.Recorded.Items)
        std::printf("item %u %s\n", item.CommandId, item.Text.c_str());
    for (UINT offset = 0; offset < count; ++offset) {
        std::string text;
        hr = session.HelpText(offset, text);
        if (Succeeded(hr))
            std::printf("help %u %s\n", offset, text.c_str());
        else
            std::printf("help %u error 0x%08X\n", offset, static_cast<unsigned>(hr));
    }
    return 0;
}

int Invoke(TShellLibrary& library, TSelectionKind kind, UINT offset, const std::vector<std::string>& paths) {
    TMessageWindow window;
    window.OnMessage = ShowHostMessage;
    TMenuSession session(library);
    std::string error;
    if (!session.Create(error)) {
        std::fprintf(stderr, "mvshell-host: %s\n", error.c_str());
        return 2;
    }
    TDropDataObject data(paths);
    HRESULT hr = session.Initialize(&data);
    if (Failed(hr)) {
        window.ShowMessage(CannotRunText, ErrorCaption, MB_ICONERROR);
        return 1;
    }
    hr = session.QueryMenu();
    UINT count = Succeeded(hr) ? static_cast<UINT>(hr & 0xFFFF) : 0;
    bool inserted = false;
    for (const TRecordingMenu::TItem& item : session.Recorded.Items)
        if (item.CommandId == TMenuSession::FirstId + offset) inserted = true;
    if (KindFromMenuCount(count) != kind || !inserted) {
        window.ShowMessage(NotApplicableText, ErrorCaption, MB_ICONERROR);
        return 1;
    }
    hr = session.Invoke(offset, &window);
    if (Failed(hr)) {
        if (window.Messages.empty()) ShowHostMessage(CannotRunText, ErrorCaption);
        return 1;
    }
    return window.Messages.empty() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    // The program started from here has no terminal to report to: its verbs show
    // their errors in its message box.
    ::setenv("MORVELAN_FROM_FILE_MANAGER", "1", 1);
    std::string mode = argv[1];
    std::vector<std::string> paths;
    TSelectionKind kind = TSelectionKind::skNone;
    UINT offset = 0;
    if (mode == "--menu") {
        for (int i = 2; i < argc; ++i) paths.push_back(Absolute(argv[i]));
    } else if (mode == "--invoke") {
        if (argc < 4 || !ParseAction(argv[2], kind, offset) || std::strcmp(argv[3], "--") != 0)
            return Usage();
        for (int i = 4; i < argc; ++i) paths.push_back(Absolute(argv[i]));
    } else if (mode != "--register" && mode != "--unregister") {
        return Usage();
    } else if (argc != 2) {
        return Usage();
    }

    TShellLibrary library;
    std::string error;
    if (!library.Load(LibraryBesideProgram(), error)) {
        if (mode == "--invoke")
            ShowHostMessage(error, "mvshell-host");
        else
            std::fprintf(stderr, "mvshell-host: %s\n", error.c_str());
        return 2;
    }
    int rc = 0;
    if (mode == "--menu")
        rc = Menu(library, paths);
    else if (mode == "--invoke")
        rc = Invoke(library, kind, offset, paths);
    else {
        HRESULT hr = mode == "--register" ? library.RegisterServer() : library.UnregisterServer();
        if (Failed(hr)) {
            std::fprintf(stderr, "mvshell-host: registration failed (0x%08X)\n", static_cast<unsigned>(hr));
            rc = 1;
        }
    }
    // As a file manager does before it lets the library go.
    if (library.CanUnloadNow() == S_OK) library.Unload();
    return rc;
}
