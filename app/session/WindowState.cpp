/*
 * Reads and writes the explorer pane's section, with defaults equal to TExplorerSettings' own, so
 * a missing key reads like a default-constructed value. It also runs the window's closing steps in
 * a fixed order, each one isolated, and collects the messages of those that threw.
 */
#include "app/session/WindowState.h"

#include "app/settings/Options.h"

#include <exception>

namespace mv {

namespace {
// The reader and the writer share this section name, and their key texts must match one by one.
constexpr const char* ExplorerSection = "Explorer";
}

TExplorerSettings ReadExplorerSettings(const platform::IniFile& ini) {
    TExplorerSettings s;
    s.TreeWidth = static_cast<int>(ini.ReadInteger(ExplorerSection, "Largura Arvore", 204));
    // With the default "S" a missing key reads as yes; with "N" it reads as no.
    s.TreeShown = SimNaoToBool(ini.ReadString(ExplorerSection, "Arvore", "S"));
    s.PaneHeight = static_cast<int>(ini.ReadInteger(ExplorerSection, "AView", 182));
    s.PaneShown = SimNaoToBool(ini.ReadString(ExplorerSection, "Ativo", "N"));
    s.Style = static_cast<int>(ini.ReadInteger(ExplorerSection, "Estilo", 4));
    return s;
}

void WriteExplorerSettings(platform::IniFile& ini, const TExplorerSettings& s) {
    ini.WriteInteger(ExplorerSection, "Largura Arvore", s.TreeWidth);
    ini.WriteString(ExplorerSection, "Arvore", BoolToSimNao(s.TreeShown));
    ini.WriteInteger(ExplorerSection, "AView", s.PaneHeight);
    ini.WriteInteger(ExplorerSection, "Estilo", s.Style);
    ini.WriteString(ExplorerSection, "Ativo", BoolToSimNao(s.PaneShown));
}

std::vector<std::string> ShutDownMainWindow(const TShutdownSteps& steps) {
    std::vector<std::string> failures;
    // An empty step is skipped. A std::exception's message is kept, and any other throw is kept as
    // "unknown failure".
    auto run = [&](const std::function<void()>& step) {
        if (!step) return;
        try {
            step();
        } catch (const std::exception& e) {
            failures.emplace_back(e.what());
        } catch (...) {
            failures.emplace_back("unknown failure");
        }
    };
    run(steps.DestroyVendorInstance);
    run(steps.HideWindow);
    // Wrapping the cursor call in a lambda puts its own throw under the same catch as the other
    // steps.
    if (steps.SetBusyCursor) run([&] { steps.SetBusyCursor(true); });
    run(steps.RemoveTemporaryFiles);
    run(steps.SaveReopenHistory);
    run(steps.WriteOptions);
    run(steps.FreeLists);
    // This still runs after earlier steps threw. If RemoveTemporaryFiles throws "x", the result is
    // {"x"}, and the history, options, lists and cursor steps all still run.
    if (steps.SetBusyCursor) run([&] { steps.SetBusyCursor(false); });
    return failures;
}

} // namespace mv
