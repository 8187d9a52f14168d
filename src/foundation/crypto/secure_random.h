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

// Calls releaseThreadCryptoState when it goes out of scope, also when the work throws. A thread
// of our own that uses the crypto library holds one for its whole run: Qt's threads are detached
// and their wait() returns before the thread's own clean-up has run, so the library's clean-up at
// exit can come first even for a thread that was waited for.
class ThreadCryptoStateRelease
{
public:
    ThreadCryptoStateRelease() = default;
    ~ThreadCryptoStateRelease() { releaseThreadCryptoState(); }
    ThreadCryptoStateRelease(const ThreadCryptoStateRelease &) = delete;
    ThreadCryptoStateRelease &operator=(const ThreadCryptoStateRelease &) = delete;
};

}  // namespace navira::crypto
