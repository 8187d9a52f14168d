#pragma once

// The clinic server's wire protocol as the desk speaks it: every path, header name, fixed header
// value, query key and envelope rule lives here, so no other module writes one of its own.
// Paths are relative to the API base address (which ends in "/v1").

#include "foundation/http/headers.h"
#include "foundation/json/json.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace navira::wire {

// --- Paths -------------------------------------------------------------------------------------

inline const QString kAuthPath = QStringLiteral("/auth");
inline const QString kAuthOtpPath = QStringLiteral("/auth/otp");
inline const QString kAuthRefreshPath = QStringLiteral("/auth/refresh");
inline const QString kAuthDevicesPath = QStringLiteral("/auth/devices");
inline const QString kMyClinicsPath = QStringLiteral("/users/me/clinics");
inline const QString kMyActiveClinicPath = QStringLiteral("/users/me/active-clinic");
inline const QString kClinicLocationsPath = QStringLiteral("/clinic/locations");
inline const QString kOfflineBootstrapPath = QStringLiteral("/desktop/offline/bootstrap");
inline const QString kOfflineDeltaPath = QStringLiteral("/desktop/offline/delta");
inline const QString kOfflinePushPath = QStringLiteral("/desktop/offline/push");
inline const QString kUpdateManifestPath = QStringLiteral("/desktop/updates/manifest");

// GET: the server's verdict on one action whose push was interrupted.
QString offlineActionPath(const QString &clientActionId);
// POST: the resolution of one conflict.
QString conflictResolvePath(const QString &conflictId);

// True for "/auth" and every path below it: the token refresh never acts on those.
bool isAuthPath(const QString &path);

// --- Headers -----------------------------------------------------------------------------------

inline constexpr char kClientTypeHeader[] = "X-Client-Type";
inline constexpr char kAppVersionHeader[] = "X-App-Version";
inline constexpr char kAuthorizationHeader[] = "Authorization";
inline constexpr char kClinicIdHeader[] = "X-Clinic-ID";
inline constexpr char kDeviceIdHeader[] = "X-Device-Id";
inline constexpr char kIdempotencyKeyHeader[] = "Idempotency-Key";

inline constexpr char kDesktopClientType[] = "desktop_windows";

// "Bearer " followed by the token.
QByteArray bearer(const QString &accessToken);

// The longest token the desk stores or sends.
inline constexpr qsizetype kMaxTokenLength = 8192;
// Whether a token from the server may go into a header and the stored session: a token68 of
// the HTTP authentication syntax (letters, digits, "-._~+/", then any "=") and no longer than
// kMaxTokenLength. Anything else (line breaks, spaces) would break every later request.
bool isToken68(const QString &token);

// The headers of a desktop call, in this order, over the client's defaults: X-Client-Type,
// X-Device-Id, X-App-Version, then X-Clinic-ID, Idempotency-Key and Authorization only when their
// value is not empty (without a token of its own the client's bearer header applies).
struct DesktopHeaderValues
{
    QString deviceId;
    QByteArray appVersion;
    QString clinicId;
    QString idempotencyKey;
    QString accessToken;
};
http::Headers desktopHeaders(const DesktopHeaderValues &values);

// --- Query keys and fixed values ---------------------------------------------------------------

inline const QString kClinicIdParam = QStringLiteral("clinic_id");
inline const QString kLocationIdParam = QStringLiteral("location_id");
inline const QString kScopeParam = QStringLiteral("scope");
inline const QString kCursorParam = QStringLiteral("cursor");
inline const QString kLimitParam = QStringLiteral("limit");
inline const QString kPageTokenParam = QStringLiteral("page_token");
inline const QString kSetupEligibleOnlyParam = QStringLiteral("setup_eligible_only");
inline const QString kActiveOnlyParam = QStringLiteral("active_only");
inline const QString kRequireActiveParam = QStringLiteral("require_active");
inline const QString kQueryTrue = QStringLiteral("true");

inline const QString kDeltaScopeCold = QStringLiteral("cold");
inline const QString kDeltaScopeReconcile = QStringLiteral("reconcile");
inline constexpr int kDeltaPageLimit = 200;
inline constexpr char kBootstrapScope[] = "reception_v1";
inline constexpr int kClientSchemaVersion = 1;

// --- Server verdicts that end normal work ------------------------------------------------------

inline constexpr char kDeviceRevokedCode[] = "DEVICE_REVOKED";
inline constexpr char kAccessChangedCode[] = "DESKTOP_ACCESS_CHANGED";

// --- Envelopes ---------------------------------------------------------------------------------
//
// Success: {"data": {...}}; readers take `data` when it is an object, else the body itself, else
// an empty object. Failure: {"error": {"code", "message", "details", "request_id"}}, where
// `details` is an object or the JSON text of one.

// The useful object of an answer body (null, a list or a scalar body gives an empty object).
json::Json extractData(const json::Json &body);
// The same, moved out of the body, which is left unspecified: a large answer is not copied.
json::Json extractData(json::Json &&body);

// The error code of a body: `error.code` when `error` is an object, else the body's own `code`;
// none for a body that is not an object. A code that is present but not text is a malformed
// answer (JsonError naming "code").
std::optional<std::string> errorCode(const json::Json &body);

// The error details: `error.details` when it is an object, or the object its text decodes to;
// an empty object in every other case (a decoding failure included).
json::Json errorDetails(const json::Json &body);

// True when a body's `error` object carries `code` "DEVICE_REVOKED" (the refresh check looks only
// there, never at a top-level code, and tolerates a malformed code).
bool isDeviceRevokedErrorBody(const json::Json &body);

// The token object of a sign-in or refresh answer: the body, or its `data` object when it has
// one, and then that object's `tokens` object when it has one. So tokens under `data.tokens`,
// under `data`, under `tokens` or at the top level all read alike.
json::Json tokenObjectOf(const json::Json &body);

}  // namespace navira::wire
