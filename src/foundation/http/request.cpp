/*
 * Builds requests for the common methods through one helper and lets callers chain query pairs and
 * headers onto them.
 */
#include "foundation/http/request.h"

namespace navira::http {

namespace {

// Leaves url empty, so the path is what decides the address.
Request makeRequestWith(QByteArray method, QString path, RequestBody body)
{
    Request request;
    request.method = std::move(method);
    request.path = std::move(path);
    request.body = std::move(body);
    return request;
}

}  // namespace

Request Request::get(QString path)
{
    return makeRequestWith("GET", std::move(path), std::monostate{});
}

Request Request::post(QString path, Json body)
{
    return makeRequestWith("POST", std::move(path), std::move(body));
}

Request Request::put(QString path, Json body)
{
    return makeRequestWith("PUT", std::move(path), std::move(body));
}

Request Request::patch(QString path, Json body)
{
    return makeRequestWith("PATCH", std::move(path), std::move(body));
}

Request Request::del(QString path)
{
    return makeRequestWith("DELETE", std::move(path), std::monostate{});
}

Request &Request::withQuery(const QString &key, const QString &value)
{
    // Appending keeps a repeated key as a second pair. The returned reference is to this object,
    // so one taken from a temporary must be copied within the same statement.
    query.append({key, value});
    return *this;
}

Request &Request::withHeader(const QByteArray &name, const QByteArray &value)
{
    headers.set(name, value);
    return *this;
}

}  // namespace navira::http
