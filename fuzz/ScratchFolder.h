#pragma once
// The scratch folder of a fuzz target: made once per process under /tmp and
// removed with everything in it when the process ends.
#include <filesystem>
#include <stdlib.h>
#include <string>
#include <system_error>

namespace mvfuzz {

struct Scratch {
    std::filesystem::path path;
    explicit Scratch(const std::string& tag) {
        std::string templ = "/tmp/fuzz" + tag + "-XXXXXX";
        const char* dir = mkdtemp(templ.data());
        path = dir ? std::string(dir) : "/tmp/fuzz" + tag;
    }
    ~Scratch() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

// The folder of the target that `tag` names.
inline const std::filesystem::path& ScratchFolder(const std::string& tag) {
    static const Scratch scratch(tag);
    return scratch.path;
}

} // namespace mvfuzz
