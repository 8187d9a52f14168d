#pragma once

// What the server's sign-in calls answer, as the desk keeps it: the tokens and the signed-in
// user, the user's clinics and a clinic's locations. Readers are strict about types: a member
// present with another JSON type than its own fails the whole answer with json::JsonError
// (naming the member, never a value).

#include "core/errors/desk_exception.h"
#include "core/session/session_records.h"
#include "core/session/signed_in_user.h"
#include "foundation/json/json.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace navira {

// A sign-in answer the desk cannot use, or a sign-in step that found no session. `code` is for
// the desk's own checks; `message` is what the lock screen shows when the server gave none.
class AuthRepositoryException : public DeskException
{
public:
    static inline const QString kTokenMissingCode = QStringLiteral("AUTH_TOKEN_MISSING");
    static inline const QString kSessionMissingCode = QStringLiteral("AUTH_SESSION_MISSING");

    AuthRepositoryException(QString code, QString message);

    const QString &code() const { return m_code; }

private:
    QString m_code;
};

struct AuthUserProfile
{
    static constexpr const char *kDefaultTimezone = "Asia/Tehran";

    QString id;
    // The phone number, else the e-mail address, else empty text.
    QString identifier;
    QString displayName;
    QString timezone = QString::fromLatin1(kDefaultTimezone);
    // 0 when the server gave none.
    qint64 tokenVersion = 0;

    // The signed-in user as the lock keeps it, with the server's token version whichever way
    // the user signed in (so an account saved after a one-time code works offline too).
    SignedInUser signedInUser() const { return {id, identifier, displayName, tokenVersion}; }

    bool operator==(const AuthUserProfile &) const = default;
};

struct AuthLoginResult
{
    QString accessToken;
    QString refreshToken;
    // The server's texts, not parsed.
    std::optional<QString> accessExpiresAt;
    std::optional<QString> refreshExpiresAt;
    AuthUserProfile user;

    SessionTokens tokens() const
    {
        return {accessToken, refreshToken, accessExpiresAt, refreshExpiresAt};
    }

    bool operator==(const AuthLoginResult &) const = default;
};

struct UserClinic
{
    QString id;
    QString name;

    bool operator==(const UserClinic &) const = default;
};

struct UserClinicMembership
{
    UserClinic clinic;
    QStringList roles;
    // Only an explicit true counts.
    bool isActive = false;

    bool operator==(const UserClinicMembership &) const = default;
};

struct ClinicLocation
{
    QString id;
    QString name;
    // Only an explicit false counts as inactive.
    bool isActive = true;

    bool operator==(const ClinicLocation &) const = default;
};

namespace auth_answers {

// The answer body of a sign-in or a refresh. Throws AuthRepositoryException
// (AUTH_TOKEN_MISSING) when `data.tokens` lacks either token.
AuthLoginResult loginResultOf(const Json &body);
// The answer body of the clinic list; anything but an array of objects lists nothing.
std::vector<UserClinicMembership> membershipsOf(const Json &body);
// The answer body of the location list: `items` of the data object; anything else lists nothing.
std::vector<ClinicLocation> locationsOf(const Json &body);

}  // namespace auth_answers

}  // namespace navira
