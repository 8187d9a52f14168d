/*
 * Chooses the sentence for a failed credit request by testing the causes in a fixed order.
 * Transport failures come first, then the text found in the response body, and the status code
 * matters only when the body offers no usable text.
 */
#include "features/appointments/domain/patient_credit_refusal.h"

#include "features/appointments/domain/appointments_texts.h"
#include "foundation/http/response.h"
#include "foundation/json/json.h"

#include <optional>

namespace navira {

namespace {

// The server's message: at the top of the body, or inside its "error" envelope.
std::optional<QString> creditServerMessage(const http::HttpError &error)
{
    if (!error.response() || !error.response()->json.is_object())
        return std::nullopt;
    const json::Json &body = error.response()->json;
    // The top-level message wins over the one in the envelope. The `contains` test must come
    // first, because indexing a const object with a missing key is undefined.
    for (const json::Json *holder : {&body, body.contains("error") ? &body["error"] : nullptr}) {
        if (holder == nullptr || !holder->is_object())
            continue;
        const auto message = holder->find("message");
        if (message != holder->end() && message->is_string()) {
            const QString text = json::qstring(message->get<std::string>()).trimmed();
            if (!text.isEmpty())
                return text;
        }
    }
    return std::nullopt;
}

}  // namespace

QString creditRefusalMessage(const http::HttpError &error)
{
    if (error.isTimeout() || error.isConnectionFailure()
        || error.kind() == http::HttpErrorKind::Protocol)
        return QString::fromUtf8(appointments_texts::kCreditOffline);
    if (const std::optional<QString> message = creditServerMessage(error))
        return *message;
    // Reached only without a server message, so a 403 that explains itself keeps its own words.
    if (error.status() == 403)
        return QString::fromUtf8(appointments_texts::kCreditForbidden);
    return QString::fromUtf8(appointments_texts::kCreditFailed);
}

}  // namespace navira
