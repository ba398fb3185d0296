#pragma once
// The one root of the system's classes, Qt-free: the desktop class library's
// components, the archive components and the zip writer component all derive from
// TObject, and every event that only says "this happened" is a TNotifyEvent with
// its sender. Kept in the platform layer's core so that every layer above, the
// desktop and the engines alike, shares the same two names.
#include <functional>

namespace mv {

class TObject {
public:
    TObject() = default;
    virtual ~TObject() = default;
};

// An event with nothing to tell but its sender.
using TNotifyEvent = std::function<void(TObject* Sender)>;

} // namespace mv
