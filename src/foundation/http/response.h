#pragma once

#include "foundation/http/headers.h"

#include <QByteArray>
#include <QUrl>

#include <nlohmann/json.hpp>

namespace navira::http {

struct Response
{
    int status = 0;
    Headers headers;
    QByteArray body;
    // The parsed body when the content type names JSON (null for an empty body); otherwise null
    // with hasJson false.
    nlohmann::ordered_json json;
    bool hasJson = false;
    // Where the answer came from (after redirects).
    QUrl url;
};

// True for application/json and any "+json" type, whatever the parameters.
bool isJsonContentType(const QByteArray &contentType);

}  // namespace navira::http
