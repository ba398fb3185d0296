#pragma once
// A double click of the left button on a list view's row, as the mouse gives it.
#include "platform/ui/ListView.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

namespace mv {

inline void DoubleClickRow(TListView& list, int row) {
    QWidget* rows = list.RowsWidget();
    const TRect r = list.ItemRect(row);
    const QPointF at(r.Left + 8, (r.Top + r.Bottom) / 2.0);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                              QEvent::MouseButtonRelease}) {
        const bool down = type != QEvent::MouseButtonRelease;
        QMouseEvent event(type, at, rows->mapToGlobal(at), Qt::LeftButton, down ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(rows, &event);
    }
}

} // namespace mv
