#pragma once

#include "core/errors/desk_exception.h"

#include <QString>

namespace navira {

// A zone name that the time-zone database does not know, where the caller asked for a strict
// lookup (configuring the server zone, viewing an instant in a named zone).
class UnknownTimeZoneException : public DeskException
{
public:
    explicit UnknownTimeZoneException(const QString &zoneName)
        : DeskException("UnknownTimeZoneException",
                        QStringLiteral("unknown time zone: ") + zoneName)
        , m_zoneName(zoneName)
    {}
    const QString &zoneName() const { return m_zoneName; }

private:
    QString m_zoneName;
};

// A date or date-time text that cannot be read, or a calendar date with no existing wall time in
// a zone (then message() is the Persian text to show).
class TimeFormatException : public DeskException
{
public:
    explicit TimeFormatException(const QString &message)
        : DeskException("TimeFormatException", message)
    {}
};

}  // namespace navira
