#pragma once

// Per-therapist booking defaults from the server's reference data, and the holidays of the
// mirror folded into one verdict per calendar day.

#include <QDate>
#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace navira {

inline const QString kBookingDefaultsCacheKey = QStringLiteral("therapist_booking_defaults");
inline constexpr int kDefaultSessionLengthMin = 45;

struct TherapistBookingDefaults
{
    QString therapistProfileId;
    int defaultSessionLengthMin = kDefaultSessionLengthMin;
    std::map<QString, qint64> priceByType;  // whole toman

    bool operator==(const TherapistBookingDefaults &) const = default;

    std::optional<qint64> priceFor(const QString &type) const;
};

using BookingDefaultsMap = std::map<QString, TherapistBookingDefaults>;

// The cache payload: an array of objects; a later object for the same therapist wins. A missing,
// blank or non-array payload gives the empty map; text that is not JSON or a field of the wrong
// JSON kind throws json::JsonError.
BookingDefaultsMap parseBookingDefaults(const std::optional<QString> &payload);

// One mirrored holiday occurrence (deleted ones are never read).
struct HolidayOccurrence
{
    QDate date;
    QString nameFa;
    bool fullDay = false;

    bool operator==(const HolidayOccurrence &) const = default;
};

// The verdict of a day with occurrences: exactly one of closed and partial.
struct HolidayEntry
{
    bool closed = false;
    QString label;
    bool partial = false;

    bool operator==(const HolidayEntry &) const = default;
};

// Closed on any full-day occurrence (labelled by the first of them), otherwise partial (labelled
// by the first occurrence); an empty name reads "تعطیل". Occurrences come in date order.
std::map<QDate, HolidayEntry> foldDayClosures(const std::vector<HolidayOccurrence> &occurrences);

}  // namespace navira
