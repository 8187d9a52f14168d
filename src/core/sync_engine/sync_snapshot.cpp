/*
 * Turns a sync snapshot into display text and copies it with a new state and activity. The age
 * texts are measured against the time the caller passes in, so they stand still until asked for
 * again.
 */
#include "core/sync_engine/sync_snapshot.h"

#include "core/sync_engine/sync_texts.h"
#include "core/time/persian_date_time.h"

#include <QStringList>

namespace navira {

SyncSnapshot SyncSnapshot::copyWith(DeskSyncState nextState, DeskSyncActivity nextActivity) const
{
    SyncSnapshot copy = *this;
    copy.state = nextState;
    copy.activity = nextActivity;
    return copy;
}

QString SyncSnapshot::lastSyncLabel() const
{
    return lastSuccessfulSyncAt ? PersianDateTime::jalaliDateTimeIsolated(*lastSuccessfulSyncAt)
                                : sync_texts::kNoSyncLabel;
}

std::optional<QString> SyncSnapshot::ageLabel(Instant now) const
{
    if (!lastSuccessfulSyncAt)
        return std::nullopt;
    return PersianDateTime::relativeAge(*lastSuccessfulSyncAt, now);
}

QString SyncSnapshot::healthDetail(Instant now) const
{
    QStringList lines;
    lines << (lastSuccessfulSyncAt ? sync_texts::kLastSuccessfulSync
                                         + PersianDateTime::relativeAge(*lastSuccessfulSyncAt, now)
                                   : sync_texts::kNoSyncYet);
    // Depends only on a failed attempt being recorded, not on whether it came before or after the
    // last success.
    if (lastFailedAttemptAt)
        lines << sync_texts::kLastFailedAttempt
                     + PersianDateTime::relativeAge(*lastFailedAttemptAt, now);
    return lines.join(QLatin1Char('\n'));
}

// Picks the unit by dividing by 1024 until the value falls below 1024. For 300 pages of 4096
// bytes, 1228800 bytes are 1200.0 KB, which is too many, so the label is "1.2 MB".
QString cacheSizeLabel(qint64 pageCount, qint64 pageSize)
{
    if (pageCount <= 0 || pageSize <= 0)
        return QStringLiteral("0 B");
    const qint64 bytes = pageCount * pageSize;
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    double size = double(bytes) / 1024.0;
    if (size < 1024.0)
        return QString::number(size, 'f', 1) + QStringLiteral(" KB");
    size /= 1024.0;
    if (size < 1024.0)
        return QString::number(size, 'f', 1) + QStringLiteral(" MB");
    return QString::number(size / 1024.0, 'f', 2) + QStringLiteral(" GB");
}

}  // namespace navira
