/*
 * Checks route patterns once, at construction, and then matches locations against their stored
 * segments. The constructor splits each pattern through patternSegments(), and match() splits the
 * path the same way and compares segment by segment. A pattern fits when it has as many segments
 * as the path and its literal segments are equal, case included.
 */
#include "foundation/router/route_table.h"

#include <QSet>
#include <QUrl>

#include <stdexcept>

namespace navira::router {

namespace {

bool isParameterSegment(const QString &segment)
{
    return segment.startsWith(u':');
}

QStringList patternSegments(const QString &pattern)
{
    // Throws in every case, so the checks below need no return after calling it.
    auto fail = [&](const char *why) {
        throw std::invalid_argument(QStringLiteral("route pattern \"%1\": %2")
                                        .arg(pattern, QString::fromLatin1(why))
                                        .toStdString());
    };
    if (!pattern.startsWith(u'/'))
        fail("must start with /");
    if (pattern.contains(u'?') || pattern.contains(u'#'))
        fail("must not contain a query or fragment");
    const QStringList segments = pattern.split(u'/', Qt::SkipEmptyParts);
    QSet<QString> names;
    for (const QString &segment : segments) {
        if (!isParameterSegment(segment))
            continue;
        const QString name = segment.mid(1);
        if (name.isEmpty())
            fail("parameter without a name");
        // Captures are stored by name, so in "/a/:id/b/:id" the second value would overwrite the
        // first.
        if (names.contains(name))
            fail("parameter named twice");
        names.insert(name);
    }
    return segments;
}

}  // namespace

std::optional<QString> RouteMatch::pathParameter(const QString &name) const
{
    const auto it = pathParameters.constFind(name);
    if (it == pathParameters.constEnd())
        return std::nullopt;
    return *it;
}

RouteTable::RouteTable(const QList<Route> &routes) : m_routes(routes)
{
    // Appended in route order, so index i means the same route in m_segments and m_routes; match()
    // relies on that.
    for (const Route &route : routes)
        m_segments.append(patternSegments(route.pattern));
}

RouteMatch RouteTable::match(const Location &location) const
{
    QStringList segments;
    // Splitting comes before decoding, so an encoded slash stays inside its segment:
    // "/files/a%2Fb" gives "files" and "a/b", not three segments.
    for (const QString &raw : location.path().split(u'/', Qt::SkipEmptyParts))
        segments.append(QUrl::fromPercentEncoding(raw.toUtf8()));

    RouteMatch result;
    result.location = location;
    for (int i = 0; i < m_segments.size(); ++i) {
        const QStringList &pattern = m_segments.at(i);
        if (pattern.size() != segments.size())
            continue;
        // Fresh for each route, so captures from a route that failed halfway do not leak into the
        // next one.
        QMap<QString, QString> parameters;
        bool fits = true;
        for (qsizetype s = 0; s < pattern.size() && fits; ++s) {
            if (isParameterSegment(pattern.at(s)))
                parameters.insert(pattern.at(s).mid(1), segments.at(s));
            else
                fits = pattern.at(s) == segments.at(s);
        }
        if (!fits)
            continue;
        result.status = MatchStatus::Matched;
        result.pattern = m_routes.at(i).pattern;
        result.routeIndex = i;
        result.pathParameters = std::move(parameters);
        return result;
    }
    return result;
}

}  // namespace navira::router
