#include "platform/XDisplay.h"

#include "platform/XdgFolders.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace mv::platform {

namespace {

struct TDisplayName {
    std::string host, number;
};

bool ParseDisplay(const std::string& display, TDisplayName& out) {
    const size_t colon = display.rfind(':');
    if (colon == std::string::npos) return false;
    out.host = display.substr(0, colon);
    const std::string rest = display.substr(colon + 1);
    out.number = rest.substr(0, rest.find('.'));
    return !out.number.empty() && out.number.size() <= 5 &&
           out.number.find_first_not_of("0123456789") == std::string::npos;
}

// The connection to the display's address: the local socket of display n
// (Linux's abstract name first, then the file in /tmp/.X11-unix) for ":n" and
// "unix:n", a TCP connection to port 6000 + n of the host otherwise. -1 when
// nothing listens there.
int Connect(const TDisplayName& name) {
    if (name.host.empty() || name.host == "unix") {
        const std::string path = "/tmp/.X11-unix/X" + name.number;
        for (const bool abstract : {true, false}) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0) return -1;
            sockaddr_un address {};
            address.sun_family = AF_UNIX;
            // The abstract name starts with a zero byte and is not terminated.
            const size_t offset = abstract ? 1 : 0;
            std::memcpy(address.sun_path + offset, path.c_str(), path.size());
            const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size() +
                                                       (abstract ? 0 : 1));
            if (::connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0) return fd;
            ::close(fd);
        }
        return -1;
    }
    addrinfo hints {};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(6000 + std::stoi(name.number));
    if (::getaddrinfo(name.host.c_str(), port.c_str(), &hints, &found) != 0) return -1;
    int fd = -1;
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd >= 0 && ::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(found);
    return fd;
}

// The cookie for the display from the authority file: records of a 16-bit
// family, then address, display number, protocol name and data, each a 16-bit
// big-endian length and its bytes. A local display takes the entry of this host
// (family 256) or a wildcard (65535); a remote one any entry for its number.
std::string Cookie(const TDisplayName& name) {
    std::string file = AbsoluteEnv("XAUTHORITY");
    if (file.empty()) file = HomeDir() + "/.Xauthority";
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    const bool local = name.host.empty() || name.host == "unix";
    size_t at = 0;
    const auto u16 = [&](uint16_t& v) {
        if (at + 2 > bytes.size()) return false;
        v = static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) << 8 | static_cast<uint8_t>(bytes[at + 1]));
        at += 2;
        return true;
    };
    const auto field = [&](std::string& v) {
        uint16_t n = 0;
        if (!u16(n) || at + n > bytes.size()) return false;
        v = bytes.substr(at, n);
        at += n;
        return true;
    };
    for (;;) {
        uint16_t family = 0;
        std::string address, number, protocol, data;
        if (!u16(family) || !field(address) || !field(number) || !field(protocol) || !field(data)) return {};
        if (protocol != "MIT-MAGIC-COOKIE-1" || (!number.empty() && number != name.number)) continue;
        const bool mine = family == 65535 || (family == 256 && (local ? address == host : address == name.host));
        if (mine || !local) return data;
    }
}

bool SendAll(int fd, const std::string& bytes) {
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}


// One attempt: connect, send the connection setup, read the first byte of the answer.
TXDisplayState ProbeOnce(const TDisplayName& name, int timeoutMs) {
    const int fd = Connect(name);
    if (fd < 0) return TXDisplayState::NoServer;
    // The connection setup: byte order, protocol 11.0, the authorization's name
    // and data, each padded to four bytes. The answer's first byte says whether
    // it succeeded (1), failed (0) or asks for more authentication (2).
    const std::string cookie = Cookie(name);
    const std::string protocol = cookie.empty() ? "" : "MIT-MAGIC-COOKIE-1";
    const auto pad = [](const std::string& s) { return s + std::string((4 - s.size() % 4) % 4, '\0'); };
    std::string request = {'l', 0, 11, 0, 0, 0};
    request += static_cast<char>(protocol.size() & 0xFF);
    request += static_cast<char>(protocol.size() >> 8);
    request += static_cast<char>(cookie.size() & 0xFF);
    request += static_cast<char>(cookie.size() >> 8);
    request += std::string(2, '\0');
    request += pad(protocol) + pad(cookie);
    TXDisplayState state = TXDisplayState::NoServer;
    if (SendAll(fd, request)) {
        pollfd p {fd, POLLIN, 0};
        int ready;
        while ((ready = ::poll(&p, 1, timeoutMs)) < 0 && errno == EINTR) {
        }
        char answer = 0;
        if (ready > 0 && ::recv(fd, &answer, 1, 0) == 1)
            state = answer == 1 ? TXDisplayState::Answers : TXDisplayState::Refused;
    }
    ::close(fd);
    return state;
}

} // namespace

TXDisplayState ProbeXDisplay(const std::string& display, int timeoutMs) {
    TDisplayName name;
    if (!ParseDisplay(display, name)) return TXDisplayState::BadName;
    // A server that is starting, or busy with other clients, can refuse the
    // connection itself for a moment (its socket not yet listening, its queue
    // of new connections full): only a server that stays silent for a while
    // counts as not there.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::min(timeoutMs, 3000));
    for (;;) {
        const TXDisplayState state = ProbeOnce(name, timeoutMs);
        if (state != TXDisplayState::NoServer || std::chrono::steady_clock::now() >= deadline) return state;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

bool WaylandDisplayAnswers(const std::string& display) {
    if (display.empty()) return false;
    std::string path = display;
    if (path[0] != '/') {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (!runtime || !*runtime) return false;
        path = std::string(runtime) + "/" + display;
    }
    sockaddr_un address {};
    if (path.size() >= sizeof address.sun_path) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    int r;
    while ((r = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address)) != 0 && errno == EINTR) {
    }
    ::close(fd);
    return r == 0;
}

} // namespace mv::platform
