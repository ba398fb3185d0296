/*
 * Decides whether a file is one the kernel runs itself, and starts programs without a shell.
 * IsProgramFile checks the file type, the execute permission and the first four bytes.
 * ResolveProgram walks $PATH for a bare name. ExecProgram resolves argv[0] through ResolveProgram
 * and calls execv, which returns only on failure.
 */
#include "platform/ProgramFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mv::platform {

bool IsProgramFile(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (::access(path.c_str(), X_OK) != 0) return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    char head[4] = {};
    ssize_t got = 0;
    // A short read is continued until four bytes are in or the file ends, so a file of only two or
    // three bytes can still pass as a "#!" script.
    while (got < 4) {
        const ssize_t n = ::read(fd, head + got, sizeof head - static_cast<size_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += n;
    }
    ::close(fd);
    if (got >= 4 && std::memcmp(head, "\x7f" "ELF", 4) == 0) return true;
    return got >= 2 && head[0] == '#' && head[1] == '!';
}

std::string ResolveProgram(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos) return name;
    const char* env = std::getenv("PATH");
    const std::string path = env && *env ? env : "/usr/local/bin:/usr/bin:/bin";
    for (size_t start = 0; start <= path.size();) {
        size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        // An empty entry, as in "/bin::/usr/bin" or from a trailing colon, stands for the current
        // folder.
        const std::string dir = end > start ? path.substr(start, end - start) : ".";
        const std::string candidate = dir + "/" + name;
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

void ExecProgram(const std::vector<std::string>& argv) {
    if (argv.empty()) {
        errno = EINVAL;
        return;
    }
    const std::string program = ResolveProgram(argv[0]);
    if (program.empty()) {
        errno = ENOENT;
        return;
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(program.c_str(), args.data());
}

} // namespace mv::platform
