/*
 * Stores header fields in one ordered list and scans it for each lookup, ignoring case in names.
 * Adding keeps duplicates, setting collapses them into one field, and merging builds a new list
 * from both inputs.
 */
#include "foundation/http/headers.h"

namespace navira::http {

namespace {

bool sameHeaderName(const QByteArray &a, const QByteArray &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

}  // namespace

Headers::Headers(std::initializer_list<Field> fields)
{
    for (const auto &[name, value] : fields)
        add(name, value);
}

void Headers::set(const QByteArray &name, const QByteArray &value)
{
    // Setting A to 9 in A:1, B:2, a:3 gives A:9, B:2; the first match also keeps its stored
    // spelling.
    bool placed = false;
    for (auto it = m_fields.begin(); it != m_fields.end();) {
        if (!sameHeaderName(it->first, name)) {
            ++it;
        } else if (!placed) {
            it->second = value;
            placed = true;
            ++it;
        } else {
            // erase() returns the field after the removed one, so advancing here would skip a
            // field.
            it = m_fields.erase(it);
        }
    }
    if (!placed)
        m_fields.append({name, value});
}

void Headers::add(const QByteArray &name, const QByteArray &value)
{
    m_fields.append({name, value});
}

void Headers::remove(const QByteArray &name)
{
    m_fields.removeIf([&](const Field &field) { return sameHeaderName(field.first, name); });
}

bool Headers::contains(const QByteArray &name) const
{
    return value(name).has_value();
}

std::optional<QByteArray> Headers::value(const QByteArray &name) const
{
    for (const auto &field : m_fields) {
        if (sameHeaderName(field.first, name))
            return field.second;
    }
    return std::nullopt;
}

QList<QByteArray> Headers::values(const QByteArray &name) const
{
    QList<QByteArray> result;
    for (const auto &field : m_fields) {
        if (sameHeaderName(field.first, name))
            result.append(field.second);
    }
    return result;
}

Headers Headers::merged(const Headers &base, const Headers &overrides)
{
    // All overridden names go before any field is added, so repeated overrides survive: X:1, Y:2
    // merged with X:3, X:4 gives Y:2, X:3, X:4. In a single loop, X:4 would remove X:3.
    Headers result = base;
    for (const auto &field : overrides.m_fields)
        result.remove(field.first);
    for (const auto &field : overrides.m_fields)
        result.add(field.first, field.second);
    return result;
}

}  // namespace navira::http
