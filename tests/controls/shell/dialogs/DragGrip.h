#pragma once
// Drags a form's size grip by the mouse: press on it, move by an offset, release.
#include "platform/ui/Form.h"
#include "platform/ui/SizeGrip.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

namespace mvtest {

// The form's grip (named "SizeGrip"), or null.
inline mv::TSizeGrip* GripOf(mv::TForm& form) {
    return dynamic_cast<mv::TSizeGrip*>(form.FindComponent("SizeGrip"));
}

inline void DragGrip(mv::TSizeGrip& grip, QPointF by) {
    QWidget* w = grip.Widget();
    const QPointF at(6, 6);
    const QPointF global = w->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent move(QEvent::MouseMove, at + by, global + by, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, at + by, global + by, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(w, &release);
    QApplication::processEvents();
}

} // namespace mvtest
