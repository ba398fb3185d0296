#include "app/packager/stub/SfxUi.h"

#include "app/packager/stub/SfxText.h"
#include "platform/ProgramFile.h"
#include "platform/XDisplay.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <csignal>
#include <iostream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace mv::sfx {

std::string StripAccelerator(const std::string& caption) {
    std::string out;
    for (size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&') {
            if (i + 1 < caption.size() && caption[i + 1] == '&') out += caption[++i];
            continue;
        }
        out += caption[i];
    }
    return out;
}

std::string FindProgram(const std::string& name) {
    if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0 ? name : "";
    return platform::ResolveProgram(name);
}

bool IsLongText(const std::string& text) {
    return std::count(text.begin(), text.end(), '\n') >= 12 || text.size() > 900;
}

namespace {

// A private temporary file, already unlinked, for a program's standard error; -1
// when none could be made.
int ScratchFile() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/mv-sfx-XXXXXX";
    const int fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd >= 0) unlink(pattern.c_str());
    return fd;
}

// Everything written to the scratch file.
std::string ReadScratch(int fd) {
    std::string text;
    if (lseek(fd, 0, SEEK_SET) != 0) return text;
    char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
    return text;
}

} // namespace

int RunProgram(const std::vector<std::string>& argv, std::string* out, const std::string& folder,
               std::string* errors) {
    if (argv.empty()) return -1;
    int fds[2] = {-1, -1};
    if (out && pipe2(fds, O_CLOEXEC) != 0) return -1;
    const int errorFd = errors ? ScratchFile() : -1;
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        if (errorFd >= 0) close(errorFd);
        return -1;
    }
    if (pid == 0) {
        if (out) {
            dup2(fds[1], 1);
            close(fds[0]);
            close(fds[1]);
        }
        if (errorFd >= 0) dup2(errorFd, 2);
        if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(127);
        platform::ExecProgram(argv);
        _exit(127);
    }
    if (out) {
        close(fds[1]);
        char buf[4096];
        for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out->append(buf, static_cast<size_t>(n));
        close(fds[0]);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            status = -1;
            break;
        }
    }
    if (errorFd >= 0) {
        *errors = ReadScratch(errorFd);
        close(errorFd);
    }
    if (status == -1 || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status) == 127 ? -1 : WEXITSTATUS(status);
}

namespace {

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// The question asked after a document shown on its own: the author's text, or
// the two buttons' captions.
std::string QuestionText(const std::string& question, const std::vector<std::string>& buttons) {
    if (!question.empty()) return question;
    std::string text;
    for (const auto& b : buttons) text += (text.empty() ? "" : " / ") + StripAccelerator(b);
    return text + " ?";
}

// Writes the text to a private temporary file; its path, or "" when it could not be made.
std::string WriteTempText(const std::string& text) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/mv-sfx-XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0) return {};
    for (size_t done = 0; done < text.size();) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    close(fd);
    return pattern;
}

class QuietUi : public TSfxUi {
public:
    int Choose(const std::string&, const std::string&, const std::vector<std::string>&, int, int quietDefault) override {
        if (quietDefault < 0) throw ENoAnswer{};
        return quietDefault;
    }
    bool AskText(const std::string&, const std::string&, std::string&, bool, bool quietHasDefault) override {
        if (!quietHasDefault) throw ENoAnswer{};
        return true;
    }
    bool Progress(int, const std::string&, const std::string&, const std::string&) override { return true; }
    void Failure(const std::string&, const std::string& text, const std::string&) override {
        std::cerr << text << "\n";
    }
    void ShowFile(const std::string&, const std::string&) override {}
};

