#pragma once
// The size grip of a sizeable form: a small square at the bottom-right corner of the
// client area that resizes the form while the left button drags it.
#include "platform/ui/Control.h"

namespace mv {

class TSizeGrip : public TWinControl {
public:
    static constexpr int GripSize = 13;
    explicit TSizeGrip(TComponent* owner);
    // Moves the grip to the bottom-right corner of its parent's client area, above
    // the other controls.
    void PlaceAtCorner();
};

} // namespace mv
