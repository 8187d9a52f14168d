/*
 * Gathers what a new time for a booking or a move needs: therapist, type, patient, previous start
 * and price. The action's payload is read first for therapist and type, with the appointment row
 * as fallback; a move then takes everything else from the row, while a booking goes on preferring
 * its payload where it looks there. The payload text reader returns an empty string for a missing
 * or non-text field, so one emptiness test covers both. The conflict type is not tested while
 * building, so callers check it separately.
 */
#include "features/outbox_review/domain/outbox_rebook.h"

#include "foundation/json/json_int64.h"

#include <cmath>

namespace navira {

using json::Json;

namespace {

std::optional<qint64> amountOf(const Json &value)
{
    // A fractional number is rounded, while a text must be a whole integer: "1500" gives 1500, but
    // "1500.6" gives no amount.
    if (value.is_number())
        return json::int64Of(value, json::NumberFraction::round);
    if (value.is_string()) {
        bool ok = false;
        const qint64 amount = json::qstring(value.get<std::string>()).trimmed().toLongLong(&ok);
        if (ok)
            return amount;
    }
    return std::nullopt;
}

QString payloadText(const Json &payload, const char *key)
{
    if (!payload.is_object())
        return {};
    const auto it = payload.find(key);
    return it != payload.end() && it->is_string() ? json::qstring(it->get<std::string>())
                                                  : QString();
}

std::optional<Instant> payloadStart(const Json &payload)
{
    const QString text = payloadText(payload, "start_at").trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return Instant::parseIso(text);
}

}  // namespace

bool isRebookableConflict(const QString &type)
{
    return type == u"appointment_slot_taken" || type == u"appointment_slot_regenerated"
           || type == u"appointment_time_overlap" || type == u"appointment_resource_overlap";
}

std::optional<qint64> bookingPayloadPrice(const Json &payload)
{
    if (!payload.is_object())
        return std::nullopt;
    // Bookings carry their price as "base_price"; a "price" object is read as well, for
    // payloads written that way.
    if (const auto base = payload.find("base_price"); base != payload.end()) {
        // An unreadable base_price, such as a JSON null, does not end the search; the price object
        // is still tried.
        if (auto amount = amountOf(*base))
            return amount;
    }
    if (const auto price = payload.find("price"); price != payload.end() && price->is_object()) {
        if (const auto amount = price->find("amount"); amount != price->end())
            return amountOf(*amount);
    }
    return std::nullopt;
}

std::optional<OutboxRebook> OutboxRebook::from(const QString &actionType,
                                               const db::Appointment &row,
                                               const Json &payload)
{
    const bool move = actionType == u"RescheduleAppointment";
    if (!move && actionType != u"CreateAppointment")
        return std::nullopt;
    OutboxRebook rebook;
    rebook.reschedule = move;
    rebook.therapistProfileId = payloadText(payload, "therapist_profile_id");
    if (rebook.therapistProfileId.isEmpty())
        rebook.therapistProfileId = row.therapistProfileId;
    rebook.appointmentType = payloadText(payload, "type");
    if (rebook.appointmentType.isEmpty())
        rebook.appointmentType = row.type;
    // Both sources have been tried by now, so a returned rebook always has a non-empty therapist
    // and type.
    if (rebook.therapistProfileId.isEmpty() || rebook.appointmentType.isEmpty())
        return std::nullopt;
    rebook.patientDisplayName = row.patientDisplayName.value_or(QString());
    rebook.patientFileNumber = row.patientFileNumber.value_or(QString());
    rebook.patientIsMinor = row.patientIsMinor.value_or(false);
    if (move) {
        rebook.appointmentId = row.id;
        rebook.patientId = row.patientId.value_or(QString());
        rebook.previousStart = row.startAt;
        rebook.basePrice = row.basePrice;
        // The row's price is copied but marked unknown, because a move's payload is not searched
        // for a price.
        rebook.priceUnknown = true;
        return rebook;
    }
    // A missing or blank start_at falls back to the row's start.
    rebook.previousStart = payloadStart(payload).value_or(row.startAt);
    rebook.patientId = payloadText(payload, "patient_id");
    if (rebook.patientId.isEmpty())
        rebook.patientId = row.patientId.value_or(QString());
    // The test is for presence, not value, so a payload price of 0 still counts as known.
    if (const auto price = bookingPayloadPrice(payload)) {
        rebook.basePrice = *price;
        rebook.priceUnknown = false;
    } else {
        rebook.basePrice = row.basePrice;
        rebook.priceUnknown = true;
    }
    return rebook;
}

}  // namespace navira