// Questions on standard error, answers from standard input.
class TerminalUi : public TSfxUi {
public:
    // Enter alone takes the default answer, shown in brackets before the prompt.
    int Choose(const std::string& title, const std::string& text, const std::vector<std::string>& buttons,
               int cancelIndex, int defaultIndex) override {
        const bool hasDefault = defaultIndex >= 0 && defaultIndex < static_cast<int>(buttons.size());
        for (;;) {
            std::cerr << "\n== " << title << " ==\n" << text << "\n";
            for (size_t i = 0; i < buttons.size(); ++i)
                std::cerr << "  " << (i + 1) << ") " << StripAccelerator(buttons[i]) << "\n";
            if (hasDefault) std::cerr << "[" << defaultIndex + 1 << "] ";
            std::cerr << "> " << std::flush;
            std::string line;
            if (!std::getline(std::cin, line)) return cancelIndex;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (hasDefault && line.find_first_not_of(" \t") == std::string::npos) return defaultIndex;
            const int pick = Match(line, buttons);
            if (pick >= 0) return pick;
        }
    }
    // On a terminal (input and output both) a long text goes through the pager
    // ($PAGER, else less or more), so that it does not scroll past its question;
    // the question then follows on its own.
    int ChooseDocument(const std::string& title, const std::string& text, const std::vector<std::string>& buttons,
                       int cancelIndex, int quietDefault, const std::string& question) override {
        if (!IsLongText(text) || !isatty(0) || !isatty(1)) return Choose(title, text, buttons, cancelIndex, quietDefault);
        std::vector<std::string> pager;
        if (const char* p = std::getenv("PAGER"); p && *p) pager = SplitArguments(p);
        for (const char* name : {"less", "more"})
            if (pager.empty() && !FindProgram(name).empty()) pager = {name};
        if (pager.empty() || FindProgram(pager[0]).empty())
            return Choose(title, text, buttons, cancelIndex, quietDefault);
        std::string plain;
        for (size_t i = 0; i < text.size(); ++i)
            if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) plain += text[i];
        if (plain.empty() || plain.back() != '\n') plain += '\n';
        const std::string file = WriteTempText("== " + title + " ==\n\n" + plain);
        if (file.empty()) return Choose(title, text, buttons, cancelIndex, quietDefault);
        pager.push_back(file);
        const int r = RunProgram(pager);
        unlink(file.c_str());
        if (r < 0) return Choose(title, text, buttons, cancelIndex, quietDefault);
        return Choose(title, QuestionText(question, buttons), buttons, cancelIndex, quietDefault);
    }
    bool AskText(const std::string& title, const std::string& prompt, std::string& value, bool secret,
                 bool) override {
        std::cerr << "\n== " << title << " ==\n" << prompt;
        if (!secret && !value.empty()) std::cerr << " [" << value << "]";
        std::cerr << " " << std::flush;
        termios saved {};
        const bool hide = secret && isatty(0) && tcgetattr(0, &saved) == 0;
        if (hide) {
            termios quiet = saved;
            quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            tcsetattr(0, TCSANOW, &quiet);
        }
        std::string line;
        const bool got = static_cast<bool>(std::getline(std::cin, line));
        if (hide) {
            tcsetattr(0, TCSANOW, &saved);
            std::cerr << "\n";
        }
        if (!got) return false;
        if (!line.empty() || secret) value = line;
        return true;
    }
    bool Progress(int percent, const std::string& label, const std::string& fileLabel,
                  const std::string& file) override {
        if (file.empty() && (label.empty() || percent < 100)) return true;
        std::cerr << (fileLabel.empty() ? "" : fileLabel + " ") << file;
        if (!label.empty()) std::cerr << "  " << label << " " << percent << "%";
        std::cerr << "\n";
        return true;
    }
    void ShowFile(const std::string& title, const std::string& path) override {
        std::ifstream in(path, std::ios::binary);
        std::cout << "\n== " << title << " ==\n" << in.rdbuf() << "\n" << std::flush;
    }

    static int Match(const std::string& answer, const std::vector<std::string>& buttons) {
        const std::string a = Lower(answer);
        if (!a.empty() && std::all_of(a.begin(), a.end(), ::isdigit)) {
            const size_t n = std::stoul(a.substr(0, 6));
            if (n >= 1 && n <= buttons.size()) return static_cast<int>(n - 1);
        }
        for (size_t i = 0; i < buttons.size(); ++i)
            if (Lower(StripAccelerator(buttons[i])) == a) return static_cast<int>(i);
        return -1;
    }
};

