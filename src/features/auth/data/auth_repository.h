#pragma once

#include "features/auth/domain/auth_login_result.h"
#include "foundation/http/http_client.h"
#include "foundation/state/provider_container.h"
#include "foundation/time/clock.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <vector>

namespace navira {

// A number from 0 to 2^32 - 1 drawn from a cryptographically secure source.
using SecureRandomWord = std::function<quint32()>;
// The operating system's secure generator.
quint32 secureRandomWord();

// The server's sign-in calls: a one-time code, sign-in by password or code, the session's
// refresh, and what workstation set-up asks (the user's clinics, the active clinic, a clinic's
// locations). It stores nothing; the only shared state it touches is the client's default
// Authorization header, which refreshSession sets to the renewed token.
//
// Callers pass identifiers already normalised and codes already in Latin digits; a password is
// sent as typed. Every failure of the client (no network, a time-out, an error status with the
// server's envelope) reaches the caller unchanged.
class AuthRepository
{
public:
    AuthRepository(std::shared_ptr<http::HttpClient> client,
                   std::shared_ptr<const Clock> clock,
                   SecureRandomWord random = secureRandomWord);

    QCoro::Task<> sendOtp(QString identifier);
    QCoro::Task<AuthLoginResult> loginWithOtp(QString identifier, QString code);
    QCoro::Task<AuthLoginResult> loginWithPassword(QString identifier, QString password);
    // On success the client's later calls carry the renewed access token.
    QCoro::Task<AuthLoginResult> refreshSession(QString refreshToken);
    // Only the clinics the user may set a workstation up for.
    QCoro::Task<std::vector<UserClinicMembership>> listMyClinics(QString accessToken);
    QCoro::Task<> resolveActiveClinic(QString accessToken, QString clinicId);
    QCoro::Task<std::vector<ClinicLocation>> listClinicLocations(QString accessToken,
                                                                 QString clinicId);

    // "desk-<kind>-<epoch ms>-<random hex>", new for every sign-in.
    QString signInIdempotencyKey(const char *kind) const;

private:
    QCoro::Task<AuthLoginResult> signIn(Json body, const char *kind);

    std::shared_ptr<http::HttpClient> m_client;
    std::shared_ptr<const Clock> m_clock;
    SecureRandomWord m_random;
};

// One repository over the shared client, made again when the client provider changes.
extern const state::Provider<std::shared_ptr<AuthRepository>> authRepositoryProvider;

}  // namespace navira
