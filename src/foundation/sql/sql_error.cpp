#include "foundation/sql/sql_error.h"

#include <QRegularExpression>

namespace navira::sql {

namespace {

QByteArray composeSqlErrorText(int code, const QString &message, const QString &sql)
{
    QString text = QStringLiteral("SQLite error %1: %2").arg(code).arg(message);
    if (!sql.isEmpty())
        text += QStringLiteral(" [in: %1]").arg(sql);
    return text.toUtf8();
}

}  // namespace

SqlError::SqlError(int code, QString message, QString sql)
    : FoundationError(composeSqlErrorText(code, message, redactedSql(sql)).toStdString())
    , m_code(code)
    , m_message(std::move(message))
    , m_sql(redactedSql(sql))
{}

QString SqlError::redactedSql(const QString &sql)
{
    // Any statement naming a key pragma (key, rekey, hexkey, hexrekey, with or without a schema
    // name) or attaching a file with a key may carry a secret: only a fixed label may leave this
    // layer. The search is not anchored, so a script with such a statement anywhere is covered.
    static const QRegularExpression keyPragma(
        QStringLiteral(R"(\bPRAGMA\s+("?\w+"?\s*\.\s*)?["'`\[]?(hex)?(re)?key\b)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression attachWithKey(
        QStringLiteral(R"(\bATTACH\b.*\bKEY\b)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    if (keyPragma.match(sql).hasMatch() || attachWithKey.match(sql).hasMatch())
        return QStringLiteral("PRAGMA key (redacted)");
    return sql;
}

}  // namespace navira::sql
