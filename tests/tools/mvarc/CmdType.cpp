// mvarc type FILE: the detected archive type (its display name, trimmed; a
// compress file "Compress"), the archive offset and the file size,
// tab-separated on one line.
#include "Command.h"

#include "archive/framework/ArcDetect.h"
#include "archive/formats/gzip/GZipFormat.h"
#include "archive/framework/TextUtils.h"
#include "platform/FileSystem.h"

#include <cerrno>
#include <iostream>

namespace {

// The comment buffer size the archive components use by default.
constexpr int32_t DefaultZipCmntBufSize = 32000;

int RunType(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        std::cerr << "usage: mvarc type FILE\n";
        return 2;
    }
    const std::string& path = args[0];
    // A file that cannot be read is an error with the system's text; a folder,
    // device or pipe is no archive file (and a pipe is never opened).
    mv::platform::FileInfo info;
    if (mv::platform::Fs().Stat(path, info) && !info.IsSymlink && !info.IsRegular) {
        std::cerr << "mvarc: " << path << ": "
                  << (info.IsDirectory ? mv::platform::ErrorText(EISDIR) : std::string("not a regular file"))
                  << "\n";
        return 1;
    }
    uint8_t magic[2] = {};
    try {
        auto file = mv::platform::Fs().Open(path, mv::platform::OpenMode::Read);
        file->Read(magic, sizeof magic);
    } catch (const mv::platform::FileError& e) {
        std::cerr << "mvarc: " << path << ": " << mv::platform::ErrorText(e.Code()) << "\n";
        return 1;
    }
    mv::TArcDetection d;
    mv::DetectArcType(path, DefaultZipCmntBufSize, d);
    std::string name = mv::TrimBlanks(mv::ArcTypeName(d.ArcType));
    // The GZip reader also takes compress (.Z) files, which are no GZip: they are
    // named by their own type, as the lister names their method (LZW).
    if (d.ArcType == mv::TArcType::atGZip && (magic[0] | magic[1] << 8) == mv::CompressMagic) name = "Compress";
    std::cout << name << "\t" << d.ArchiveOffset << "\t" << d.ArchiveSize << "\n";
    return 0;
}

mvarc::CommandRegistrar registrar("type", RunType, "type FILE");

} // namespace
