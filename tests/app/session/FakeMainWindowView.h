/*
 * A fake main window that stands in for the real view: every call the logic makes on it is stored
 * in a public field a test can read back, and its prompts answer from queues the test fills
 * beforehand. Nothing is drawn and no call blocks, so a test can drive opening, sorting and totals
 * and then compare the captions, panels, message boxes and command states the logic left behind.
 */
#pragma once
// A main window made of records: what the logic asked the window to show, and
// scripted answers for its boxes and prompts.
#include "app/session/MainWindowView.h"

#include <deque>
#include <string>
#include <vector>

namespace mv {

struct TFakeMainWindowView : TMainWindowView {
    // Starts at -1, so a test can tell a list count that was never set from one set to zero.
    int ItemCount = -1;
    int SortColumn = 0;
    bool SortAscending = true;
    std::vector<int> Selected;
    // Each BeginListUpdate adds one and each EndListUpdate takes one away, so balanced calls leave
    // it at 0, even after a failure.
    int UpdateDepth = 0;
    int AutoSizes = 0;
    std::string StatusText;
    // Holds the last full set of five status-bar panels; each SetStatusPanels call replaces all of
    // them at once.
    std::array<std::string, 5> Panels;
    std::string CaptionText;
    TCommandState Commands;
    bool Busy = false;
    bool ProgressVisible = false;
    std::string ProgressCaption, ProgressFolder, ProgressFile, ProgressMessage;
    int ProgressPercent = 0;
    struct TBox {
        std::string Text;
        uint8_t Kind;
    };
    // One record per message box, in the order shown, so a test can count them and check each text
    // and kind.
    std::vector<TBox> Boxes;
    std::deque<std::pair<int, std::string>> PasswordAnswers; // (result, password)
    std::vector<std::string> PasswordPrompts;
    std::deque<int> OverwriteAnswers;
    std::vector<std::string> OverwriteTitles;
    std::vector<std::string> OverwriteFolders; // the folder each replace question named

    void SetVirtualItemCount(int count) override { ItemCount = count; }
    int CurrentSortColumn() const override { return SortColumn; }
    bool CurrentSortAscending() const override { return SortAscending; }
    std::vector<int> SelectedItems() const override { return Selected; }
    void ClearSelection() override { Selected.clear(); }
    void BeginListUpdate() override { ++UpdateDepth; }
    void EndListUpdate() override { --UpdateDepth; }
    void AutoSizeColumns() override { ++AutoSizes; }
    void SetStatusText(const std::string& text) override { StatusText = text; }
    void SetStatusPanels(const std::array<std::string, 5>& panels) override { Panels = panels; }
    void SetCaption(const std::string& caption) override { CaptionText = caption; }
    void EnableCommands(const TCommandState& state) override { Commands = state; }
    void SetBusyCursor(bool busy) override { Busy = busy; }
    void ShowProgressWindow(bool visible) override { ProgressVisible = visible; }
    bool ProgressWindowShown() const override { return ProgressVisible; }
    void SetProgressCaption(const std::string& text) override { ProgressCaption = text; }
    void SetProgressFolder(const std::string& text) override { ProgressFolder = text; }
    void SetProgressFile(const std::string& text) override { ProgressFile = text; }
    void SetProgressMessage(const std::string& text) override { ProgressMessage = text; }
    void SetProgressPercent(int percent) override { ProgressPercent = percent; }
    // Always answers 1 and ignores the third argument; the box is only recorded.
    int ShowMessage(const std::string& text, uint8_t kind, uint16_t) override {
        Boxes.push_back({text, kind});
        return 1;
    }
    // Records which entry asked, then pops the next scripted (result, password) pair; once the
    // queue is empty it returns 2 and leaves the password as it was.
    int AskPassword(const std::string& entryName, std::string& password) override {
        PasswordPrompts.push_back(entryName);
        if (PasswordAnswers.empty()) return 2;
        auto [result, text] = PasswordAnswers.front();
        PasswordAnswers.pop_front();
        password = text;
        return result;
    }
    // Only the title and folder are recorded; the other four texts are ignored. Answers come from
    // the queue in order, and 2 is returned once it runs dry.
    int AskOverwrite(const std::string& title, const std::string& folder, const std::string&, const std::string&,
                     const std::string&, const std::string&) override {
        OverwriteTitles.push_back(title);
        OverwriteFolders.push_back(folder);
        if (OverwriteAnswers.empty()) return 2;
        const int a = OverwriteAnswers.front();
        OverwriteAnswers.pop_front();
        return a;
    }
};

} // namespace mv
