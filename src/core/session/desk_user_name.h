#pragma once

// The one rule for the name the desk shows for the person at it (the sidebar's user menu, the
// settings page's user card).

#include "core/session/session_records.h"
#include "core/session/signed_in_user.h"

#include <QString>

#include <optional>
#include <vector>

namespace navira {

// In order, each trimmed and taken when not blank: the acting person's own name; the signed-in
// user's name when they are the acting user or no acting user is known; "کاربر" when no acting
// user is known; the first saved offline account of the acting user that has a name; the acting
// user's identifier. A saved account of another person never names an unknown one.
QString deskUserDisplayName(const QString &actingUserId,
                            const QString &actingDisplayName,
                            const std::optional<SignedInUser> &signedInUser,
                            const std::vector<OfflineUserCredential> &savedAccounts);

}  // namespace navira
