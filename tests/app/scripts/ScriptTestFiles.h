#pragma once
// Files for the backup scripts' tests: a local time as the scripts compare it, a
// file written with its text and modification time, and the program's resources as
// an installed layout.
#include "platform/AppPaths.h"
#include "platform/FileSystem.h"
#include "platform/LocalTime.h"
#include "tests/support/TestSupport.h"

#include <cstdint>
#include <string>
#include <vector>

namespace mv {

inline int64_t At(int y, int mo, int d, int h, int mi, int s = 0) {
    return platform::UnixTimeOf({y, mo, d, h, mi, s});
}

inline void Touch(const mvtest::fs::path& p, const std::string& text, int64_t time) {
    mvtest::fs::create_directories(p.parent_path());
    mvtest::WriteFileText(p, text);
    platform::Fs().SetModTime(p.string(), time);
}

// The program's resources as an installed layout: <prefix>/bin/morvelan beside
// <prefix>/share/morvelan with a stand-in stub (a shell script) and an icon.
struct InstalledLayout {
    mvtest::fs::path prefix;
    std::vector<uint8_t> stub;
    explicit InstalledLayout(const mvtest::fs::path& at) : prefix(at) {
        mvtest::fs::create_directories(prefix / "bin");
        mvtest::fs::create_directories(prefix / "share" / "morvelan");
        mvtest::WriteFileText(prefix / "bin" / "morvelan", "");
        const std::string head = "#!/bin/sh\necho stub\nexit 0\n";
        stub.assign(head.begin(), head.end());
        stub.resize(2048, 0);
        mvtest::WriteFileBytes(prefix / "share" / "morvelan" / "VzSfx32.bin", stub);
        mvtest::WriteFileBytes(prefix / "share" / "morvelan" / "sp.ico", {0, 0, 1, 0, 7, 7});
        platform::SetProgramPath((prefix / "bin" / "morvelan").string());
    }
    ~InstalledLayout() { platform::SetProgramPath(""); }
};

} // namespace mv
