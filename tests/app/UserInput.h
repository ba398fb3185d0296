#pragma once
// Input as the user gives it to a form under test: on the real widget, so that the
// control's own handlers run as they do on screen.
#include "platform/ui/Control.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <gtest/gtest.h>

#include <string>

namespace mvtest {

// Clicks a button, check box or radio button: the real widget is pressed.
inline void UserClick(mv::TControl* control) {
    auto* button = qobject_cast<QAbstractButton*>(control->Widget());
    ASSERT_NE(button, nullptr) << control->Name();
    button->click();
}

// The field of an editable combo box, or null.
inline QLineEdit* ComboField(mv::TControl* combo) {
    auto* box = qobject_cast<QComboBox*>(combo->Widget());
    return box ? box->lineEdit() : nullptr;
}

// Types text over what an editable combo box's field holds, key by key, then presses
// Enter, as the user does with the box focused: the keys go to the box, which holds
// the focus for its field.
inline void UserTypeAndEnter(mv::TControl* combo, const std::string& text) {
    QLineEdit* field = ComboField(combo);
    ASSERT_NE(field, nullptr);
    QWidget* box = combo->Widget();
    box->setFocus();
    field->selectAll();
    for (const QChar ch : QString::fromStdString(text)) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(box, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(box, &release);
    }
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(box, &enter);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(box, &release);
}

} // namespace mvtest
