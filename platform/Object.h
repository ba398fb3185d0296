#pragma once
// The one root of the system's classes, Qt-free: the desktop class library's
// components, the archive components and the zip writer component all derive from
// TObject, and every event that only says "this happened" is a TNotifyEvent with
// its sender. The sorted lists' rule for duplicates is shared the same way. Kept in the platform layer's core so that every layer above, the
// desktop and the engines alike, shares the same two names.
#include <cstdint>
#include <functional>

namespace mv {

class TObject {
public:
    TObject() = default;
    virtual ~TObject() = default;
};

// An event with nothing to tell but its sender.
using TNotifyEvent = std::function<void(TObject* Sender)>;

// What a sorted list does with an item equal to one it holds (the zip writer's
// object lists, the shell controls' lists of item ids): dupIgnore leaves it out,
// dupAccept places it before the equal ones, dupError refuses it with an error.
enum class TDuplicates : uint8_t { dupIgnore = 0, dupAccept = 1, dupError = 2 };

} // namespace mv
