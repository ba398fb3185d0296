#pragma once
// Storage for large arrays of plain records (the archive list's rows of a
// million entries, their names, their sort keys). The memory is one mapping of
// the system's own: it grows in place or is moved by the kernel without copying a
// byte (mremap), and it is marked for huge pages where the kernel offers them, so
// that filling a hundred megabytes takes a few dozen page faults instead of tens
// of thousands (each fault is costly, and costlier still on a virtual machine).
// Only trivially copyable types may be kept.
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace mv::platform {

// A run of bytes that keeps its contents as it grows.
class TLargeBuffer {
public:
    TLargeBuffer() = default;
    TLargeBuffer(const TLargeBuffer&) = delete;
    TLargeBuffer& operator=(const TLargeBuffer&) = delete;
    TLargeBuffer(TLargeBuffer&& other) noexcept { Swap(other); }
    TLargeBuffer& operator=(TLargeBuffer&& other) noexcept {
        TLargeBuffer(std::move(other)).Swap(*this);
        return *this;
    }
    ~TLargeBuffer() { Release(); }

    void* Data() const { return FData; }
    size_t Capacity() const { return FCapacity; }
    // Room for at least `bytes` bytes, the contents kept (the capacity at least
    // doubles, so that growing byte by byte stays cheap); throws std::bad_alloc
    // when the system has no more.
    void Reserve(size_t bytes);
    // Gives the memory back to the system.
    void Release();
    void Swap(TLargeBuffer& other) noexcept {
        std::swap(FData, other.FData);
        std::swap(FCapacity, other.FCapacity);
    }

private:
    void* FData = nullptr;
    size_t FCapacity = 0;
};

// An array of records on a TLargeBuffer.
template <typename T> class TLargeArray {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    TLargeArray() = default;
    TLargeArray(TLargeArray&& other) noexcept
        : FBuffer(std::move(other.FBuffer)), FCount(std::exchange(other.FCount, 0)) {}
    TLargeArray& operator=(TLargeArray&& other) noexcept {
        FBuffer = std::move(other.FBuffer);
        FCount = std::exchange(other.FCount, 0);
        return *this;
    }

    size_t size() const { return FCount; }
    bool empty() const { return FCount == 0; }
    T* data() { return static_cast<T*>(FBuffer.Data()); }
    const T* data() const { return static_cast<const T*>(FBuffer.Data()); }
    T* begin() { return data(); }
    T* end() { return data() + FCount; }
    const T* begin() const { return data(); }
    const T* end() const { return data() + FCount; }
    T& operator[](size_t i) { return data()[i]; }
    const T& operator[](size_t i) const { return data()[i]; }
    T& back() { return data()[FCount - 1]; }

    void reserve(size_t count) {
        if (count > FBuffer.Capacity() / sizeof(T)) FBuffer.Reserve(count * sizeof(T));
    }
    void push_back(const T& value) {
        reserve(FCount + 1);
        data()[FCount++] = value;
    }
    // Appends `count` elements at once (characters of a name).
    void append(const T* values, size_t count) {
        reserve(FCount + count);
        for (size_t i = 0; i < count; ++i) data()[FCount + i] = values[i];
        FCount += count;
    }
    // `count` elements; new ones are left as the memory holds them.
    void resize(size_t count) {
        reserve(count);
        FCount = count;
    }
    // Drops the elements and gives their memory back.
    void clear() {
        FBuffer.Release();
        FCount = 0;
    }

private:
    TLargeBuffer FBuffer;
    size_t FCount = 0;
};

} // namespace mv::platform
