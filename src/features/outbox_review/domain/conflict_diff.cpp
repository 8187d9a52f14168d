#include "features/outbox_review/domain/conflict_diff.h"

#include "core/domain/appointment_status_ui.h"
#include "core/domain/domain_texts.h"
#include "core/domain/payment_method_label.h"
#include "core/l10n/money_format.h"
#include "core/l10n/persian_numerals.h"
#include "core/time/persian_date_time.h"
#include "core/time/server_time.h"
#include "features/outbox_review/outbox_review_texts.h"
#include "foundation/json/json_int64.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

namespace navira {

namespace t = outbox_texts;
using json::Json;

namespace {

struct FieldRule
{
    std::vector<const char *> keys;
    const QString *label;
    ConflictValueKind kind;
};

const std::vector<FieldRule> &fieldRules()
{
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

bool isNoiseKey(const std::string &key)
{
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

const Json *member(const Json &object, const char *key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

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
    if (value.is_null())
        return std::nullopt;
    if (value.is_string())
        return json::qstring(value.get<std::string>());
    if (value.is_boolean())
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    return json::qstring(json::dump(value));
}

QString humanizeKey(const std::string &key)
{
    QString text = json::qstring(key);
    text.replace(QLatin1Char('_'), QLatin1Char(' '));
    return text.simplified();
}

bool sameLocalDay(Instant a, Instant b)
{
    return inServerZone(a).date() == inServerZone(b).date();
}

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
    if (text.size() < 8)
        return std::nullopt;
    return Instant::parseIso(text);
}

std::optional<qint64> conflictAsAmount(const Json &value)
{
    if (value.is_number())
        return json::int64Of(value);
    if (value.is_string()) {
        bool ok = false;
        const qint64 amount = json::qstring(value.get<std::string>()).trimmed().toLongLong(&ok, 10);
        if (ok)
            return amount;
    }
    return std::nullopt;
}

ConflictFieldDiff conflictDiffRow(const QString &label,
                                  const Json *online,
                                  const Json *mine,
                                  ConflictValueKind kind,
                                  const ConflictNames &names)
{
    bool showDate = false;
    if (kind == ConflictValueKind::time && online && mine) {
        const auto a = conflictTryDate(*mine);
        const auto b = conflictTryDate(*online);
        showDate = a && b && !sameLocalDay(*a, *b);
    }
    ConflictFieldDiff row;
    row.label = label;
    if (mine)
        row.mine = formatValue(*mine, kind, showDate, names);
    if (online)
        row.online = formatValue(*online, kind, showDate, names);
    if (!mine) {
        row.state = ConflictFieldState::onlyTheirs;
    } else if (!online) {
        row.state = ConflictFieldState::onlyYours;
    } else {
        const bool equal = kind == ConflictValueKind::named ? plainText(*mine) == plainText(*online)
                                                            : row.mine == row.online;
        row.state = equal ? ConflictFieldState::same : ConflictFieldState::changed;
    }
    return row;
}

namespace {

// A counter payment's own record is the money taken: an amount and a method, paid by being
// there. Its "mine" side reads as paid, beside the appointment the server holds.
Json withCounterPaymentPaid(const Json &localSnapshot)
{
    if (!localSnapshot.is_object() || !member(localSnapshot, "amount")
        || !member(localSnapshot, "method") || member(localSnapshot, "is_paid"))
        return localSnapshot;
    Json paid = localSnapshot;
    paid["is_paid"] = true;
    return paid;
}

}  // namespace

std::vector<ConflictFieldDiff> buildConflictDiff(const Json &snapshotOfMine,
                                                 const Json &serverSnapshot,
                                                 const Json &currentMirror,
                                                 const ConflictNames &names)
{
    const Json localSnapshot = withCounterPaymentPaid(snapshotOfMine);
    std::vector<ConflictFieldDiff> rows;
    for (const FieldRule &field : fieldRules()) {
        const char *mineKey = firstPresent(localSnapshot, field.keys);
        const char *onlineKey = firstPresent(serverSnapshot, field.keys);
        if (!mineKey && !onlineKey)
            continue;
        const Json *mine = nullptr;
        if (mineKey) {
            mine = member(localSnapshot, mineKey);
        } else if (const char *mirrorKey = firstPresent(currentMirror, field.keys)) {
            mine = member(currentMirror, mirrorKey);
        }
        const Json *online = onlineKey ? member(serverSnapshot, onlineKey) : nullptr;
        rows.push_back(conflictDiffRow(*field.label, online, mine, field.kind, names));
    }
    if (localSnapshot.is_object()) {
        for (auto it = localSnapshot.begin(); it != localSnapshot.end(); ++it) {
            if (isSpecKey(it.key()) || isNoiseKey(it.key()))
                continue;
            const Json *online = member(serverSnapshot, it.key().c_str());
            rows.push_back(conflictDiffRow(
                humanizeKey(it.key()), online, &it.value(), ConflictValueKind::automatic));
        }
    }
    std::stable_partition(rows.begin(), rows.end(), [](const ConflictFieldDiff &row) {
        return row.state != ConflictFieldState::same;
    });
    return rows;
}

QString conflictExplanation(const QString &type, const QString &entityType)
{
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
    return it != kTexts.end() ? *it->second : t::kWhyOther;
}

QString conflictStatusFa(const QString &status)
{
    const QString label = statusCodeLabel(status);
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
    return it != kOthers.end() ? *it->second : label;
}

}  // namespace navira
