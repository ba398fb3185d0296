/*
 * Implements the cabinet file handler, which maps integer handles counting up from 256 to open
 * platform files and turns platform failures into errno-style codes (EIO when the failure carries
 * no code, ENOMEM when allocation fails). CabinetCallbacks binds any handler to the library's
 * function-pointer callbacks, using User to point at the handler, so the handler must outlive
 * every library context given those callbacks. Each bound callback zeroes err first and catches
 * every exception, so the library only ever sees failure values. The file also packs compression
 * codes and builds the cabinet exception's message.
 */
#include "archive/libraries/cab/CabinetFileHandler.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace mv {

namespace {
std::string CabinetErrorText(int code, int type) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "Cabinet error %d (type %d)", code, type);
    return buf;
}
} // namespace

ECabinetError::ECabinetError(int code, int type)
    : std::runtime_error(CabinetErrorText(code, type)), FCode(code), FType(type) {}

TStreamCabinetFileHandler::TStreamCabinetFileHandler() = default;
// The files still open close without reporting.
TStreamCabinetFileHandler::~TStreamCabinetFileHandler() = default;

platform::File* TStreamCabinetFileHandler::Find(intptr_t handle) const {
    auto it = FStreams.find(handle);
    return it == FStreams.end() ? nullptr : it->second.get();
}

intptr_t TStreamCabinetFileHandler::Open(const std::string& fileName, int openFlags, int permissionMode,
                                         int& error) {
    using platform::OpenMode;
    // Create wins over the write bits: 0x0101 gives CreateTruncate, 0x0001 or 0x0002 alone gives
    // ReadWrite, and 0 gives Read.
    const bool create = (openFlags & 0x0100) != 0;
    const OpenMode mode = create                      ? OpenMode::CreateTruncate
                          : (openFlags & 0x0003) != 0 ? OpenMode::ReadWrite
                                                      : OpenMode::Read;
    try {
        auto file = platform::Fs().Open(fileName, mode);
        // Permissions are set only when a file is created with a non-zero mode; the mode is cut to
        // 0777 and owner read and write are added, so 0644 stays 0644 and 0400 becomes 0600.
        if (create && permissionMode)
            platform::Fs().SetPermissions(fileName, static_cast<uint32_t>(permissionMode & 0777) | 0600);
        // The number is taken only after the open and the permission change both succeed, so a
        // failed open uses no handle; the counter only grows, so numbers are never reused.
        const intptr_t handle = FNextHandle++;
        FStreams.emplace(handle, std::move(file));
        error = 0;
        return handle;
    } catch (const platform::FileError& e) {
        // A FileError without a code becomes EIO, so a failed open never reports error 0.
        error = e.Code() ? e.Code() : EIO;
    } catch (const std::bad_alloc&) {
        error = ENOMEM;
    }
    return -1;
}

intptr_t TStreamCabinetFileHandler::Adopt(std::unique_ptr<platform::File> file) {
    const intptr_t handle = FNextHandle++;
    FStreams.emplace(handle, std::move(file));
    return handle;
}

uint32_t TStreamCabinetFileHandler::Read(intptr_t handle, void* buffer, uint32_t count, int& error) {
    platform::File* f = Find(handle);
    if (!f) {
        error = -1; // not a handle of this handler
        return 0;
    }
    try {
        error = 0; // the end of the file is a short count without an error
        // Near the end of the file the answer can be smaller than count.
        return static_cast<uint32_t>(f->Read(buffer, count));
    } catch (const platform::FileError& e) {
        error = e.Code() ? e.Code() : EIO;
        return 0;
    }
}

uint32_t TStreamCabinetFileHandler::Write(intptr_t handle, const void* buffer, uint32_t count, int& error) {
    platform::File* f = Find(handle);
    if (!f) {
        error = -1; // not a handle of this handler
        return 0;
    }
    try {
        f->Write(buffer, count);
        error = 0;
        // Answers the full count whenever f->Write returns without throwing.
        return count;
    } catch (const platform::FileError& e) {
        error = e.Code() ? e.Code() : EIO;
        return 0;
    }
}

int TStreamCabinetFileHandler::Close(intptr_t handle, int& error) {
    auto it = FStreams.find(handle);
    error = 0;
    if (it == FStreams.end()) return 0;
    // The handle leaves the map before the close is tried, so even a failing close releases it,
    // and closing it again answers 0 with error 0.
    std::unique_ptr<platform::File> f = std::move(it->second);
    FStreams.erase(it);
    try {
        f->Close();
    } catch (const platform::FileError& e) {
        error = e.Code() ? e.Code() : EIO;
        return -1;
    }
    return 0;
}

