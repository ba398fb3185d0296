#include "platform/ui/SizeGrip.h"

#include <QSizeGrip>
#include <QWidget>

namespace mv {

TSizeGrip::TSizeGrip(TComponent* owner) : TWinControl(owner) {
    // The grip resizes the window it lies in; the form hears of the new size as of
    // one the user gave the window's frame.
    AttachWidget(new QSizeGrip(nullptr));
    SetBounds(0, 0, GripSize, GripSize);
}

void TSizeGrip::PlaceAtCorner() {
    const TWinControl* parent = Parent();
    if (!parent) return;
    SetBounds(parent->ClientWidth() - GripSize, parent->ClientHeight() - GripSize, GripSize, GripSize);
    Widget()->raise();
}

} // namespace mv