// One answer a line, in the order the questions come; each question is
// echoed to standard output as "? <text>" so that a run can be checked.
class ScriptedUi : public TerminalUi {
public:
    explicit ScriptedUi(const std::string& file) {
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            answers.push_back(line);
        }
    }
    int Choose(const std::string&, const std::string& text, const std::vector<std::string>& buttons, int,
               int defaultIndex) override {
        std::cout << "? " << text << "\n" << std::flush;
        const std::string answer = Next();
        if (answer.empty() && defaultIndex >= 0) return defaultIndex;
        const int pick = Match(answer, buttons);
        if (pick < 0) throw ENoAnswer{};
        return pick;
    }
    int ChooseDocument(const std::string& title, const std::string& text, const std::vector<std::string>& buttons,
                       int cancelIndex, int quietDefault, const std::string&) override {
        return Choose(title, text, buttons, cancelIndex, quietDefault);
    }
    bool AskText(const std::string&, const std::string& prompt, std::string& value, bool, bool) override {
        std::cout << "? " << prompt << "\n" << std::flush;
        const std::string a = Next();
        if (a == "<cancel>") return false;
        if (a != "<default>") value = a;
        return true;
    }
    bool Progress(int, const std::string&, const std::string&, const std::string&) override { return true; }
    // A failure needs no answer: it is shown ("? " on standard output) and written on standard error.
    void Failure(const std::string&, const std::string& text, const std::string&) override {
        std::cout << "? " << text << "\n" << std::flush;
        std::cerr << text << "\n";
    }

private:
    std::string Next() {
        if (next >= answers.size()) throw ENoAnswer{};
        return answers[next++];
    }
    std::vector<std::string> answers;
    size_t next = 0;
};

// The text of a dialog label that zenity reads as Pango markup (where it has no
// --no-markup): "&", "<" and ">" shown as they are.
std::string Markup(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else out += c;
    }
    return out;
}

// A text as the dialog programs take it: line breaks without carriage returns.
std::string Plain(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    return out;
}

// A text put in a private temporary file for a dialog program to show; removed
// with the object.
class TTextFile {
public:
    explicit TTextFile(const std::string& text) : path(WriteTempText(text)) {}
    ~TTextFile() {
        if (!path.empty()) unlink(path.c_str());
    }
    std::string path;
};

