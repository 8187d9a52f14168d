#pragma once

#include "core/session/desk_actor_repository.h"
#include "core/session/secret_hasher.h"
#include "core/session/session_record_store.h"
#include "core/session/signed_in_user.h"
#include "foundation/time/clock.h"

#include <QString>

#include <QCoroTask>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace navira {

// The saved account that may take over the desk, or why it may not.
struct OfflineAccountCheck
{
    std::optional<OfflineUserCredential> account;
    QString message;
};

// The person who took over the desk, or why the takeover failed.
struct OfflineTakeover
{
    std::optional<DeskActor> actor;
    QString message;
};

// The accounts saved at online sign-ins for offline takeover: another staff member whose
// account was saved here can take over the desk while the server cannot be reached, with the
// account's password and the device PIN, and then acts with the grants the last bootstrap
// captured for them. Their queued actions wait until they sign in online (the desk actor
// repository decides whose rows are pushed).
class OfflineAccounts
{
public:
    OfflineAccounts(std::shared_ptr<SessionRecordStore> records,
                    std::shared_ptr<const SecretHasher> hasher,
                    std::shared_ptr<DeskActorRepository> actors,
                    std::shared_ptr<const Clock> clock);

    // Saves `user`'s account with a hash of the password as typed, in front of `knownUsers`
    // when it is new, else in its place, and writes the whole list. The token version is the
    // sign-in's, also after a one-time-code sign-in, so the account works offline. Returns
    // the list as written.
    QCoro::Task<std::vector<OfflineUserCredential>> save(
        std::vector<OfflineUserCredential> knownUsers, SignedInUser user, QString password);

    // The offline step before its PIN: the selected account must be saved, have a token
    // version, match the password and hold captured grants that allow a takeover. Wrong
    // passwords are not counted. A failure to read the accounts reaches the caller.
    QCoro::Task<OfflineAccountCheck> checkAccount(QString selectedUserId, QString password);

    // The takeover once the PIN matched: the saved account's token version must equal the
    // captured grants'. The desk then acts as the user, marked as taken over offline.
    QCoro::Task<OfflineTakeover> takeOver(QString userId, QString displayName);

private:
    std::shared_ptr<SessionRecordStore> m_records;
    std::shared_ptr<const SecretHasher> m_hasher;
    std::shared_ptr<DeskActorRepository> m_actors;
    std::shared_ptr<const Clock> m_clock;
    // Counters neither store took, by account: they still count while this object lives.
    std::map<QString, PinLockoutSnapshot> m_unstored;
};

}  // namespace navira
