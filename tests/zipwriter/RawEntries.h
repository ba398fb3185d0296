#pragma once
// The raw bytes of every entry of a ZIP (local header to the end of its data), by
// name, read through the zip writer component: the tests of updates compare them to
// show that kept entries are copied byte for byte.
#include "tests/support/TestSupport.h"
#include "zipwriter/ZipEngine.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace mvtest {

inline std::map<std::string, std::vector<uint8_t>> RawEntries(const std::filesystem::path& zip) {
    auto bytes = ReadFileBytes(zip);
    mv::TZipEngine z;
    z.SetZipName(zip.string());
    std::map<std::string, std::vector<uint8_t>> out;
    for (int i = 0; i < z.Count(); ++i) {
        const auto& e = z.Entry(i);
        size_t off = e.LocalHeaderOffset;
        size_t len = 30 + (bytes[off + 26] | bytes[off + 27] << 8) + (bytes[off + 28] | bytes[off + 29] << 8) +
                     e.CompressedSize;
        out[e.FullName()] = std::vector<uint8_t>(bytes.begin() + off, bytes.begin() + off + len);
    }
    return out;
}

} // namespace mvtest
