/*
 * Builds the short what() text of a failed request and looks up header fields in its response.
 */
#include "core/errors/request_error.h"

namespace navira {

namespace {

QString requestErrorSummary(const RequestErrorFacts &facts)
{
    // Indexed by the value of RequestErrorKind, so both lists must keep the same order:
    // badResponse is 4 and gives "bad response".
    static const char *const kindNames[] = {
        "connection time-out",
        "send time-out",
        "receive time-out",
        "bad certificate",
        "bad response",
        "cancelled",
        "connection error",
        "unknown",
        "transform time-out",
    };
    QString summary = QLatin1String(kindNames[static_cast<int>(facts.kind)]);
    if (facts.response)
        summary += QStringLiteral(" (status %1)").arg(facts.response->status);
    return summary;
}

}  // namespace

std::optional<QByteArray> RequestErrorResponse::header(const QByteArray &name) const
{
    // When a field name occurs twice, the first one received wins.
    for (const auto &[fieldName, value] : headers) {
        if (fieldName.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

RequestError::RequestError(RequestErrorFacts facts)
    : DeskException("RequestError", requestErrorSummary(facts)), m_facts(std::move(facts))
{}

}  // namespace navira
