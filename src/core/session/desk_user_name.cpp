#include "core/session/desk_user_name.h"

#include "core/session/session_texts.h"

namespace navira {

QString deskUserDisplayName(const QString &actingUserId,
                            const QString &actingDisplayName,
                            const std::optional<SignedInUser> &signedInUser,
                            const std::vector<OfflineUserCredential> &savedAccounts)
{
    if (const QString name = actingDisplayName.trimmed(); !name.isEmpty())
        return name;
    const QString id = actingUserId.trimmed();
    if (signedInUser && (id.isEmpty() || signedInUser->id == id)) {
        if (const QString name = signedInUser->displayName.trimmed(); !name.isEmpty())
            return name;
    }
    if (id.isEmpty())
        return QString::fromUtf8(session_texts::kDefaultUserName);
    for (const OfflineUserCredential &account : savedAccounts) {
        if (account.id != id)
            continue;
        if (const QString name = account.displayName.trimmed(); !name.isEmpty())
            return name;
    }
    return id;
}

}  // namespace navira
