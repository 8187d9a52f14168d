#pragma once

#include "foundation/sql/connection.h"
#include "support/database/temp_folder.h"

#include <QString>

#include <optional>

namespace navira::testing {

// A new encrypted database file in its own temporary folder, keyed like the application's mirror
// (the Base64url text of 32 random bytes), with an open connection. path() and key() let a test
// close it and open the same file again.
class TempEncryptedDatabase
{
public:
    static constexpr const char *kFileName = "test.sqlite";

    TempEncryptedDatabase();

    const QString &path() const noexcept { return m_path; }
    const QString &key() const noexcept { return m_key; }
    const TempFolder &folder() const noexcept { return m_folder; }

    // The open connection; std::bad_optional_access after close().
    sql::Connection &connection() { return m_connection.value(); }
    void close() { m_connection.reset(); }
    // Closes the current connection and opens the file again with the same key.
    sql::Connection &reopen();

    // A fresh random key in the application's form.
    static QString randomKey();

private:
    TempFolder m_folder;
    QString m_path;
    QString m_key;
    std::optional<sql::Connection> m_connection;
};

}  // namespace navira::testing
