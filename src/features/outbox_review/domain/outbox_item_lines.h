#pragma once

// The texts of one outbox item as the review lists it: its title, the detail line under it, the
// status line of a failed action and the note of an action held for its author.

#include "features/outbox_review/domain/outbox_review_model.h"

#include <QDate>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace navira {

// Hour and minute in the zone, each two digits, in Persian digits.
QString outboxHhmm(Instant at, const QTimeZone &zone);
// Hour and minute for today's instants; the isolated Jalali date and time for others.
QString outboxRowTime(Instant at, QDate today, const QTimeZone &zone);
QString outboxItemTitle(const OutboxItemModel &item);
std::optional<QString> outboxHeldNote(const OutboxItemModel &item);
// Entity, created time, "توسط شما" and the held note.
QString outboxDetailLine(const OutboxItemModel &item, QDate today, const QTimeZone &zone);
// Entity, the online actor, updated time, "توسط شما" and the held note (review cards).
QString outboxSubtitle(const OutboxItemModel &item, QDate today, const QTimeZone &zone);
// A failed action's reason and next attempt; none for any other status.
std::optional<QString> outboxStatusLine(const OutboxItemModel &item, const QTimeZone &zone);
QString outboxAttemptsText(qint64 attempts);

}  // namespace navira
