#pragma once
// Pixel probes for the screenshot tests: a picture that was written is not yet a
// picture that shows something, so the tests count what was drawn in a control's
// part of its form.
#include "platform/ui/Form.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/ModalDriver.h"

#include <QPoint>
#include <QWidget>

#include <algorithm>
#include <cstdint>

namespace mv {

// Dark pixels (drawn text and lines) in a control's part of its form's picture; -1
// when the form could not be grabbed.
inline int DarkPixelsOf(TForm& form, TControl& control) {
    TBitmap shot;
    if (!GrabControlImage(form, shot) || !control.Widget()) return -1;
    const QPoint o = control.Widget()->mapTo(form.Widget(), QPoint(0, 0));
    int dark = 0;
    for (int y = std::max(o.y(), 0); y < std::min(o.y() + control.Height(), shot.Height()); ++y)
        for (int x = std::max(o.x(), 0); x < std::min(o.x() + control.Width(), shot.Width()); ++x) {
            const uint32_t c = static_cast<uint32_t>(ColorToRGB(shot.Pixel(x, y)));
            if ((c & 0xFF) < 0x60 && ((c >> 8) & 0xFF) < 0x60 && ((c >> 16) & 0xFF) < 0x60) ++dark;
        }
    return dark;
}

} // namespace mv
