#pragma once

// What booking a conflicted appointment again needs besides the new time.

#include "core/db/tables/appointment_tables.h"
#include "foundation/json/json.h"
#include "foundation/time/instant.h"

#include <QString>

#include <optional>

namespace navira {

struct OutboxRebook
{
    // A move ("RescheduleAppointment") rather than a booking ("CreateAppointment").
    bool reschedule = false;
    // The appointment to move; none for a booking.
    std::optional<QString> appointmentId;
    QString patientId;
    QString patientDisplayName;
    QString patientFileNumber;
    bool patientIsMinor = false;
    QString therapistProfileId;
    QString appointmentType;
    Instant previousStart;
    qint64 basePrice = 0;
    // The booking carried no price: the server prices the new one.
    bool priceUnknown = true;

    bool operator==(const OutboxRebook &) const = default;

    // None when the action type is neither, or the therapist or the type is missing.
    static std::optional<OutboxRebook> from(const QString &actionType,
                                            const db::Appointment &row,
                                            const json::Json &payload);
};

// The conflict types a new time can settle.
bool isRebookableConflict(const QString &conflictType);

// The price a booking's payload carried: its "base_price", else the amount of a "price" object
// (an integer, a rounded number or an integer text); none when it carried neither.
std::optional<qint64> bookingPayloadPrice(const json::Json &payload);

}  // namespace navira
