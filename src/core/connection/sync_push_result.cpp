/*
 * Reads the server's verdict on an action into a SyncPushResult, tolerating odd input nearly
 * everywhere. parseSyncPushResult() first reduces its input to an object, then finds the conflict,
 * the status, the identifier mappings and the plain fields through the smaller parsers. Values
 * that can't be used become defaults or stay unset; only a status of the wrong type throws. The
 * verdict is also kept as JSON text, so details the typed fields drop can still be found there.
 */
#include "core/connection/sync_push_result.h"

#include <cmath>
#include <limits>

namespace navira {

namespace {

// A member as trimmed non-blank text; anything else counts as absent.
std::optional<QString> pushTextMember(const json::Json &object, const char *key)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return std::nullopt;
    const QString text = json::qstring(found->get_ref<const std::string &>()).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// Accepts a revision as an integer, a float or integer text: 12, 12.9 and "12" all give 12.
// Anything else, such as true or "12.5", counts as no revision.
std::optional<qint64> pushRevisionMember(const json::Json &object)
{
    const auto found = object.find("server_revision");
    if (found == object.end())
        return std::nullopt;
    if (found->is_number_integer()) {
        // An unsigned value above the signed 64-bit maximum would turn negative in the conversion
        // below, so it is treated as absent.
        if (found->is_number_unsigned()
            && found->get<std::uint64_t>()
                   > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return found->get<qint64>();
    }
    if (found->is_number_float()) {
        const double value = std::trunc(found->get<double>());
        // Converting a double outside the qint64 range is undefined behaviour. The limit of 9.2e18
        // lies just inside that range, which ends near 9.223e18; infinities and NaN are refused as
        // well.
        if (!std::isfinite(value) || value < -9.2e18 || value > 9.2e18)
            return std::nullopt;
        return static_cast<qint64>(value);
    }
    if (found->is_string()) {
        bool ok = false;
        const qint64 value = json::qstring(found->get_ref<const std::string &>()).toLongLong(&ok);
        if (ok)
            return value;
    }
    return std::nullopt;
}

QString pushJsonText(const json::Json &value)
{
    return QString::fromUtf8(json::dumpBytes(value));
}

}  // namespace

json::Json objectMap(const json::Json &value)
{
    return value.is_object() ? value : json::Json::object();
}

SyncPushStatus parseSyncPushStatus(const std::optional<QString> &status)
{
    if (!status)
        return SyncPushStatus::retryLater;
    // Several texts share one status, for example "noop" and "duplicate_replay". The exact word
    // the server used survives only in the result's `rawJson`.
    static const std::pair<const char *, SyncPushStatus> kTable[] = {
        {"accepted", SyncPushStatus::accepted},
        {"applied", SyncPushStatus::accepted},
        {"accepted_with_server_adjustment", SyncPushStatus::adjusted},
        {"conflict", SyncPushStatus::conflict},
        {"rejected", SyncPushStatus::rejectedValidation},
        {"rejected_validation", SyncPushStatus::rejectedValidation},
        {"rejected_permission", SyncPushStatus::rejectedPermission},
        {"rejected_device_revoked", SyncPushStatus::rejectedDeviceRevoked},
        {"retry_later", SyncPushStatus::retryLater},
        {"duplicate_replay", SyncPushStatus::duplicateReplay},
        {"noop", SyncPushStatus::duplicateReplay},
    };
    for (const auto &[text, value] : kTable) {
        if (*status == QLatin1String(text))
            return value;
    }
    return SyncPushStatus::retryLater;
}

std::optional<SyncConflictDraft> parseSyncConflict(const json::Json &object)
{
    if (!object.is_object())
        return std::nullopt;
    const auto conflictId = pushTextMember(object, "conflict_id");
    const auto type = pushTextMember(object, "type");
    const auto severity = pushTextMember(object, "severity");
    if (!conflictId || !type || !severity)
        return std::nullopt;
    // Snapshots are kept as JSON text; one that is missing or not an object becomes "{}", so the
    // text always holds an object.
    const auto snapshotText = [&object](const char *key) {
        const auto found = object.find(key);
        return found != object.end() && found->is_object() ? pushJsonText(*found)
                                                           : QStringLiteral("{}");
    };
    // Unlike the snapshots, the options are kept whatever their kind, so a JSON null is stored as
    // the text "null"; only an absent key gives "[]".
    const auto options = object.find("resolution_options");
    return SyncConflictDraft{
        *conflictId,
        *type,
        *severity,
        snapshotText("local_snapshot"),
        snapshotText("server_snapshot"),
        options != object.end() ? pushJsonText(*options) : QStringLiteral("[]"),
    };
}

QList<SyncIdMapping> parseSyncIdMaps(const json::Json &value)
{
    QList<SyncIdMapping> mappings;
    if (!value.is_array())
        return mappings;
    for (const auto &element : value) {
        if (!element.is_object())
            continue;
        const auto localId = pushTextMember(element, "local_id");
        const auto serverId = pushTextMember(element, "server_id");
        const auto entityType = pushTextMember(element, "entity_type");
        // An incomplete mapping is dropped without affecting the others, and repeated mappings are
        // all kept.
        if (localId && serverId && entityType)
            mappings.append(SyncIdMapping{*localId, *serverId, *entityType});
    }
    return mappings;
}

SyncPushResult parseSyncPushResult(const json::Json &object,
                                   const std::optional<QString> &fallbackClientActionId)
{
    // Guarantees an object for the lookups below, since value() throws on other kinds. An answer
    // that is not an object therefore reads as an empty verdict with status retryLater.
    const json::Json source = objectMap(object);

    std::optional<SyncConflictDraft> conflict;
    auto conflictValue = source.find("conflict");
    // A null `conflict` counts as absent and gives way to `conflict_details`; any other value,
    // even one that is not an object, stops that fallback.
    if (conflictValue == source.end() || conflictValue->is_null())
        conflictValue = source.find("conflict_details");
    if (conflictValue != source.end() && conflictValue->is_object())
        conflict = parseSyncConflict(*conflictValue);

    const auto statusText = json::optional<QString>(source, "status");
    const SyncPushStatus status = parseSyncPushStatus(statusText);

    // The default scope goes into a copy that is used only for the stored text; the typed fields
    // below are still read from the untouched source.
    json::Json raw = source;
    if ((status == SyncPushStatus::rejectedValidation
         || status == SyncPushStatus::rejectedPermission)
        && !raw.contains("rejection_scope"))
        raw["rejection_scope"] = "domain_payload";

    SyncPushResult result;
    // A blank or non-text identifier also gives way to the caller's fallback; with neither, the
    // result carries empty text.
    result.clientActionId = pushTextMember(source, "client_action_id")
                                .value_or(fallbackClientActionId.value_or(QString()));
    result.status = status;
    result.entityType = pushTextMember(source, "entity_type").value_or(QStringLiteral("unknown"));
    result.entityId = pushTextMember(source, "entity_id");
    result.serverRevision = pushRevisionMember(source);
    result.serverSnapshot = objectMap(source.value("server_snapshot", json::Json()));
    result.idMap = parseSyncIdMaps(source.value("id_map", json::Json()));
    result.conflict = std::move(conflict);
    // Left unset unless the server sent an object, so an empty object remains distinguishable from
    // no data.
    const auto resultData = source.find("result_data");
    if (resultData != source.end() && resultData->is_object())
        result.resultData = *resultData;
    result.rawJson = pushJsonText(raw);
    return result;
}

}  // namespace navira
