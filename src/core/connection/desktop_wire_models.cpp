/*
 * Converts between the desktop protocol's JSON and its typed models. Requests are filled with
 * defaults and written out by toJson(); answers go through fromAnswer(), which drops the raw body
 * and unwraps the data, and then through the moving fromJson(). Required keys throw when missing
 * or mistyped, while the large object members fall back to empty objects. The package accessors
 * read the kept JSON objects again on each call.
 */
#include "core/connection/desktop_wire_models.h"

#include "core/connection/sync_push_result.h"
#include "core/db/utc_iso_text.h"
#include "core/network/wire_protocol.h"

namespace navira {

namespace {

constexpr qint64 kSecondsPerDay = 86'400;
constexpr qint64 kAppointmentsBeforeSeconds = 86'400;
// 15 × 86,400 seconds; the index span below is 90 × 86,400.
constexpr qint64 kAppointmentsAfterSeconds = 1'296'000;
constexpr qint64 kAppointmentIndexAfterSeconds = 7'776'000;

// Required ISO-8601 instant text: a missing or mistyped key, or text that is not an instant, is
// an error naming the key.
Instant requiredWireInstant(const json::Json &object, const char *key)
{
    const QString text = json::required<QString>(object, key);
    const auto instant = Instant::parseIso(text);
    if (!instant)
        throw json::JsonError(std::string("not an ISO-8601 instant: ") + key, key);
    return *instant;
}

// An object member, or an empty object when it is absent or of another kind.
json::Json wireObjectMember(const json::Json &object, const char *key)
{
    const auto found = object.find(key);
    // The const object can only be copied from, so callers get their own value and the source
    // stays whole.
    return found != object.end() ? objectMap(*found) : json::Json::object();
}

// The same, moved out of the object.
json::Json takeWireObjectMember(json::Json &object, const char *key)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_object())
        return json::Json::object();
    // The key stays in the object with a moved-from value, so each member can be taken only once.
    return std::move(*found);
}

// A member as text: text unchanged, a number or boolean in its JSON form, else empty text.
QString wireTextForm(const json::Json &object, const char *key)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null() || found->is_object() || found->is_array())
        return {};
    if (found->is_string())
        return json::qstring(found->get_ref<const std::string &>());
    // The number 17 becomes "17" and true becomes "true", so an identifier sent as a number is
    // still usable as text.
    return QString::fromUtf8(json::dumpBytes(*found));
}

// Rounds down to midnight UTC, also for instants before 1970.
Instant startOfUtcDay(Instant now)
{
    const qint64 seconds = now.toUnixSeconds();
    // Integer division rounds toward zero, which would put a negative time on the following day.
    // At -1 the plain quotient is 0, but (-1 - 86,400 + 1) / 86,400 gives -1, the day that starts
    // at -86,400. At 100,000 the quotient is 1, so the day starts at 86,400.
    const qint64 day
        = seconds >= 0 ? seconds / kSecondsPerDay : (seconds - kSecondsPerDay + 1) / kSecondsPerDay;
    return Instant::fromUnixSeconds(day * kSecondsPerDay);
}

}  // namespace

DesktopCachePolicy DesktopCachePolicy::defaultReception(Instant now)
{
    // Counting from midnight gives each request made on the same UTC day the same window. At any
    // time on the 10th of a 31-day month, appointments run from the 9th at 00:00 to the 25th at
    // 00:00.
    const Instant dayStart = startOfUtcDay(now);
    DesktopCachePolicy policy;
    policy.appointmentsFrom = dayStart - std::chrono::seconds(kAppointmentsBeforeSeconds);
    policy.appointmentsTo = dayStart + std::chrono::seconds(kAppointmentsAfterSeconds);
    policy.appointmentIndexTo = dayStart + std::chrono::seconds(kAppointmentIndexAfterSeconds);
    policy.recentPatientLimit = 300;
    return policy;
}

json::Json DesktopCachePolicy::toJson() const
{
    json::Json object = json::Json::object();
    object["appointments_from"] = json::utf8(db::utcIsoText(appointmentsFrom));
    object["appointments_to"] = json::utf8(db::utcIsoText(appointmentsTo));
    object["appointment_index_to"] = json::utf8(db::utcIsoText(appointmentIndexTo));
    object["recent_patient_limit"] = recentPatientLimit;
    return object;
}

