#pragma once
// The main window as the window-road tests drive it: shown in a fresh desktop with no
// sounds, its archive opened through File, Open...; and what a peer lists of an
// archive, for checking what the roads wrote.
#include "app/common/LangStr.h"
#include "app/dialogs/OpenArchiveDialog.h"
#include "app/mainwindow/MainWindowForm.h"
#include "platform/Sound.h"
#include "platform/ui/Menu.h"
#include "platform/ui/ModalDriver.h"
#include "tests/support/DesktopFixture.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace mv::windowtest {

inline void Pump() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// The stored names of an archive as 7-Zip lists them ("/" between folders).
inline std::set<std::string> StoredNames(const std::string& archive) {
    const auto r = mvtest::Run("7z l -ba -slt " + mvtest::Quote(archive));
    std::set<std::string> names;
    std::istringstream in(r.output);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("Path = ", 0) != 0) continue;
        std::string name = line.substr(7);
        std::replace(name.begin(), name.end(), '\\', '/');
        names.insert(name);
    }
    return names;
}

// The main window in a fresh desktop, shown, with no sounds.
struct MainWindow {
    mvtest::DesktopFixture desktop;
    mvtest::TempDir temp;
    std::unique_ptr<TFormPrincipal> form;
    explicit MainWindow(int32_t language = lbPortuguese) {
        EnsureApplication();
        SetLanguageBase(language);
        SetSoundBackEnd(std::make_unique<TSilentSound>());
        form = std::make_unique<TFormPrincipal>(nullptr);
        form->Show();
        Pump();
    }
    ~MainWindow() {
        form.reset();
        SetLanguageBase(lbPortuguese);
    }
    TFormPrincipal& f() { return *form; }

    // File, Open..., the open dialog answers with the archive; the prompts go to the
    // questions opening it asks.
    void Open(const std::string& archive, std::vector<TModalAnswer> prompts = {}) {
        SetOpenArchiveDialogRunner([archive](TForm*, const TOpenArchiveRequest&, std::string& chosen) {
            chosen = archive;
            return true;
        });
        TModalDriver driver;
        for (auto& a : prompts) driver.Queue(a);
        f().AbrirArquivo1->Action()->trigger();
        Pump();
        SetOpenArchiveDialogRunner({});
        ASSERT_EQ(f().Opener().ArchiveFile(), archive);
    }
};

} // namespace mv::windowtest
