/*
 * Picks a display name by walking a fixed list of candidates and returning the first that is not
 * blank after trimming. Both public functions are pure: they work only on their arguments and
 * share the search through the saved accounts. They differ in how far they go when the acting user
 * is unknown or nameless.
 */
#include "core/session/desk_user_name.h"

#include "core/session/session_texts.h"

namespace navira {

namespace {

// The first saved account (of `id` when given) whose name is not blank: that name, trimmed.
QString savedAccountName(const std::vector<OfflineUserCredential> &savedAccounts,
                         const std::optional<QString> &id)
{
    for (const OfflineUserCredential &account : savedAccounts) {
        // Identifiers are compared exactly. An account with a blank name does not end the search,
        // so a later account with the same identifier can still give the name.
        if (id && account.id != *id)
            continue;
        if (const QString name = account.displayName.trimmed(); !name.isEmpty())
            return name;
    }
    return {};
}

}  // namespace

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
    // Returning here keeps the saved accounts from being searched with an empty identifier.
    if (id.isEmpty())
        return QString::fromUtf8(session_texts::kDefaultUserName);
    if (const QString name = savedAccountName(savedAccounts, id); !name.isEmpty())
        return name;
    return id;
}

QString deskSidebarUserName(const QString &actingUserId,
                            const QString &actingDisplayName,
                            const std::optional<SignedInUser> &signedInUser,
                            const std::vector<OfflineUserCredential> &savedAccounts)
{
    const QString id = actingUserId.trimmed();
    const QString signedInName = signedInUser ? signedInUser->displayName.trimmed() : QString();
    // The order of this list is the order of preference. With no acting user, nobody signed in and
    // one saved account named Sara, this answers Sara, while deskUserDisplayName answers the
    // default text.
    for (const QString &name : {actingDisplayName.trimmed(),
                                signedInUser && signedInUser->id == id ? signedInName : QString(),
                                id.isEmpty() ? QString() : savedAccountName(savedAccounts, id),
                                id,
                                signedInName,
                                savedAccountName(savedAccounts, std::nullopt)})
        if (!name.isEmpty())
            return name;
    return QString::fromUtf8(session_texts::kDefaultUserName);
}

}  // namespace navira
