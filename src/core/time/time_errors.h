#pragma once

#include <QString>

#include <stdexcept>

namespace navira {

// A zone name that the time-zone database does not know, where the caller asked for a strict
// lookup (configuring the server zone, viewing an instant in a named zone).
class UnknownTimeZoneException : public std::runtime_error
{
public:
    explicit UnknownTimeZoneException(const QString &zoneName)
        : std::runtime_error("unknown time zone: " + zoneName.toStdString()), m_zoneName(zoneName)
    {}
    const QString &zoneName() const { return m_zoneName; }

private:
    QString m_zoneName;
};

// A date or date-time text that cannot be read, or a calendar date with no existing wall time in
// a zone. message() is the Persian text to show where there is one; what() is UTF-8 of the same.
class TimeFormatException : public std::runtime_error
{
public:
    explicit TimeFormatException(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

}  // namespace navira
