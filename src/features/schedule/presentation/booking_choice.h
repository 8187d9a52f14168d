#pragma once

// The look the booking and walk-in slide-overs share: segments and chips that take the accent
// fill with white text when chosen, and the muted caption over a group of fields or choices.

class QAbstractButton;
class QLabel;
class QPushButton;
class QString;
class QWidget;

namespace navira {

// A segment or a chip: checkable and reached with Tab.
QPushButton *bookingChoiceButton(const QString &text, QWidget *parent);

// Checks (or unchecks) the segment or chip and gives it the chosen (or the plain) look.
void styleBookingChoice(QAbstractButton *button, bool chosen);

// A muted caption, 12 px semibold.
QLabel *bookingMutedLabel(const QString &text, QWidget *parent);

}  // namespace navira
