#include "support/database/temp_encrypted_database.h"

#include <QByteArray>
#include <QRandomGenerator>

namespace navira::testing {

TempEncryptedDatabase::TempEncryptedDatabase()
    : m_path(m_folder.filePath(QString::fromLatin1(kFileName))), m_key(randomKey())
{
    m_connection.emplace(m_path, m_key);
}

sql::Connection &TempEncryptedDatabase::reopen()
{
    m_connection.reset();
    m_connection.emplace(m_path, m_key);
    return *m_connection;
}

QString TempEncryptedDatabase::randomKey()
{
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()),
                                          bytes.size() / 4);
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding));
}

}  // namespace navira::testing
