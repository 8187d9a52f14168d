#pragma once

#include "core/session/secret_hasher.h"
#include "core/session/session_record_store.h"
#include "features/auth/data/auth_repository.h"
#include "features/auth/domain/setup_choices.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace navira {

// The end of the set-up's last step: the stored set-up, or the message to show.
struct SetupCompletion
{
    std::optional<WorkstationSetup> setup;
    QString message;
};

// Setting a workstation up, after an online sign-in by a clinic's owner or administrator: the
// clinics they may choose, the chosen clinic's active locations, and the completion that makes
// the clinic active on the server and stores the set-up with the device PIN's hash. The lock
// controller keeps the choices, wipes the local data before listing locations, and runs the
// unlock step after a completion. The same completion, given the set-up's own clinic and
// location, is the way out of a required online reset: it stores the new PIN, and the unlock
// it leads to clears the reset.
class WorkstationSetupService
{
public:
    WorkstationSetupService(std::shared_ptr<AuthRepository> auth,
                            std::shared_ptr<AuthSessionStore> sessions,
                            std::shared_ptr<SessionRecordStore> records,
                            std::shared_ptr<const SecretHasher> hasher);

    // The active memberships whose roles include OWNER or ADMIN (in any case, blanks around),
    // in the server's order. Empty: nobody here may set the workstation up. A failed call
    // reaches the caller.
    QCoro::Task<std::vector<ClinicSummary>> clinicsForSetup(QString accessToken);

    // The clinic's active locations, in the server's order, over the stored session's token.
    // Without a usable session: AuthRepositoryException AUTH_SESSION_MISSING.
    QCoro::Task<std::vector<LocationSummary>> activeLocations(QString clinicId);

    // Checks the PIN's form and the choices, makes the clinic active on the server, then writes
    // the set-up and the session with the chosen clinic and location. Never throws: every
    // refusal and failure becomes the message to show.
    QCoro::Task<SetupCompletion> complete(QString pin,
                                          std::optional<ClinicSummary> clinic,
                                          std::optional<LocationSummary> location,
                                          std::optional<QString> ownerUserId);

    // The choices that lead a set-up back to its own clinic and location.
    static ClinicSummary clinicOf(const WorkstationSetup &setup);
    static LocationSummary locationOf(const WorkstationSetup &setup);

private:
    std::shared_ptr<AuthRepository> m_auth;
    std::shared_ptr<AuthSessionStore> m_sessions;
    std::shared_ptr<SessionRecordStore> m_records;
    std::shared_ptr<const SecretHasher> m_hasher;
};

}  // namespace navira
