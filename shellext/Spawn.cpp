/*
 * Starts the main program detached from an argument vector or, when the record variable names a
 * file, only appends the vector to that file. StartDetached checks the record variable before any
 * spawn, so a run with it set never starts a process. FindProgram and ProgramForHelperFolder share
 * no state with it and only test files with access(X_OK).
 */
#include "shellext/Spawn.h"

#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <sys/types.h>
#include <unistd.h>

extern char** environ;

namespace mv::shellext {

namespace {

// Each argument is written as its length, ":" and its bytes, with no separator, so {"ab", ""}
// gives "2:ab0:" and an empty argument still leaves its length. Append mode lets several starts
// add to one file; open, write and close failures all return false.
bool Record(const char* recordFile, const std::vector<std::string>& argv) {
    std::string record;
    for (const std::string& a : argv) record += std::to_string(a.size()) + ":" + a;
    record += "\n";
    FILE* f = std::fopen(recordFile, "ab");
    if (!f) return false;
    bool ok = std::fwrite(record.data(), 1, record.size(), f) == record.size();
    if (std::fclose(f) != 0) ok = false;
    return ok;
}

} // namespace

bool StartDetached(const std::vector<std::string>& argv) {
    // An empty vector or empty program name returns false before the record check, so it is not
    // recorded either.
    if (argv.empty() || argv[0].empty()) return false;
    if (const char* recordFile = std::getenv(SpawnRecordVariable); recordFile && recordFile[0])
        return Record(recordFile, argv);

    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    if (posix_spawn_file_actions_init(&actions) != 0) return false;
    if (posix_spawnattr_init(&attr) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return false;
    }
    // The program gets none of the host's other descriptors, and a session of
    // its own so that closing the file manager's terminal does not end it.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    // A program named without a folder (no registration found) is looked up on PATH.
    bool hasFolder = argv[0].find('/') != std::string::npos;
    int rc = hasFolder ? posix_spawn(&pid, args[0], &actions, &attr, args.data(), environ)
                       : posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0;
}

std::string FindProgram(const std::string& name) {
    if (name.empty()) return {};
    if (name.find('/') != std::string::npos) return ::access(name.c_str(), X_OK) == 0 ? name : std::string();
    const char* path = std::getenv("PATH");
    const std::string folders = path ? path : "";
    // The "<=" lets an empty last entry count, and an empty entry means the current folder: with
    // PATH unset, start=0 and end=0 give folder ".", so only "./name" is tried.
    for (size_t start = 0; start <= folders.size();) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        const std::string folder = end > start ? folders.substr(start, end - start) : ".";
        const std::string candidate = folder + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return {};
}

std::string ProgramForHelperFolder(const std::string& folder, const std::string& name) {
    const std::string beside = folder + name;
    const std::string helpers = "/libexec/morvelan/";
    // For folder "/usr/libexec/morvelan/" and name "morvelan" with nothing runnable beside it, the
    // result is "/usr/bin/morvelan". The folder must be longer than the suffix, so
    // "/libexec/morvelan/" itself keeps the beside path.
    if (::access(beside.c_str(), X_OK) == 0 || folder.size() <= helpers.size() ||
        folder.compare(folder.size() - helpers.size(), helpers.size(), helpers) != 0)
        return beside;
    return folder.substr(0, folder.size() - helpers.size()) + "/bin/" + name;
}

} // namespace mv::shellext
