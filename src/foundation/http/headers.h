#pragma once

#include <QByteArray>
#include <QList>

#include <initializer_list>
#include <optional>
#include <utility>

namespace navira::http {

// An ordered list of header fields whose names compare case-insensitively, as HTTP requires.
// Order is kept so that what goes on the wire and what a test reads back are predictable.
class Headers
{
public:
    using Field = std::pair<QByteArray, QByteArray>;

    Headers() = default;
    Headers(std::initializer_list<Field> fields);

    // Replaces every field of that name; the first one keeps its position.
    void set(const QByteArray &name, const QByteArray &value);
    // Appends another field of that name (answers may repeat a header).
    void add(const QByteArray &name, const QByteArray &value);
    void remove(const QByteArray &name);

    bool contains(const QByteArray &name) const;
    std::optional<QByteArray> value(const QByteArray &name) const;
    QList<QByteArray> values(const QByteArray &name) const;

    const QList<Field> &fields() const { return m_fields; }
    bool isEmpty() const { return m_fields.isEmpty(); }
    qsizetype size() const { return m_fields.size(); }

    // The fields of `base`, with every name that `overrides` gives replaced by its fields there.
    static Headers merged(const Headers &base, const Headers &overrides);

    friend bool operator==(const Headers &, const Headers &) = default;

private:
    QList<Field> m_fields;
};

}  // namespace navira::http
