#pragma once
// Stand-ins for the desktop's dialog programs (zenity, kdialog), for the installer tests.
#include "tests/support/TestSupport.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace mvtest {

// A stand-in for an X server: it listens at display ":n" (Linux's abstract
// socket name) and answers every connection's setup with success (or, made
// refusing, with failure), as far as a program asks before it opens windows.
class FakeXServer {
public:
    explicit FakeXServer(bool accept = true) : accept(accept) {
        for (int n = 3000 + getpid() % 2000; listener < 0 && n < 6000; ++n) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const std::string path = "/tmp/.X11-unix/X" + std::to_string(n);
            sockaddr_un a {};
            a.sun_family = AF_UNIX;
            std::memcpy(a.sun_path + 1, path.c_str(), path.size());
            const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());
            if (::bind(fd, reinterpret_cast<sockaddr*>(&a), length) == 0 && ::listen(fd, 8) == 0) {
                listener = fd;
                display = ":" + std::to_string(n);
            } else {
                ::close(fd);
            }
        }
        worker = std::thread([this] {
            for (int c; (c = ::accept(listener, nullptr, nullptr)) >= 0;) {
                char request[256];
                (void)::recv(c, request, sizeof request, 0);
                const char reply[8] = {static_cast<char>(this->accept ? 1 : 0), 0, 11, 0, 0, 0, 0, 0};
                (void)::send(c, reply, sizeof reply, MSG_NOSIGNAL);
                ::close(c);
            }
        });
    }
    ~FakeXServer() {
        ::shutdown(listener, SHUT_RDWR);
        worker.join();
        ::close(listener);
    }
    FakeXServer(const FakeXServer&) = delete;
    FakeXServer& operator=(const FakeXServer&) = delete;
    const std::string& Display() const { return display; }

private:
    bool accept;
    int listener = -1;
    std::string display;
    std::thread worker;
};

// A Wayland display's socket in a runtime folder of its own (made under /tmp, so
// that its path fits a socket's address whatever TMPDIR is): listening, as a
// compositor's does (it takes connections and says nothing), or stale, the file
// of a compositor that is gone, which is what a WAYLAND_DISPLAY kept from an
// earlier session (a terminal multiplexer, "sudo -E", "su -p") leads to.
class FakeWaylandSocket {
public:
    explicit FakeWaylandSocket(bool listening) {
        char dir[] = "/tmp/mv-wayland-XXXXXX";
        if (!::mkdtemp(dir)) return;
        runtime = dir;
        const std::string path = runtime + "/" + Name;
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a {};
        a.sun_family = AF_UNIX;
        std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
        if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listening) ::listen(fd, 8);
        if (!listening && fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ~FakeWaylandSocket() {
        if (fd >= 0) ::close(fd);
        std::error_code ec;
        if (!runtime.empty()) fs::remove_all(runtime, ec);
    }
    FakeWaylandSocket(const FakeWaylandSocket&) = delete;
    FakeWaylandSocket& operator=(const FakeWaylandSocket&) = delete;
    // The variables that name it, as "NAME=value" words for a command line.
    std::string Env() const { return "XDG_RUNTIME_DIR=" + runtime + " WAYLAND_DISPLAY=" + Name; }
    const std::string& RuntimeDir() const { return runtime; }
    static constexpr const char* Name = "wayland-mv";

private:
    std::string runtime;
    int fd = -1;
};

// A stand-in for zenity or kdialog: each call is logged as its arguments (each
// followed by a unit separator, the call by a record separator), and answered
// with the next scripted reply "<exit status>|<output>". Shell built-ins only: the installer runs with a PATH
// holding nothing but these stand-ins.
class FakeDialogs {
public:
    FakeDialogs(const fs::path& dir, const std::vector<std::string>& programs) : bin(dir / "bin"), dir(dir) {
        fs::create_directories(bin);
        for (const auto& name : programs) {
            const fs::path script = bin / name;
            WriteFileText(script, "#!/bin/sh\n"
                                          "exec 3<&0\n"
                                          "d=" + Quote(dir.string()) + "\n"
                                          "n=0; [ -f \"$d/count\" ] && read n < \"$d/count\"\n"
                                          "n=$((n+1)); echo $n > \"$d/count\"\n"
                                          "{ printf '%s\\037' \"${0##*/}\" \"$@\"; printf '\\036'; } >> \"$d/log\"\n"
                                          "i=0\n"
                                          "while IFS= read -r line; do i=$((i+1)); if [ $i -eq $n ]; then\n"
                                          "  out=${line#*|}; [ -n \"$out\" ] && printf '%s\\n' \"$out\"\n"
                                          // A progress window that is not cancelled reads what it is fed
                                          // until the installer closes it, as the real one does (with
                                          // the shell's read: cat is not on the installer's PATH), and
                                          // keeps it in "fed"; the reply "1|cancel-at N" reads until the
                                          // bar reaches N and is cancelled there.
                                          "  case \" $* \" in *' --progress '*) s=${line%%|*}; stop=${out#cancel-at }\n"
                                          "    if [ $s -eq 0 ] || [ \"$stop\" != \"$out\" ]; then while read -r l <&3; do\n"
                                          "      printf '%s\\n' \"$l\" >> \"$d/fed\"\n"
                                          "      case $l in [0-9]*) [ \"$stop\" != \"$out\" ] && [ $l -ge $stop ] && break;; esac\n"
                                          "    done; fi;; esac\n"
                                          "  exit ${line%%|*}\n"
                                          "fi; done < \"$d/replies\"\n"
                                          "exit 1\n");
            fs::permissions(script, fs::perms::owner_all);
        }
    }
    // Runs the installer with a desktop session (the fake X display unless env
    // names another) and these replies; stdin answers the terminal, if it comes to that.
    RunResult Run(const fs::path& installer, const std::vector<std::string>& replies,
                          const std::string& stdinText = {}, const std::string& env = {},
                          const std::string& args = {}) {
        std::string text;
        for (const auto& r : replies) text += r + "\n";
        WriteFileText(dir / "replies", text);
        WriteFileText(dir / "stdin", stdinText);
        fs::remove(dir / "count");
        fs::remove(dir / "log");
        fs::remove(dir / "fed");
        return mvtest::Run("env -u MORVELAN_SFX_ANSWERS -u WAYLAND_DISPLAY -u DISPLAY " +
                           (env.empty() ? "DISPLAY=" + x.Display() : env) +
                           " PATH=" + Quote(bin.string()) + " " + Quote(installer.string()) + " " +
                           args + " < " + Quote((dir / "stdin").string()));
    }
    // The calls made, each as its argument list.
    std::vector<std::vector<std::string>> Calls() const {
        std::vector<std::vector<std::string>> calls;
        if (!fs::exists(dir / "log")) return calls;
        const auto bytes = ReadFileBytes(dir / "log");
        std::string line;
        for (char c : std::string(bytes.begin(), bytes.end())) {
            if (c != '\036') {
                line += c;
                continue;
            }
            std::vector<std::string> args;
            for (size_t at = 0, bar; (bar = line.find('\037', at)) != std::string::npos; at = bar + 1)
                args.push_back(line.substr(at, bar - at));
            calls.push_back(args);
            line.clear();
        }
        return calls;
    }
    // The display the dialogs are shown on.
    std::string Display() const { return x.Display(); }
    fs::path bin, dir;
    FakeXServer x;
};

} // namespace mvtest
