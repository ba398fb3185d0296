/*
 * Formats a removable drive by running an external disk utility on the drive's block device. The
 * requested path is resolved to its mount before anything runs, and only a removable mount backed
 * by a /dev/ device goes further. FindProgramOnPath finds the utility with a PATH search. A
 * process-wide slot holds the active FormatDriveLayer: CurrentFormatDriveLayer creates a
 * DiskUtilityFormatLayer there on first use unless SetFormatDriveLayer has already installed one.
 */
#include "platform/FormatDrive.h"

#include "platform/MountTable.h"

#include <cerrno>
#include <cstdlib>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace mv::platform {

std::string FindProgramOnPath(const std::string& program) {
    // A name containing a slash is not searched for; it is returned as given only if it is
    // executable, otherwise the result is empty.
    if (program.find('/') != std::string::npos) return access(program.c_str(), X_OK) == 0 ? program : "";
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // The `<=` lets the entry after a trailing colon be visited. Empty entries are skipped rather
    // than read as the current directory: "/a::/b:" tries only "/a" and "/b".
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        if (!dir.empty()) {
            const std::string full = dir + "/" + program;
            struct stat st {};
            // The regular-file test keeps an executable directory of the same name from matching.
            if (stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(full.c_str(), X_OK) == 0)
                return full;
        }
        start = end + 1;
    }
    return "";
}

DiskUtilityFormatLayer::DiskUtilityFormatLayer(std::string sysRoot, std::string program)
    : FSysRoot(std::move(sysRoot)), FProgram(std::move(program)) {}

FormatDriveResult DiskUtilityFormatLayer::Format(const FormatDriveRequest& request) {
    FormatDriveResult result;
    // Resolving symlinks and relative parts lets the path match a mount point; a path that does
    // not exist returns the default result.
    char* resolved = realpath(request.Path.c_str(), nullptr);
    if (!resolved) return result;
    const std::string path = resolved;
    std::free(resolved);
    MountEntry mount;
    if (!FindMount(ReadMountTable(), path, mount)) return result;
    // Only removable media: a fixed disk holds the system and the user's files.
    if (KindOfMount(mount, FSysRoot) != DriveKind::Removable || mount.Source.rfind("/dev/", 0) != 0) {
        result.Code = SHFMT_NOFORMAT;
        return result;
    }
    const std::string program = FindProgramOnPath(FProgram);
    if (program.empty()) {
        result.NoFormatter = true;
        return result;
    }
    // argv points into these strings, so args must stay alive until posix_spawn returns.
    std::vector<std::string> args = {program, "--block-device", mount.Source, "--format-device"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    // A spawn failure, like the early exits above, leaves Code at its default.
    if (posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return result;
    int status = 0;
    // A wait interrupted by a signal is retried; any other wait error gives up with the default
    // result.
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return result;
    // Only a normal exit with status 0 counts as success; a nonzero status or death by a signal
    // gives SHFMT_ERROR.
    result.Code = WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : SHFMT_ERROR;
    return result;
}

namespace {
// The function-local static is built on first use, so the slot does not depend on the order in
// which globals are initialised.
std::unique_ptr<FormatDriveLayer>& FormatLayerSlot() {
    static std::unique_ptr<FormatDriveLayer> layer;
    return layer;
}
} // namespace

FormatDriveLayer& CurrentFormatDriveLayer() {
    if (!FormatLayerSlot()) FormatLayerSlot() = std::make_unique<DiskUtilityFormatLayer>();
    return *FormatLayerSlot();
}

// Replacing the layer destroys the previous one, so references returned earlier by
// CurrentFormatDriveLayer dangle; passing null makes the next call recreate the default layer.
void SetFormatDriveLayer(std::unique_ptr<FormatDriveLayer> layer) {
    FormatLayerSlot() = std::move(layer);
}

} // namespace mv::platform
