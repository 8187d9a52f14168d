#pragma once

#include "foundation/router/location.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace navira::router {

// A page or overlay the application can show, by path pattern: literal segments and ":name"
// segments that capture one path segment ("/patients/:id").
struct Route
{
    QString pattern;
};

enum class MatchStatus {
    Matched,
    NotFound,      // no route has this path: the shell shows its not-found page
    RedirectLoop,  // the redirects never settled: nothing may be shown for it
};

// What a location resolved to. The shell maps `pattern` to a screen and feeds it the parameters.
struct RouteMatch
{
    MatchStatus status = MatchStatus::NotFound;
    Location location;
    QString pattern;  // of the matched route; empty otherwise
    int routeIndex = -1;
    QMap<QString, QString> pathParameters;  // decoded

    bool isMatched() const { return status == MatchStatus::Matched; }
    std::optional<QString> pathParameter(const QString &name) const;
    std::optional<QString> queryParameter(const QString &key) const
    {
        return location.queryParameter(key);
    }

    bool operator==(const RouteMatch &) const = default;
};

// Matches paths against routes in declaration order: the first route that fits wins, so declare
// "/patients/new" before "/patients/:id".
class RouteTable
{
public:
    // Throws std::invalid_argument for a malformed pattern: routes are fixed in code, so this is
    // a programming error found at start-up.
    explicit RouteTable(const QList<Route> &routes);

    RouteMatch match(const Location &location) const;
    const QList<Route> &routes() const { return m_routes; }

private:
    QList<Route> m_routes;
    QList<QStringList> m_segments;  // per route, with ":name" kept as written
};

}  // namespace navira::router
