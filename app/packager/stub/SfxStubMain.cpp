// The self-extracting installer's program: the stub that the packager puts in
// front of the settings and the zip. "VzSfx32.bin" asks through the desktop's
// dialogs when a desktop session is present and in the terminal otherwise;
// "VzSfx16.bin" (built with MV_SFX_TERMINAL_ONLY) always asks in the terminal.
//
//   <installer> [--quiet] [--target DIR] [--help]
#include "app/packager/stub/SfxRun.h"

#include <climits>
#include <cstring>
#include <iostream>
#include <unistd.h>

namespace {

void Usage(std::ostream& out, const char* self) {
    out << "usage: " << self << " [--quiet] [--target DIR]\n"
        << "Installs the files this installer carries.\n"
        << "  --quiet       ask nothing: take every default answer\n"
        << "  --target DIR  install into DIR (the folder is not asked for)\n"
        << "  --help        show this text\n";
}

} // namespace

int main(int argc, char** argv) {
    mv::sfx::TSfxOptions options;
#ifdef MV_SFX_TERMINAL_ONLY
    options.TerminalOnly = true;
#endif
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quiet") == 0) {
            options.Quiet = true;
        } else if (std::strcmp(argv[i], "--target") == 0 && i + 1 < argc) {
            options.Target = argv[++i];
        } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            Usage(std::cout, argv[0]);
            return 0;
        } else {
            std::cerr << argv[0] << ": unknown argument " << argv[i] << "\n";
            Usage(std::cerr, argv[0]);
            return 1;
        }
    }
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        std::cerr << argv[0] << ": cannot find the installer's own file\n";
        return 1;
    }
    self[n] = 0;
    options.Self = self;
    return mv::sfx::RunInstaller(options);
}
