#pragma once

// The names the desk shows for the person at it: the settings page's user card and the sidebar's
// user menu, which falls back further (it always names somebody it can).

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

// The sidebar's user menu, in order, each trimmed and taken when not blank: the acting person's
// own name; the signed-in user's name when they are the acting user; the name of the acting
// user's first saved offline account that has one; the acting user's identifier; the signed-in
// user's name, whoever they are; the first saved offline account's name that is not blank;
// "کاربر".
QString deskSidebarUserName(const QString &actingUserId,
                            const QString &actingDisplayName,
                            const std::optional<SignedInUser> &signedInUser,
                            const std::vector<OfflineUserCredential> &savedAccounts);

}  // namespace navira
