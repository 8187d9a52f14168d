/*
 * Builds the text once from the code; m_what converts m_text, so m_text must stay declared first.
 */
#include "core/db/local_database_security_exception.h"

namespace navira::db {

LocalDatabaseSecurityException::LocalDatabaseSecurityException(QString code)
    : DeskException("LocalDatabaseSecurityException", code)
    , m_text(QStringLiteral("LocalDatabaseSecurityException(%1)").arg(code))
    , m_what(m_text.toStdString())
{}

}  // namespace navira::db