DesktopBootstrapRequest DesktopBootstrapRequest::defaultReception(const QString &clinicId,
                                                                  const QString &locationId,
                                                                  const Clock &clock)
{
    // The fields are filled by position, so this list must follow the declaration order of the
    // struct. The clock is read once, which keeps all the window's bounds on the same day.
    return DesktopBootstrapRequest{clinicId,
                                   locationId,
                                   QString::fromLatin1(wire::kBootstrapScope),
                                   DesktopCachePolicy::defaultReception(clock.now()),
                                   wire::kClientSchemaVersion};
}

json::Json DesktopBootstrapRequest::toJson() const
{
    json::Json object = json::Json::object();
    object["clinic_id"] = json::utf8(clinicId);
    object["location_id"] = json::utf8(locationId);
    object["scope"] = json::utf8(scope);
    object["cache_policy"] = cachePolicy.toJson();
    object["client_schema_version"] = clientSchemaVersion;
    return object;
}

json::Json DesktopDeviceRegistrationRequest::toJson() const
{
    json::Json object = json::Json::object();
    object["device_token"] = json::utf8(deviceToken);
    object["platform"] = "WINDOWS_DESKTOP";
    object["device_name"] = json::utf8(deviceName);
    object["app_version"] = appVersion.toStdString();
    object["os_version"] = json::utf8(osVersion);
    object["locale"] = json::utf8(locale);
    object["is_jailbroken_reported"] = isJailbrokenReported;
    object["push_enabled"] = pushEnabled;
    return object;
}

DesktopDeviceRegistrationRequest defaultDeviceRegistrationRequest(const QString &installationId,
                                                                  const QString &deviceName,
                                                                  const QByteArray &appVersion)
{
    DesktopDeviceRegistrationRequest request;
    // The installation identifier itself is what the server receives as `device_token`.
    request.deviceToken = installationId;
    request.hostPlatform = DesktopHostPlatform::windows;
    request.deviceName = deviceName;
    request.appVersion = appVersion;
    request.osVersion = QStringLiteral("windows");
    request.locale = QStringLiteral("fa-IR");
    request.isJailbrokenReported = false;
    request.pushEnabled = false;
    return request;
}

// Throws when `id` is missing or not text, or when one of the discarded members has the wrong
// type, so a malformed answer yields no device at all.
RegisteredDesktopDevice RegisteredDesktopDevice::fromJson(const json::Json &data)
{
    RegisteredDesktopDevice device;
    device.id = json::required<QString>(data, "id");
    // Checked for their types only.
    (void)json::optional<QString>(data, "platform");
    (void)json::optional<bool>(data, "is_active");
    (void)json::optional<QString>(data, "revoked_at");
    return device;
}

// Returns a fresh copy on each call, or an empty object when the reference data has no such
// object; a caller that needs several fields should keep the result.
json::Json DesktopBootstrapPackage::clinic() const
{
    return wireObjectMember(referenceData, "clinic");
}

json::Json DesktopBootstrapPackage::location() const
{
    return wireObjectMember(referenceData, "location");
}

// Serialized anew on each call; a package that came without a permission snapshot gives "{}".
QString DesktopBootstrapPackage::permissionsJson() const
{
    return QString::fromUtf8(json::dumpBytes(permissionSnapshot));
}

QString DesktopBootstrapPackage::devicePolicyJson() const
{
    return QString::fromUtf8(json::dumpBytes(devicePolicy));
}

// Empty text means that the snapshot has no usable `user_id`: absent, null, an object or an array.
// It is not an error here, so callers have to check for it.
QString DesktopBootstrapPackage::userId() const
{
    return wireTextForm(permissionSnapshot, "user_id");
}

QString DesktopBootstrapPackage::role() const
{
    return wireTextForm(permissionSnapshot, "role");
}

QString DesktopBootstrapPackage::clinicMemberId() const
{
    return wireTextForm(permissionSnapshot, "clinic_member_id");
}

DesktopBootstrapPackage DesktopBootstrapPackage::fromJson(const json::Json &data,
                                                          Instant receivedAt)
{
    // Copies the whole document so that the caller's stays intact, then uses the moving overload;
    // both overloads therefore parse by the same rules.
    return fromJson(json::Json(data), receivedAt);
}

