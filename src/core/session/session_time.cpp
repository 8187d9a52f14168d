/*
 * Parses a record's date-time as an Instant first, falling back to QDateTime, which takes text
 * without a zone as local time.
 */
#include "core/session/session_time.h"

#include <QDateTime>

namespace navira {

std::optional<Instant> parseRecordDateTime(const QString &text)
{
    if (auto instant = Instant::parseIso(text))
        return instant;
    const QDateTime local = QDateTime::fromString(text, Qt::ISODateWithMs);
    return local.isValid() ? Instant::fromDateTime(local) : std::nullopt;
}

}  // namespace navira
