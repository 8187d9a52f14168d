#pragma once

// How the waitlist's screens draw the same things: the priority and status badges, the "not
// sent" badge, muted lines and card headings, and a list table as tall as its rows.

#include "core/widgets/desk_skeleton.h"
#include "core/widgets/desk_table.h"

#include <QColor>
#include <QString>

class QLabel;
class QWidget;

namespace navira {

// The priority's label in its colours: "URGENT" danger, "HIGH" warn, "LOW" muted on the hover
// tint, "NORMAL" and any other code accent.
DeskBadge::Look waitlistPriorityLook(const QString &priority, const QWidget *context);
// The status label in #109385 for "ACTIVE" and #197E92 for every other status.
DeskBadge::Look waitlistStatusLook(const QString &status);
// The badge of a row whose own change is not settled, by its sync state: "رد شده" in the danger
// colour when the server refused it, "تداخل" when it conflicts, "در صف ارسال" in the caution
// colour while it waits (or is sent again); each with a dot and spoken as a sync state.
DeskBadge::Look waitlistSyncLook(const QString &syncState, const QWidget *context);

QLabel *waitlistMutedLabel(const QString &text, QWidget *parent);
QLabel *waitlistHeading(const QString &text, QWidget *parent, const QColor &color);
// The table's height fixed to its header and rows, so a panel scrolls as a whole.
void waitlistFitTable(DeskListFrame *table);

}  // namespace navira
