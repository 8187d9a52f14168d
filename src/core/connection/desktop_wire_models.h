#pragma once

#include "foundation/http/response.h"
#include "foundation/json/json.h"
#include "foundation/time/clock.h"
#include "foundation/time/instant.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace navira {

// The window of data the workstation asks the bootstrap for.
struct DesktopCachePolicy
{
    Instant appointmentsFrom;
    Instant appointmentsTo;
    Instant appointmentIndexTo;
    int recentPatientLimit = 300;

    // From the start of the current UTC day (midnight UTC, not the clinic's zone): appointments
    // from one day before to fifteen days after, the appointment index to ninety days after.
    static DesktopCachePolicy defaultReception(Instant now);
    json::Json toJson() const;
};

struct DesktopBootstrapRequest
{
    QString clinicId;
    QString locationId;
    QString scope;
    DesktopCachePolicy cachePolicy;
    int clientSchemaVersion = 1;

    static DesktopBootstrapRequest defaultReception(const QString &clinicId,
                                                    const QString &locationId,
                                                    const Clock &clock);
    json::Json toJson() const;
};

enum class DesktopHostPlatform { windows };

struct DesktopDeviceRegistrationRequest
{
    QString deviceToken;
    DesktopHostPlatform hostPlatform = DesktopHostPlatform::windows;
    QString deviceName;
    QByteArray appVersion;
    QString osVersion;
    QString locale;
    bool isJailbrokenReported = false;
    bool pushEnabled = false;

    // The platform is sent as "WINDOWS_DESKTOP" whatever the host platform.
    json::Json toJson() const;
};

// The registration of this installation, named by the configuration's device label and
// application version.
DesktopDeviceRegistrationRequest defaultDeviceRegistrationRequest(const QString &installationId,
                                                                  const QString &deviceName,
                                                                  const QByteArray &appVersion);

// The answer of a registration: the device identifier the workstation sends as X-Device-Id.
struct RegisteredDesktopDevice
{
    QString id;

    // `id` is required; `platform`, `is_active` and `revoked_at` must have their types when
    // present and are not kept.
    static RegisteredDesktopDevice fromJson(const json::Json &data);
};

struct DesktopBootstrapPackage
{
    Instant serverTime;
    Instant receivedAt;
    QString syncContractVersion;
    QString cursor;
    json::Json devicePolicy = json::Json::object();
    json::Json permissionSnapshot = json::Json::object();
    json::Json referenceData = json::Json::object();
    json::Json data = json::Json::object();
    json::Json availabilityScope = json::Json::object();

    json::Json clinic() const;
    json::Json location() const;
    QString permissionsJson() const;
    QString devicePolicyJson() const;
    QString userId() const;
    QString role() const;
    QString clinicMemberId() const;

    // `data` is the answer's unwrapped object; `receivedAt` the workstation's UTC clock now.
    // Missing or mistyped required keys throw JsonError naming the key.
    static DesktopBootstrapPackage fromJson(const json::Json &data, Instant receivedAt);
    // The same, taking the members out of `data`: a package of many thousand records is then
    // held once, not beside the answer it came from.
    static DesktopBootstrapPackage fromJson(json::Json &&data, Instant receivedAt);
    // The package of a whole answer, taken apart: its raw body is let go once parsed and its
    // document moved, so a large answer is held about once (see bench/bootstrap_memory).
    static DesktopBootstrapPackage fromAnswer(http::Response &&answer, Instant receivedAt);
};

// One deletion of a delta page.
struct DesktopTombstone
{
    QString entityType;
    QString entityId;
    Instant deletedAt;

    static DesktopTombstone fromJson(const json::Json &object);
};

// One page of the delta pull.
struct DesktopDeltaPackage
{
    json::Json permissionSnapshot = json::Json::object();
    Instant serverTime;
    Instant receivedAt;
    QString fromCursor;
    QString toCursor;
    bool hasMore = false;
    json::Json upserts = json::Json::object();
    QList<DesktopTombstone> deletes;
    std::optional<QString> pageToken;
    json::Json availabilityScope = json::Json::object();

    static DesktopDeltaPackage fromJson(const json::Json &data, Instant receivedAt);
    // The same, taking the members out of `data` instead of copying them.
    static DesktopDeltaPackage fromJson(json::Json &&data, Instant receivedAt);
    // As DesktopBootstrapPackage::fromAnswer.
    static DesktopDeltaPackage fromAnswer(http::Response &&answer, Instant receivedAt);
};

struct DesktopConflictResolutionRequest
{
    QString clientActionId;
    QString resolutionKey;
    QString strategy;
    // Sent only when the user gave one.
    std::optional<QString> reason;

    json::Json toJson() const;
};

}  // namespace navira
