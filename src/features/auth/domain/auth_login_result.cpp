/*
 * Turns the JSON bodies of the sign-in, clinic and location answers into the desk's own records.
 * Each reader first unwraps the body, then copies the members it needs, with fallbacks for absent
 * ones. A missing or unusable token raises AuthRepositoryException, while a list of an unexpected
 * shape comes out empty. The readers share no state, so they can be called in any order.
 */
#include "features/auth/domain/auth_login_result.h"

#include "core/network/wire_protocol.h"

namespace navira {

AuthRepositoryException::AuthRepositoryException(QString code, QString message)
    : DeskException("AuthRepositoryException", std::move(message)), m_code(std::move(code))
{}

namespace auth_answers {

namespace {

const char kTokenMissingMessage[] = "Desktop auth response is missing token pair.";

QString authTextOrEmpty(const Json &object, const char *key)
{
    return json::optional<QString>(object, key).value_or(QString());
}

// The member when it is an object, else an empty object.
Json authObjectMember(const Json &object, const char *key)
{
    const auto member = object.find(key);
    return member != object.end() && member->is_object() ? *member : Json::object();
}

// The list answers keep their `data` whatever its kind (a list arrives as an array).
Json authListDataOf(const Json &body)
{
    // A body of the form {"data": [...]} gives the inner array. A bare array, or an object whose
    // data is absent or null, is handed on unchanged, so the caller still has to check what kind
    // it got.
    if (body.is_object()) {
        const auto data = body.find("data");
        if (data != body.end() && !data->is_null())
            return *data;
    }
    return body;
}

// A token is what the session is made of: an empty one is as good as none, and one that could
// not go into a header (a line break, say) is refused before it is stored or sent.
QString requiredAuthToken(const Json &tokens, const char *key)
{
    const auto token = json::optional<QString>(tokens, key);
    if (!token || token->isEmpty() || !wire::isToken68(*token)) {
        throw AuthRepositoryException(AuthRepositoryException::kTokenMissingCode,
                                      QString::fromLatin1(kTokenMissingMessage));
    }
    return *token;
}

AuthUserProfile authProfileOf(const Json &user)
{
    AuthUserProfile profile;
    profile.id = authTextOrEmpty(user, "id");
    const auto phone = json::optional<QString>(user, "phone");
    const auto email = json::optional<QString>(user, "email");
    // With both present the phone wins; the e-mail address is used only when there is no phone
    // member to read.
    profile.identifier = phone ? *phone : email.value_or(QString());
    // Trimming removes the joining blank when a name is absent: "" and "Sara" give "Sara", and two
    // absent names give empty text.
    profile.displayName = (authTextOrEmpty(user, "first_name") + QLatin1Char(' ')
                           + authTextOrEmpty(user, "last_name"))
                              .trimmed();
    profile.timezone = json::optional<QString>(user, "timezone")
                           .value_or(QString::fromLatin1(AuthUserProfile::kDefaultTimezone));
    profile.tokenVersion = json::optional<qint64>(user, "token_version").value_or(0);
    return profile;
}

QString roleText(const Json &role)
{
    // A role that is not text is kept as its dumped JSON, so one odd role does not cost the user
    // the whole clinic list.
    return role.is_string() ? json::toQString(role) : QString::fromStdString(json::dump(role));
}

}  // namespace

AuthLoginResult loginResultOf(const Json &body)
{
    const Json data = wire::extractData(body);
    const Json tokens = authObjectMember(data, "tokens");
    AuthLoginResult result;
    // The tokens are read before the profile, so an answer that has only one of them yields no
    // result at all.
    result.accessToken = requiredAuthToken(tokens, "access_token");
    result.refreshToken = requiredAuthToken(tokens, "refresh_token");
    result.accessExpiresAt = json::optional<QString>(tokens, "access_expires_at");
    result.refreshExpiresAt = json::optional<QString>(tokens, "refresh_expires_at");
    const Json user = authObjectMember(data, "user");
    // When there is no user object, or an empty one, the profile members are looked up directly in
    // data.
    result.user = authProfileOf(user.empty() ? data : user);
    return result;
}

std::vector<UserClinicMembership> membershipsOf(const Json &body)
{
    const Json data = authListDataOf(body);
    std::vector<UserClinicMembership> memberships;
    if (!data.is_array())
        return memberships;
    for (const Json &element : data) {
        // Only the malformed element is dropped; the memberships around it are still read.
        if (!element.is_object())
            continue;
        UserClinicMembership membership;
        const Json clinic = authObjectMember(element, "clinic");
        membership.clinic
            = UserClinic{authTextOrEmpty(clinic, "id"), authTextOrEmpty(clinic, "name")};
        const auto roles = element.find("roles");
        if (roles != element.end() && roles->is_array()) {
            for (const Json &role : *roles)
                membership.roles.append(roleText(role));
        }
        const auto active = element.find("is_active");
        membership.isActive
            = active != element.end() && active->is_boolean() && active->get<bool>();
        // The membership's own id may come as text or not at all; the desk does not keep it.
        (void)json::optional<QString>(element, "clinic_member_id");
        memberships.push_back(std::move(membership));
    }
    return memberships;
}

std::vector<ClinicLocation> locationsOf(const Json &body)
{
    const Json data = authListDataOf(body);
    std::vector<ClinicLocation> locations;
    // Unlike the clinic list, data must be an object here, with the array one level deeper:
    // {"data": {"items": [...]}}.
    if (!data.is_object())
        return locations;
    const auto items = data.find("items");
    if (items == data.end() || !items->is_array())
        return locations;
    for (const Json &element : *items) {
        if (!element.is_object())
            continue;
        const auto active = element.find("is_active");
        // The negation covers the whole test, so an absent is_active, or one that is not a
        // boolean, leaves the location active.
        locations.push_back(ClinicLocation{
            authTextOrEmpty(element, "id"),
            authTextOrEmpty(element, "name"),
            !(active != element.end() && active->is_boolean() && !active->get<bool>())});
    }
    return locations;
}

}  // namespace auth_answers

}  // namespace navira
