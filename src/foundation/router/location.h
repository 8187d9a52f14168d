#pragma once

#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace navira::router {

// A place in the application as text: a path with an optional query
// ("/front-desk?date=2025-03-01"). Parsing normalises the path (one leading slash, no empty
// segments, no trailing slash) so two spellings of the same place compare equal; query values are
// kept decoded and in their order.
class Location
{
public:
    using QueryItem = std::pair<QString, QString>;

    Location();
    explicit Location(const QString &path, QList<QueryItem> query = {});

    // Accepts what a screen or a redirect writes: a path, "?" and "&"-separated "key=value" items
    // (percent-encoded). A fragment is dropped. Never fails: odd text becomes an odd path that no
    // route matches.
    static Location parse(const QString &text);

    const QString &path() const { return m_path; }
    const QList<QueryItem> &query() const { return m_query; }
    // The first value of the key, or none when the key is absent (an empty value is a value).
    std::optional<QString> queryParameter(const QString &key) const;

    // Canonical text: parse(toString()) == *this.
    QString toString() const;

    bool operator==(const Location &) const = default;

private:
    QString m_path;
    QList<QueryItem> m_query;
};

}  // namespace navira::router
