// The tree view opening many folders one after another, as a user does: a tree of
// top-level folders with children each, every folder expanded in turn with the events
// handled after each (so the column is sized after each), then all collapsed again,
// and the first screen painted. Expanding a folder should cost what it shows, not
// every row shown so far: the time per expansion stays flat as the rows pile up.
//
// Built as its own program (mvbench_treeview) on the class library; it runs without a
// display: mvbench_treeview [--quick]
#include "platform/ui/Form.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/TreeView.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace mv;

double Milliseconds(const std::function<void()>& fn) {
    const auto t0 = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

void Print(const std::string& operation, double ms, int rows) {
    std::printf("%-52s %10.3f %10d\n", operation.c_str(), ms, rows);
}

} // namespace

int main(int argc, char** argv) {
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    EnsureApplication();
    std::printf("%-52s %10s %10s\n", "operation", "ms", "rows");

    for (const int folders : quick ? std::vector<int>{200} : std::vector<int>{200, 1000}) {
        const int children = 10;
        TForm form(nullptr);
        form.SetClientWidth(300);
        form.SetClientHeight(400);
        auto* tree = new TTreeView(&form);
        tree->SetParent(&form);
        tree->SetAlign(TAlign::alClient);
        std::vector<TTreeNode*> tops;
        for (int i = 0; i < folders; ++i) {
            TTreeNode* top = tree->Items().AddChild(nullptr, "folder " + std::to_string(i));
            for (int c = 0; c < children; ++c)
                tree->Items().AddChild(top, "a child folder with a longer name " + std::to_string(c));
            tops.push_back(top);
        }
        form.Show();
        Application->ProcessMessages();
        const std::string n = std::to_string(folders);
        // The first and the last tenth of the expansions: flat when each costs what it shows.
        const int tenth = folders / 10;
        double firstTenth = 0, lastTenth = 0;
        const double expandMs = Milliseconds([&] {
            for (int i = 0; i < folders; ++i) {
                const double ms = Milliseconds([&] {
                    tops[static_cast<size_t>(i)]->Expand(false);
                    Application->ProcessMessages();
                });
                if (i < tenth) firstTenth += ms;
                if (i >= folders - tenth) lastTenth += ms;
            }
        });
        const int shown = folders * (children + 1);
        Print("expand " + n + " folders one by one", expandMs, shown);
        Print("  of which the first " + std::to_string(tenth), firstTenth, 0);
        Print("  of which the last " + std::to_string(tenth), lastTenth, 0);
        TBitmap shot;
        Print("paint the first screen", Milliseconds([&] { GrabControlImage(*tree, shot); }), shown);
        const double collapseMs = Milliseconds([&] {
            for (int i = folders - 1; i >= 0; --i) {
                tops[static_cast<size_t>(i)]->Collapse(false);
                Application->ProcessMessages();
            }
        });
        Print("collapse " + n + " folders one by one", collapseMs, folders);
    }
    return 0;
}
