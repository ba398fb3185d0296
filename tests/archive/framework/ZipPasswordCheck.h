#pragma once
// Whether a wrong password gets past the one-byte check of a ZIP entry's
// classic encryption header. zip draws that header at random, so a password
// passes it about once in 256 archives, and the ZIP reader takes either of two
// check bytes on an entry with a data descriptor (the DOS time's high byte, or
// the CRC's top byte that some writers check): twice in 256. Tests that type a
// wrong password make their archive again until it does not pass.
#include "archive/framework/ZipCrypt.h"
#include "archive/framework/ZipRecords.h"

#include <cstdint>
#include <string>
#include <vector>

namespace mvtest {

// True when `password` decrypts the header of the entry named `name` to either
// check byte, or when the entry is not found in the archive's bytes.
inline bool PasswordPassesCheck(const std::vector<uint8_t>& zip, const std::string& name,
                                const std::string& password) {
    auto u16 = [&](size_t at) { return static_cast<uint32_t>(zip[at] | zip[at + 1] << 8); };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    if (zip.size() < 22) return true;
    size_t end = zip.size() - 22;
    while (end > 0 && u32(end) != 0x06054B50) --end;
    if (u32(end) != 0x06054B50) return true;
    size_t at = u32(end + 16);
    for (uint32_t i = 0, count = u16(end + 10); i < count && at + 46 <= zip.size(); ++i) {
        const size_t nameLen = u16(at + 28);
        if (at + 46 + nameLen > zip.size()) break;
        const std::string entry(zip.begin() + static_cast<ptrdiff_t>(at + 46),
                                zip.begin() + static_cast<ptrdiff_t>(at + 46 + nameLen));
        if (entry == name) {
            const uint32_t time = u32(at + 12), crc = u32(at + 16);
            const size_t local = u32(at + 42);
            if (local + 30 > zip.size()) return true;
            const size_t header = local + 30 + u16(local + 26) + u16(local + 28);
            if (header + mv::ZipEncryptHeaderSize > zip.size()) return true;
            uint8_t plain[mv::ZipEncryptHeaderSize];
            mv::TZipKeys keys;
            mv::ZipTestEncryptHeader(keys, &zip[header], 0, password, time, crc, plain);
            const uint8_t last = plain[mv::ZipEncryptHeaderSize - 1];
            return last == mv::ZipEncryptCheckByte(mv::ZipFlagDataDescriptor, time, crc) ||
                   last == mv::ZipEncryptCheckByte(0, time, crc);
        }
        at += 46 + nameLen + u16(at + 30) + u16(at + 32);
    }
    return true;
}

} // namespace mvtest