// The desktop's dialog programs. When one of them cannot show its window (it
// fails to start, or ends with an error status rather than an answer), that
// question and every later one go to the terminal instead: an error must never
// be taken for the user's "No". Every text is given as plain text: zenity's
// --no-markup where it has one, escaped markup elsewhere.
class DialogUi : public TSfxUi {
public:
    explicit DialogUi(std::string program) : program(std::move(program)), kde(this->program.ends_with("kdialog")) {}
    ~DialogUi() override { ProgressDone(); }
    bool Graphical() const override { return !broken; }
    int Choose(const std::string& title, const std::string& text, const std::vector<std::string>& buttons,
               int cancelIndex, int quietDefault) override {
        if (broken) return terminal.Choose(title, text, buttons, cancelIndex, quietDefault);
        if (buttons.size() <= 2 && IsLongText(text))
            return ChooseDocument(title, text, buttons, cancelIndex, quietDefault, {});
        const int r = DoChoose(title, text, buttons, cancelIndex);
        if (r == Failed) return Fallback().Choose(title, text, buttons, cancelIndex, quietDefault);
        return r;
    }
    int ChooseDocument(const std::string& title, const std::string& text, const std::vector<std::string>& buttons,
                       int cancelIndex, int quietDefault, const std::string& question) override {
        if (broken) return terminal.ChooseDocument(title, text, buttons, cancelIndex, quietDefault, question);
        if (buttons.empty() || buttons.size() > 2) return Choose(title, text, buttons, cancelIndex, quietDefault);
        ProgressDone();
        std::vector<std::string> plain;
        for (const auto& b : buttons) plain.push_back(StripAccelerator(b));
        TTextFile file(Plain(text));
        int r;
        if (kde) {
            // kdialog's text box has one button of its own: the question follows it.
            r = Dialog({program, "--title", title, "--textbox", file.path, "640", "480"});
            if (!Error(r) && plain.size() == 2)
                r = Dialog({program, "--title", title, "--yes-label", plain[0], "--no-label", plain[1],
                            "--yesno", QuestionText(question, buttons)});
        } else {
            std::vector<std::string> argv = {program, "--text-info", "--title", title, "--filename", file.path,
                                             "--width", "640", "--height", "480", "--ok-label", plain[0]};
            if (plain.size() == 2) argv.insert(argv.end(), {"--cancel-label", plain[1]});
            r = Dialog(argv);
        }
        if (Error(r)) return Fallback().ChooseDocument(title, text, buttons, cancelIndex, quietDefault, question);
        if (plain.size() == 1) return 0;
        return r == 0 ? 0 : r == 1 || r == 2 ? 1 : cancelIndex;
    }
    void Failure(const std::string& title, const std::string& text, const std::string& button) override {
        std::cerr << text << "\n";
        if (broken) return terminal.Failure(title, text, button);
        ProgressDone();
        const int r =
            Dialog(kde ? std::vector<std::string>{program, "--title", title, "--error", text}
                       : std::vector<std::string>{program, "--error", "--no-markup", "--title", title,
                                                  "--text", text, "--ok-label", StripAccelerator(button)});
        if (Error(r)) Fallback();
    }
    bool AskText(const std::string& title, const std::string& prompt, std::string& value, bool secret,
                 bool quietHasDefault) override {
        if (broken) return terminal.AskText(title, prompt, value, secret, quietHasDefault);
        ProgressDone();
        std::vector<std::string> argv;
        if (kde) {
            argv = secret ? std::vector<std::string>{program, "--title", title, "--password", prompt}
                          : std::vector<std::string>{program, "--title", title, "--inputbox", prompt, value};
        } else {
            // As wide as the other windows (zenity's own width cuts the title), with
            // the installer's captions.
            argv = secret ? std::vector<std::string>{program, "--password", "--title", title, "--width", "480"}
                          : std::vector<std::string>{program, "--entry", "--title", title, "--text", prompt,
                                                     "--entry-text", value, "--width", "480"};
            if (!OkLabel.empty()) argv.insert(argv.end(), {"--ok-label", StripAccelerator(OkLabel)});
            if (!CancelLabel.empty()) argv.insert(argv.end(), {"--cancel-label", StripAccelerator(CancelLabel)});
        }
        std::string out;
        const int r = Dialog(argv, &out);
        if (Error(r)) return Fallback().AskText(title, prompt, value, secret, quietHasDefault);
        if (r != 0) return false;
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
        value = out;
        return true;
    }
    // A progress window fed by the copy: zenity reads its percentages and labels
    // from a pipe; kdialog's bar is moved through its D-Bus interface.
    bool Progress(int percent, const std::string& label, const std::string& fileLabel,
                  const std::string& file) override {
        if (broken || label.empty()) return terminal.Progress(percent, label, fileLabel, file);
        // The file being copied: a window opened again in its middle (after "No"
        // at the question whether to cancel) shows it too.
        if (!file.empty()) fileText = (fileLabel.empty() ? "" : fileLabel + " ") + file;
        if (kde) return KdeProgress(percent, label, fileLabel, file);
        // The window's Cancel ends its program: looked for at every call, also when
        // there is nothing new to show.
        if (pipeFd >= 0) {
            int status = 0;
            if (waitpid(progressPid, &status, WNOHANG) == progressPid) {
                close(pipeFd);
                pipeFd = -1;
                progressPid = -1;
                lastPercent = -1;
                if (WIFEXITED(status) && WEXITSTATUS(status) == 1 && !NoWindow(ProgressErrors()))
                    return false;
                Fallback();
                return terminal.Progress(percent, label, fileLabel, file);
            }
        }
        const bool opened = pipeFd < 0;
        if (opened && !StartZenityProgress(Title.empty() ? label : Title, label)) {
            Fallback();
            return terminal.Progress(percent, label, fileLabel, file);
        }
        std::string lines;
        if (percent != lastPercent) lines += std::to_string(std::min(percent, 99)) + "\n";
        lastPercent = percent;
        if ((!file.empty() || opened) && !fileText.empty()) lines += "# " + fileText + "\n";
        if (lines.empty()) return true;
        for (size_t done = 0; done < lines.size();) {
            const ssize_t n = WriteNoSignal(lines.data() + done, lines.size() - done);
            if (n > 0) {
                done += static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            // The window is gone: its Cancel button (status 1), or a failure.
            const int status = EndZenityProgress();
            lastPercent = -1;
            if (status == 1 && !NoWindow(ProgressErrors())) return false;
            Fallback();
            return terminal.Progress(percent, label, fileLabel, file);
        }
        return true;
    }
    void ProgressDone() override {
        if (pipeFd >= 0) {
            const std::string end = "100\n";
            WriteNoSignal(end.data(), end.size());
            EndZenityProgress();
        }
        if (!kdeBar.empty()) {
            Qdbus({qdbus, kdeBar[0], kdeBar[1], "close"});
            kdeBar.clear();
        }
        if (progressErrorFd >= 0) std::cerr << ProgressErrors();
        lastPercent = -1;
    }
    void ShowFile(const std::string& title, const std::string& path) override {
        if (broken) return terminal.ShowFile(title, path);
        ProgressDone();
        const int r =
            Dialog(kde ? std::vector<std::string>{program, "--title", title, "--textbox", path, "640", "480"}
                       : std::vector<std::string>{program, "--text-info", "--title", title, "--filename",
                                                  path, "--width", "640", "--height", "480"});
        if (Error(r)) Fallback().ShowFile(title, path);
    }
private:
    static constexpr int Failed = -1000;
    // Exit statuses that are answers: 0 and 1 (zenity: OK, Cancel or closed), and
    // kdialog's 2 (Cancel); anything else, or no start at all, is a failure.
    bool Error(int status) const { return status < 0 || status > (kde ? 2 : 1); }
    // Runs the dialog program. What it writes on standard error is passed on; a
    // program that could not open its window is a failure (-1) whatever its exit
    // status, which can be that of an answer (zenity ends with 1, as for Cancel).
    int Dialog(const std::vector<std::string>& argv, std::string* out = nullptr) {
        std::string errors;
        const int r = RunProgram(argv, out, {}, &errors);
        std::cerr << errors;
        return NoWindow(errors) ? -1 : r;
    }
    // True when a dialog program's messages say it had no display to show its
    // window on (GTK's "cannot open display", the Qt platform's failures).
    static bool NoWindow(const std::string& errors) {
        for (const char* sign :
             {"cannot open display", "could not connect to display", "Failed to create wayland connection",
              "no Qt platform plugin could be initialized"})
            if (errors.find(sign) != std::string::npos) return true;
        return false;
    }
    // A call to kdialog's progress window. Its errors are not the user's business
    // (a window that is gone answers with one): the status says what happened.
    int Qdbus(const std::vector<std::string>& argv, std::string* out = nullptr) {
        std::string errors;
        return RunProgram(argv, out, {}, &errors);
    }
    // What zenity's progress window wrote on standard error, once: read from the
    // scratch file it had for it, which is then closed.
    std::string ProgressErrors() {
        if (progressErrorFd < 0) return {};
        std::string text = ReadScratch(progressErrorFd);
        close(progressErrorFd);
        progressErrorFd = -1;
        return text;
    }

    TSfxUi& Fallback() {
        if (!broken) std::cerr << program << ": no dialog window; asking here instead\n";
        broken = true;
        return terminal;
    }

    // A write to the progress window's pipe: a window that is gone gives an error
    // here (EPIPE), never the signal that would end the installer.
    ssize_t WriteNoSignal(const char* data, size_t size) {
        const auto old = std::signal(SIGPIPE, SIG_IGN);
        const ssize_t n = write(pipeFd, data, size);
        std::signal(SIGPIPE, old);
        return n;
    }

    bool StartZenityProgress(const std::string& windowTitle, const std::string& label) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return false;
        const std::vector<std::string> argv = {program, "--progress", "--title", windowTitle, "--text", Markup(label),
                                               "--percentage", "0", "--auto-close", "--width", "480"};
        // The window's messages go to a scratch file of their own, read when it is gone.
        if (progressErrorFd >= 0) std::cerr << ProgressErrors();
        progressErrorFd = ScratchFile();
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid < 0) {
            close(fds[0]);
            close(fds[1]);
            return false;
        }
        if (pid == 0) {
            dup2(fds[0], 0);
            if (progressErrorFd >= 0) dup2(progressErrorFd, 2);
            platform::ExecProgram(argv);
            _exit(127);
        }
        close(fds[0]);
        pipeFd = fds[1];
        progressPid = pid;
        return true;
    }
    // Closes the pipe and waits for the window: its exit status (-1 when it failed).
    int EndZenityProgress() {
        close(pipeFd);
        pipeFd = -1;
        int status = 0;
        while (waitpid(progressPid, &status, 0) < 0)
            if (errno != EINTR) return -1;
        progressPid = -1;
        return WIFEXITED(status) && WEXITSTATUS(status) != 127 ? WEXITSTATUS(status) : -1;
    }

    bool KdeProgress(int percent, const std::string& label, const std::string& fileLabel, const std::string& file) {
        if (kdeBar.empty()) {
            for (const char* name : {"qdbus", "qdbus6", "qdbus-qt5"})
                if (qdbus.empty()) qdbus = FindProgram(name);
            std::string out;
            if (qdbus.empty() ||
                Dialog({program, "--title", Title, "--progressbar", label, "100"}, &out) != 0)
                return terminal.Progress(percent, label, fileLabel, file);
            const size_t blank = out.find(' ');
            if (blank == std::string::npos) return terminal.Progress(percent, label, fileLabel, file);
            std::string path = out.substr(blank + 1);
            while (!path.empty() && (path.back() == '\n' || path.back() == ' ')) path.pop_back();
            kdeBar = {out.substr(0, blank), path};
            Qdbus({qdbus, kdeBar[0], kdeBar[1], "showCancelButton", "true"});
            lastPercent = -1;
            labelShown.clear();
        }
        // The bar and its text change, and the Cancel button is looked at, when the
        // bar moves (a D-Bus call is a program started: not for every small file).
        if (percent == lastPercent) return true;
        lastPercent = percent;
        Qdbus({qdbus, kdeBar[0], kdeBar[1], "Set", "", "value", std::to_string(percent)});
        if (!fileText.empty() && fileText != labelShown) {
            Qdbus({qdbus, kdeBar[0], kdeBar[1], "setLabelText", fileText});
            labelShown = fileText;
        }
        // A failing call means the window is gone (its Cancel closed it, or it was
        // closed otherwise): that is a Cancel too, never "not cancelled".
        std::string cancelled;
        if (Qdbus({qdbus, kdeBar[0], kdeBar[1], "wasCancelled"}, &cancelled) != 0 ||
            cancelled.rfind("false", 0) != 0) {
            ProgressDone();
            return false;
        }
        return true;
    }

    // A question in the middle of the copy (an existing file) closes the progress
    // window first, which would otherwise lie over it or under it; the copy opens
    // a new one when it goes on.
    int DoChoose(const std::string& title, const std::string& rawText, const std::vector<std::string>& buttons,
                 int cancelIndex) {
        ProgressDone();
        const std::string text = Plain(rawText);
        std::vector<std::string> plain;
        for (const auto& b : buttons) plain.push_back(StripAccelerator(b));
        if (plain.size() == 1) {
            const int r =
                Dialog(kde ? std::vector<std::string>{program, "--title", title, "--msgbox", text}
                           : std::vector<std::string>{program, "--info", "--no-markup", "--title", title,
                                                      "--text", text, "--ok-label", plain[0]});
            return Error(r) ? Failed : 0;
        }
        if (plain.size() == 2) {
            const int r =
                Dialog(kde ? std::vector<std::string>{program, "--title", title, "--yes-label", plain[0],
                                                      "--no-label", plain[1], "--yesno", text}
                           : std::vector<std::string>{program, "--question", "--no-markup", "--title", title,
                                                      "--text", text, "--ok-label", plain[0],
                                                      "--cancel-label", plain[1]});
            if (Error(r)) return Failed;
            return r == 0 ? 0 : r == 1 ? 1 : cancelIndex;
        }
        std::vector<std::string> argv;
        if (kde) {
            argv = {program, "--title", title, "--menu", text};
            for (size_t i = 0; i < plain.size(); ++i) {
                argv.push_back(std::to_string(i));
                argv.push_back(plain[i]);
            }
        } else {
            // The choices without a header row, all of them in sight.
            argv = {program, "--list", "--title", title, "--text", Markup(text), "--column", "#", "--column", "",
                    "--hide-column", "1", "--hide-header", "--width", "480", "--height", "340"};
            for (size_t i = 0; i < plain.size(); ++i) {
                argv.push_back(std::to_string(i));
                argv.push_back(plain[i]);
            }
        }
        std::string out;
        const int r = Dialog(argv, &out);
        if (Error(r)) return Failed;
        if (r != 0) return cancelIndex;
        try {
            const int n = std::stoi(out);
            return n >= 0 && n < static_cast<int>(plain.size()) ? n : cancelIndex;
        } catch (...) {
            return cancelIndex;
        }
    }

    std::string program;
    bool kde;
    bool broken = false;
    TerminalUi terminal;
    int pipeFd = -1;
    pid_t progressPid = -1;
    int lastPercent = -1;
    int progressErrorFd = -1; // the scratch file of zenity's progress window's errors
    std::string fileText;     // the file being copied, with its label
    std::string qdbus;
    std::vector<std::string> kdeBar; // service and object of kdialog's bar
    std::string labelShown;          // the text last put on kdialog's bar
};

} // namespace

