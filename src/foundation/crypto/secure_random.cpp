/*
 * Fills byte arrays from OpenSSL's random generator and lets a thread release the library's
 * per-thread state.
 */
#include "foundation/crypto/secure_random.h"

#include "foundation/crypto/internal/openssl_support.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>
#include <stdexcept>

namespace navira::crypto {

QByteArray secureRandomBytes(qsizetype count)
{
    if (count < 0)
        throw std::invalid_argument("random byte count must not be negative");
    QByteArray bytes(count, Qt::Uninitialized);
    unsigned char *out = detail::writableBytesOf(bytes);
    for (qsizetype at = 0; at < count;) {
        // RAND_bytes takes an int length: 3000000000 bytes are drawn as 2147483647 and then
        // 852516353. A count of 0 skips the loop and returns an empty array.
        const int piece = int(std::min<qsizetype>(count - at, INT_MAX));
        if (RAND_bytes(out + at, piece) != 1)
            detail::throwLibraryFailure("RAND_bytes");
        at += piece;
    }
    return bytes;
}

void releaseThreadCryptoState()
{
    OPENSSL_thread_stop();
}

}  // namespace navira::crypto
