/*
 * Reads a stored exception for four answers: the message to show, the message the server sent, the
 * HTTP status and the request id. Each rule is passed to withCaughtError, which rethrows the
 * error, reduces it to a CaughtError and runs the rule on it. The rules share small JSON readers
 * that treat a missing or mistyped member as no answer. The shown message comes from the error's
 * own text, a fixed offline text, the server's body or the status, with a generic text as the last
 * resort.
 */
#include "core/errors/desk_error_message.h"

#include "core/errors/desk_exception.h"
#include "core/errors/error_texts.h"
#include "foundation/http/http_error.h"
#include "foundation/json/json.h"

#include <limits>
#include <string>

namespace navira {

namespace {

// How a failed request reads to the message rules.
enum class RequestFailure {
    offline,   // time-outs, no connection, a broken HTTP exchange: the network is down
    answered,  // the server answered with an error status
    other,     // cancelled, TLS, a body that did not parse
};

RequestFailure requestFailureOf(const http::HttpError &error)
{
    // There is no default branch: a kind not listed here leaves the switch and counts as other, so
    // it is not reported as a lost connection.
    switch (error.kind()) {
        case http::HttpErrorKind::ConnectTimeout:
        case http::HttpErrorKind::SendTimeout:
        case http::HttpErrorKind::ReceiveTimeout:
        case http::HttpErrorKind::ConnectionRefused:
        case http::HttpErrorKind::HostNotFound:
        case http::HttpErrorKind::ConnectionClosed:
        case http::HttpErrorKind::ConnectionFailed:
        // A protocol failure of the network layer, a refused redirect among them.
        case http::HttpErrorKind::Protocol:
            return RequestFailure::offline;
        case http::HttpErrorKind::HttpStatus:
            return RequestFailure::answered;
        case http::HttpErrorKind::Cancelled:
        case http::HttpErrorKind::Tls:
        case http::HttpErrorKind::BadResponse:
        case http::HttpErrorKind::ResponseTooLarge:
            break;
    }
    return RequestFailure::other;
}

// What the message rules see of a caught error. It points into the caught exception (no copy
// of a possibly large body) and is valid only while withCaughtError's visitor runs.
struct CaughtError
{
    // The shape tells which fields are set: text and refusal fill text, request fills failure and
    // perhaps response, json fills json. With other, nothing is set and the rules find no answer.
    enum class Shape { other, text, request, refusal, json };
    Shape shape = Shape::other;
    QString text;  // the text error, or the refusal's message
    RequestFailure failure = RequestFailure::other;
    // The answer of a failed request, when one arrived.
    const http::Response *response = nullptr;
    const Json *json = nullptr;
};

CaughtError caughtText(QString text)
{
    CaughtError c;
    c.shape = CaughtError::Shape::text;
    c.text = std::move(text);
    return c;
}

CaughtError caughtJson(const Json &json)
{
    CaughtError c;
    c.shape = CaughtError::Shape::json;
    c.json = &json;
    return c;
}

// Rethrows the error and hands what the rules see of it to `visit`, inside the handler, so the
// exception object (and the answer it keeps) is read in place.
template<typename Visitor>
auto withCaughtError(const std::exception_ptr &error, Visitor visit)
{
    // Rethrowing a null exception_ptr is undefined, so an absent error is handled first, as an
    // unknown one.
    if (!error)
        return visit(CaughtError{});
    // The first matching handler wins, so the exceptions the rules know stand before
    // std::exception. That handler and the last one do not return; they fall through to the empty
    // CaughtError at the end.
    try {
        std::rethrow_exception(error);
    } catch (const DeskStateException &e) {
        CaughtError c;
        c.shape = CaughtError::Shape::refusal;
        c.text = e.message();
        return visit(c);
    } catch (const OutboxActionException &e) {
        CaughtError c;
        c.shape = CaughtError::Shape::refusal;
        c.text = e.message();
        return visit(c);
    } catch (const http::HttpError &e) {
        CaughtError c;
        c.shape = CaughtError::Shape::request;
        c.failure = requestFailureOf(e);
        // Null when the request failed before an answer came, so the rules must test it before
        // reading the body, status or headers.
        c.response = e.response() ? &*e.response() : nullptr;
        return visit(c);
    } catch (const std::exception &) {
        // Its what() is for logs and may name paths or internals: never shown.
    } catch (const QString &text) {
        return visit(caughtText(text));
    } catch (const std::string &text) {
        return visit(caughtText(QString::fromStdString(text)));
    } catch (const char *text) {
        return visit(caughtText(QString::fromUtf8(text)));
    } catch (const Json &json) {
        return visit(caughtJson(json));
    } catch (const nlohmann::json &json) {
        // Key order does not matter to the rules; the copy goes through the guarded parser.
        Json ordered;
        try {
            ordered = json::parse(json::dump(Json(json)));
        } catch (const json::JsonError &) {
            // A value the JSON helpers reject is treated as an unknown error instead of letting a
            // second exception escape.
            return visit(CaughtError{});
        }
        // The CaughtError points at this local copy, so a visitor must return values and not
        // pointers into the JSON.
        return visit(caughtJson(ordered));
    } catch (...) {
    }
    return visit(CaughtError{});
}

// The error body to read: a request error's decoded body, or the value itself; only objects.
const Json *envelopeOf(const CaughtError &c)
{
    // Texts, refusals and answers without decoded JSON leave this null. An array or a bare string
    // is turned down as well, so callers can look up members directly.
    const Json *body = nullptr;
    if (c.shape == CaughtError::Shape::request && c.response && c.response->hasJson)
        body = &c.response->json;
    else if (c.shape == CaughtError::Shape::json)
        body = c.json;
    return body && body->is_object() ? body : nullptr;
}

const Json *objectMember(const Json *map, const char *key)
{
    // Accepting null lets lookups be chained: a missing outer object passes through as null and
    // the inner lookup finds nothing.
    if (!map || !map->is_object())
        return nullptr;
    const auto it = map->find(key);
    return it != map->end() && it->is_object() ? &*it : nullptr;
}

// A member that is a non-blank text, trimmed.
std::optional<QString> stringField(const Json *map, const char *key)
{
    if (!map || !map->is_object())
        return std::nullopt;
    const auto it = map->find(key);
    if (it == map->end() || !it->is_string())
        return std::nullopt;
    const QString value = QString::fromStdString(it->get_ref<const std::string &>()).trimmed();
    // A blank text counts as missing, which lets callers move on to their next candidate.
    if (value.isEmpty())
        return std::nullopt;
    return value;
}

std::optional<int> integerValue(const Json *value)
{
    if (!value)
        return std::nullopt;
    // Unsigned values are tested first because is_number_integer is true for them too. Read as
    // signed, 18446744073709551615 would become -1 and pass the range check. Fractions and numeric
    // strings give none.
    if (value->is_number_unsigned()) {
        const auto v = value->get<std::uint64_t>();
        if (v <= std::uint64_t(std::numeric_limits<int>::max()))
            return int(v);
        return std::nullopt;
    }
    if (value->is_number_integer()) {
        const auto v = value->get<std::int64_t>();
        if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max())
            return int(v);
    }
    return std::nullopt;
}

const Json *memberOf(const Json &map, const char *key)
{
    const auto it = map.find(key);
    return it == map.end() ? nullptr : &*it;
}

std::optional<QString> apiMessageOf(const CaughtError &c)
{
    const Json *body = envelopeOf(c);
    if (!body)
        return std::nullopt;
    // The nested places come before the top level. With a blank error.message and a top-level
    // message "Busy", the first lookup yields none and "Busy" is returned.
    if (auto m = stringField(objectMember(body, "error"), "message"))
        return m;
    if (auto m = stringField(objectMember(body, "data"), "message"))
        return m;
    return stringField(body, "message");
}

std::optional<int> httpStatusFrom(const CaughtError &c)
{
    if (c.shape == CaughtError::Shape::request) {
        // For a request the status is that of the HTTP answer; a status written in its body is not
        // consulted.
        if (c.response)
            return c.response->status;
        return std::nullopt;
    }
    if (c.shape != CaughtError::Shape::json || !c.json->is_object())
        return std::nullopt;
    const Json *status = memberOf(*c.json, "status");
    // statusCode stands in only when status is absent or null. A status of another type, such as
    // the text "404", yields no integer and leads on to response.status.
    if (!status || status->is_null())
        status = memberOf(*c.json, "statusCode");
    if (const std::optional<int> value = integerValue(status))
        return value;
    if (const Json *response = objectMember(c.json, "response"))
        return integerValue(memberOf(*response, "status"));
    return std::nullopt;
}

std::optional<QString> requestIdFrom(const CaughtError &c)
{
    if (const Json *body = envelopeOf(c)) {
        const Json *error = objectMember(body, "error");
        const Json *data = objectMember(body, "data");
        // All five places are read up front, and the first that holds a non-blank text wins, from
        // the nested error object outwards.
        for (auto candidate : {stringField(error, "request_id"),
                               stringField(objectMember(data, "error"), "request_id"),
                               stringField(data, "request_id"),
                               stringField(body, "request_id"),
                               stringField(body, "requestId")}) {
            if (candidate)
                return candidate;
        }
    }
    // Headers are consulted only when the body named no id. The second header name is tried when
    // the first is absent, not when it is blank.
    if (c.shape == CaughtError::Shape::request && c.response) {
        std::optional<QByteArray> header = c.response->headers.value("x-request-id");
        if (!header)
            header = c.response->headers.value("request-id");
        if (header) {
            const QString value = QString::fromUtf8(*header).trimmed();
            if (!value.isEmpty())
                return value;
        }
    }
    return std::nullopt;
}

QString deskErrorMessageOf(const CaughtError &c)
{
    switch (c.shape) {
        case CaughtError::Shape::text: {
            const QString trimmed = c.text.trimmed();
            return trimmed.isEmpty() ? error_texts::kGeneric : trimmed;
        }
        case CaughtError::Shape::request:
            // An offline failure is settled here, before any body or status is read. Other failed
            // requests leave the switch and are judged by their answer, if there is one.
            if (c.failure == RequestFailure::offline)
                return error_texts::kInternetDown;
            break;
        case CaughtError::Shape::refusal:
            // A refusal's message is returned unchanged, without the trimming and the empty check
            // that plain texts get.
            return c.text;
        default:
            break;
    }
    // The server's own words win over the status text: a 409 with a message shows that message, a
    // 409 without one shows kHttp409. An error with neither, such as a cancelled request without
    // an answer, gets the generic text.
    if (std::optional<QString> message = apiMessageOf(c))
        return *message;
    if (std::optional<int> status = httpStatusFrom(c))
        return httpErrorMessage(*status);
    return error_texts::kGeneric;
}

}  // namespace

