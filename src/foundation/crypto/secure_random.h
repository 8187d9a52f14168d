#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace navira::crypto {

// count bytes from the operating system's cryptographically secure generator, each uniform over
// 0..255. Throws CryptoError when the generator cannot deliver (never returns weaker bytes) and
// std::invalid_argument for a negative count.
QByteArray secureRandomBytes(qsizetype count);

}  // namespace navira::crypto
