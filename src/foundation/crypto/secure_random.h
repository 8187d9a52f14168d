#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace navira::crypto {

// count bytes from the operating system's cryptographically secure generator, each uniform over
// 0..255. Throws CryptoError when the generator cannot deliver (never returns weaker bytes) and
// std::invalid_argument for a negative count.
QByteArray secureRandomBytes(qsizetype count);

// Frees what the crypto library keeps for the calling thread (its random generators, its error
// queue); the next use there makes them again. A job on a shared worker thread calls it when it
// is done: the library frees them by itself only when the thread ends, and a pooled thread can
// outlive the library's own clean-up at exit, which then leaves them behind.
void releaseThreadCryptoState();

}  // namespace navira::crypto
