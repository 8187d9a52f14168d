#pragma once

#include <QByteArray>
#include <QString>

#include "foundation/errors/foundation_error.h"

namespace navira::sql {

// A failure reported by SQLite or by this layer. It carries SQLite's extended result code, SQLite's
// own message and the text of the failing statement. Bound values never appear in it, and the
// text of a statement that sets a database key is replaced by a fixed label.
class SqlError : public FoundationError
{
public:
    SqlError(int code, QString message, QString sql = {});

    // SQLite's extended result code (for example 26 = SQLITE_NOTADB, 2067 = unique constraint).
    int code() const noexcept { return m_code; }
    // The primary result code (the low byte of the extended one).
    int primaryCode() const noexcept { return m_code & 0xff; }
    const QString &message() const noexcept { return m_message; }
    const QString &sql() const noexcept { return m_sql; }

    // The statement text as it may appear in an error: statements that carry a key are replaced.
    static QString redactedSql(const QString &sql);

private:
    int m_code;
    QString m_message;
    QString m_sql;
};

}  // namespace navira::sql