int64_t TStreamCabinetFileHandler::Seek(intptr_t handle, int64_t distance, int origin, int& error) {
    platform::File* f = Find(handle);
    if (!f) {
        error = -1; // not a handle of this handler
        return 0;
    }
    try {
        // Origin 1 counts from the current position, 2 from the size, and any other value from 0;
        // for example, origin 2 with distance -10 on a 100-byte file seeks to 90 and answers 90.
        const int64_t base = origin == 1 ? f->Position() : origin == 2 ? f->Size() : 0;
        // A negative target, such as origin 0 with distance -5, is refused with EINVAL and -1, and
        // the position is left unchanged.
        if (base + distance < 0) {
            error = EINVAL;
            return -1;
        }
        f->Seek(base + distance);
        error = 0;
        return f->Position();
    } catch (const platform::FileError& e) {
        error = e.Code() ? e.Code() : EIO;
        return -1;
    }
}

int TStreamCabinetFileHandler::Delete(const std::string& fileName, int& error) {
    try {
        platform::Fs().RemoveFile(fileName);
        error = 0;
    } catch (const platform::FileError& e) {
        error = e.Code() ? e.Code() : EIO;
    }
    // Answers 0 even when the removal fails, so only error tells the caller the outcome.
    return 0;
}

void* CabMemoryAllocate(uint32_t size) {
    // A request for zero bytes allocates one byte, because malloc(0) may return null, which would
    // read as an allocation failure.
    return std::malloc(size ? size : 1);
}

int CabMemoryFree(void* block) {
    std::free(block);
    return 0;
}

uint16_t CabCompressionType(int type, int level, int memory) {
    // Nothing checks the ranges; for example, type 2, level 7 and memory 21 give 2 | 0x70 | 0x1500
    // = 0x1572.
    return static_cast<uint16_t>(type | (level << 4) | (memory << 8));
}

uint16_t CabLzxCompression(int windowBits) {
    // windowBits 21 gives 21 * 256 + 3 = 0x1503, with the LZX kind in the low nibble.
    return static_cast<uint16_t>(windowBits * 256 + 3);
}

void RaiseCabinetError(int code, int type) {
    throw ECabinetError(code, type);
}

cab::TCabFileCallbacks CabinetCallbacks(TCabinetFileHandler& handler) {
    cab::TCabFileCallbacks cb;
    cb.User = &handler;
    // The memory callbacks get no user pointer, so they call the free functions and not the
    // handler.
    cb.Alloc = [](uint32_t size) { return CabMemoryAllocate(size); };
    cb.Free = [](void* p) { CabMemoryFree(p); };
    cb.Open = [](void* user, const char* name, int oflag, int pmode, int* err) -> intptr_t {
        *err = 0;
        try {
            return static_cast<TCabinetFileHandler*>(user)->Open(name, oflag, pmode, *err);
        } catch (...) {
            // An error number the handler set before throwing is kept; otherwise the failure is
            // reported as -1.
            if (!*err) *err = -1;
            return -1;
        }
    };
    cb.Read = [](void* user, intptr_t h, void* buf, uint32_t n, int* err) -> uint32_t {
        *err = 0;
        try {
            return static_cast<TCabinetFileHandler*>(user)->Read(h, buf, n, *err);
        } catch (...) {
            *err = -1;
            return 0;
        }
    };
    cb.Write = [](void* user, intptr_t h, const void* buf, uint32_t n, int* err) -> uint32_t {
        *err = 0;
        try {
            return static_cast<TCabinetFileHandler*>(user)->Write(h, buf, n, *err);
        } catch (...) {
            *err = -1;
            return 0;
        }
    };
    cb.Close = [](void* user, intptr_t h, int* err) -> int {
        *err = 0;
        try {
            return static_cast<TCabinetFileHandler*>(user)->Close(h, *err);
        } catch (...) {
            *err = -1;
            return -1;
        }
    };
    cb.Seek = [](void* user, intptr_t h, int64_t d, int origin, int* err) -> int64_t {
        *err = 0;
        try {
            return static_cast<TCabinetFileHandler*>(user)->Seek(h, d, origin, *err);
        } catch (...) {
            *err = -1;
            return -1;
        }
    };
    cb.Delete = [](void* user, const char* name, int* err) -> int {
        *err = 0;
        try {
            return static_cast<TCabinetFileHandler*>(user)->Delete(name, *err);
        } catch (...) {
            *err = -1;
            return -1;
        }
    };
    return cb;
}

} // namespace mv