QString httpErrorMessage(int status)
{
    switch (status) {
        case 400:
            return error_texts::kHttp400;
        case 401:
            return error_texts::kHttp401;
        case 403:
            return error_texts::kHttp403;
        case 404:
            return error_texts::kHttp404;
        case 409:
            return error_texts::kHttp409;
        case 422:
            return error_texts::kHttp422;
        case 429:
            return error_texts::kHttp429;
        case 500:
            return error_texts::kHttp500;
        case 502:
            return error_texts::kHttp502;
        case 503:
            return error_texts::kHttp503;
        case 504:
            return error_texts::kHttp504;
        default:
            // Codes are matched one by one, not by class, so 418 or 505 gives the generic text.
            return error_texts::kGeneric;
    }
}

QString deskErrorMessage(const std::exception_ptr &error)
{
    // The error is rethrown and caught again within this call, so a stored exception can be read
    // outside its original handler and passed to several of these functions in turn.
    return withCaughtError(error, deskErrorMessageOf);
}

std::optional<QString> apiErrorMessage(const std::exception_ptr &error)
{
    return withCaughtError(error, apiMessageOf);
}

std::optional<int> httpStatusOf(const std::exception_ptr &error)
{
    return withCaughtError(error, httpStatusFrom);
}

std::optional<QString> requestIdOf(const std::exception_ptr &error)
{
    return withCaughtError(error, requestIdFrom);
}

}  // namespace navira
