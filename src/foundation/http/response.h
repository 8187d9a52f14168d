#pragma once

#include "foundation/http/headers.h"

#include <QByteArray>
#include <QUrl>

#include "foundation/json/json.h"

namespace navira::http {

struct Response
{
    int status = 0;
    Headers headers;
    QByteArray body;
    // The parsed body when the content type names JSON (null for an empty body); otherwise null
    // with hasJson false.
    Json json;
    bool hasJson = false;
    // Where the answer came from (after redirects).
    QUrl url;
};

// True for application/json and any "+json" type, whatever the parameters.
bool isJsonContentType(const QByteArray &contentType);

}  // namespace navira::http
