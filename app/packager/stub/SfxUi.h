#pragma once
// How the installer talks to the person running it: terminal prompts, the
// desktop's dialog programs (kdialog or zenity), answers read from a file
// (MORVELAN_SFX_ANSWERS, for scripted runs), or none at all (--quiet, where
// every question takes its default and a question without one ends the run).
#include <memory>
#include <string>
#include <vector>

namespace mv::sfx {

// A question that has no answer in the current mode (quiet, or scripted answers used up).
struct ENoAnswer {};

class TSfxUi {
public:
    virtual ~TSfxUi() = default;
    // Shows text with the buttons; the index of the chosen one. Closing the
    // window or end of input answers cancelIndex. quietDefault is the answer of
    // a quiet run (-1: none, the run ends).
    virtual int Choose(const std::string& title, const std::string& text, const std::vector<std::string>& buttons,
                       int cancelIndex, int quietDefault) = 0;
    // A text to be read before answering (the licence, a long introduction):
    // shown in a scrolling box with the two buttons, or through a pager on a
    // terminal; the same answers as Choose. question is what is asked once the
    // text has been shown apart from its buttons ("" : the buttons' captions).
    virtual int ChooseDocument(const std::string& title, const std::string& text,
                               const std::vector<std::string>& buttons, int cancelIndex, int quietDefault,
                               const std::string& question = {}) {
        (void)question;
        return Choose(title, text, buttons, cancelIndex, quietDefault);
    }
    // A failure, shown with its one button; a quiet run writes it on standard error.
    virtual void Failure(const std::string& title, const std::string& text, const std::string& button) {
        Choose(title, text, {button}, 0, 0);
    }
    // Asks for a line of text, value prefilled; false when cancelled.
    virtual bool AskText(const std::string& title, const std::string& prompt, std::string& value, bool secret,
                         bool quietHasDefault) = 0;
    // Extraction progress: percent of the bytes, the label and the current file.
    // False when the user asked to stop (the progress window's Cancel).
    virtual bool Progress(int percent, const std::string& label, const std::string& fileLabel,
                          const std::string& file) = 0;
    virtual void ProgressDone() {}
    // Shows a text file (the readme) when there is no desktop to open it.
    virtual void ShowFile(const std::string& title, const std::string& path) = 0;
    // True when a desktop session can open files and dialogs.
    virtual bool Graphical() const { return false; }

    // The installer's title, for the windows that are not questions (progress).
    std::string Title;
    // The installer's OK and Cancel captions, for the windows that ask for a text.
    std::string OkLabel, CancelLabel;
};

// Button captions lose their "&" accelerator marks ("&&" stays one "&").
std::string StripAccelerator(const std::string& caption);

std::unique_ptr<TSfxUi> MakeQuietUi();
std::unique_ptr<TSfxUi> MakeTerminalUi();
std::unique_ptr<TSfxUi> MakeScriptedUi(const std::string& answersFile);
// kdialog or zenity when a desktop session is present and one of them is
// installed; null otherwise.
std::unique_ptr<TSfxUi> MakeDialogUi();

// Texts long enough to be shown in a scrolling box rather than a message box.
bool IsLongText(const std::string& text);

// Runs a program (searched in PATH) with its arguments, without a shell;
// waits and answers its exit status (-1 when it could not be started). Its
// standard output goes to *out when given, its standard error to *errors.
int RunProgram(const std::vector<std::string>& argv, std::string* out = nullptr,
               const std::string& folder = {}, std::string* errors = nullptr);
// The full path of a program found in PATH, or "".
std::string FindProgram(const std::string& name);

} // namespace mv::sfx
