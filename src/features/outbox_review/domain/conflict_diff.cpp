/*
 * Turns what an action wants to write and what the server holds into rows of Persian text to
 * compare side by side, and supplies the words for a conflict's cause and for status codes.
 * buildConflictDiff runs twice over the data: first through a fixed table of rules, where the two
 * sides may use different key names, then through the remaining members of the local record. Both
 * passes format the two sides of a row with the same function, so a formatter decides not only how
 * a value reads but usually also whether it counts as changed. Differing rows are moved to the
 * front at the end. The lookup tables are constants built on first use, and no other state is kept
 * between calls.
 */
#include "features/outbox_review/domain/conflict_diff.h"

#include "core/domain/appointment_status_ui.h"
#include "core/domain/domain_texts.h"
#include "core/domain/payment_method_label.h"
#include "core/l10n/bidi_text.h"
#include "core/l10n/money_format.h"
#include "core/l10n/persian_numerals.h"
#include "core/time/persian_date_time.h"
#include "core/time/server_time.h"
#include "features/appointments/domain/appointment_changes.h"
#include "features/outbox_review/outbox_review_texts.h"
#include "features/patients/domain/patient_registration.h"
#include "features/waitlist/domain/waitlist_entry.h"
#include "foundation/json/json_int64.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>

namespace navira {

namespace t = outbox_texts;
using json::Json;

namespace {

// One compared field that may go by several key names, so that a local record and a server record
// naming it differently still meet in one row.
struct FieldRule
{
    // In order of preference: the first key present in a record is used and the others are
    // ignored.
    std::vector<const char *> keys;
    // Points at the text constant instead of copying it, so the constant must live as long as the
    // table.
    const QString *label;
    ConflictValueKind kind;
};

// The order of the rules is the order of the rows within the changed and the unchanged group. A
// local "new_therapist_id" is compared with a server "therapist_profile_id" because both stand in
// one rule.
const std::vector<FieldRule> &fieldRules()
{
    // Built once, on the first call, so the returned reference stays valid for later callers.
    static const std::vector<FieldRule> specs{
        {{"therapist_profile_id", "new_therapist_id"},
         &t::kFieldTherapist,
         ConflictValueKind::named},
        {{"start_at"}, &t::kFieldStart, ConflictValueKind::time},
        {{"end_at"}, &t::kFieldEnd, ConflictValueKind::time},
        {{"received_at", "scheduled_at"}, &t::kFieldTime, ConflictValueKind::time},
        {{"location_id"}, &t::kFieldLocation, ConflictValueKind::named},
        {{"status"}, &t::kFieldStatus, ConflictValueKind::status},
        {{"final_amount", "amount", "amount_paid", "base_price"},
         &t::kFieldAmount,
         ConflictValueKind::money},
        // A counter payment's own record names its method "method".
        {{"payment_method", "method"}, &t::kFieldPaymentMethod, ConflictValueKind::method},
        {{"notes", "session_goal"}, &t::kFieldNote, ConflictValueKind::text},
        {{"is_paid"}, &t::kFieldPaid, ConflictValueKind::boolean},
    };
    return specs;
}

// Keeps the second pass away from fields the rules cover. Every alternative name counts: with
// "final_amount" and "amount" both present, the rule shows the first and "amount" gets no extra
// row.
bool isSpecKey(const std::string &key)
{
    for (const FieldRule &field : fieldRules()) {
        for (const char *candidate : field.keys) {
            if (key == candidate)
                return true;
        }
    }
    return false;
}

// A credential some actions carry (a file's upload ticket) is never shown, whatever it is named.
bool isCredentialKey(std::string_view key)
{
    // Matched in lower case, as a whole key or as the last word after an underscore.
    static constexpr std::array<std::string_view, 5> kCredentials{
        "ticket", "token", "password", "secret", "pin"};
    for (std::string_view word : kCredentials) {
        if (key == word)
            return true;
        // The size test comes first because the index below it would wrap around for a key no
        // longer than the word. For "upload_ticket" the index is 13 - 6 - 1 = 6, the underscore;
        // for "spin" it is 0, an "s", so the key is not taken for "pin".
        if (key.size() > word.size() && key.ends_with(word)
            && key[key.size() - word.size() - 1] == '_')
            return true;
    }
    return false;
}

// A field the desk has no name for reads as its key in words: a member the server or a later
// version adds is still compared rather than hidden.
QString humanizedKey(const std::string &key)
{
    // "room_number" becomes "room number". A key made only of underscores becomes empty, and the
    // caller then leaves the row out.
    return json::qstring(key).replace(QLatin1Char('_'), QLatin1Char(' ')).simplified();
}

// Bookkeeping and references that would mean nothing to the reader as raw values. It is asked only
// in the second pass, so "location_id", which the suffix test would drop, is still compared
// through its rule.
bool isNoiseKey(const std::string &key)
{
    // The size is fixed at 11, so it must be raised when a word is added beyond that; the empty
    // entry is skipped by the loop.
    static constexpr std::array<std::string_view, 11> kNoise{"id",
                                                             "created_at",
                                                             "updated_at",
                                                             "updated_by_name",
                                                             "other_actor_name",
                                                             "actor_name",
                                                             "user_name",
                                                             "actor",
                                                             "reschedule_count",
                                                             "is_late_cancellation",
                                                             ""};
    if (key.ends_with("_id") || key.ends_with("_by"))
        return true;
    for (std::string_view noise : kNoise) {
        if (!noise.empty() && key == noise)
            return true;
    }
    return false;
}

// The pointer refers into the object and is valid only while that object lives unchanged. A member
// holding JSON null gives a pointer, an absent one gives nullptr, and the row's state depends on
// that difference.
const Json *member(const Json &object, const char *key)
{
    // A record that is null, an array or a plain value counts as one without members, so callers
    // may pass a missing mirror as JSON null.
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Presence decides, not content: a "final_amount" of null is chosen before a filled "amount".
const char *firstPresent(const Json &object, const std::vector<const char *> &keys)
{
    for (const char *key : keys) {
        if (member(object, key))
            return key;
    }
    return nullptr;
}

// The ordinary text of a value, digits unchanged; none for null.
std::optional<QString> plainText(const Json &value)
{
    // No text is different from an empty text: null against "" is a change, null against null is
    // not.
    if (value.is_null())
        return std::nullopt;
    if (value.is_string())
        return json::qstring(value.get<std::string>());
    if (value.is_boolean())
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    // Numbers, arrays and objects keep their JSON form, so the number 12 and the string "12" give
    // the same text.
    return json::qstring(json::dump(value));
}

// How a field beyond the ten compared ones reads. Codes get their Persian words; what the desk
// shows as it is elsewhere (a time zone, a file's name and type, a phone, a file number) stays
// as it is, isolated left to right.
enum class ExtraKind {
    flag,
    text,
    when,
    day,
    clock,
    minutes,
    seconds,
    percent,
    money,
    bytes,
    appointments,
    appointmentType,
    status,
    waitlistPriority,
    waitlistSource,
    contactChannel,
    contactOutcome,
    referral,
    gender,
    visibility,
    override,
    notifications,
    weekdays,
    asIs,
};

// A field with a single key name. The key is sought in the local record, and the server's value is
// read under the same key.
struct ExtraField
{
    const char *key;
    const QString *label;
    ExtraKind kind;
};

// The Persian names of the other fields an action may carry. A field not named here still gets
// its row, labelled from its key (see `humanizedKey`).
const std::vector<ExtraField> &extraFields()
{
    // Several keys may share a label, as the three reasons do; each one present still gets its own
    // row.
    static const std::vector<ExtraField> fields{
        {"type", &t::kFieldType, ExtraKind::appointmentType},
        {"is_evaluation", &t::kFieldEvaluation, ExtraKind::flag},
        {"duration_min", &t::kFieldDuration, ExtraKind::minutes},
        {"is_online_reservation", &t::kFieldOnlineReservation, ExtraKind::flag},
        {"is_tentative", &t::kFieldTentative, ExtraKind::flag},
        {"client_generated_slot", &t::kFieldDeskSlot, ExtraKind::flag},
        {"timezone", &t::kFieldTimeZone, ExtraKind::asIs},
        {"override", &t::kFieldOverride, ExtraKind::override},
        {"max_participants", &t::kFieldMaxParticipants, ExtraKind::text},
        {"discount_percent", &t::kFieldDiscountPercent, ExtraKind::percent},
        {"discount_amount", &t::kFieldDiscountAmount, ExtraKind::money},
        {"reason", &t::kFieldReason, ExtraKind::text},
        {"cancellation_reason", &t::kFieldReason, ExtraKind::text},
        {"no_show_reason", &t::kFieldReason, ExtraKind::text},
        {"notification_options", &t::kFieldNotifications, ExtraKind::notifications},
        {"checked_in_at", &t::kFieldCheckedInAt, ExtraKind::when},
        {"target_status", &t::kFieldTargetStatus, ExtraKind::status},
        {"appointment_ids", &t::kFieldAppointments, ExtraKind::appointments},
        {"shift_minutes", &t::kFieldShift, ExtraKind::minutes},
        {"exception_date", &t::kFieldDate, ExtraKind::day},
        {"full_day_off", &t::kFieldFullDay, ExtraKind::flag},
        {"start_time", &t::kFieldFromTime, ExtraKind::clock},
        {"end_time", &t::kFieldToTime, ExtraKind::clock},
        {"preferred_weekdays", &t::kFieldWeekdays, ExtraKind::weekdays},
        {"preferred_time_start", &t::kFieldFromTime, ExtraKind::clock},
        {"preferred_time_end", &t::kFieldToTime, ExtraKind::clock},
        {"preferred_type", &t::kFieldPreferredType, ExtraKind::appointmentType},
        {"priority", &t::kFieldPriority, ExtraKind::waitlistPriority},
        {"source", &t::kFieldSource, ExtraKind::waitlistSource},
        {"expires_at", &t::kFieldExpiresAt, ExtraKind::when},
        {"wanted_from", &t::kFieldWantedFrom, ExtraKind::day},
        {"wanted_until", &t::kFieldWantedUntil, ExtraKind::day},
        {"channel", &t::kFieldChannel, ExtraKind::contactChannel},
        {"outcome", &t::kFieldOutcome, ExtraKind::contactOutcome},
        {"attempted_at", &t::kFieldContactAt, ExtraKind::when},
        {"called_at", &t::kFieldContactAt, ExtraKind::when},
        {"offer_expires_at", &t::kFieldOfferExpiresAt, ExtraKind::when},
        {"note", &t::kFieldNote, ExtraKind::text},
        {"duration_sec", &t::kFieldCallDuration, ExtraKind::seconds},
        {"follow_up_at", &t::kFieldFollowUpAt, ExtraKind::when},
        {"follow_up_note", &t::kFieldFollowUpNote, ExtraKind::text},
        {"date", &t::kFieldDate, ExtraKind::day},
        {"body", &t::kFieldBody, ExtraKind::text},
        {"visibility", &t::kFieldVisibility, ExtraKind::visibility},
        {"file_name", &t::kFieldFileName, ExtraKind::asIs},
        {"content_type", &t::kFieldContentType, ExtraKind::asIs},
        {"file_size_bytes", &t::kFieldFileSize, ExtraKind::bytes},
        {"category", &t::kFieldCategory, ExtraKind::asIs},
        {"phone", &t::kFieldPhone, ExtraKind::asIs},
        {"first_name", &t::kFieldFirstName, ExtraKind::text},
        {"last_name", &t::kFieldLastName, ExtraKind::text},
        {"file_number", &t::kFieldFileNumber, ExtraKind::asIs},
        {"is_minor", &t::kFieldMinor, ExtraKind::flag},
        {"child_birth_date", &t::kFieldBirthDate, ExtraKind::day},
        {"gender", &t::kFieldGender, ExtraKind::gender},
        {"referral_source", &t::kFieldReferral, ExtraKind::referral},
        {"referral_note", &t::kFieldReferralNote, ExtraKind::text},
        {"session_rate_override", &t::kFieldSessionRate, ExtraKind::money},
    };
    return fields;
}

// Returns nullptr for a key without a Persian name. The entry belongs to the static table, so the
// pointer may be kept for as long as needed.
const ExtraField *extraField(const std::string &key)
{
    for (const ExtraField &field : extraFields()) {
        if (key == field.key)
            return &field;
    }
    return nullptr;
}

// The Persian word of a code; «نامشخص» for a code the vocabulary does not know.
QString codeWord(const std::function<QString(const QString &)> &label, const QString &code)
{
    // A label function that hands the code back unchanged is taken as not knowing it. A new
    // vocabulary used here must follow that convention for unknown codes to read as unknown.
    const QString word = label(code.trimmed());
    return word == code.trimmed() ? t::kUnknownName : word;
}

// The unit is added only to a whole number: 30 and "30" both get the suffix, while the string
// "12.5" does not parse and is shown with Persian digits alone.
QString numberWith(const Json &value, const QString &plain, const QString &suffix)
{
    if (const auto number = conflictAsAmount(value))
        return PersianNumerals::toPersian(*number) + suffix;
    return PersianNumerals::toPersian(plain);
}

QString notificationsText(const Json &value)
{
    if (!value.is_object())
        return t::kNotifyNobody;
    QStringList who;
    // A flag that is absent or not a boolean counts as off; the type is tested before get so that
    // odd input does not throw.
    const auto on = [&](const char *key) {
        const Json *flag = member(value, key);
        return flag && flag->is_boolean() && flag->get<bool>();
    };
    if (on("notify_patients"))
        who << t::kNotifyPatients;
    if (on("notify_therapists"))
        who << t::kNotifyTherapists;
    return who.isEmpty() ? t::kNotifyNobody : who.join(QStringLiteral("، "));
}

QString weekdaysText(const Json &value)
{
    // The weekday parser takes JSON text, so the value is written back to text first. When no day
    // comes out, the field reads as unknown and not as empty.
    const QStringList days
        = waitlistWeekdayLabels(waitlistWeekdaysOfJson(json::qstring(json::dump(value))));
    return days.isEmpty() ? t::kUnknownName : days.join(QStringLiteral("، "));
}

// Separates a calendar date from a moment. A bare date has no time zone, so it is converted as a
// date and never passes through an instant, which could move it to a neighbouring day.
QString dayText(const Json &value, const QString &plain)
{
    const QDate date = QDate::fromString(plain.trimmed().left(10), Qt::ISODate);
    // The length must be exactly ten, or a moment would lose its time: "2024-05-01" is shown as a
    // date, while "2024-05-01T10:00:00Z" falls through and is shown with its hour.
    if (plain.trimmed().size() == 10 && date.isValid())
        return BidiText::ltr(PersianDateTime::jalaliDate(date));
    if (const auto at = conflictTryDate(value))
        return PersianDateTime::jalaliDateTimeIsolated(*at);
    return PersianNumerals::toPersian(plain);
}

// Gives no text only for null. Input that does not fit its kind falls back to its plain text, to
// the unknown word or to "no", depending on the kind, so a malformed value still leaves a readable
// row.
std::optional<QString> formatExtra(const Json &value, ExtraKind kind)
{
    if (value.is_null())
        return std::nullopt;
    const QString plain = plainText(value).value_or(QString());
    // Every kind has its case and there is no default, so a compiler that checks switches can
    // point out a kind added without one.
    switch (kind) {
        case ExtraKind::flag:
            if (value.is_boolean())
                return value.get<bool>() ? t::kYes : t::kNo;
            return PersianNumerals::toPersian(plain);
        case ExtraKind::text:
            return PersianNumerals::toPersian(plain);
        case ExtraKind::when:
            if (const auto at = conflictTryDate(value))
                return PersianDateTime::jalaliDateTimeIsolated(*at);
            return PersianNumerals::toPersian(plain);
        case ExtraKind::day:
            return dayText(value, plain);
        case ExtraKind::clock:
            // Keeps hours and minutes: "09:30:00" is cut to "09:30".
            return BidiText::ltr(PersianNumerals::toPersian(plain.trimmed().left(5)));
        case ExtraKind::minutes:
            return numberWith(value, plain, t::kMinutesSuffix);
        case ExtraKind::seconds:
            return numberWith(value, plain, t::kSecondsSuffix);
        case ExtraKind::percent:
            return numberWith(value, plain, t::kPercentSign);
        case ExtraKind::bytes:
            return numberWith(value, plain, t::kBytesSuffix);
        case ExtraKind::money:
            if (const auto amount = conflictAsAmount(value))
                return MoneyFormat::toman(*amount);
            return PersianNumerals::toPersian(plain);
        case ExtraKind::appointments:
            // Shows how many appointments are meant, since their ids would say nothing to the
            // reader. A value that is not an array counts as one.
            return PersianNumerals::toPersian(value.is_array() ? qint64(value.size()) : 1)
                   + t::kAppointmentsSuffix;
        case ExtraKind::appointmentType:
            return codeWord(appointmentTypeLabelFa, plain);
        case ExtraKind::status:
            return conflictStatusFa(plain);
        case ExtraKind::waitlistPriority:
            return codeWord(waitlistPriorityLabelFa, plain);
        case ExtraKind::waitlistSource:
            return codeWord(waitlistSourceLabelFa, plain);
        case ExtraKind::contactChannel:
            return codeWord(waitlistContactChannelLabelFa, plain);
        case ExtraKind::contactOutcome:
            // A patient call may end "ANSWERED", a word the waitlist's contacts do not use.
            if (plain.trimmed() == u"ANSWERED")
                return t::kCallAnswered;
            return codeWord(waitlistContactOutcomeLabelFa, plain);
        case ExtraKind::referral:
            return codeWord(patientReferralLabelFa, plain);
        case ExtraKind::gender: {
            static const std::map<QString, const QString *> kGenders{
                {QStringLiteral("FEMALE"), &t::kGenderFemale},
                {QStringLiteral("MALE"), &t::kGenderMale},
                {QStringLiteral("PREFER_NOT_TO_SAY"), &t::kGenderUnsaid},
            };
            // Codes are matched exactly and in upper case once surrounding spaces are removed.
            const auto it = kGenders.find(plain.trimmed());
            return it != kGenders.end() ? *it->second : t::kUnknownName;
        }
        case ExtraKind::visibility: {
            static const std::map<QString, const QString *> kVisibilities{
                {QStringLiteral("LOCATION"), &t::kVisibleToBranch},
                {QStringLiteral("PRIVATE"), &t::kVisibleToAuthor},
            };
            const auto it = kVisibilities.find(plain.trimmed());
            return it != kVisibilities.end() ? *it->second : t::kUnknownName;
        }
        case ExtraKind::override: {
            const Json *enabled = member(value, "enabled");
            // Only an explicit true in "enabled" reads as yes. The pointer is tested first because
            // the member may be absent or the value may not be an object.
            return enabled && enabled->is_boolean() && enabled->get<bool>() ? t::kYes : t::kNo;
        }
        case ExtraKind::notifications:
            return notificationsText(value);
        case ExtraKind::weekdays:
            return weekdaysText(value);
        case ExtraKind::asIs:
            // Digits stay as they are here, unlike in the text kinds, because these values are
            // identifiers to be read or copied literally.
            return BidiText::ltr(plain);
    }
    return PersianNumerals::toPersian(plain);
}

// Days are those of the server's zone, not of UTC or of the desk's machine. Two moments twenty
// minutes apart, 23:50 and 00:10 there, fall on different days.
bool sameLocalDay(Instant a, Instant b)
{
    return inServerZone(a).date() == inServerZone(b).date();
}

// The counterpart of formatExtra for fields covered by a rule and for keys without a name.
// `showDate` matters only to the time kind and `names` only to the named kind.
std::optional<QString> formatValue(const Json &value,
                                   ConflictValueKind kind,
                                   bool showDate,
                                   const ConflictNames &names)
{
    if (value.is_null())
        return std::nullopt;
    const QString plain = plainText(value).value_or(QString());
    switch (kind) {
        case ConflictValueKind::named: {
            const auto it = names.find(plain);
            return it != names.end() ? it->second : t::kUnknownName;
        }
        case ConflictValueKind::time:
            if (const auto at = conflictTryDate(value)) {
                return showDate ? PersianDateTime::jalaliDateTimeIsolated(*at)
                                : PersianDateTime::timeHm(*at);
            }
            // A time that cannot be parsed is shown as it came, so the row is not lost.
            return plain;
        case ConflictValueKind::status:
            return conflictStatusFa(plain);
        case ConflictValueKind::money:
            if (const auto amount = conflictAsAmount(value))
                return MoneyFormat::toman(*amount);
            return plain;
        case ConflictValueKind::boolean:
            if (value.is_boolean())
                return value.get<bool>() ? t::kYes : t::kNo;
            return plain;
        case ConflictValueKind::text:
            return PersianNumerals::toPersian(plain);
        case ConflictValueKind::method:
            return paymentMethodLabelFa(plain);
        case ConflictValueKind::automatic:
            // The type is guessed from the value, from the narrowest test to the widest: a
            // boolean, then a string that parses as a moment, then text with Persian digits.
            if (value.is_boolean())
                return value.get<bool>() ? t::kYes : t::kNo;
            if (const auto at = conflictTryDate(value))
                return PersianDateTime::jalaliDateTimeIsolated(*at);
            return PersianNumerals::toPersian(plain);
    }
    return plain;
}

}  // namespace

std::optional<Instant> conflictTryDate(const Json &value)
{
    if (!value.is_string())
        return std::nullopt;
    const QString text = json::qstring(value.get<std::string>()).trimmed();
    // Short strings are not tried as dates: "10:30" has five characters and stays ordinary text.
    // This matters for the automatic kind, which offers every string to this function.
    if (text.size() < 8)
        return std::nullopt;
    return Instant::parseIso(text);
}

// Reads a whole number from a JSON number or from decimal text, so 250000 and " 250000 " give the
// same amount and the row does not count as changed.
std::optional<qint64> conflictAsAmount(const Json &value)
{
    if (value.is_number())
        return json::int64Of(value);
    if (value.is_string()) {
        bool ok = false;
        const qint64 amount = json::qstring(value.get<std::string>()).trimmed().toLongLong(&ok, 10);
        // An empty string, a fraction or a number beyond 64 bits leaves `ok` false and gives none,
        // and the formatters then show the plain text.
        if (ok)
            return amount;
    }
    return std::nullopt;
}

namespace {

// One row from the texts `format` gives each side; the state compares those texts.
using ValueText = std::function<std::optional<QString>(const Json &)>;
// A null pointer means the side lacks the field, while a pointer to JSON null means it has the
// field without a value. Callers in this code pass at least one side.
ConflictFieldDiff diffRowOf(const QString &label,
                            const Json *online,
                            const Json *mine,
                            const ValueText &format)
{
    ConflictFieldDiff row;
    row.label = label;
    if (mine)
        row.mine = format(*mine);
    if (online)
        row.online = format(*online);
    if (!mine) {
        row.state = ConflictFieldState::onlyTheirs;
    } else if (!online) {
        row.state = ConflictFieldState::onlyYours;
    } else {
        // Two missing texts are equal, so null on both sides reads as the same.
        row.state = row.mine == row.online ? ConflictFieldState::same : ConflictFieldState::changed;
    }
    return row;
}

}  // namespace

ConflictFieldDiff conflictDiffRow(const QString &label,
                                  const Json *online,
                                  const Json *mine,
                                  ConflictValueKind kind,
                                  const ConflictNames &names)
{
    // The date is added only when the two times lie on different days. Without it, 09:00 today and
    // 09:00 tomorrow would both read "09:00" and the row would count as the same.
    bool showDate = false;
    if (kind == ConflictValueKind::time && online && mine) {
        const auto a = conflictTryDate(*mine);
        const auto b = conflictTryDate(*online);
        showDate = a && b && !sameLocalDay(*a, *b);
    }
    ConflictFieldDiff row = diffRowOf(label, online, mine, [&](const Json &value) {
        return formatValue(value, kind, showDate, names);
    });
    // Two ids the names map does not know both read «نامشخص»: the ids themselves decide.
    if (kind == ConflictValueKind::named && mine && online)
        row.state = plainText(*mine) == plainText(*online) ? ConflictFieldState::same
                                                           : ConflictFieldState::changed;
    return row;
}

namespace {

// A counter payment's own record is the money taken: an amount and a method, paid by being
// there. Its "mine" side reads as paid, beside the appointment the server holds.
Json withCounterPaymentPaid(const Json &localSnapshot)
{
    // Both "amount" and "method" must be there to take the record for a payment, and an "is_paid"
    // already present is left alone, even when false.
    if (!localSnapshot.is_object() || !member(localSnapshot, "amount")
        || !member(localSnapshot, "method") || member(localSnapshot, "is_paid"))
        return localSnapshot;
    Json paid = localSnapshot;
    // Without this the paid row would take its "mine" value from the mirror: {"amount": 500000,
    // "method": "cash"} would then show whatever the mirrored appointment says.
    paid["is_paid"] = true;
    return paid;
}

}  // namespace

// The local record decides which extra fields appear: a member that only the server has gets a row
// when a rule covers it, and none otherwise. The rows hold finished texts, so the three records
// need not outlive the call.
std::vector<ConflictFieldDiff> buildConflictDiff(const Json &snapshotOfMine,
                                                 const Json &serverSnapshot,
                                                 const Json &currentMirror,
                                                 const ConflictNames &names)
{
    // Kept in a local variable because the pointers taken below refer into it.
    const Json localSnapshot = withCounterPaymentPaid(snapshotOfMine);
    std::vector<ConflictFieldDiff> rows;
    for (const FieldRule &field : fieldRules()) {
        const char *mineKey = firstPresent(localSnapshot, field.keys);
        const char *onlineKey = firstPresent(serverSnapshot, field.keys);
        // A field only the mirror has is no part of the conflict. This also guarantees diffRowOf
        // at least one side.
        if (!mineKey && !onlineKey)
            continue;
        const Json *mine = nullptr;
        if (mineKey) {
            // The action's own value comes first. When the action does not carry the field, the
            // desk's mirrored value stands in, so a status sent only by the server is compared
            // with the one the desk knew.
            mine = member(localSnapshot, mineKey);
        } else if (const char *mirrorKey = firstPresent(currentMirror, field.keys)) {
            mine = member(currentMirror, mirrorKey);
        }
        const Json *online = onlineKey ? member(serverSnapshot, onlineKey) : nullptr;
        rows.push_back(conflictDiffRow(*field.label, online, mine, field.kind, names));
    }
    if (localSnapshot.is_object()) {
        for (auto it = localSnapshot.begin(); it != localSnapshot.end(); ++it) {
            // Three reasons to leave a member out: "status" already has its row, "patient_id" is a
            // bare reference, and "upload_ticket" is a credential.
            if (isSpecKey(it.key()) || isNoiseKey(it.key()) || isCredentialKey(it.key()))
                continue;
            // Null when the server's record lacks the key; the row then reads as present only on
            // the local side.
            const Json *online = member(serverSnapshot, it.key().c_str());
            if (const ExtraField *field = extraField(it.key())) {
                rows.push_back(diffRowOf(*field->label, online, &it.value(), [&](const Json &v) {
                    return formatExtra(v, field->kind);
                }));
                continue;
            }
            const QString label = humanizedKey(it.key());
            if (label.isEmpty())
                continue;
            // The automatic kind never looks up names, so an empty map is enough here.
            rows.push_back(diffRowOf(label, online, &it.value(), [](const Json &value) {
                return formatValue(value, ConflictValueKind::automatic, false, {});
            }));
        }
    }
    // The partition must be stable to keep the order of rules and members inside each group: same,
    // changed, same, only yours becomes changed, only yours, same, same.
    std::stable_partition(rows.begin(), rows.end(), [](const ConflictFieldDiff &row) {
        return row.state != ConflictFieldState::same;
    });
    return rows;
}

QString conflictExplanation(const QString &type, const QString &entityType)
{
    // For a waitlist entry the two slot conflicts concern an offer, so they have their own
    // wording. This must come before the table, which holds the same two types with the general
    // wording; other types fall through to it.
    if (entityType == u"waitlist_entry") {
        if (type == u"appointment_slot_taken")
            return t::kWhyOfferSlotTaken;
        if (type == u"appointment_slot_regenerated")
            return t::kWhyOfferSlotRegenerated;
    }
    static const std::map<QString, const QString *> kTexts{
        {QStringLiteral("appointment_time_overlap"), &t::kWhyTimeOverlap},
        {QStringLiteral("appointment_resource_overlap"), &t::kWhyResourceOverlap},
        {QStringLiteral("outside_hours"), &t::kWhyOutsideHours},
        {QStringLiteral("appointment_stale_status"), &t::kWhyStaleStatus},
        {QStringLiteral("appointment_already_terminal"), &t::kWhyAlreadyTerminal},
        {QStringLiteral("appointment_slot_taken"), &t::kWhySlotTaken},
        {QStringLiteral("appointment_slot_regenerated"), &t::kWhySlotRegenerated},
        {QStringLiteral("appointment_bulk_shift_blocked"), &t::kWhyBulkShiftBlocked},
        {QStringLiteral("appointment_bulk_shift_override_required"), &t::kWhyBulkShiftOverride},
        {QStringLiteral("payment_amount_mismatch"), &t::kWhyAmountMismatch},
        {QStringLiteral("payment_invoice_already_settled"), &t::kWhyInvoiceSettled},
        {QStringLiteral("permission_revoked"), &t::kWhyPermissionRevoked},
    };
    const auto it = kTexts.find(type);
    // A type the table does not know gets the general explanation, so the result is always one of
    // the prepared texts.
    return it != kTexts.end() ? *it->second : t::kWhyOther;
}

// Serves both formatters, so a status reads alike in a rule's field and in an extra one. The
// shared status vocabulary is asked first, and the table below covers only codes it does not know.
QString conflictStatusFa(const QString &status)
{
    const QString label = statusCodeLabel(status);
    // An unknown code is recognised by its label, so statusCodeLabel must keep returning this very
    // constant for one.
    if (label != domain_texts::kUnknownCode)
        return label;
    // A slot's states come in lower case, a waitlist entry's in upper case.
    static const std::map<QString, const QString *> kOthers{
        {QStringLiteral("free"), &t::kSlotFree},
        {QStringLiteral("held"), &t::kSlotHeld},
        {QStringLiteral("booked"), &t::kSlotBooked},
        {QStringLiteral("blocked"), &t::kSlotBlocked},
        {QStringLiteral("ACTIVE"), &t::kWaitlistActive},
        {QStringLiteral("CONTACTED"), &t::kWaitlistContacted},
        {QStringLiteral("OFFERED"), &t::kWaitlistOffered},
        {QStringLiteral("DECLINED"), &t::kWaitlistDeclined},
        {QStringLiteral("EXPIRED"), &t::kWaitlistExpired},
    };
    const auto it = kOthers.find(status.trimmed());
    // A code neither vocabulary knows keeps the unknown label obtained above.
    return it != kOthers.end() ? *it->second : label;
}

}  // namespace navira
