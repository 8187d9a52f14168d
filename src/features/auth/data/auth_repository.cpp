/*
 * Speaks the server's sign-in, clinic and location calls, turning arguments into requests and
 * answers into domain types. Both sign-in methods build a body and meet in signIn, which adds the
 * idempotency key. Calls made for a signed-in user carry the token they are given, so they do not
 * depend on the client's default header; only refreshSession changes that default. Nothing is
 * stored here, so saving a session is up to the caller.
 */
#include "features/auth/data/auth_repository.h"

#include "core/network/api_client_providers.h"
#include "core/network/wire_protocol.h"
#include "core/time/clinic_time_providers.h"
#include "features/auth/domain/login_validation.h"
#include "foundation/crypto/secure_random.h"

namespace navira {

namespace {

// The kind becomes part of the idempotency key, so a code sign-in and a password sign-in cannot
// share one.
constexpr char kOtpSignInKind[] = "otp";
constexpr char kPasswordSignInKind[] = "pw";

// Every sign-in call names the desk as its client, whatever the client's defaults say.
http::Request &asDesktopClient(http::Request &request)
{
    return request.withHeader(wire::kClientTypeHeader, wire::kDesktopClientType);
}

// The token is set on this one request, which lets set-up calls run with a session that the client
// does not use by default yet.
http::Request &withOwnBearer(http::Request &request, const QString &accessToken)
{
    return asDesktopClient(request).withHeader(wire::kAuthorizationHeader,
                                               wire::bearer(accessToken));
}

}  // namespace

// Joins four random bytes, first byte highest: 01 02 03 04 gives 0x01020304.
quint32 secureRandomWord()
{
    const QByteArray bytes = crypto::secureRandomBytes(4);
    quint32 word = 0;
    // The cast to quint8 is needed where char is signed: a byte 0xFF would otherwise widen to
    // 0xFFFFFFFF and overwrite the bytes already shifted in.
    for (const char byte : bytes)
        word = (word << 8) | static_cast<quint8>(byte);
    return word;
}

AuthRepository::AuthRepository(std::shared_ptr<http::HttpClient> client,
                               std::shared_ptr<const Clock> clock,
                               SecureRandomWord random)
    : m_client(std::move(client)), m_clock(std::move(clock)), m_random(std::move(random))
{}

// The key joins the kind, the time in milliseconds and a random word in unpadded hex: "pw",
// 1700000000000 and 255 give "desk-pw-1700000000000-ff". The random part keeps apart two sign-ins
// that fall in the same millisecond.
QString AuthRepository::signInIdempotencyKey(const char *kind) const
{
    return QStringLiteral("desk-%1-%2-%3")
        .arg(QLatin1String(kind))
        .arg(m_clock->now().toMillis())
        .arg(m_random(), 0, 16);
}

QCoro::Task<> AuthRepository::sendOtp(QString identifier)
{
    Json body = Json::object();
    // The channel is derived from the identifier's form, so the caller passes the same text for a
    // mobile number or an email.
    body["channel"] = json::utf8(otpChannelFor(identifier));
    body["target"] = json::utf8(identifier);
    body["purpose"] = "login";
    http::Request request = http::Request::post(wire::kAuthOtpPath, std::move(body));
    // The answer's content is not used; the caller learns of a failure only through an exception.
    co_await m_client->send(std::move(asDesktopClient(request)));
}

QCoro::Task<AuthLoginResult> AuthRepository::loginWithOtp(QString identifier, QString code)
{
    Json body = Json::object();
    body["action"] = "login";
    body["method"] = "otp";
    body["identifier"] = json::utf8(identifier);
    body["code"] = json::utf8(code);
    co_return co_await signIn(std::move(body), kOtpSignInKind);
}

QCoro::Task<AuthLoginResult> AuthRepository::loginWithPassword(QString identifier, QString password)
{
    Json body = Json::object();
    body["action"] = "login";
    body["method"] = "password";
    body["identifier"] = json::utf8(identifier);
    body["password"] = json::utf8(password);
    co_return co_await signIn(std::move(body), kPasswordSignInKind);
}

// A new key is made on each call, so a user's second try counts as a new request. The kind is a
// bare pointer held by the coroutine, so it must point to text that outlives it, as the two
// constants do.
QCoro::Task<AuthLoginResult> AuthRepository::signIn(Json body, const char *kind)
{
    http::Request request = http::Request::post(wire::kAuthPath, std::move(body));
    asDesktopClient(request).withHeader(wire::kIdempotencyKeyHeader,
                                        signInIdempotencyKey(kind).toUtf8());
    const http::Response answer = co_await m_client->send(std::move(request));
    co_return auth_answers::loginResultOf(answer.json);
}

// The refresh token travels in the body, and no bearer header is added here.
QCoro::Task<AuthLoginResult> AuthRepository::refreshSession(QString refreshToken)
{
    Json body = Json::object();
    body["refresh_token"] = json::utf8(refreshToken);
    http::Request request = http::Request::post(wire::kAuthRefreshPath, std::move(body));
    const http::Response answer = co_await m_client->send(std::move(asDesktopClient(request)));
    AuthLoginResult result = auth_answers::loginResultOf(answer.json);
    // The default header changes only after the answer was read, so an exception before this point
    // leaves the old token in place. Later requests without a token of their own then use the new
    // one.
    m_client->setDefaultHeader(wire::kAuthorizationHeader, wire::bearer(result.accessToken));
    co_return result;
}

QCoro::Task<std::vector<UserClinicMembership>> AuthRepository::listMyClinics(QString accessToken)
{
    http::Request request = http::Request::get(wire::kMyClinicsPath);
    // Asks the server to narrow the list to set-up candidates; the set-up service still checks
    // each membership's roles and state itself.
    request.withQuery(wire::kSetupEligibleOnlyParam, wire::kQueryTrue);
    const http::Response answer
        = co_await m_client->send(std::move(withOwnBearer(request, accessToken)));
    co_return auth_answers::membershipsOf(answer.json);
}

QCoro::Task<> AuthRepository::resolveActiveClinic(QString accessToken, QString clinicId)
{
    Json body = Json::object();
    body["clinic_id"] = json::utf8(clinicId);
    http::Request request = http::Request::post(wire::kMyActiveClinicPath, std::move(body));
    // Success is simply the absence of an exception, on which the set-up's completion relies
    // before it writes.
    co_await m_client->send(std::move(withOwnBearer(request, accessToken)));
}

QCoro::Task<std::vector<ClinicLocation>> AuthRepository::listClinicLocations(QString accessToken,
                                                                             QString clinicId)
{
    http::Request request = http::Request::get(wire::kClinicLocationsPath);
    request.withQuery(wire::kActiveOnlyParam, wire::kQueryTrue)
        .withQuery(wire::kRequireActiveParam, wire::kQueryTrue);
    // The clinic is named in a header here, unlike in resolveActiveClinic, which sends it in the
    // body.
    withOwnBearer(request, accessToken).withHeader(wire::kClinicIdHeader, clinicId.toUtf8());
    const http::Response answer = co_await m_client->send(std::move(request));
    co_return auth_answers::locationsOf(answer.json);
}

const state::Provider<std::shared_ptr<AuthRepository>> authRepositoryProvider{
    "authRepositoryProvider", [](state::Ref &ref) {
        // No random source is passed, so the constructor's default applies; a different one can be
        // given to make the keys predictable.
        return std::make_shared<AuthRepository>(ref.watch(apiClientProvider),
                                                ref.read(clockProvider));
    }};

}  // namespace navira
