#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

namespace navira::crypto {

// Whether Base64url text ends in "=" padding. Stored files differ (several keep the padding,
// e.g. a 32-byte key as 44 characters ending in "="), so every caller says which it writes.
enum class Base64Padding { Keep, Omit };

// Standard alphabet (RFC 4648 section 4), always padded.
QString toBase64(QByteArrayView bytes);
// URL- and file-safe alphabet (RFC 4648 section 5).
QString toBase64Url(QByteArrayView bytes, Base64Padding padding);

// Strict decoding for text read back from files and the network: the text must consist of the
// alphabet's characters only (no whitespace, no characters of the other alphabet), optionally
// followed by exactly the padding its length calls for, and its unused final bits must be
// zero. Anything else answers std::nullopt; an empty text decodes to empty bytes.
std::optional<QByteArray> fromBase64(QByteArrayView text);
std::optional<QByteArray> fromBase64(QStringView text);
std::optional<QByteArray> fromBase64Url(QByteArrayView text);
std::optional<QByteArray> fromBase64Url(QStringView text);

}  // namespace navira::crypto