std::unique_ptr<TSfxUi> MakeQuietUi() {
    return std::make_unique<QuietUi>();
}
std::unique_ptr<TSfxUi> MakeTerminalUi() {
    return std::make_unique<TerminalUi>();
}
std::unique_ptr<TSfxUi> MakeScriptedUi(const std::string& answersFile) {
    return std::make_unique<ScriptedUi>(answersFile);
}
std::unique_ptr<TSfxUi> MakeDialogUi() {
    const std::string display = Env("DISPLAY");
    const std::string wayland = Env("WAYLAND_DISPLAY");
    if (display.empty() && wayland.empty()) return nullptr;
    // A Wayland display counts only when its socket takes a connection: a name
    // kept from another session (a terminal multiplexer, "sudo -E", "su -p")
    // leads nowhere. The dialog programs would try it before X (and a Qt one
    // may not try X at all): they are started without it.
    const bool waylandAnswers = !wayland.empty() && platform::WaylandDisplayAnswers(wayland);
    if (!wayland.empty() && !waylandAnswers) {
        ::unsetenv("WAYLAND_DISPLAY");
        if (display.empty()) {
            std::cerr << "The Wayland display " << wayland << " does not answer; asking here instead\n";
            return nullptr;
        }
    }
    // An X display that does not answer (no server, or one that refuses this
    // user) would make the dialog program end with a status that reads like an
    // answer: the questions go to the terminal instead.
    if (!waylandAnswers && platform::ProbeXDisplay(display) != platform::TXDisplayState::Answers) {
        std::cerr << "The display " << display << " does not answer; asking here instead\n";
        return nullptr;
    }
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    const bool kdeFirst = desktop && std::strstr(desktop, "KDE");
    for (const char* name : kdeFirst ? std::vector<const char*>{"kdialog", "zenity"}
                                     : std::vector<const char*>{"zenity", "kdialog"}) {
        const std::string found = FindProgram(name);
        if (!found.empty()) return std::make_unique<DialogUi>(found);
    }
    return nullptr;
}

} // namespace mv::sfx
