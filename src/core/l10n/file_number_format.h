#pragma once

#include <QString>

#include <optional>

namespace navira {

// A patient's file number as the desk shows it, in one form everywhere. The mirror may hold a
// stand-in where the clinic has not given a number yet: the record's own id (a server row
// without a number), any other identifier, or the local placeholder of a registration without
// one ("W-" and the first ten hex digits of the id). Those are never shown as a file number.
class FileNumberFormat
{
public:
    // Whether the stored text is a number the clinic gave, given the id of the patient it
    // belongs to (empty when unknown: then only the shape of an identifier is refused).
    static bool isClinicNumber(const QString &fileNumber, const QString &patientId);
    // The number in Persian digits, kept left to right inside a right-to-left line; none for a
    // blank text or a stand-in.
    static std::optional<QString> display(const QString &fileNumber, const QString &patientId);
};

}  // namespace navira
