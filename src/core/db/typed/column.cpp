/*
 * Turns column specs into the SQL text of their definitions, quoting names as identifiers and
 * default texts as string literals. columnDefinitionSql joins the pieces, and the statement
 * builders in table_operations.cpp use quoteIdentifier for their names. The functions keep no
 * state.
 */
#include "core/db/typed/column.h"

namespace navira::db {

QString sqlTypeName(ColumnKind kind)
{
    // Booleans and instants are stored as integers, so they share INTEGER.
    return kind == ColumnKind::Text ? QStringLiteral("TEXT") : QStringLiteral("INTEGER");
}

QString quoteIdentifier(std::string_view name)
{
    return quoteIdentifier(QString::fromUtf8(name.data(), qsizetype(name.size())));
}

QString quoteIdentifier(const QString &name)
{
    QString escaped = name;
    escaped.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

QString textLiteral(std::string_view text)
{
    QString value = QString::fromUtf8(text.data(), qsizetype(text.size()));
    // Doubling the quote keeps it inside the literal: O'Neil becomes 'O''Neil'.
    value.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + value + QLatin1Char('\'');
}

QString columnDefinitionSql(const ColumnSpec &column)
{
    // The waitlist's priority column, for example, gives "priority" TEXT NOT NULL DEFAULT
    // 'NORMAL'.
    QString sql = quoteIdentifier(column.sqlName) + QLatin1Char(' ') + sqlTypeName(column.kind)
                  + (column.nullable ? QLatin1String(" NULL") : QLatin1String(" NOT NULL"));
    switch (column.defaultValue.kind) {
        case ColumnDefault::Kind::None:
            break;
        case ColumnDefault::Kind::Text:
            sql += QLatin1String(" DEFAULT ") + textLiteral(column.defaultValue.text);
            break;
        case ColumnDefault::Kind::Integer:
        case ColumnDefault::Kind::Boolean:
            // ofBoolean keeps its value as 0 or 1 in integer, so booleans need no branch of their
            // own.
            sql += QLatin1String(" DEFAULT ") + QString::number(column.defaultValue.integer);
            break;
    }
    if (column.kind == ColumnKind::Boolean)
        sql += QLatin1String(" CHECK (") + quoteIdentifier(column.sqlName)
               + QLatin1String(" IN (0, 1))");
    if (column.unique)
        sql += QLatin1String(" UNIQUE");
    return sql;
}

}  // namespace navira::db
