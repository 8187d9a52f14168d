/*
 * Carries a workstation's set-up from the choice of clinic to the stored result. The caller lists
 * the clinics, then the locations of the chosen one, and passes both choices to complete, which
 * activates the clinic on the server before it writes anything locally. The service keeps no
 * choices between calls; what the steps share is the stored session, read afresh each time. The
 * two listing calls let exceptions through, while complete turns them into messages.
 */
#include "features/auth/application/workstation_setup_service.h"

#include "core/session/pin_lockout.h"
#include "core/session/session_texts.h"
#include "features/auth/application/sign_in_failure_message.h"
#include "features/auth/auth_texts.h"

namespace navira {

namespace {

QString setupText(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// An inactive membership is refused whatever its roles. For an active one a single matching role
// is enough: " owner " becomes "OWNER" and passes, "DOCTOR" alone does not.
bool maySetUp(const UserClinicMembership &membership)
{
    if (!membership.isActive)
        return false;
    for (const QString &role : membership.roles) {
        const QString normalized = role.trimmed().toUpper();
        if (normalized == QLatin1String("OWNER") || normalized == QLatin1String("ADMIN"))
            return true;
    }
    return false;
}

// A refusal is a completion without a set-up; callers tell the two outcomes apart by the optional.
SetupCompletion refusedSetup(QString message)
{
    return SetupCompletion{std::nullopt, std::move(message)};
}

}  // namespace

WorkstationSetupService::WorkstationSetupService(std::shared_ptr<AuthRepository> auth,
                                                 std::shared_ptr<AuthSessionStore> sessions,
                                                 std::shared_ptr<SessionRecordStore> records,
                                                 std::shared_ptr<const SecretHasher> hasher)
    : m_auth(std::move(auth))
    , m_sessions(std::move(sessions))
    , m_records(std::move(records))
    , m_hasher(std::move(hasher))
{}

QCoro::Task<std::vector<ClinicSummary>> WorkstationSetupService::clinicsForSetup(
    QString accessToken)
{
    const std::vector<UserClinicMembership> memberships
        = co_await m_auth->listMyClinics(accessToken);
    std::vector<ClinicSummary> clinics;
    for (const UserClinicMembership &membership : memberships) {
        if (maySetUp(membership)) {
            // The summary carries all the member's roles, not just the one that qualified: OWNER
            // and DOCTOR become "OWNER,DOCTOR".
            clinics.push_back(ClinicSummary{membership.clinic.id,
                                            membership.clinic.name,
                                            membership.roles.join(QLatin1Char(','))});
        }
    }
    co_return clinics;
}

QCoro::Task<std::vector<LocationSummary>> WorkstationSetupService::activeLocations(QString clinicId)
{
    const std::optional<AuthSession> session = co_await m_sessions->read();
    // A stored session with an empty token counts as none, so no request goes out without a token.
    if (!session || session->accessToken.isEmpty()) {
        throw AuthRepositoryException(AuthRepositoryException::kSessionMissingCode,
                                      setupText(auth_texts::kSessionMissing));
    }
    const std::vector<ClinicLocation> locations
        = co_await m_auth->listClinicLocations(session->accessToken, clinicId);
    std::vector<LocationSummary> active;
    for (const ClinicLocation &location : locations) {
        // The request already asks for active locations; this check keeps the result right even if
        // the answer holds others.
        if (location.isActive)
            active.push_back(LocationSummary{location.id, location.name});
    }
    co_return active;
}

QCoro::Task<SetupCompletion> WorkstationSetupService::complete(
    QString pin,
    std::optional<ClinicSummary> clinic,
    std::optional<LocationSummary> location,
    std::optional<QString> ownerUserId)
{
    // The local checks come before any read or request, so a malformed PIN or a missing choice
    // changes nothing. The optionals may be dereferenced freely after them.
    if (!isDevicePinForm(pin))
        co_return refusedSetup(setupText(session_texts::kPinNotSixDigits));
    if (!clinic || !location || !ownerUserId)
        co_return refusedSetup(setupText(auth_texts::kSetupIncomplete));

    // Declared outside the try block because the later steps need both its token and its other
    // fields.
    std::optional<AuthSession> session;
    try {
        session = co_await m_sessions->read();
    } catch (...) {
        co_return refusedSetup(
            signInFailureMessage(std::current_exception(), setupText(auth_texts::kSetupNotSaved)));
    }
    if (!session || session->accessToken.isEmpty())
        co_return refusedSetup(setupText(auth_texts::kSessionMissing));

    try {
        // Activation comes before the writes: if the server refuses the clinic, the stored set-up
        // and session stay as they were.
        co_await m_auth->resolveActiveClinic(session->accessToken, clinic->id);
    } catch (...) {
        co_return refusedSetup(signInFailureMessage(std::current_exception(),
                                                    setupText(auth_texts::kClinicNotActivated)));
    }

    try {
        // Only the hash goes into the set-up record; the PIN itself is not written.
        const QString pinHash = co_await m_hasher->hash(pin);
        const WorkstationSetup setup{
            clinic->id, clinic->name, location->id, location->name, pinHash, *ownerUserId};
        // The order matters: the session takes the new clinic and location only after the set-up
        // record was written. An exception from any step here ends in the handler below.
        co_await m_records->writeSetup(setup);
        AuthSession::Changes changes;
        changes.activeClinicId = clinic->id;
        changes.activeLocationId = location->id;
        // Only the clinic and location are named as changes, and the copy starts from the session
        // read above, so its tokens carry over.
        AuthSession chosen = session->copyWith(changes);
        co_await m_sessions->save(std::move(chosen));
        co_return SetupCompletion{setup, {}};
    } catch (...) {
        co_return refusedSetup(
            signInFailureMessage(std::current_exception(), setupText(auth_texts::kSetupNotSaved)));
    }
}

ClinicSummary WorkstationSetupService::clinicOf(const WorkstationSetup &setup)
{
    // The set-up record holds no roles, so they stay empty; complete uses only the clinic's id and
    // name.
    return ClinicSummary{setup.clinicId, setup.clinicName, {}};
}

LocationSummary WorkstationSetupService::locationOf(const WorkstationSetup &setup)
{
    return LocationSummary{setup.locationId, setup.locationName};
}

}  // namespace navira
