#pragma once
// The zip writer component's side of the zip-update section, in a file of its
// own: its headers and the archive writers' cannot meet in one source.
#include <string>
#include <vector>

namespace mvbench {

// Adds the files (stored under their names alone) to archive, or deletes the
// entries named; true when the component raised nothing.
bool EngineUpdate(const std::string& archive, bool remove, const std::vector<std::string>& specs);

} // namespace mvbench
