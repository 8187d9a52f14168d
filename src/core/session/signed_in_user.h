#pragma once

#include <QString>

namespace navira {

// The user signed in online in this locked period, from the sign-in result's profile.
struct SignedInUser
{
    QString id;
    // The phone number or e-mail address of the sign-in result.
    QString identifier;
    QString displayName;
    // The server's version of the user's credentials and access, as the sign-in gave it.
    qint64 tokenVersion = 0;

    bool operator==(const SignedInUser &) const = default;
};

}  // namespace navira
