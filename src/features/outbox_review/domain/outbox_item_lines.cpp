/*
 * Builds the texts for one outbox item by collecting the parts that apply and joining them with a
 * shared separator. The detail line and the subtitle both draw on the same entity text, row time
 * and held note, so a change to one of those helpers shows in both. They differ in the instant
 * they show: the detail line uses the creation time, the subtitle the last update. Today's date is
 * passed in by the caller.
 */
#include "features/outbox_review/domain/outbox_item_lines.h"

#include "core/l10n/persian_numerals.h"
#include "core/time/persian_date_time.h"
#include "core/time/zoned_date_time.h"
#include "features/outbox_review/outbox_review_texts.h"

#include <QStringList>

namespace navira {

namespace t = outbox_texts;

namespace {

QString entityPart(const OutboxItemModel &item)
{
    QString part = outboxEntityLabel(item.entityType);
    // A missing or empty label leaves the type label alone, without a trailing colon.
    if (item.entityLabel && !item.entityLabel->isEmpty())
        part += QStringLiteral(": ") + *item.entityLabel;
    return part;
}

}  // namespace

QString outboxHhmm(Instant at, const QTimeZone &zone)
{
    const ZonedDateTime local(at, zone);
    // Padding comes before the digit conversion, so 9:05 becomes 09:05 and then its Persian form.
    return PersianNumerals::toPersian(QStringLiteral("%1:%2")
                                          .arg(local.hour(), 2, 10, QLatin1Char('0'))
                                          .arg(local.minute(), 2, 10, QLatin1Char('0')));
}

QString outboxRowTime(Instant at, QDate today, const QTimeZone &zone)
{
    // The date is taken in the given zone, so an instant near midnight counts as today by local
    // time, not by UTC.
    if (ZonedDateTime(at, zone).date() == today)
        return outboxHhmm(at, zone);
    return PersianDateTime::jalaliDateTimeIsolated(at);
}

QString outboxItemTitle(const OutboxItemModel &item)
{
    return item.label.isEmpty() ? outboxEntityLabel(item.entityType) : item.label;
}

std::optional<QString> outboxHeldNote(const OutboxItemModel &item)
{
    if (!item.heldForAuthor)
        return std::nullopt;
    // A missing name and one made only of spaces both end up empty, which selects the general
    // waiting text.
    const QString name = item.authorName.value_or(QString()).trimmed();
    return name.isEmpty() ? t::kWaitingForAuthor : t::kWaitingForSignIn + name;
}

QString outboxDetailLine(const OutboxItemModel &item, QDate today, const QTimeZone &zone)
{
    QStringList parts{entityPart(item), outboxRowTime(item.created, today, zone)};
    if (item.recordedByActor)
        parts << t::kByYou;
    if (const auto held = outboxHeldNote(item))
        parts << *held;
    return parts.join(t::kSeparator);
}

QString outboxSubtitle(const OutboxItemModel &item, QDate today, const QTimeZone &zone)
{
    QStringList parts{entityPart(item)};
    if (item.conflict && item.conflict->otherActorName)
        parts << t::kOnlineChange + *item.conflict->otherActorName;
    parts << outboxRowTime(item.updated, today, zone);
    if (item.recordedByActor)
        parts << t::kByYou;
    if (const auto held = outboxHeldNote(item))
        parts << *held;
    return parts.join(t::kSeparator);
}

std::optional<QString> outboxStatusLine(const OutboxItemModel &item, const QTimeZone &zone)
{
    if (item.status != u"failed")
        return std::nullopt;
    // Without a retry time the text refers to the next send instead of an hour.
    const QString retry
        = item.nextRetry ? t::kNextAttempt + outboxHhmm(*item.nextRetry, zone) : t::kOnNextSend;
    if (const auto reason = item.stallReason())
        return *reason + QLatin1Char(' ') + retry;
    return retry;
}

QString outboxAttemptsText(qint64 attempts)
{
    return PersianNumerals::toPersian(attempts) + t::kAttemptsSuffix;
}

}  // namespace navira
