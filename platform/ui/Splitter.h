#pragma once
// A bar between two controls aligned to the same edge of their parent: the user drags
// it to change the size of the control before it (the one it is aligned after), within
// a least size for that control and for what stays beside it. The explorer pane's tree
// and the pane itself are sized this way.
#include "platform/ui/CustomControl.h"

namespace mv {

class TSplitter : public TCustomControl {
public:
    explicit TSplitter(TComponent* owner);
    // The least size of the control it sizes, and of the space left beside it.
    int MinSize() const { return FMinSize; }
    void SetMinSize(int value) { FMinSize = value < 1 ? 1 : value; }
    // The control the bar sizes: the nearest control before it aligned to the same edge.
    TControl* SizedControl() const;
    // Told when a drag has changed the size of the sized control.
    TNotifyEvent OnMoved;

    void Paint() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void CaptureLost() override { FDragging = false; }

private:
    bool Horizontal() const; // aligned left or right: dragged left and right
    int ParentCoord(int x, int y) const;
    int ClampSize(int size) const;
    void ApplyCursor();
    int FMinSize = 30;
    bool FDragging = false;
    int FStartCoord = 0;
    int FStartSize = 0;
    TControl* FSized = nullptr;
};

} // namespace mv
