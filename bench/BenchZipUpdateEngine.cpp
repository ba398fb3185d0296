// The zip writer component's update for the zip-update section (BenchZipUpdate.cpp).
#include "BenchZipUpdate.h"

#include "zipwriter/ZipEngine.h"

#include <filesystem>

namespace mvbench {

bool EngineUpdate(const std::string& archive, bool remove, const std::vector<std::string>& specs) {
    try {
        mv::TZipEngine z;
        z.SetZipName(archive);
        if (remove) {
            z.SetFilesList(specs);
            z.DeleteEntries();
        } else {
            // Adding needs at least one spec: the first one's folder becomes the root directory,
            // so each file from that folder is stored under its name alone.
            z.SetRootDir(std::filesystem::path(specs.front()).parent_path().string());
            z.SetFilesList(specs);
            z.Zip();
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace mvbench
