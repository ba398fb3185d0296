#include "tests/support/ChildProcess.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace mvtest {

namespace fs = std::filesystem;

namespace {

// A new process's own start: the signals at their defaults (a test started from a
// shell that ignores SIGINT, as a background job's does, would pass the ignoring on
// through exec) and none blocked, and no descriptor of the test's but the standard
// ones and those asked to stay (an inherited pipe would keep a reader waiting).
void ResetChild(const std::vector<int>& keep) {
    for (int s = 1; s < NSIG; ++s) std::signal(s, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    const long last = sysconf(_SC_OPEN_MAX);
    for (int fd = 3; fd < (last > 0 && last < 65536 ? last : 1024); ++fd)
        if (std::find(keep.begin(), keep.end(), fd) == keep.end()) ::close(fd);
}

} // namespace

std::string ProgramPath() {
    return (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "morvelan").string();
}

std::string WindowTool() {
    return std::string(MV_SOURCE_DIR) + "/scripts/x11window.py";
}

pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& log) {
    // Made before the fork: the child of a process with threads allocates nothing.
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const std::vector<int> keepNone;
    const pid_t pid = fork();
    if (pid == 0) {
        ResetChild(keepNone);
        for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
        if (!log.empty()) {
            if (FILE* out = std::freopen(log.c_str(), "w", stdout)) (void)out;
            dup2(fileno(stdout), 2);
        }
        execvp(args[0], args.data());
        _exit(127);
    }
    return pid;
}

int WaitFor(pid_t pid, int seconds) {
    for (int i = 0; i < seconds * 10; ++i) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

namespace {

// An X connection's setup with the cookie: byte order, protocol 11.0, the
// authorization's name and data, each padded to four bytes. True when the server
// answers success (1); it answers 0 to a client without the cookie.
bool AcceptsWithCookie(int number, const std::string& cookie) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    bool ok = false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const std::string protocol = "MIT-MAGIC-COOKIE-1";
        const auto pad = [](std::string s) { return s.append((4 - s.size() % 4) % 4, '\0'); };
        std::string request = {'l', 0, 11, 0, 0, 0, static_cast<char>(protocol.size()), 0,
                               static_cast<char>(cookie.size()), 0, 0, 0};
        request += pad(protocol) + pad(cookie);
        char answer = 0;
        ok = ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size()) &&
             ::recv(fd, &answer, 1, 0) == 1 && answer == 1;
    }
    ::close(fd);
    return ok;
}

// The display number the server writes to the pipe once it has taken it; -1 when
// the server ended (or wrote nothing in a minute) before.
int ReadDisplayNumber(int fd, pid_t server) {
    std::string text;
    for (int waited = 0; waited < 600;) {
        pollfd p {fd, POLLIN, 0};
        if (::poll(&p, 1, 100) > 0) {
            char c = 0;
            const ssize_t n = ::read(fd, &c, 1);
            if (n == 1 && c >= '0' && c <= '9') {
                text += c;
                continue;
            }
            if (n == 1 && !text.empty()) return std::stoi(text);
            if (n == 0) return -1; // the server ended without a number
        } else {
            ++waited;
        }
        if (waitpid(server, nullptr, WNOHANG) == server) return -1;
    }
    return -1;
}

} // namespace

VirtualDisplay::VirtualDisplay(const std::string& log) {
    // The cookie and its file: one entry for any address and any display number,
    // so that it serves whichever number the server takes.
    std::string cookie(16, '\0');
    {
        std::ifstream random("/dev/urandom", std::ios::binary);
        random.read(cookie.data(), static_cast<std::streamsize>(cookie.size()));
    }
    std::string pattern = (fs::temp_directory_path() / "mv-xauth-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return;
    folder = pattern;
    authority = folder + "/Xauthority";
    {
        const auto field = [](const std::string& s) {
            return std::string {static_cast<char>(s.size() >> 8), static_cast<char>(s.size() & 0xFF)} + s;
        };
        std::ofstream out(authority, std::ios::binary);
        out << std::string {'\xFF', '\xFF'} << field("") << field("") << field("MIT-MAGIC-COOKIE-1") << field(cookie);
    }
    // A number is taken as X servers take theirs: its lock file, made whole under
    // another name and linked to /tmp/.X<n>-lock, which fails when the file is
    // there already; so two tests or runs never take one number, and servers
    // started elsewhere see it taken. The lock names this process, which lives as
    // long as the display. The server itself then runs without locking, and says
    // on the pipe (-displayfd) when it listens; one that cannot have its sockets
    // (a server without a lock holds them) ends, and the next number is tried.
    const std::string stamp = folder + "/lock";
    {
        char text[16];
        std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(getpid()));
        std::ofstream(stamp) << text;
    }
    for (int number = 20; number < 1000 && !ready; ++number) {
        const std::string n = std::to_string(number);
        if (fs::exists("/tmp/.X11-unix/X" + n)) continue; // a server that took no lock
        const std::string lockPath = "/tmp/.X" + n + "-lock";
        if (::link(stamp.c_str(), lockPath.c_str()) != 0) continue;
        lock = lockPath;
        display = ":" + n;
        ready = Start(log, cookie);
        if (!ready) {
            ::unlink(lock.c_str());
            lock.clear();
            display.clear();
            if (server == -2) break; // the server cannot start at all
        }
    }
    ::unlink(stamp.c_str());
}

bool VirtualDisplay::Start(const std::string& log, const std::string& cookie) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return false;
    const std::string fd = std::to_string(pipeFds[1]);
    const std::vector<int> keep = {pipeFds[1]};
    server = fork();
    if (server == 0) {
        ResetChild(keep);
        ::fcntl(pipeFds[1], F_SETFD, 0); // the server's end stays open through exec
        if (!log.empty()) {
            const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (out >= 0) {
                dup2(out, 1);
                dup2(out, 2);
                ::close(out);
            }
        }
        execlp("Xvfb", "Xvfb", display.c_str(), "-nolock", "-displayfd", fd.c_str(), "-auth", authority.c_str(),
               "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    ::close(pipeFds[1]);
    const int number = server > 0 ? ReadDisplayNumber(pipeFds[0], server) : -1;
    ::close(pipeFds[0]);
    if (number < 0 || ":" + std::to_string(number) != display) {
        if (server > 0) {
            int status = 0;
            kill(server, SIGTERM);
            waitpid(server, &status, 0);
            // Not run at all (no Xvfb): no other number helps.
            server = WIFEXITED(status) && WEXITSTATUS(status) == 127 ? -2 : -1;
        }
        return false;
    }
    // What every client then does: a connection with the cookie, accepted.
    for (int i = 0; i < 600; ++i) {
        if (AcceptsWithCookie(number, cookie)) return true;
        if (waitpid(server, nullptr, WNOHANG) == server) {
            server = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(server, SIGTERM);
    WaitFor(server, 10);
    server = -1;
    return false;
}

VirtualDisplay::~VirtualDisplay() {
    if (server > 0) {
        kill(server, SIGTERM);
        WaitFor(server, 10);
    }
    if (!lock.empty()) ::unlink(lock.c_str());
    if (!folder.empty()) {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
}

std::vector<std::string> VirtualDisplay::Environment() const {
    return {"DISPLAY=" + display, "XAUTHORITY=" + authority};
}

std::string VirtualDisplay::Shell() const {
    std::string quoted = "'";
    for (char c : authority) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return "DISPLAY=" + display + " XAUTHORITY=" + quoted + "' ";
}

} // namespace mvtest
