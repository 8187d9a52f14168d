/*
 * Tells JSON content types apart: "Application/Problem+JSON; charset=utf-8" is cut and lowered to
 * "application/problem+json", which matches by its ending.
 */
#include "foundation/http/response.h"

namespace navira::http {

bool isJsonContentType(const QByteArray &contentType)
{
    QByteArray type = contentType;
    const qsizetype semicolon = type.indexOf(';');
    if (semicolon >= 0)
        type.truncate(semicolon);
    type = type.trimmed().toLower();
    return type == "application/json" || type.endsWith("+json");
}

}  // namespace navira::http