namespace {

// Takes the response apart, so the caller must not use its body or document afterwards.
json::Json answerData(http::Response &&answer)
{
    // Done before the data is unwrapped, so that the raw bytes are not held next to the parsed
    // document; only the parsed document is read from here on.
    answer.body = QByteArray();
    return wire::extractData(std::move(answer.json));
}

}  // namespace

DesktopBootstrapPackage DesktopBootstrapPackage::fromAnswer(http::Response &&answer,
                                                            Instant receivedAt)
{
    return fromJson(answerData(std::move(answer)), receivedAt);
}

DesktopDeltaPackage DesktopDeltaPackage::fromAnswer(http::Response &&answer, Instant receivedAt)
{
    return fromJson(answerData(std::move(answer)), receivedAt);
}

DesktopBootstrapPackage DesktopBootstrapPackage::fromJson(json::Json &&data, Instant receivedAt)
{
    // The three required keys are read before any object is moved out, so a missing one throws
    // while `data` is still whole. The five object members are optional, and one that is absent or
    // of another kind becomes an empty object.
    DesktopBootstrapPackage package;
    package.serverTime = requiredWireInstant(data, "server_time");
    package.receivedAt = receivedAt;
    package.syncContractVersion = json::required<QString>(data, "sync_contract_version");
    package.cursor = json::required<QString>(data, "cursor");
    package.devicePolicy = takeWireObjectMember(data, "device_policy");
    package.permissionSnapshot = takeWireObjectMember(data, "permission_snapshot");
    package.referenceData = takeWireObjectMember(data, "reference_data");
    package.data = takeWireObjectMember(data, "data");
    package.availabilityScope = takeWireObjectMember(data, "availability_scope");
    return package;
}

// The entity type, identifier and deletion time are all required. `reason` is checked for its type
// and then dropped.
DesktopTombstone DesktopTombstone::fromJson(const json::Json &object)
{
    DesktopTombstone tombstone;
    tombstone.entityType = json::required<QString>(object, "entity_type");
    tombstone.entityId = json::required<QString>(object, "entity_id");
    tombstone.deletedAt = requiredWireInstant(object, "deleted_at");
    (void)json::optional<QString>(object, "reason");
    return tombstone;
}

DesktopDeltaPackage DesktopDeltaPackage::fromJson(const json::Json &data, Instant receivedAt)
{
    return fromJson(json::Json(data), receivedAt);
}

// Everything that can throw for a bad key, including the tombstones and the page token, is read
// before the first object is moved out of `data`. Keep that order when adding fields, so that a
// rejected page leaves its source whole.
DesktopDeltaPackage DesktopDeltaPackage::fromJson(json::Json &&data, Instant receivedAt)
{
    DesktopDeltaPackage page;
    page.serverTime = requiredWireInstant(data, "server_time");
    page.receivedAt = receivedAt;
    page.fromCursor = json::required<QString>(data, "from_cursor");
    page.toCursor = json::required<QString>(data, "to_cursor");
    // A missing flag counts as false, meaning that no further page follows.
    page.hasMore = json::optional<bool>(data, "has_more").value_or(false);
    const auto deletes = data.find("deletes");
    if (deletes != data.end() && deletes->is_array()) {
        for (const auto &element : *deletes) {
            // Elements that are not objects are skipped, but an object without a required key
            // throws and fails the whole page, so a malformed deletion is not silently lost.
            if (element.is_object())
                page.deletes.append(DesktopTombstone::fromJson(element));
        }
    }
    // Stays unset when the key is absent, which keeps "no token" distinct from an empty one.
    page.pageToken = json::optional<QString>(data, "page_token");
    page.permissionSnapshot = takeWireObjectMember(data, "permission_snapshot");
    page.upserts = takeWireObjectMember(data, "upserts");
    page.availabilityScope = takeWireObjectMember(data, "availability_scope");
    return page;
}

json::Json DesktopConflictResolutionRequest::toJson() const
{
    json::Json resolution = json::Json::object();
    resolution["key"] = json::utf8(resolutionKey);
    resolution["strategy"] = json::utf8(strategy);
    // Trimming is only for the blank test: "   " is left out, while " late " is sent with its
    // spaces.
    if (reason && !reason->trimmed().isEmpty())
        resolution["reason"] = json::utf8(*reason);
    json::Json object = json::Json::object();
    object["client_action_id"] = json::utf8(clientActionId);
    object["resolution"] = std::move(resolution);
    return object;
}

}  // namespace navira
