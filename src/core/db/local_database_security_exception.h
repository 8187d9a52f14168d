#pragma once

#include "core/errors/desk_exception.h"

#include <QString>

#include <string>

namespace navira::db {

// The database could not be opened safely: the SQLite library has no cipher, or the sealed key is
// incomplete or does not verify. Carries a code only; never a key, a secret or a path.
class LocalDatabaseSecurityException : public DeskException
{
public:
    static constexpr const char *kCipherUnavailable = "sqlite3mc_cipher_unavailable";
    static constexpr const char *kEnvelopeIncomplete = "sealed_db_key_envelope_incomplete";
    static constexpr const char *kTampered = "sealed_db_key_tampered";

    explicit LocalDatabaseSecurityException(QString code);

    const QString &code() const { return message(); }
    // "LocalDatabaseSecurityException(<code>)".
    const QString &toString() const { return m_text; }
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    QString m_text;
    std::string m_what;
};

}  // namespace navira::db
