#pragma once

// Where keyboard focus draws on a widget, against where its label's text stands: a focus ring
// must keep around the label, never across its letters.

#include <QRect>

class QFont;
class QLabel;
class QString;
class QWidget;

namespace navira::testing {

// The box a line of `text` in `font` takes when drawn in `area` with `flags` (alignment).
QRect textBoxIn(const QRect &area, int flags, const QString &text, const QFont &font);

// The box of a label's text, in `owner`'s coordinates.
QRect labelTextBox(const QWidget *owner, const QLabel *label);

// The box of a push button's label as its style lays it out (padding and border taken off).
QRect pushButtonTextBox(const QWidget *button);

// The pixels inside `box` that change when `widget` takes the focus by the keyboard (its window
// shown and active): the box around them, empty when the focus marks keep out of `box`.
QRect focusMarksWithin(QWidget *widget, const QRect &box);

}  // namespace navira::testing
