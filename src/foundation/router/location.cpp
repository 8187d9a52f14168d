/*
 * Turns address text into a normalised path plus decoded query items, and back again. parse() cuts
 * the text up and hands the raw path to the constructor, which normalises it, so a path given
 * directly gets the same treatment. The path stays percent-encoded here, while query items are
 * decoded on parsing and encoded again by toString().
 */
#include "foundation/router/location.h"

#include <QStringList>
#include <QUrl>

namespace navira::router {

namespace {

QString normalisedPath(const QString &raw)
{
    // Skipping empty parts handles doubled and trailing slashes alike: "patients//7/" becomes
    // "/patients/7", and empty text becomes "/".
    const QStringList segments = raw.split(u'/', Qt::SkipEmptyParts);
    return u'/' + segments.join(u'/');
}

QString decodedQueryPart(const QString &part)
{
    return QUrl::fromPercentEncoding(part.toUtf8());
}

}  // namespace

Location::Location() : m_path(QStringLiteral("/")) {}

Location::Location(const QString &path, QList<QueryItem> query)
    : m_path(normalisedPath(path)), m_query(std::move(query))
{}

Location Location::parse(const QString &text)
{
    // The fragment goes first, so a "?" behind the "#" is not taken for the start of a query.
    QString rest = text;
    const qsizetype hash = rest.indexOf(u'#');
    if (hash >= 0)
        rest.truncate(hash);
    const qsizetype question = rest.indexOf(u'?');
    const QString path = question >= 0 ? rest.left(question) : rest;

    QList<QueryItem> query;
    if (question >= 0) {
        const QStringList items = rest.mid(question + 1).split(u'&', Qt::SkipEmptyParts);
        for (const QString &item : items) {
            // The first "=" splits the item, so "a=b=c" gives key "a" and value "b=c".
            const qsizetype equals = item.indexOf(u'=');
            if (equals < 0)
                query.append({decodedQueryPart(item), QString()});
            else
                query.append(
                    {decodedQueryPart(item.left(equals)), decodedQueryPart(item.mid(equals + 1))});
        }
    }
    return Location(path, std::move(query));
}

std::optional<QString> Location::queryParameter(const QString &key) const
{
    for (const QueryItem &item : m_query) {
        if (item.first == key)
            return item.second;
    }
    return std::nullopt;
}

QString Location::toString() const
{
    if (m_query.isEmpty())
        return m_path;
    QStringList items;
    for (const QueryItem &item : m_query)
        items << QString::fromLatin1(QUrl::toPercentEncoding(item.first)) + u'='
                     + QString::fromLatin1(QUrl::toPercentEncoding(item.second));
    return m_path + u'?' + items.join(u'&');
}

}  // namespace navira::router
