/*
 * Builds the paths and headers of desktop calls and takes server answers apart. The readers check
 * the type of each JSON level before going into it, so a null, a list or a missing member ends in
 * an empty object, no code or false. Tokens pass through three steps here: tokenObjectOf finds
 * their object, isToken68 checks the characters, and bearer forms the header value. No state is
 * kept between calls.
 */
#include "core/network/wire_protocol.h"

namespace navira::wire {

QString offlineActionPath(const QString &clientActionId)
{
    return QStringLiteral("/desktop/offline/actions/") + clientActionId;
}

QString conflictResolvePath(const QString &conflictId)
{
    return QStringLiteral("/desktop/offline/conflicts/") + conflictId + QStringLiteral("/resolve");
}

bool isAuthPath(const QString &path)
{
    return path.startsWith(kAuthPath);
}

QByteArray bearer(const QString &accessToken)
{
    return QByteArrayLiteral("Bearer ") + accessToken.toUtf8();
}

http::Headers desktopHeaders(const DesktopHeaderValues &values)
{
    http::Headers headers;
    headers.set(kClientTypeHeader, kDesktopClientType);
    headers.set(kDeviceIdHeader, values.deviceId.toUtf8());
    headers.set(kAppVersionHeader, values.appVersion);
    // An empty value leaves its header out altogether instead of sending it blank. For the token
    // this matters most, because a blank Authorization set here would take the place of the
    // client's own.
    if (!values.clinicId.isEmpty())
        headers.set(kClinicIdHeader, values.clinicId.toUtf8());
    if (!values.idempotencyKey.isEmpty())
        headers.set(kIdempotencyKeyHeader, values.idempotencyKey.toUtf8());
    if (!values.accessToken.isEmpty())
        headers.set(kAuthorizationHeader, bearer(values.accessToken));
    return headers;
}

json::Json extractData(const json::Json &body)
{
    if (!body.is_object())
        return json::Json::object();
    const auto data = body.find("data");
    if (data != body.end() && data->is_object())
        return *data;
    return body;
}

json::Json extractData(json::Json &&body)
{
    if (!body.is_object())
        return json::Json::object();
    const auto data = body.find("data");
    // Only the `data` member is moved from, so the caller must not read the body afterwards. When
    // there is no such object, the whole body is moved out below.
    if (data != body.end() && data->is_object())
        return std::move(*data);
    return std::move(body);
}

std::optional<std::string> errorCode(const json::Json &body)
{
    if (!body.is_object())
        return std::nullopt;
    const auto error = body.find("error");
    // An `error` object settles the answer even when it holds no code: the top-level `code` is
    // then not consulted.
    if (error != body.end() && error->is_object())
        return json::optional<std::string>(*error, "code");
    return json::optional<std::string>(body, "code");
}

json::Json errorDetails(const json::Json &body)
{
    if (!body.is_object())
        return json::Json::object();
    const auto error = body.find("error");
    if (error == body.end() || !error->is_object())
        return json::Json::object();
    const auto details = error->find("details");
    if (details == error->end())
        return json::Json::object();
    if (details->is_object())
        return *details;
    // Text is decoded only one level deep: the text of an object is accepted, while the text of a
    // list, a number or another string falls through to the empty object.
    if (details->is_string()) {
        try {
            auto decoded = json::parse(details->get_ref<const std::string &>());
            if (decoded.is_object())
                return decoded;
        } catch (const json::JsonError &) {
            // Undecodable details carry nothing the desk acts on.
        }
    }
    return json::Json::object();
}

bool isDeviceRevokedErrorBody(const json::Json &body)
{
    if (!body.is_object())
        return false;
    const auto error = body.find("error");
    if (error == body.end() || !error->is_object())
        return false;
    // The type test must come before get_ref, which throws on a value that is not a string.
    const auto code = error->find("code");
    return code != error->end() && code->is_string()
           && code->get_ref<const std::string &>() == kDeviceRevokedCode;
}

bool isToken68(const QString &token)
{
    if (token.isEmpty() || token.size() > kMaxTokenLength)
        return false;
    // The index is shared by both loops. For "ab==" the first stops at 2 and the second accepts
    // the rest; "a=b" fails at the "b", and "==" fails because nothing precedes the padding.
    qsizetype i = 0;
    for (; i < token.size(); ++i) {
        const char16_t c = token.at(i).unicode();
        const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')
                           || (c >= u'0' && c <= u'9') || c == u'-' || c == u'.' || c == u'_'
                           || c == u'~' || c == u'+' || c == u'/';
        if (!plain)
            break;
    }
    if (i == 0)
        return false;
    for (; i < token.size(); ++i) {
        if (token.at(i) != u'=')
            return false;
    }
    return true;
}

json::Json tokenObjectOf(const json::Json &body)
{
    json::Json tokens = body.is_object() ? body : json::Json::object();
    const auto data = tokens.find("data");
    // A separate copy is made before the assignment because the iterator points into `tokens`, the
    // very object being replaced.
    if (data != tokens.end() && data->is_object())
        tokens = json::Json(*data);
    const auto inner = tokens.find("tokens");
    if (inner != tokens.end() && inner->is_object())
        tokens = json::Json(*inner);
    return tokens;
}

}  // namespace navira::wire
